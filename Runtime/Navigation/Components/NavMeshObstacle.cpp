#include "Runtime/Navigation/Components/NavMeshObstacle.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/SceneCulling/RendererBounds.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Navigation/Components/ComponentLimits.h"
#include "Runtime/Navigation/NavigationMessages.h"
#include "Runtime/Navigation/NavigationRuntime.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <new>

constinit ClassRecord g_NavMeshObstacleClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                      kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace NavMeshObstacleDetail
{

// To the nearest thousandth, in single precision.
float RoundToThousandth(float value)
{
    return floorf(value / 0.001f + 0.5f) * 0.001f;
}

Vector3f RoundToThousandth(const Vector3f& value)
{
    return Vector3f(RoundToThousandth(value.x), RoundToThousandth(value.y), RoundToThousandth(value.z));
}

Vector3f Absolute(const Vector3f& v)
{
    return Vector3f(fabsf(v.x), fabsf(v.y), fabsf(v.z));
}

void HandleObstacleTransformChanged(Object* receiver, int, MessageData* data)
{
    const int32_t mask = data != nullptr ? data->GetInt() : 3;
    static_cast<NavMeshObstacle*>(receiver)->OnTransformChanged(mask);
}

void HandleObstacleVelocityChange(Object* receiver, int, MessageData* data)
{
    if (data != nullptr && data->data != 0)
        static_cast<NavMeshObstacle*>(receiver)->OnDidVelocityChange(*data->GetPointer<const Vector3f>());
}
} // namespace NavMeshObstacleDetail

using namespace NavigationComponentLimits;
using namespace NavMeshObstacleDetail;

NavMeshObstacle::NavMeshObstacle(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_RegistrationHandle(-1), m_Shape(kObstacleShapeBox), m_Center(0.0f, 0.0f, 0.0f),
      m_Extents(0.5f, 1.0f, 0.5f), m_Carve(false), m_CarveOnlyStationary(true), m_MoveThreshold(0.1f),
      m_TimeToStationary(0.5f), m_Velocity(0.0f, 0.0f, 0.0f), m_LastPosition(0.0f, 0.0f, 0.0f),
      m_LastRotation(0.0f, 0.0f, 0.0f, 1.0f), m_LastScale(1.0f, 1.0f, 1.0f), m_LastExtentsSqr(0.0f),
      m_ChangeFlags(kObstacleShapeChanged), m_Moving(0), m_StationaryTime(0.0f), m_CarveVersion(0)
{
}

NavMeshObstacle::~NavMeshObstacle() = default;

Object* NavMeshObstacle::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(NavMeshObstacle), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) NavMeshObstacle(label, mode);
}

const ClassRecord* NavMeshObstacle::GetClassRecord() const
{
    return &g_NavMeshObstacleClassRecord;
}

void NavMeshObstacle::InitializeClass()
{
    MessageTable& messages = GetMessageTable();
    messages.RegisterCallback(g_NavMeshObstacleClassRecord, kOnTransformChanged, &HandleObstacleTransformChanged,
                              kOnTransformChanged.parameterType);
    messages.RegisterCallback(g_NavMeshObstacleClassRecord, kOnDidVelocityChange, &HandleObstacleVelocityChange,
                              kOnDidVelocityChange.parameterType);
}

template<class TransferFunction>
void NavMeshObstacle::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Shape, "m_Shape");
    transfer.Transfer(m_Extents, "m_Extents");
    transfer.Transfer(m_MoveThreshold, "m_MoveThreshold");
    transfer.Transfer(m_Carve, "m_Carve");
    transfer.Transfer(m_CarveOnlyStationary, "m_CarveOnlyStationary");
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_TimeToStationary, "m_TimeToStationary");
    if constexpr (TransferFunction::kIsReading)
    {
        // The first version stood a capsule on the origin; the second stored full sizes. Missing
        // sizes convert from the current shape.
        if (transfer.IsStoredVersion(1))
        {
            float radius = m_Extents.x;
            float height = m_Extents.y * 2.0f;
            transfer.Transfer(radius, "m_Radius");
            transfer.Transfer(height, "m_Height");
            m_Shape = kObstacleShapeCapsule;
            m_CarveOnlyStationary = false;
            m_Extents = Vector3f(radius, height * 0.5f, radius);
            m_Center.y = height * 0.5f;
        }
        else if (transfer.IsStoredVersion(2))
        {
            Vector3f size = m_Extents * 2.0f;
            transfer.Transfer(size, "m_Size");
            if (m_Shape == kObstacleShapeCapsule)
            {
                m_Extents = Vector3f(size.x, size.y * 0.5f, size.z);
                m_Center.y = size.y * 0.5f;
            }
            else if (m_Shape == kObstacleShapeBox)
            {
                m_Extents = size * 0.5f;
            }
            m_CarveOnlyStationary = false;
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(NavMeshObstacle);

void NavMeshObstacle::AfterLoad(int32_t mode)
{
    Behaviour::AfterLoad(mode);
    m_ChangeFlags |= kObstacleShapeChanged;
}

void NavMeshObstacle::CheckConsistency()
{
    if (m_Shape != kObstacleShapeBox)
        m_Shape = kObstacleShapeCapsule;
    m_Extents = Vector3f(AtLeast(m_Extents.x, kMinimumSize), AtLeast(m_Extents.y, kMinimumSize),
                         AtLeast(m_Extents.z, kMinimumSize));
    m_MoveThreshold = AtLeast(m_MoveThreshold, 0.0f);
    m_TimeToStationary = AtLeast(m_TimeToStationary, 0.0f);
}

void NavMeshObstacle::ResetToDefaults()
{
    m_Shape = kObstacleShapeBox;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Extents = Vector3f(0.5f, 1.0f, 0.5f);
    m_Carve = false;
    m_CarveOnlyStationary = true;
    m_MoveThreshold = 0.1f;
    m_TimeToStationary = 0.5f;
}

void NavMeshObstacle::PostReset()
{
    FitExtents();
}

void NavMeshObstacle::FitExtents()
{
    if (m_Shape != kObstacleShapeCapsule && m_Shape != kObstacleShapeBox)
    {
        EmitLogMessage(kUnknownObstacleShapeMessage, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
        return;
    }
    AABB bounds;
    const bool found = GetRendererLocalBounds(GetGameObject(), bounds);
    FitToBounds(found, bounds);
}

void NavMeshObstacle::FitToBounds(bool found, const AABB& bounds)
{
    if (found)
    {
        m_Center = RoundToThousandth(bounds.m_Center);
        const Vector3f extents = RoundToThousandth(bounds.m_Extent);
        if (m_Shape == kObstacleShapeBox)
        {
            m_Extents = extents;
        }
        else
        {
            const float radius = RoundToThousandth(extents.x > extents.z ? extents.x : extents.z);
            m_Extents = Vector3f(radius, RoundToThousandth(extents.y), radius);
        }
    }
    else
    {
        SetDefaultShape();
    }
    m_ChangeFlags |= kObstacleShapeChanged;
}

void NavMeshObstacle::SetDefaultShape()
{
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Extents = m_Shape == kObstacleShapeBox ? Vector3f(0.5f, 0.5f, 0.5f) : Vector3f(0.5f, 1.0f, 0.5f);
}

// --- registration ---

// Without the navigation module's runtime the obstacle stays detached.
void NavMeshObstacle::AddToManager()
{
    NavigationRuntime* runtime = GetNavigationRuntime();
    if (runtime == nullptr)
        return;
    runtime->RegisterObstacle(this, m_RegistrationHandle);
    m_ChangeFlags |= kObstacleShapeChanged;
}

void NavMeshObstacle::RemoveFromManager()
{
    NavigationRuntime* runtime = GetNavigationRuntime();
    if (runtime == nullptr || m_RegistrationHandle == -1)
        return;
    runtime->UnregisterObstacle(m_RegistrationHandle);
}

void NavMeshObstacle::OnTransformChanged(int32_t mask)
{
    if ((mask & 1) != 0)
        m_ChangeFlags |= kObstaclePositionChanged;
    if ((mask & 2) != 0)
        m_ChangeFlags |= kObstacleRotationChanged;
    if ((mask & 8) != 0)
        m_ChangeFlags |= kObstacleScaleChanged;
}

// --- the world shape ---

Transform& NavMeshObstacle::GetOwnTransform() const
{
    return *static_cast<Transform*>(GetGameObject()->GetTransformComponent());
}

Vector3f NavMeshObstacle::GetWorldExtents() const
{
    const Vector3f scale = Absolute(GetOwnTransform().GetLossyScale());
    if (m_Shape == kObstacleShapeCapsule)
    {
        const float horizontal = (scale.z > scale.x ? scale.z : scale.x) * m_Extents.x;
        return Vector3f(horizontal, scale.y * m_Extents.y, horizontal);
    }
    return Vector3f(scale.x * m_Extents.x, scale.y * m_Extents.y, scale.z * m_Extents.z);
}

void NavMeshObstacle::GetWorldCenterAndAxes(Vector3f& center, Vector3f axes[3]) const
{
    const Transform& transform = GetOwnTransform();
    center = transform.TransformPoint(m_Center);
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(transform.GetRotation(), rotation);
    for (int i = 0; i < 3; ++i)
        axes[i] = rotation.GetColumn(i);
}

void NavMeshObstacle::GetCarveShape(NavMeshCarveShape& shape) const
{
    Vector3f axes[3];
    shape.kind = m_Shape;
    GetWorldCenterAndAxes(shape.position, axes);
    shape.extents = GetWorldExtents();
    shape.axisX = axes[0];
    shape.axisY = axes[1];
    shape.axisZ = axes[2];
    const Vector3f& e = shape.extents;
    Vector3f half;
    if (m_Shape == kObstacleShapeCapsule)
    {
        const float radius = e.x > e.z ? e.x : e.z;
        const float cylinder = AtLeast(e.y - radius, 0.0f);
        const Vector3f up = Absolute(axes[1]);
        half = Vector3f(up.x * cylinder + radius, up.y * cylinder + radius, up.z * cylinder + radius);
    }
    else
    {
        half = Absolute(axes[0]) * e.x + Absolute(axes[1]) * e.y + Absolute(axes[2]) * e.z;
    }
    shape.boundsMin = shape.position - half;
    shape.boundsMax = shape.position + half;
}

// --- movement tracking ---

void NavMeshObstacle::SnapshotTransform()
{
    const Transform& transform = GetOwnTransform();
    m_LastPosition = transform.GetPosition();
    m_LastRotation = transform.GetRotation();
    m_LastScale = transform.GetLossyScale();
    const Vector3f extents = GetWorldExtents();
    m_LastExtentsSqr = Dot(extents, extents);
    m_ChangeFlags = 0;
}

bool NavMeshObstacle::HasMovedBeyond(float threshold) const
{
    const Transform& transform = GetOwnTransform();
    const float thresholdSq = threshold * threshold;
    if ((m_ChangeFlags & kObstaclePositionChanged) != 0)
    {
        const Vector3f moved = transform.GetPosition() - m_LastPosition;
        if (Dot(moved, moved) > thresholdSq)
            return true;
    }
    if ((m_ChangeFlags & kObstacleRotationChanged) != 0)
    {
        // A turn moves the shape's far points by about the angle times the shape's size.
        const float angle = QuaternionAngle(m_LastRotation, transform.GetRotation());
        if (Dot(m_LastScale, m_LastScale) * m_LastExtentsSqr * angle * angle > thresholdSq)
            return true;
    }
    if ((m_ChangeFlags & kObstacleScaleChanged) != 0)
    {
        const Vector3f grown = m_LastScale - transform.GetLossyScale();
        if (Dot(grown, grown) * m_LastExtentsSqr > thresholdSq)
            return true;
    }
    return false;
}

void NavMeshObstacle::UpdateCarveState()
{
    if ((m_ChangeFlags & kObstacleShapeChanged) != 0)
    {
        ++m_CarveVersion;
        SnapshotTransform();
    }
    TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const float threshold = AtLeast(m_MoveThreshold, kMinimumSize);
    const float smallThreshold = AtLeast(0.1f * m_MoveThreshold, kMinimumSize);
    const bool changed = m_ChangeFlags != 0;

    if (!m_CarveOnlyStationary)
    {
        if (changed && HasMovedBeyond(threshold))
        {
            ++m_CarveVersion;
            SnapshotTransform();
        }
        m_Moving = 0;
        m_StationaryTime = 0.0f;
        return;
    }
    if (m_Moving == 0)
    {
        if (changed && HasMovedBeyond(threshold))
        {
            m_Moving = 1;
            m_StationaryTime = 0.0f;
            ++m_CarveVersion;
            SnapshotTransform();
        }
        return;
    }
    if (changed && HasMovedBeyond(smallThreshold))
    {
        m_StationaryTime = 0.0f;
        SnapshotTransform();
        return;
    }
    m_StationaryTime += dt;
    if (m_StationaryTime > m_TimeToStationary)
    {
        m_Moving = 0;
        ++m_CarveVersion;
    }
}

// --- settings ---

void NavMeshObstacle::SetShape(int32_t shape)
{
    if (shape == m_Shape)
        return;
    m_Shape = shape;
    FitExtents();
    m_ChangeFlags |= kObstacleShapeChanged;
}

void NavMeshObstacle::SetCenter(const Vector3f& center)
{
    m_Center = center;
    m_ChangeFlags |= kObstacleShapeChanged;
}

void NavMeshObstacle::SetExtents(const Vector3f& extents)
{
    m_Extents = extents;
    m_ChangeFlags |= kObstacleShapeChanged;
}

void NavMeshObstacle::SetRadius(float radius)
{
    const float value = AtLeast(radius, kMinimumSize);
    m_Extents.x = value;
    m_Extents.z = value;
    m_ChangeFlags |= kObstacleShapeChanged;
}

void NavMeshObstacle::SetHeight(float height)
{
    m_Extents.y = 0.5f * AtLeast(height, kMinimumSize);
    m_ChangeFlags |= kObstacleShapeChanged;
}

void NavMeshObstacle::SetCarving(bool carve)
{
    if (carve == m_Carve)
        return;
    m_Carve = carve;
    m_ChangeFlags |= kObstacleShapeChanged;
}

void NavMeshObstacle::SetCarveOnlyStationary(bool carveOnlyStationary)
{
    if (carveOnlyStationary == m_CarveOnlyStationary)
        return;
    m_CarveOnlyStationary = carveOnlyStationary;
    m_ChangeFlags |= kObstacleShapeChanged;
}

void NavMeshObstacle::SetMoveThreshold(float threshold)
{
    m_MoveThreshold = threshold;
}

void NavMeshObstacle::SetTimeToStationary(float seconds)
{
    m_TimeToStationary = seconds;
}

#include "Runtime/Transform/Transform.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TransformHierarchyAccess.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformEulerAngles.h"
#include "Runtime/Transform/TransformPoseMath.h"
#include "Runtime/Transform/TransformSceneRoots.h"

#include <cmath>
#include <new>

using namespace TransformPoseMath;

namespace
{
// An affine transform [linear | translation] in the same column-major layout as Matrix4x4f's upper
// three rows.
struct PoseAffine
{
    Matrix3x3f linear;
    Vector3f translation;
};

PoseAffine ComposeAffine(const PoseAffine& a, const PoseAffine& b)
{
    return PoseAffine{Multiply(a.linear, b.linear), a.linear.MultiplyVector3(b.translation) + a.translation};
}

Matrix4x4f AffineToMatrix(const PoseAffine& affine)
{
    Matrix4x4f m;
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            m.m_Data[column * 4 + row] = affine.linear.m_Data[column * 3 + row];
        m.m_Data[column * 4 + 3] = 0.0f;
    }
    m.m_Data[12] = affine.translation.x;
    m.m_Data[13] = affine.translation.y;
    m.m_Data[14] = affine.translation.z;
    m.m_Data[15] = 1.0f;
    return m;
}

// A(n) = [R(Q(n)) * diag(S(n)) | T(n)].
PoseAffine NodeLocalToParent(const LocalPose& pose)
{
    return PoseAffine{ScaleColumns(RotationMatrix(pose.rotation), pose.scale), pose.position};
}

// B(n) = [diag(1/S'(n)) * R(Q(n))^T | -diag(1/S'(n)) * R(Q(n))^T * T(n)].
PoseAffine NodeParentToLocal(const LocalPose& pose)
{
    const Matrix3x3f linear = ScaleRows(Transposed(RotationMatrix(pose.rotation)), GuardedReciprocal(pose.scale));
    return PoseAffine{linear, -linear.MultiplyVector3(pose.position)};
}

// The two ways up from a transform to its root that the pose queries walk. Each names a step (a
// node index or a transform), the step's parent, and the local pose and own scale flags there.

// The nodes of a hierarchy block.
struct NodeChain
{
    typedef int32_t Step;
    const TransformHierarchy& hierarchy;

    static bool IsEnd(int32_t node) { return node < 0; }
    int32_t ParentOf(int32_t node) const { return hierarchy.parentOf[node]; }
    const LocalPose& PoseOf(int32_t node) const { return hierarchy.localPoses[node]; }
    int32_t ScaleFlagsOf(int32_t node) const { return hierarchy.scaleFlags[node]; }
};

// The parent links of a transform that has no hierarchy yet (read from a file, before the after-load
// step). Each transform answers its own local pose: its node's where it has one, else its stored one.
struct LinkChain
{
    typedef const Transform* Step;

    static bool IsEnd(const Transform* transform) { return transform == nullptr; }
    static const Transform* ParentOf(const Transform* transform) { return transform->GetParent(); }
    static LocalPose PoseOf(const Transform* transform)
    {
        return LocalPose{transform->GetLocalPosition(), 0.0f, transform->GetLocalRotation(),
                         transform->GetLocalScale(), 0.0f};
    }
    static int32_t ScaleFlagsOf(const Transform* transform)
    {
        return TransformHierarchy::ClassifyScale(transform->GetLocalScale());
    }
};

// Runs query(chain, start) up the transform's hierarchy block, or up its parent links when it has
// none. A query then answers what it will answer once the after-load step has built the hierarchy
// from the same stored poses, without building anything itself.
template<class Query>
auto AskPoseChain(const Transform& transform, Query&& query)
{
    const TreeSlot slot = transform.GetTreeSlot();
    if (slot.hierarchy != nullptr)
        return query(NodeChain{*slot.hierarchy}, slot.index);
    return query(LinkChain{}, &transform);
}

// Calls visit(step) for every step from the root down to `start`; chains deeper than the local
// stack are walked in pieces, upper piece first.
template<class Chain, class Visitor>
void VisitRootFirst(const Chain& chain, typename Chain::Step start, Visitor&& visit)
{
    enum { kChainStack = 128 };
    typename Chain::Step steps[kChainStack];
    int32_t depth = 0;
    typename Chain::Step step = start;
    while (!Chain::IsEnd(step))
    {
        if (depth == kChainStack)
        {
            VisitRootFirst(chain, step, visit);
            break;
        }
        steps[depth++] = step;
        step = chain.ParentOf(step);
    }
    while (depth > 0)
        visit(steps[--depth]);
}

// The snapping rule of SnapLocalPositionAndScale for one component.
float SnapTransformComponent(float value)
{
    const float magnitude = std::fabs(value);
    if (!(magnitude < 16777216.0f))
        return value;
    if (magnitude < 1.1920929e-07f)
        return 0.0f;
    const float whole = std::floor(magnitude);
    const float fraction = magnitude - whole;
    if (fraction < 1e-5f)
        return value < 0.0f ? -whole : whole;
    if (fraction > 0.99999f)
        return value < 0.0f ? -(whole + 1.0f) : whole + 1.0f;
    return value;
}

Vector3f SnapTransformVector(const Vector3f& v)
{
    return Vector3f(SnapTransformComponent(v.x), SnapTransformComponent(v.y), SnapTransformComponent(v.z));
}
}

Transform::Transform(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode),
      treeSlot{nullptr, -1},
      m_LocalRotation(0.0f, 0.0f, 0.0f, 1.0f),
      m_LocalPosition(0.0f, 0.0f, 0.0f),
      m_LocalScale(1.0f, 1.0f, 1.0f),
      m_Children(label),
      m_Father(nullptr),
      sceneRootLink{nullptr, nullptr, this},
      owningScene(nullptr)
{
}

Transform::~Transform()
{
    // dynamic_array frees an owned buffer itself and leaves a borrowed one alone.
}

Object* Transform::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(Transform), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) Transform(label, mode);
}

void Transform::InitializeClass()
{
    TransformChangeDispatch::Create();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch == nullptr)
        return;
    const int32_t hasChanged =
        dispatch->RegisterSystem(kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale);
    SetHasChangedSystemIndex(hasChanged);
    dispatch->SetExcludedSystems(hasChanged >= 0 ? 1u << hasChanged : 0u);
}

namespace
{
// The object model walks transforms through these (TransformHierarchyAccess.h); every component it
// hands over is a transform: it asks only components of the transform classes.
Component* ParentOfTransform(const Component& transform)
{
    return static_cast<const Transform&>(transform).GetParent();
}

size_t ChildCountOfTransform(const Component& transform)
{
    return static_cast<const Transform&>(transform).GetChildrenCount();
}

Component* ChildOfTransform(const Component& transform, size_t index)
{
    const Transform& parent = static_cast<const Transform&>(transform);
    return index < parent.GetChildrenCount() ? parent.GetChild(index) : nullptr;
}

void RemoveTransformFromItsParent(Component& transform, int mode)
{
    static_cast<Transform&>(transform).RemoveFromParent(mode);
}

void ReplaceTransformComponent(Component& from, Component& to, bool copyPose)
{
    ReplaceTransformInHierarchy(static_cast<Transform&>(from), static_cast<Transform&>(to), copyPose);
}

void RepairLoadedLinksOfTransform(Component& transform)
{
    static_cast<Transform&>(transform).RepairHierarchyLinks();
}
} // namespace

void Transform::InstallClassHooks()
{
    InstallCoreClassHooks(g_TransformClassRecord,
                          CoreClassHooks{&Transform::Produce, &Transform::InitializeClass, nullptr, &Transform::CleanupClass});
    SetTransformHierarchyFunctions(TransformHierarchyFunctions{
        &ParentOfTransform, &ChildCountOfTransform, &ChildOfTransform, &RemoveTransformFromItsParent,
        &ReplaceTransformComponent, &RepairLoadedLinksOfTransform});
}

void Transform::CleanupClass()
{
    TransformChangeDispatch::Destroy();
    SetHasChangedSystemIndex(-1);
}

const ClassRecord* Transform::GetClassRecord() const
{
    return &g_TransformClassRecord;
}

void Transform::PrepareForDestruction()
{
    if (m_Father == nullptr)
        RemoveSceneRootTransform(*this, 0);
    if (treeSlot.hierarchy != nullptr && treeSlot.index == 0)
        TransformHierarchy::Destroy(treeSlot.hierarchy);
    treeSlot.hierarchy = nullptr;
}

void Transform::ResetToDefaults()
{
    m_LocalRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
}

uint32_t Transform::GetMessageInterest() const
{
    const GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return 0;
    return gameObject->WillHandleMessage(kOnTransformChanged) ? kTransformChangedMessageInterest : 0u;
}

void Transform::MessageInterestChanged(uint32_t combinedMask)
{
    if (treeSlot.hierarchy == nullptr)
        return;
    treeSlot.hierarchy->SetMessageInterest(treeSlot.index, (combinedMask & kTransformChangedMessageInterest) != 0);
}

uint32_t Transform::GetHierarchyCapacity() const
{
    return treeSlot.hierarchy != nullptr ? treeSlot.hierarchy->nodeCapacity : 0u;
}

uint32_t Transform::GetHierarchyCount() const
{
    return treeSlot.hierarchy != nullptr ? treeSlot.hierarchy->subtreeSize[0] : 0u;
}

const char* Transform::GetTransformName() const
{
    const GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetName() : "";
}

// Local pose.

Vector3f Transform::GetLocalPosition() const
{
    return treeSlot.hierarchy != nullptr ? Pose().position : m_LocalPosition;
}

Quaternionf Transform::GetLocalRotation() const
{
    return treeSlot.hierarchy != nullptr ? Pose().rotation : m_LocalRotation;
}

Vector3f Transform::GetLocalScale() const
{
    return treeSlot.hierarchy != nullptr ? Pose().scale : m_LocalScale;
}

Vector3f Transform::GetLocalEulerAngles(int order) const
{
    return TransformEuler::QuaternionToEuler(GetLocalRotation(), order) * 57.29578f;
}

// World pose.

Vector3f Transform::GetPosition() const
{
    return AskPoseChain(*this, [](const auto& chain, auto self) {
        Vector3f position = chain.PoseOf(self).position;
        for (auto a = chain.ParentOf(self); !chain.IsEnd(a); a = chain.ParentOf(a))
        {
            const LocalPose& pose = chain.PoseOf(a);
            position = Rotate(pose.rotation, Scale(pose.scale, position)) + pose.position;
        }
        return position;
    });
}

Quaternionf Transform::GetRotation() const
{
    return AskPoseChain(*this, [](const auto& chain, auto self) {
        Quaternionf rotation = chain.PoseOf(self).rotation;
        for (auto a = chain.ParentOf(self); !chain.IsEnd(a); a = chain.ParentOf(a))
        {
            const LocalPose& pose = chain.PoseOf(a);
            rotation = pose.rotation * FlipByScale(pose.scale, rotation);
        }
        return rotation;
    });
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    AskPoseChain(*this, [&](const auto& chain, auto self) {
        const LocalPose& own = chain.PoseOf(self);
        position = own.position;
        rotation = own.rotation;
        for (auto a = chain.ParentOf(self); !chain.IsEnd(a); a = chain.ParentOf(a))
        {
            const LocalPose& pose = chain.PoseOf(a);
            position = Rotate(pose.rotation, Scale(pose.scale, position)) + pose.position;
            rotation = pose.rotation * FlipByScale(pose.scale, rotation);
        }
    });
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f m;
    CopyLocalToWorldMatrix(m);
    return m;
}

void Transform::CopyLocalToWorldMatrix(Matrix4x4f& out) const
{
    out = AskPoseChain(*this, [](const auto& chain, auto self) {
        PoseAffine m = NodeLocalToParent(chain.PoseOf(self));
        for (auto a = chain.ParentOf(self); !chain.IsEnd(a); a = chain.ParentOf(a))
            m = ComposeAffine(NodeLocalToParent(chain.PoseOf(a)), m);
        return AffineToMatrix(m);
    });
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    return AskPoseChain(*this, [](const auto& chain, auto self) {
        PoseAffine m = NodeParentToLocal(chain.PoseOf(self));
        for (auto a = chain.ParentOf(self); !chain.IsEnd(a); a = chain.ParentOf(a))
            m = ComposeAffine(m, NodeParentToLocal(chain.PoseOf(a)));
        return AffineToMatrix(m);
    });
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    return AffineToMatrix(PoseAffine{RotationMatrix(rotation), position});
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    const Matrix3x3f inverse = Transposed(RotationMatrix(rotation));
    return AffineToMatrix(PoseAffine{inverse, -inverse.MultiplyVector3(position)});
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    return AskPoseChain(*this, [](const auto& chain, auto self) {
        const LocalPose& own = chain.PoseOf(self);
        Matrix3x3f n = ScaleColumns(RotationMatrix(own.rotation), own.scale);
        for (auto a = chain.ParentOf(self); !chain.IsEnd(a); a = chain.ParentOf(a))
        {
            const LocalPose& pose = chain.PoseOf(a);
            n = Multiply(ScaleColumns(RotationMatrix(pose.rotation), pose.scale), n);
        }
        return n;
    });
}

Matrix3x3f Transform::GetWorldScaleMatrix() const
{
    return Multiply(Transposed(RotationMatrix(GetRotation())), GetWorldRotationAndScale());
}

Vector3f Transform::GetLossyScale() const
{
    // Under ancestors of scale exactly 1 the world rotation-scale is a rotation times the node's
    // own scale, and taking the rotation out leaves that scale: it is returned as stored, where the
    // general form's two rotation matrices would round it (and cost a matrix per ancestor).
    const bool unscaledAbove = AskPoseChain(*this, [](const auto& chain, auto self) {
        for (auto a = chain.ParentOf(self); !chain.IsEnd(a); a = chain.ParentOf(a))
        {
            const Vector3f& scale = chain.PoseOf(a).scale;
            if (scale.x != 1.0f || scale.y != 1.0f || scale.z != 1.0f)
                return false;
        }
        return true;
    });
    if (unscaledAbove)
        return GetLocalScale();
    const Matrix3x3f m = GetWorldScaleMatrix();
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

int32_t Transform::GetCombinedScaleFlags() const
{
    return AskPoseChain(*this, [](const auto& chain, auto self) {
        int32_t combined = chain.ScaleFlagsOf(self);
        for (auto a = chain.ParentOf(self); !chain.IsEnd(a); a = chain.ParentOf(a))
            combined = TransformHierarchy::CombineScaleFlags(combined, chain.ScaleFlagsOf(a));
        return combined;
    });
}

// Space conversions.

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    return AskPoseChain(*this, [&](const auto& chain, auto self) {
        Vector3f p = point;
        for (auto n = self; !chain.IsEnd(n); n = chain.ParentOf(n))
        {
            const LocalPose& pose = chain.PoseOf(n);
            p = Rotate(pose.rotation, Scale(pose.scale, p)) + pose.position;
        }
        return p;
    });
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    return AskPoseChain(*this, [&](const auto& chain, auto self) {
        Vector3f p = point;
        VisitRootFirst(chain, self, [&](auto n) {
            const LocalPose& pose = chain.PoseOf(n);
            p = Scale(Rotate(Conjugate(pose.rotation), p - pose.position), GuardedReciprocal(pose.scale));
        });
        return p;
    });
}

Vector3f Transform::TransformVector(const Vector3f& vector) const
{
    return AskPoseChain(*this, [&](const auto& chain, auto self) {
        Vector3f v = vector;
        for (auto n = self; !chain.IsEnd(n); n = chain.ParentOf(n))
        {
            const LocalPose& pose = chain.PoseOf(n);
            v = Rotate(pose.rotation, Scale(pose.scale, v));
        }
        return v;
    });
}

Vector3f Transform::InverseTransformVector(const Vector3f& vector) const
{
    return AskPoseChain(*this, [&](const auto& chain, auto self) {
        Vector3f v = vector;
        VisitRootFirst(chain, self, [&](auto n) {
            const LocalPose& pose = chain.PoseOf(n);
            v = Scale(Rotate(Conjugate(pose.rotation), v), GuardedReciprocal(pose.scale));
        });
        return v;
    });
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return AskPoseChain(*this, [&](const auto& chain, auto self) {
        Vector3f d = Rotate(chain.PoseOf(self).rotation, direction);
        for (auto a = chain.ParentOf(self); !chain.IsEnd(a); a = chain.ParentOf(a))
        {
            const LocalPose& pose = chain.PoseOf(a);
            d = Rotate(pose.rotation, MirrorByScale(pose.scale, d));
        }
        return d;
    });
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return AskPoseChain(*this, [&](const auto& chain, auto self) {
        Vector3f d = direction;
        const auto parent = chain.ParentOf(self);
        if (!chain.IsEnd(parent))
        {
            VisitRootFirst(chain, parent, [&](auto n) {
                const LocalPose& pose = chain.PoseOf(n);
                d = MirrorByScale(pose.scale, Rotate(Conjugate(pose.rotation), d));
            });
        }
        return Rotate(Conjugate(chain.PoseOf(self).rotation), d);
    });
}

Vector3f Transform::ComputePositionForLocalOffset(const Vector3f& worldPoint, const Vector3f& localOffset) const
{
    return worldPoint - (TransformPoint(localOffset) - GetPosition());
}

// Conversion of world values into the parent's space.

Vector3f Transform::WorldToParentPosition(const Vector3f& position) const
{
    Vector3f p = position;
    const TransformHierarchy& h = *treeSlot.hierarchy;
    const int32_t parent = h.parentOf[treeSlot.index];
    if (treeSlot.index == 0 || parent < 0)
        return p;
    VisitRootFirst(NodeChain{h}, parent, [&](int32_t n) {
        const LocalPose& pose = h.localPoses[n];
        p = Scale(Rotate(Conjugate(pose.rotation), p - pose.position), GuardedReciprocal(pose.scale));
    });
    return p;
}

Quaternionf Transform::WorldToParentRotation(const Quaternionf& rotation) const
{
    Quaternionf q = rotation;
    const TransformHierarchy& h = *treeSlot.hierarchy;
    const int32_t parent = h.parentOf[treeSlot.index];
    if (treeSlot.index == 0 || parent < 0)
        return q;
    VisitRootFirst(NodeChain{h}, parent, [&](int32_t n) {
        const LocalPose& pose = h.localPoses[n];
        q = FlipByScale(pose.scale, Conjugate(pose.rotation) * q);
    });
    return q;
}

// Setters' common steps.

bool Transform::StoreLocalPosition(const Vector3f& position)
{
    LocalPose& pose = Pose();
    const bool changed = Differs(position, pose.position);
    pose.position = position;
    pose.positionUnused = 0.0f;
    return changed;
}

bool Transform::StoreLocalRotation(const Quaternionf& rotation)
{
    LocalPose& pose = Pose();
    const Quaternionf normalized = NormalizeRotation(rotation);
    const bool changed = Differs(normalized, pose.rotation);
    pose.rotation = normalized;
    return changed;
}

bool Transform::StoreLocalScale(const Vector3f& scale)
{
    LocalPose& pose = Pose();
    const bool changed = Differs(scale, pose.scale);
    pose.scale = scale;
    pose.scaleUnused = 0.0f;
    if (changed)
        treeSlot.hierarchy->UpdateScaleFlags(treeSlot.index);
    return changed;
}

void Transform::NotifyChanged(uint32_t kinds)
{
    TransformHierarchy& h = *treeSlot.hierarchy;
    const int32_t index = treeSlot.index;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->QueueHierarchy(h);
    h.SendTransformChangedMessages(index, kinds);
}

// Notifying setters.

void Transform::SetLocalPosition(const Vector3f& position)
{
    if (!StoreLocalPosition(position))
        return;
    treeSlot.hierarchy->MarkChanged(treeSlot.index, treeSlot.hierarchy->positionSystems);
    NotifyChanged(kTransformMessagePosition);
}

void Transform::SetPosition(const Vector3f& position)
{
    SetLocalPosition(WorldToParentPosition(position));
}

void Transform::SetPositionWithLocalOffset(const Vector3f& worldPoint, const Vector3f& localOffset)
{
    SetPosition(ComputePositionForLocalOffset(worldPoint, localOffset));
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    if (!StoreLocalRotation(rotation))
        return;
    TransformHierarchy& h = *treeSlot.hierarchy;
    h.MarkChanged(treeSlot.index, h.rotationSystems | h.positionSystems);
    NotifyChanged(kTransformMessageRotation);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    SetLocalRotation(WorldToParentRotation(rotation));
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees, int order)
{
    if (order < 0 || order > 5)
        return;
    SetLocalRotation(TransformEuler::EulerDegreesToQuaternion(degrees, order));
}

void Transform::RotateAroundLocal(const Vector3f& axis, float angle)
{
    const float lengthSquared = SqrMagnitude(axis);
    if (!(lengthSquared > 1e-5f))
        return;
    const Vector3f n = axis / std::sqrt(lengthSquared);
    const float halfSin = std::sin(angle * 0.5f);
    const Quaternionf r(n.x * halfSin, n.y * halfSin, n.z * halfSin, std::cos(angle * 0.5f));
    SetLocalRotation(r * Pose().rotation);
}

void Transform::RotateAround(const Vector3f& worldAxis, float angle)
{
    const float lengthSquared = SqrMagnitude(worldAxis);
    Vector3f v(0.0f, 0.0f, 0.0f);
    if (lengthSquared > 1e-30f)
        v = worldAxis / std::sqrt(lengthSquared) * angle;
    const float length = Magnitude(v);
    Quaternionf r(0.0f, 0.0f, 0.0f, 1.0f);
    if (length != 0.0f)
    {
        const float halfSin = std::sin(length * 0.5f);
        const Vector3f n = v / length;
        r = Quaternionf(n.x * halfSin, n.y * halfSin, n.z * halfSin, std::cos(length * 0.5f));
    }
    SetLocalRotation(WorldToParentRotation(r * GetRotation()));
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    if (!StoreLocalScale(scale))
        return;
    TransformHierarchy& h = *treeSlot.hierarchy;
    h.MarkChanged(treeSlot.index, h.rotationSystems | h.positionSystems | h.scaleSystems);
    NotifyChanged(kTransformMessagePosition | kTransformMessageRotation | kTransformMessageScale);
}

void Transform::SetWorldPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    if (StoreWorldPositionAndRotation(position, rotation))
        NotifyChanged(kTransformMessagePosition | kTransformMessageRotation);
}

void Transform::SetLocalPositionRotationScale(const Vector3f& position, const Quaternionf& rotation,
                                              const Vector3f& scale)
{
    TransformHierarchy& h = *treeSlot.hierarchy;
    const bool positionChanged = StoreLocalPosition(position);
    const bool rotationChanged = StoreLocalRotation(rotation);
    const bool scaleChanged = StoreLocalScale(scale);
    if (positionChanged || rotationChanged)
        h.MarkChanged(treeSlot.index, h.positionSystems | (rotationChanged ? h.rotationSystems : 0u));
    if (scaleChanged)
        h.MarkChanged(treeSlot.index, h.rotationSystems | h.positionSystems | h.scaleSystems);
    if (positionChanged || rotationChanged || scaleChanged)
        NotifyChanged(scaleChanged ? (kTransformMessagePosition | kTransformMessageRotation | kTransformMessageScale)
                                   : (kTransformMessagePosition | kTransformMessageRotation));
}

// Silent setters.

void Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    if (StoreLocalPosition(WorldToParentPosition(position)))
        treeSlot.hierarchy->MarkChanged(treeSlot.index, treeSlot.hierarchy->positionSystems);
}

void Transform::SetRotationWithoutNotification(const Quaternionf& rotation)
{
    if (!StoreLocalRotation(WorldToParentRotation(rotation)))
        return;
    TransformHierarchy& h = *treeSlot.hierarchy;
    h.MarkChanged(treeSlot.index, h.rotationSystems | h.positionSystems);
}

void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation)
{
    StoreWorldPositionAndRotation(position, rotation);
}

bool Transform::StoreWorldPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    TransformHierarchy& h = *treeSlot.hierarchy;
    Vector3f localPosition = position;
    Quaternionf localRotation = rotation;
    const int32_t parent = h.parentOf[treeSlot.index];
    if (treeSlot.index != 0 && parent >= 0)
        h.WorldToLocalPositionAndRotation(parent, localPosition, localRotation);
    const bool positionChanged = StoreLocalPosition(localPosition);
    const bool rotationChanged = StoreLocalRotation(localRotation);
    if (positionChanged || rotationChanged)
        h.MarkChanged(treeSlot.index, h.positionSystems | (rotationChanged ? h.rotationSystems : 0u));
    return positionChanged || rotationChanged;
}

void Transform::SnapLocalPositionAndScale()
{
    TransformHierarchy& h = *treeSlot.hierarchy;
    const LocalPose& pose = Pose();
    if (StoreLocalPosition(SnapTransformVector(pose.position)))
        h.MarkChanged(treeSlot.index, h.positionSystems);
    if (StoreLocalScale(SnapTransformVector(pose.scale)))
        h.MarkChanged(treeSlot.index, h.rotationSystems | h.positionSystems | h.scaleSystems);
}

void Transform::SetLocalPositionWithoutNotification(const Vector3f& position)
{
    if (!StoreLocalPosition(position))
        return;
    TransformHierarchy& h = *treeSlot.hierarchy;
    h.MarkChanged(treeSlot.index, h.positionSystems);
    h.pendingMessageKinds[treeSlot.index] |= kTransformMessagePosition;
}

void Transform::SetLocalRotationWithoutNotification(const Quaternionf& rotation)
{
    if (!StoreLocalRotation(rotation))
        return;
    TransformHierarchy& h = *treeSlot.hierarchy;
    h.MarkChanged(treeSlot.index, h.rotationSystems | h.positionSystems);
    h.pendingMessageKinds[treeSlot.index] |= kTransformMessageRotation;
}

void Transform::SetLocalScaleWithoutNotification(const Vector3f& scale)
{
    if (!StoreLocalScale(scale))
        return;
    TransformHierarchy& h = *treeSlot.hierarchy;
    h.MarkChanged(treeSlot.index, h.rotationSystems | h.positionSystems | h.scaleSystems);
    h.pendingMessageKinds[treeSlot.index] |= kTransformMessageScale;
}

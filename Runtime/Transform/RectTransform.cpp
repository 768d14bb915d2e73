#include "Runtime/Transform/RectTransform.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingObjectModel.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"

#include <cstring>
#include <type_traits>

namespace
{
const char* const kRectTransformClassName = "RectTransform";
const char* const kReapplyMethodName = "SendReapplyDrivenProperties";
const char* const kEngineAssemblyName = "ZanthEngine.dll";
const char* const kEngineNamespaceName = "ZanthEngine";

// Stored layout values carry this meta flag.
const uint32_t kLayoutFieldMetaFlags = 0x200000;
// The notification the layout sends itself; its 0x80 keeps HandleTransformChanged from feeding back.
const uint32_t kLayoutPositionNotification = 0x81;
const int kParentChangedKind = 0x40;
const int kLayoutOwnKind = 0x80;
const int kSiblingOrderKind = 0x100;

constinit RectTransformSpriteQueries g_RectTransformSpriteQueries = {};

uint32_t FloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

bool VectorsEqualWithinUlps(const Vector2f& a, const Vector2f& b)
{
    return FloatsEqualWithinUlps(a.x, b.x) && FloatsEqualWithinUlps(a.y, b.y);
}

void HandleRectTransformChangedMessage(Object* receiver, int, MessageData* data)
{
    static_cast<RectTransform*>(receiver)->HandleTransformChanged(data != nullptr ? data->GetInt() : 0);
}

RectTransform* ParentRectTransform(const Transform& transform)
{
    Transform* parent = transform.GetParent();
    if (parent == nullptr || !parent->IsDerivedFrom(g_RectTransformClassRecord))
        return nullptr;
    return static_cast<RectTransform*>(parent);
}
}

bool FloatsEqualWithinUlps(float a, float b)
{
    const uint32_t aBits = FloatBits(a);
    const uint32_t bBits = FloatBits(b);
    if ((aBits ^ bBits) & 0x80000000u)
        return a == b;
    const int64_t difference = static_cast<int64_t>(static_cast<int32_t>(aBits)) - static_cast<int32_t>(bBits);
    return difference <= 10 && difference >= -10;
}

RectTransformSpriteQueries& GetRectTransformSpriteQueries()
{
    return g_RectTransformSpriteQueries;
}

RectTransform::RectTransform(MemoryLabel label, ObjectCreationMode mode)
    : Transform(label, mode), cachedRect(0, 0, 0, 0), m_AnchorMin(0.5f, 0.5f), m_AnchorMax(0.5f, 0.5f),
      m_AnchoredPosition(0, 0), m_SizeDelta(100, 100), m_Pivot(0.5f, 0.5f), rectDirty(true)
{
}

RectTransform::~RectTransform()
{
}

Object* RectTransform::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    return ObjectFactory<RectTransform>(label, mode);
}

void RectTransform::InitializeClass()
{
    RegisterRenamedField(kRectTransformClassName, "m_Position", "m_AnchoredPosition");
    GetMessageTable().RegisterCallback(g_RectTransformClassRecord, kOnTransformChanged,
                                       &HandleRectTransformChangedMessage, &g_IntClassRecord);
    RegisterRectTransformAnimationBinding();
}

void RectTransform::CleanupClass()
{
    UnregisterRectTransformAnimationBinding();
}

void RectTransform::InstallClassHooks()
{
    InstallCoreClassHooks(g_RectTransformClassRecord, CoreClassHooks{&RectTransform::Produce, &RectTransform::InitializeClass,
                                                                     nullptr, &RectTransform::CleanupClass});
}

const ClassRecord* RectTransform::GetClassRecord() const
{
    return &g_RectTransformClassRecord;
}

template<class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    Transform::Transfer(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin", kLayoutFieldMetaFlags);
    transfer.Transfer(m_AnchorMax, "m_AnchorMax", kLayoutFieldMetaFlags);
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition", kLayoutFieldMetaFlags);
    transfer.Transfer(m_SizeDelta, "m_SizeDelta", kLayoutFieldMetaFlags);
    transfer.Transfer(m_Pivot, "m_Pivot", kLayoutFieldMetaFlags);
    if constexpr (std::is_same<TransferFunction, StreamedBinaryReader>::value ||
                  std::is_same<TransferFunction, StreamedBinaryReaderSwapped>::value ||
                  std::is_same<TransferFunction, SafeBinaryReader>::value)
        rectDirty = true;
}

IMPLEMENT_OBJECT_SERIALIZE(RectTransform);

void RectTransform::AfterLoad(int32_t mode)
{
    Transform::AfterLoad(mode);
    UpdateRectTransform((mode & (1 | 4 | 8)) == 0);
    SendReapplyDrivenProperties();
}

void RectTransform::ResetToDefaults()
{
    Transform::ResetToDefaults();
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_AnchoredPosition = Vector2f(0, 0);
    m_SizeDelta = Vector2f(100, 100);
    m_Pivot = Vector2f(0.5f, 0.5f);
    rectDirty = true;
}

void RectTransform::PostReset()
{
    GameObject* gameObject = GetGameObject();
    Component* spriteRenderer = gameObject != nullptr ? gameObject->FindComponentOfType(g_SpriteRendererClassRecord) : nullptr;
    if (spriteRenderer == nullptr)
        return;
    const RectTransformSpriteQueries& sprites = g_RectTransformSpriteQueries;
    Object* sprite = sprites.GetRendererSprite != nullptr ? sprites.GetRendererSprite(*spriteRenderer) : nullptr;
    if (sprite == nullptr || sprites.GetSpriteRect == nullptr || sprites.GetSpritePixelsToUnits == nullptr)
    {
        const Vector2f unit(1, 1);
        if (!VectorsEqualWithinUlps(m_SizeDelta, unit))
        {
            m_SizeDelta = unit;
            UpdateRectTransform(true);
        }
        return;
    }

    const Rectf rect = sprites.GetSpriteRect(*sprite);
    const float pixelsToUnits = sprites.GetSpritePixelsToUnits(*sprite);
    const Vector2f size(rect.width / pixelsToUnits, rect.height / pixelsToUnits);
    if (!VectorsEqualWithinUlps(size, m_SizeDelta))
    {
        m_SizeDelta = size;
        UpdateRectTransform(true);
    }
    if (size.x == 0.0f || size.y == 0.0f || sprites.GetSpriteBounds == nullptr)
        return;
    Vector3f center(0, 0, 0);
    Vector3f extent(0, 0, 0);
    sprites.GetSpriteBounds(*sprite, center, extent);
    const Vector2f pivot(-(center.x - extent.x) / size.x, -(center.y - extent.y) / size.y);
    if (!VectorsEqualWithinUlps(pivot, m_Pivot))
    {
        m_Pivot = pivot;
        UpdateRectTransform(true);
    }
}

void RectTransform::Deactivate(int mode)
{
    Transform::Deactivate(mode);
    if (mode == 1)
    {
        MessageData data;
        BroadcastMessageToHierarchy(kOnRectTransformRemoved, data);
    }
    SendReapplyDrivenProperties();
}

Rectf RectTransform::GetRect()
{
    if (rectDirty)
        UpdateRectTransform(false);
    return cachedRect;
}

Rectf RectTransform::ComputeRectInParentSpace()
{
    Rectf parentRect(0, 0, 0, 0);
    if (RectTransform* parent = ParentRectTransform(*this))
    {
        if (parent->rectDirty)
            parent->UpdateRectTransform(false);
        parentRect = parent->cachedRect;
    }
    const float minX = m_AnchorMin.x * parentRect.width + parentRect.x;
    const float maxX = m_AnchorMax.x * parentRect.width + parentRect.x;
    const float minY = m_AnchorMin.y * parentRect.height + parentRect.y;
    const float maxY = m_AnchorMax.y * parentRect.height + parentRect.y;
    const float width = (maxX - minX) + m_SizeDelta.x;
    const float height = (maxY - minY) + m_SizeDelta.y;
    const float x = m_AnchoredPosition.x + minX - m_Pivot.x * m_SizeDelta.x;
    const float y = m_AnchoredPosition.y + minY - m_Pivot.y * m_SizeDelta.y;
    return Rectf(x, y, width, height);
}

uint32_t RectTransform::UpdateLocalPositionAndRect()
{
    uint32_t changed = 0;
    Rectf r = ComputeRectInParentSpace();
    const float pivotX = r.x + r.width * m_Pivot.x;
    const float pivotY = r.y + r.height * m_Pivot.y;
    if (GetHierarchy() != nullptr)
    {
        const Vector3f local = GetLocalPosition();
        if (pivotX != local.x || pivotY != local.y)
        {
            SetLocalPositionWithoutNotification(Vector3f(pivotX, pivotY, local.z));
            changed |= kLocalPositionChanged;
        }
    }
    r = ComputeRectInParentSpace();
    const Rectf local(-r.width * m_Pivot.x, -r.height * m_Pivot.y, r.width, r.height);
    if (local.x != cachedRect.x || local.y != cachedRect.y || local.width != cachedRect.width ||
        local.height != cachedRect.height)
    {
        cachedRect = local;
        changed |= kRectChanged;
    }
    rectDirty = false;
    return changed;
}

void RectTransform::UpdateRectTransform(bool sendMessages)
{
    const uint32_t changed = UpdateLocalPositionAndRect();
    if ((changed & kLocalPositionChanged) != 0 && sendMessages)
        QueueChangeNotification(kLayoutPositionNotification);
    if ((changed & kRectChanged) != 0)
        PropagateRectChange(sendMessages);
}

void RectTransform::UpdateRectTransformWithRect(bool sendMessages, const Rectf* rect)
{
    uint32_t changed = 0;
    if (rect != nullptr)
    {
        if (rect->x != cachedRect.x || rect->y != cachedRect.y || rect->width != cachedRect.width ||
            rect->height != cachedRect.height)
        {
            cachedRect = *rect;
            changed = kRectChanged;
        }
    }
    else
    {
        changed = UpdateLocalPositionAndRect();
        if ((changed & kLocalPositionChanged) != 0 && sendMessages)
            QueueChangeNotification(kLayoutPositionNotification);
    }
    if ((changed & kRectChanged) != 0)
        PropagateRectChange(sendMessages);
}

void RectTransform::PropagateRectChange(bool sendMessages)
{
    // Read afresh on every step: a message handler may change the children.
    for (size_t i = 0; i < GetChildrenCount(); ++i)
    {
        Transform* child = GetChild(i);
        if (child != nullptr && child->IsDerivedFrom(g_RectTransformClassRecord))
            static_cast<RectTransform*>(child)->UpdateRectTransform(sendMessages);
    }
    if (sendMessages)
    {
        MessageData data;
        DeliverMessageToGameObject(kOnRectTransformDimensionsChange, data);
    }
}

void RectTransform::GetWorldPositionAndSize(Vector3f& position, Vector2f& size)
{
    if (rectDirty)
        UpdateRectTransform(false);
    size = Vector2f(cachedRect.width, cachedRect.height);
    position = GetPosition();
}

void RectTransform::SetWorldPositionAndSize(const Vector3f& position, const Vector2f& size, bool sendMessages)
{
    const Rectf r = ComputeRectInParentSpace();
    m_SizeDelta.x += size.x - r.width;
    m_SizeDelta.y += size.y - r.height;
    UpdateLocalPositionAndRect();

    const Vector3f current = GetPosition();
    const Vector3f d(position.x - current.x, position.y - current.y, position.z - current.z);
    const Transform* space = GetParent() != nullptr ? GetParent() : this;
    const Matrix4x4f m = space->GetWorldToLocalMatrix();
    m_AnchoredPosition.x += m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
    m_AnchoredPosition.y += m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
    UpdateRectTransform(sendMessages);
}

void RectTransform::HandleTransformChanged(int kinds)
{
    if ((kinds & kParentChangedKind) != 0)
    {
        UpdateRectTransform(true);
        return;
    }
    if ((kinds & 1) == 0 || (kinds & (kLayoutOwnKind | kSiblingOrderKind)) != 0 || GetHierarchy() == nullptr)
        return;
    // Moved from outside: the anchored position follows so that the pivot lands on the new position.
    const Rectf r = ComputeRectInParentSpace();
    const float pivotX = r.x + r.width * m_Pivot.x;
    const float pivotY = r.y + r.height * m_Pivot.y;
    const Vector3f local = GetLocalPosition();
    const Vector2f candidate(local.x + m_AnchoredPosition.x - pivotX, local.y + m_AnchoredPosition.y - pivotY);
    if (!VectorsEqualWithinUlps(candidate, m_AnchoredPosition))
    {
        m_AnchoredPosition = candidate;
        UpdateRectTransform(true);
    }
}

void RectTransform::StoreAnchoredPosition(float x, float y)
{
    m_AnchoredPosition = Vector2f(x, y);
}

void RectTransform::SetLayoutProperty(Vector2f& field, const Vector2f& value)
{
    if (VectorsEqualWithinUlps(field, value))
        return;
    field = value;
    UpdateRectTransformWithRect(true, nullptr);
}

void RectTransform::SendReapplyDrivenProperties()
{
    if (!HasGlobalManager(kMonoManagerSlot))
        return;
    ScriptingObjectModelFunctions& scripting = GetScriptingObjectModelFunctions();
    ScriptingObjectPtr wrapper = scripting.GetManagedWrapper != nullptr ? scripting.GetManagedWrapper(this) : nullptr;
    MonoClass* klass = ScriptingFindClass(kEngineAssemblyName, kEngineNamespaceName, kRectTransformClassName);
    if (klass == nullptr)
        return;
    ManagedMethodCall call;
    call.Init(ScriptingFindMethod(klass, kReapplyMethodName, 1));
    call.arguments.AddObject(wrapper);
    call.contextInstanceID = GetInstanceID();
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
}

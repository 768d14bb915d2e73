#include "Runtime/Effects/LensFlare.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/Camera/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/BuiltinShaderMaterial.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstring>

namespace
{
const ColorRGBA kResetColor(1.0f, 1.0f, 1.0f, 0.0f);
const float kResetBrightness = 1.0f;
const float kResetFadeSpeed = 3.0f;
// Layers 1 and 2: their colliders never hide a flare.
const uint32_t kResetIgnoreLayers = 6;
const int32_t kNoFlareHandle = -1;

// Stored as "PPtr<Flare>" and "PPtr<Texture>"; instance ids in memory.
struct FlareReference
{
    int32_t instanceID;
};
struct FlareTextureReference
{
    int32_t instanceID;
};

void HandleLensFlareTransformChanged(Object* receiver, int, MessageData*)
{
    LensFlare* lensFlare = static_cast<LensFlare*>(receiver);
    if (lensFlare->GetFlareHandle() != kNoFlareHandle)
        lensFlare->UpdateEntry();
}

bool RaycastThroughPhysics(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask)
{
    PhysicsQueryInterface* physics = GetPhysicsQueryInterface();
    if (physics == nullptr)
        return false;
    RaycastHit hit;
    return physics->Raycast(Ray(origin, direction), distance, layerMask, kTriggerQueryUseGlobal, hit);
}

void InitializeLensFlareClass()
{
    GetMessageTable().RegisterCallback(g_LensFlareClassRecord, kOnTransformChanged, &HandleLensFlareTransformChanged,
                                       nullptr);
    SetFlareRenderer(&DrawLensFlares);
    SetFlareRaycast(&RaycastThroughPhysics);
}

void CleanupLensFlareClass()
{
    SetFlareRenderer(nullptr);
    SetFlareRaycast(nullptr);
}

void NoFlareClassCallback() {}

const FlareElement kResetElement = {0, 0.0f, 0.5f, ColorRGBA(1.0f, 1.0f, 1.0f, 0.0f), true, false, true, true};
const FlareElement kGrownElement = {0, 0.0f, 0.0f, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), false, false, false, true};

Camera* FindCameraOf(const Behaviour& behaviour)
{
    const GameObject* gameObject = behaviour.GetGameObject();
    return gameObject != nullptr ? static_cast<Camera*>(gameObject->FindComponentOfType(g_CameraClassRecord)) : nullptr;
}

Object* ResolveByInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr ? object : ReadObjectByInstanceID(instanceID);
}
} // namespace

template<>
struct SerializeTraits<FlareTextureReference>
{
    static const char* GetTypeName() { return "PPtr<Texture>"; }
    static constexpr bool kIsBasicType = false;
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(FlareTextureReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

// 32 bytes in the stream: four words, four floats of colour, four flag bytes, no padding.
template<>
struct SerializeTraits<FlareElement>
{
    static const char* GetTypeName() { return "FlareElement"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 32;

    template<class TransferFunction>
    static void Transfer(FlareElement& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_ImageIndex, "m_ImageIndex");
        transfer.Transfer(data.m_Position, "m_Position");
        transfer.Transfer(data.m_Size, "m_Size");
        transfer.Transfer(data.m_Color, "m_Color");
        transfer.Transfer(data.m_UseLightColor, "m_UseLightColor");
        transfer.Transfer(data.m_Rotate, "m_Rotate");
        transfer.Transfer(data.m_Zoom, "m_Zoom");
        transfer.Transfer(data.m_Fade, "m_Fade");
    }
};

template<>
struct SerializeTraits<FlareReference>
{
    static const char* GetTypeName() { return "PPtr<Flare>"; }
    static constexpr bool kIsBasicType = false;
    // Array traits: this file holds no array of the type, but one would read them.
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    // A 32-bit file id and a 64-bit path id.
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(FlareReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

// --- Flare ---

FlareImageRect CalculateFlareImageRect(int32_t layout, uint32_t imageIndex, float hx, float hy)
{
    const uint32_t k = imageIndex;
    if (layout == 0)
    {
        if (k == 0)
            return FlareImageRect{hx, 1.0f - hx, hy, 0.5f - hy};
        const float c = static_cast<float>((k - 1) & 1u);
        const float r = static_cast<float>((k - 1) >> 1);
        return FlareImageRect{0.5f * c + hx, 0.5f * (c + 1.0f) - hx, 0.5f + 0.25f * r + hy, 0.5f + 0.25f * (r + 1.0f) - hy};
    }
    if (layout == 1)
    {
        if (k == 0)
            return FlareImageRect{0.0f, 1.0f - hx, 0.0f, 0.5f - hy};
        if (k == 1)
            return FlareImageRect{0.0f, 0.5f - hx, 0.5f, 0.75f - hy};
        if (k == 2)
            return FlareImageRect{0.0f, 0.5f - hx, 0.75f, 1.0f - hy};
        const float c = static_cast<float>((k - 3) & 1u);
        const float r = static_cast<float>((k - 3) >> 1);
        return FlareImageRect{0.5f + 0.25f * c + hx, 0.5f + 0.25f * (c + 1.0f) - hx, 0.5f + 0.125f * r + hy,
                              0.5f + 0.125f * (r + 1.0f) - hy};
    }
    // Wrap-around: a stored layout of INT32_MIN gives n = INT32_MAX, never an overflow. Layouts 0
    // and 1 are handled above, so n is neither 0 nor -1 and the division is defined.
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(layout) - 1u);
    const int32_t index = static_cast<int32_t>(k);
    const float c = static_cast<float>(index % n);
    const float r = static_cast<float>(index / n);
    const float fn = static_cast<float>(n);
    return FlareImageRect{c / fn + hx, (c + 1.0f) / fn - hx, r / fn + hy, (r + 1.0f) / fn - hy};
}

Flare::Flare(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_FlareTexture(0), m_TextureLayout(0), m_Elements(label), m_UseFog(true)
{
}

Flare::~Flare() = default;

const ClassRecord* Flare::GetClassRecord() const
{
    return &g_FlareClassRecord;
}

void Flare::InstallClassHooks()
{
    InstallCoreClassHooks(g_FlareClassRecord,
                          CoreClassHooks{&ObjectFactory<Flare>, &NoFlareClassCallback, nullptr, &NoFlareClassCallback});
}

void Flare::ResetToDefaults()
{
    // One element with its storage shrunk to it: the first is kept (then overwritten), an empty
    // array grows one.
    if (m_Elements.size() > 1)
    {
        const FlareElement first = m_Elements[0];
        m_Elements.free_memory();
        m_Elements.push_back(first);
    }
    if (m_Elements.empty())
        m_Elements.push_back(kGrownElement);
    m_Elements[0] = kResetElement;
    m_UseFog = true;
    m_TextureLayout = 0;
}

template<class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    FlareTextureReference texture = {m_FlareTexture};
    transfer.Transfer(texture, "m_FlareTexture");
    m_FlareTexture = texture.instanceID;
    transfer.Transfer(m_TextureLayout, "m_TextureLayout");
    transfer.Transfer(m_Elements, "m_Elements");
    transfer.Transfer(m_UseFog, "m_UseFog");
}

IMPLEMENT_OBJECT_SERIALIZE(Flare);

void Flare::SerializeRemap(PPtrRemapper& transfer)
{
    NamedObject::SerializeRemap(transfer);
    int32_t texture = m_FlareTexture;
    transfer.TransferReference(texture);
    if (transfer.IsWritingBack())
        m_FlareTexture = texture;
}

// --- LensFlare ---

LensFlare::LensFlare(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Flare(0), m_Color(kResetColor), m_Brightness(kResetBrightness),
      m_FadeSpeed(kResetFadeSpeed), m_IgnoreLayers(kResetIgnoreLayers), m_Directional(false),
      m_FlareHandle(kNoFlareHandle)
{
}

LensFlare::~LensFlare() = default;

const ClassRecord* LensFlare::GetClassRecord() const
{
    return &g_LensFlareClassRecord;
}

void LensFlare::InstallClassHooks()
{
    InstallCoreClassHooks(g_LensFlareClassRecord, CoreClassHooks{&ObjectFactory<LensFlare>, &InitializeLensFlareClass,
                                                                 nullptr, &CleanupLensFlareClass});
}

void LensFlare::ResetToDefaults()
{
    m_Color = kResetColor;
    m_Brightness = kResetBrightness;
    m_FadeSpeed = kResetFadeSpeed;
    m_IgnoreLayers = kResetIgnoreLayers;
    m_Directional = false;
}

void LensFlare::AfterLoad(int32_t mode)
{
    Behaviour::AfterLoad(mode);
    if ((mode & 1) == 0 && m_FlareHandle != kNoFlareHandle)
        UpdateEntry();
}

template<class TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    FlareReference flare = {m_Flare};
    transfer.Transfer(flare, "m_Flare");
    m_Flare = flare.instanceID;
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_FadeSpeed, "m_FadeSpeed");
    BitField ignoreLayers(m_IgnoreLayers);
    transfer.Transfer(ignoreLayers, "m_IgnoreLayers");
    m_IgnoreLayers = ignoreLayers.m_Bits;
    transfer.Transfer(m_Directional, "m_Directional");
}

IMPLEMENT_OBJECT_SERIALIZE(LensFlare);

void LensFlare::SerializeRemap(PPtrRemapper& transfer)
{
    Behaviour::SerializeRemap(transfer);
    int32_t flare = m_Flare;
    transfer.TransferReference(flare);
    if (transfer.IsWritingBack())
        m_Flare = flare;
}

Flare* LensFlare::GetFlare() const
{
    Object* object = ResolveByInstanceID(m_Flare);
    return object != nullptr && object->IsDerivedFrom(g_FlareClassRecord) ? static_cast<Flare*>(object) : nullptr;
}

void LensFlare::AddToManager()
{
    m_FlareHandle = GetFlareManager().AddFlare();
    UpdateEntry();
}

void LensFlare::RemoveFromManager()
{
    if (m_FlareHandle != kNoFlareHandle)
        GetFlareManager().DeleteFlare(m_FlareHandle);
    m_FlareHandle = kNoFlareHandle;
}

void LensFlare::UpdateEntry()
{
    const GameObject* gameObject = GetGameObject();
    const Transform* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->GetTransformComponent()) : nullptr;
    Vector3f position(0.0f, 0.0f, 0.0f);
    if (transform != nullptr)
        position = m_Directional ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : transform->GetPosition();
    const Flare* flare = GetFlare();
    const uint32_t layers = gameObject != nullptr ? 1u << (gameObject->GetLayer() & 31u) : 1u;
    GetFlareManager().UpdateFlare(m_FlareHandle, flare != nullptr ? flare->GetInstanceID() : 0, position,
                                  m_Directional, m_Brightness, m_Color, m_FadeSpeed, layers, m_IgnoreLayers);
}

void LensFlare::SetFlare(const Flare* flare)
{
    m_Flare = flare != nullptr ? flare->GetInstanceID() : 0;
    if (m_FlareHandle != kNoFlareHandle)
        UpdateEntry();
}

void LensFlare::SetColor(const ColorRGBA& color)
{
    m_Color = color;
    if (m_FlareHandle != kNoFlareHandle)
        UpdateEntry();
}

void LensFlare::SetBrightness(float brightness)
{
    m_Brightness = brightness;
    if (m_FlareHandle != kNoFlareHandle)
        UpdateEntry();
}

void LensFlare::SetFadeSpeed(float speed)
{
    m_FadeSpeed = speed;
    if (m_FlareHandle != kNoFlareHandle)
        UpdateEntry();
}

// --- FlareLayer ---

FlareLayer::FlareLayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

FlareLayer::~FlareLayer() = default;

const ClassRecord* FlareLayer::GetClassRecord() const
{
    return &g_FlareLayerClassRecord;
}

void FlareLayer::InstallClassHooks()
{
    InstallCoreClassHooks(g_FlareLayerClassRecord, CoreClassHooks{&ObjectFactory<FlareLayer>, &NoFlareClassCallback,
                                                                  nullptr, &NoFlareClassCallback});
}

template<class TransferFunction>
void FlareLayer::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(FlareLayer);

void FlareLayer::AddToManager()
{
    GetFlareManager().AddCamera(FindCameraOf(*this));
}

void FlareLayer::RemoveFromManager()
{
    GetFlareManager().RemoveCamera(FindCameraOf(*this));
}

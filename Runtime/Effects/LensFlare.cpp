#include "Runtime/Effects/LensFlare.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Math/BitField.h"

namespace
{
const ColorRGBA kResetColor(1.0f, 1.0f, 1.0f, 0.0f);
const float kResetBrightness = 1.0f;
const float kResetFadeSpeed = 3.0f;
// Layers 1 and 2: their colliders never hide a flare.
const uint32_t kResetIgnoreLayers = 6;
const int32_t kNoFlareHandle = -1;

// Stored as "PPtr<Flare>"; an instance id in memory.
struct FlareReference
{
    int32_t instanceID;
};

void NoFlareClassCallback() {}
} // namespace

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

Flare::Flare(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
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
    InstallCoreClassHooks(g_LensFlareClassRecord, CoreClassHooks{&ObjectFactory<LensFlare>, &NoFlareClassCallback,
                                                                 nullptr, &NoFlareClassCallback});
}

void LensFlare::ResetToDefaults()
{
    m_Color = kResetColor;
    m_Brightness = kResetBrightness;
    m_FadeSpeed = kResetFadeSpeed;
    m_IgnoreLayers = kResetIgnoreLayers;
    m_Directional = false;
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
    if (m_Flare == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(m_Flare);
    if (object == nullptr)
        object = ReadObjectByInstanceID(m_Flare);
    return object != nullptr && object->IsDerivedFrom(g_FlareClassRecord) ? static_cast<Flare*>(object) : nullptr;
}

// The setters store only: without a flare manager the handle stays -1, so there is no entry to
// refresh.
void LensFlare::SetFlare(const Flare* flare)
{
    m_Flare = flare != nullptr ? flare->GetInstanceID() : 0;
}

void LensFlare::SetColor(const ColorRGBA& color)
{
    m_Color = color;
}

void LensFlare::SetBrightness(float brightness)
{
    m_Brightness = brightness;
}

void LensFlare::SetFadeSpeed(float speed)
{
    m_FadeSpeed = speed;
}

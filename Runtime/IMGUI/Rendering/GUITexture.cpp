#include "Runtime/IMGUI/Rendering/GUITexture.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

namespace
{
// Stored as "PPtr<Texture>" (file id and path id); an instance id in memory.
struct GUITextureTextureReference
{
    int32_t instanceID;
};

const ColorRGBA kResetColor(0.5f, 0.5f, 0.5f, 0.5f);

constinit Material* g_SharedGUITextureMaterial = nullptr;
constinit Shader* g_SharedGUITextureShader = nullptr;
} // namespace

template<>
struct SerializeTraits<GUITextureTextureReference>
{
    static const char* GetTypeName() { return "PPtr<Texture>"; }
    static constexpr bool kIsBasicType = false;
    // Array traits: this file holds no array of the type, but one would read them.
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    // A 32-bit file id and a 64-bit path id.
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(GUITextureTextureReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

GUITexture::GUITexture(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Color(kResetColor), m_PixelInset(0.0f, 0.0f, 0.0f, 0.0f)
{
}

GUITexture::~GUITexture() = default;

const ClassRecord* GUITexture::GetClassRecord() const
{
    return &g_GUITextureClassRecord;
}

void GUITexture::InstallClassHooks()
{
    // The second callback (after graphics start-up) is not registered for this class.
    InstallCoreClassHooks(g_GUITextureClassRecord,
                          CoreClassHooks{&ObjectFactory<GUITexture>, &GUITexture::InitializeClass, nullptr,
                                         &GUITexture::CleanupClass});
}

void GUITexture::InitializeClass()
{
}

void GUITexture::CleanupClass()
{
    g_SharedGUITextureMaterial = nullptr;
    g_SharedGUITextureShader = nullptr;
}

void GUITexture::ResetToDefaults()
{
    m_Color = kResetColor;
    m_PixelInset = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    m_LeftBorder = 0;
    m_RightBorder = 0;
    m_TopBorder = 0;
    m_BottomBorder = 0;
}

void GUITexture::SetBorders(int left, int right, int top, int bottom)
{
    m_LeftBorder = left;
    m_RightBorder = right;
    m_TopBorder = top;
    m_BottomBorder = bottom;
}

template<class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Align();
    GUITextureTextureReference texture = {m_Texture};
    transfer.Transfer(texture, "m_Texture");
    m_Texture = texture.instanceID;
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}

IMPLEMENT_OBJECT_SERIALIZE(GUITexture);

void GUITexture::SerializeRemap(PPtrRemapper& transfer)
{
    Behaviour::SerializeRemap(transfer);
    transfer.TransferReference(m_Texture);
}

Material*& GetSharedGUITextureMaterial()
{
    return g_SharedGUITextureMaterial;
}

Shader*& GetSharedGUITextureShader()
{
    return g_SharedGUITextureShader;
}

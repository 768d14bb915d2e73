#include "Runtime/IMGUI/Rendering/GUITexture.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GUITextureGeometry.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/Rendering/DrawGUITexture.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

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

const uint32_t kGridVertexCount = 16;
const uint32_t kGridIndexCount = 54;
const int kTriangleList = 0;

uint8_t ColorByte(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

uint32_t PackVertexColor(const ColorRGBA& color)
{
    ColorRGBA32 packed(ColorByte(color.r), ColorByte(color.g), ColorByte(color.b), ColorByte(color.a));
    if (GetGraphicsCaps()->hasBGRAVertexColors)
        std::swap(packed.r, packed.b);
    return packed.GetUInt32();
}

// The mip limit that applies to the texture's uploads: none for a texture without mip levels.
int32_t EffectiveMipLimit(const Texture& texture)
{
    return texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
}

void EnsureSharedGUITextureMaterial()
{
    if (g_SharedGUITextureMaterial == nullptr)
        CreateGUITextureMaterial();
}

// A step of border over a texture side; 0 for a side without data rather than a division by it.
float BorderFraction(int border, int side)
{
    return side != 0 ? static_cast<float>(border) / static_cast<float>(side) : 0.0f;
}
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
    : GUIElement(label, mode), m_Color(kResetColor), m_PixelInset(0.0f, 0.0f, 0.0f, 0.0f),
      m_TextureMipLimit(Texture::GetMasterTextureLimit())
{
}

GUITexture::~GUITexture()
{
    ReleasePropertySheet();
}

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

void GUITexture::AfterLoad(int32_t mode)
{
    Behaviour::SetEnabledFlags(mode);
    BuildPropertySheet();
}

Texture* GUITexture::GetTexture() const
{
    if (m_Texture == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(m_Texture);
    if (object == nullptr)
        object = ReadObjectByInstanceID(m_Texture);
    return object != nullptr && object->IsDerivedFrom(g_TextureClassRecord) ? static_cast<Texture*>(object) : nullptr;
}

void GUITexture::SetTexture(Texture* texture)
{
    if (texture != nullptr)
    {
        m_Texture = texture->GetInstanceID();
        m_TextureDataWidth = texture->GetDataWidth();
        m_TextureDataHeight = texture->GetDataHeight();
        m_TextureMipLimit = EffectiveMipLimit(*texture);
    }
    else
    {
        m_Texture = 0;
        m_TextureMipLimit = Texture::GetMasterTextureLimit();
    }
    BuildPropertySheet();
}

void GUITexture::SetColor(const ColorRGBA& color)
{
    m_Color = color;
    BuildPropertySheet();
}

Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    Vector3f position(0.0f, 0.0f, 0.0f);
    Vector3f scale(1.0f, 1.0f, 1.0f);
    const GameObject* gameObject = GetGameObject();
    if (const Component* component = gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr)
    {
        const Transform& transform = *static_cast<const Transform*>(component);
        position = transform.GetPosition();
        scale = transform.GetLossyScale();
    }
    const Rectf& inset = m_PixelInset;
    const float x = (position.x - scale.x * 0.5f) * cameraRect.width + inset.x;
    const float width = (position.x + scale.x * 0.5f) * cameraRect.width + (inset.x + inset.width) - x;
    const float y = (position.y - scale.y * 0.5f) * cameraRect.height + inset.y;
    const float height = (position.y + scale.y * 0.5f) * cameraRect.height + (inset.y + inset.height) - y;
    return Rectf(x, y, width, height);
}

void GUITexture::DrawElement(const Rectf& cameraRect, ShaderPassContext& context)
{
    Texture* texture = GetTexture();
    GfxDevice* device = GetGfxDevice();
    if (texture == nullptr || device == nullptr)
        return;
    const int width = texture->GetDataWidth();
    const int height = texture->GetDataHeight();
    const int limit = EffectiveMipLimit(*texture);
    if (width != m_TextureDataWidth || height != m_TextureDataHeight || limit != m_TextureMipLimit)
    {
        m_TextureDataWidth = width;
        m_TextureDataHeight = height;
        m_TextureMipLimit = limit;
        BuildPropertySheet();
    }
    DeviceMatrixState saved;
    SaveDeviceMatrices(saved, *device);
    LoadPixelMatrix(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), *device, true);
    DrawInScreenRect(GetScreenRect(cameraRect), context);
    RestoreDeviceMatrices(saved);
}

void GUITexture::DrawInScreenRect(const Rectf& screenRect, ShaderPassContext& context)
{
    EnsureSharedGUITextureMaterial();
    const uint32_t color = PackVertexColor(m_Color);
    Texture* texture = GetTexture();
    Shader* shader = g_SharedGUITextureShader;
    GfxDevice* device = GetGfxDevice();
    DynamicGeometry* geometry = device != nullptr ? device->GetDynamicGeometry() : nullptr;
    ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (texture == nullptr || geometry == nullptr)
        return;
    const int tw = texture->GetDataWidth();
    const int th = texture->GetDataHeight();
    const float x0 = RoundToWholePixel(screenRect.x);
    const float x1 = RoundToWholePixel(screenRect.x + screenRect.width);
    const float y0 = RoundToWholePixel(screenRect.y);
    const float y1 = RoundToWholePixel(screenRect.y + screenRect.height);
    DynamicGeometryChunk block;
    if (!geometry->BeginWrite(sizeof(GUITextureVertex), kGridVertexCount, kGridIndexCount, kTriangleList, block))
        return;
    // In the pixel projection y grows upwards: row 0 is the bottom edge.
    const float columnX[4] = {x0, x0 + static_cast<float>(m_LeftBorder), x1 - static_cast<float>(m_RightBorder), x1};
    const float columnU[4] = {0.0f, BorderFraction(m_LeftBorder, tw), 1.0f - BorderFraction(m_RightBorder, tw), 1.0f};
    const float rowY[4] = {y0, y0 + static_cast<float>(m_BottomBorder), y1 - static_cast<float>(m_TopBorder), y1};
    const float rowV[4] = {0.0f, BorderFraction(m_BottomBorder, th), 1.0f - BorderFraction(m_TopBorder, th), 1.0f};
    WriteNineCellGrid(static_cast<GUITextureVertex*>(block.vertices), static_cast<uint16_t*>(block.indices), columnX, rowY,
                      columnU, rowV, color);
    geometry->EndWrite(block, kGridVertexCount, kGridIndexCount);
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return;
    const int subShaderIndex = std::clamp(shader->GetActiveSubShaderIndex(), 0, parsed->GetSubShaderCount() - 1);
    SubShader& subShader = parsed->GetSubShader(subShaderIndex);
    for (int i = 0; i < static_cast<int>(subShader.passes.size()); ++i)
    {
        const uint32_t* channels =
            Pass::ApplyPass(*subShader.GetPass(i), 0, m_PropertySheet, context, shader, i, nullptr, nullptr);
        if (channels == nullptr)
            continue;
        geometry->DrawChunk(block, channels, kGUITextureVertexChannels, GetGUITextureDeclaration(channels), nullptr, 0);
    }
}

void GUITexture::BuildPropertySheet()
{
    EnsureSharedGUITextureMaterial();
    Texture* texture = GetTexture();
    if (texture == nullptr)
        return;
    ReleasePropertySheet();
    Shader* shader = g_SharedGUITextureShader;
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    m_PropertySheet = ShaderPropertySheet::Create(GetMemoryLabel());
    if (m_PropertySheet == nullptr)
        return;
    if (parsed != nullptr && parsed->defaultProperties != nullptr)
        m_PropertySheet->CopyFrom(*parsed->defaultProperties);
    // The sizes recorded with the sheet, not the texture's current ones: a first draw that finds
    // them changed builds again with the right scale.
    SetGUITextureMainTex(*m_PropertySheet, *texture, m_TextureDataWidth, m_TextureDataHeight);
}

void GUITexture::ReleasePropertySheet()
{
    if (m_PropertySheet != nullptr)
        m_PropertySheet->Release();
    m_PropertySheet = nullptr;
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

#include "Runtime/ProceduralMaterial/ProceduralTexture.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/GLTextureSettings.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterialMessages.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterialSerialize.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <cstdio>
#include <cstring>

namespace
{
// Texture formats of the Format values: DXT5, RAW (RGBA32), DXT1, RGBA32.
constexpr int32_t kFormatDXT5 = 12;
constexpr int32_t kFormatDXT1 = 10;
constexpr int32_t kFormatRGBA32 = 4;
constexpr int32_t kFormatARGB32 = 5;

// The bytes FF 00 00 FF as ARGB32, opaque blue: what a texture shows until baked or generated
// pixels are there. Kept in static storage
// because the placeholder upload tells the device the bytes stay valid.
constexpr uint8_t kPlaceholderPixel[4] = {0xFF, 0x00, 0x00, 0xFF};

int32_t FullMipCount(int32_t width, int32_t height)
{
    int32_t count = 1;
    for (int32_t side = width > height ? width : height; side > 1; side >>= 1)
        ++count;
    return count;
}

// The texture format a generated pixel format uploads as.
int32_t TextureFormatOfOutput(uint8_t pixelFormat)
{
    switch (pixelFormat)
    {
        case 0: return kFormatRGBA32;
        case 1: return kFormatDXT1;
        case 7: return 33;
        case 11: return 34;
        case 17: return kFormatDXT5;
        default:
        {
            char text[128];
            snprintf(text, sizeof(text), kUnexpectedOutputFormatMessage, int(pixelFormat));
            EmitLogMessage(text, 0, "", 0, kLogModeError, 0, 0, 0);
            return kFormatRGBA32;
        }
    }
}
} // namespace

ProceduralOutputRecord::ProceduralOutputRecord(const ProceduralTexture* texture)
{
    if (texture == nullptr)
        return;
    *this = texture->GetDescription();
    generated = texture->IsGenerated() && texture->m_TextureParameters.width != 0;
    lightmapFormat = texture->GetLightmapFormat();
}

ProceduralTexture::ProceduralTexture(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode), m_BakedData(kMemTexture), m_SourceTextureID(0)
{
}

ProceduralTexture::~ProceduralTexture() = default;

const ClassRecord* ProceduralTexture::GetClassRecord() const
{
    return &g_ProceduralTextureClassRecord;
}

void ProceduralTexture::PrepareForDestruction()
{
    UnloadFromGfxDevice(false);
    Texture::PrepareForDestruction();
}

template<class TransferFunction>
void TextureParameters::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(width, "width");
    transfer.Transfer(height, "height");
    transfer.Transfer(mipLevels, "mipLevels");
    transfer.Transfer(textureFormat, "textureFormat");
}

template<class TransferFunction>
void ProceduralTexture::Transfer(TransferFunction& transfer)
{
    ProceduralMaterialReference material{m_SubstanceMaterial};
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        transfer.Transfer(material, "m_SubstanceMaterial");
    else
    {
        Texture::Transfer(transfer);
        transfer.Transfer(material, "m_SubstanceMaterial");
        ProceduralOutputRecord& description = m_Description;
        transfer.Transfer(description.m_SubstanceTextureUID, "m_SubstanceTextureUID");
        transfer.Transfer(description.Type, "Type");
        transfer.Transfer(description.AlphaSource, "AlphaSource");
        transfer.Transfer(description.m_AlphaSourceUID, "m_AlphaSourceUID");
        transfer.Transfer(description.AlphaSourceIsGrayscale, "AlphaSourceIsGrayscale");
        transfer.Transfer(description.m_AlphaSourceIsInverted, "m_AlphaSourceIsInverted");
        transfer.Align();
        transfer.Transfer(description.m_Mipmaps, "m_Mipmaps");
        transfer.Transfer(description.Format, "Format");
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_BakedData, "m_BakedData");
        transfer.Align();
        transfer.Transfer(m_BakedParameters, "m_BakedParameters");
        transfer.Transfer(m_TextureParameters, "m_TextureParameters");
        transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    }
    m_SubstanceMaterial = material.instanceID;
    if (m_Description.Format > 3)
        m_Description.Format = 0;
}

IMPLEMENT_OBJECT_SERIALIZE(ProceduralTexture);

void ProceduralTexture::SerializeRemap(PPtrRemapper& transfer)
{
    Transfer(transfer);
}

void ProceduralTexture::AfterLoad(int32_t mode)
{
    m_Description.textureInstanceID = GetInstanceID();
    if ((mode & 0x2) == 0 && m_SubstanceMaterial != 0)
        Object::FindByInstanceID(m_SubstanceMaterial);
    const int32_t state = m_Description.uploadState;
    if (m_BakedParameters.width != 0 && !m_BakedData.empty())
    {
        if (state == kUploadStateNothing || state == kUploadStatePlaceholder)
            UploadBakedData();
    }
    else if (state == kUploadStateNothing)
        UploadPlaceholder();
    UpdateTextureFormat();
}

void ProceduralTexture::UnloadFromGfxDevice(bool forceUnloadAll)
{
    (void)forceUnloadAll;
    ReleaseDeviceTexture();
}

bool ProceduralTexture::UploadSubstanceTexture(ProceduralKit::SubstanceOutputTexture& output)
{
    const int32_t width = output.width;
    const int32_t height = output.height;
    if (width <= 0 || height <= 0 || width > kTexMaximumSide || height > kTexMaximumSide || output.buffer == nullptr ||
        output.mipCount > FullMipCount(width, height))
        return false;
    if (output.mipCount == 0)
        output.mipCount = uint8_t(FullMipCount(width, height));
    const int32_t format = TextureFormatOfOutput(output.pixelFormat);
    const TextureParameters parameters{width, height, int32_t(output.mipCount), format};
    if (!(m_Generated && parameters == m_TextureParameters))
        ReleaseDeviceTexture();
    const size_t dataSize = size_t(MipChainByteSize(width, height, TextureFormat(format), output.mipCount));
    m_TexelSizeX = 1.0f / float(width);
    m_TexelSizeY = 1.0f / float(height);
    const int colorSpace = GetActiveColorSpace() == 1 ? GetStoredColorSpace() : 0;
    const Texture2DUploadParams params = {GetTextureID(), static_cast<const uint8_t*>(output.buffer), dataSize, width, height,
                                          int(output.mipCount), TextureFormat(format), 0, GetLightmapFormat(), colorSpace,
                                          GetMasterTextureLimit(), &GetTextureDeviceForThreadOrMain()};
    UploadTexture2DData(params);
    GetTextureDeviceForThreadOrMain().SetTextureName(GetTextureID(), GetName());
    RegisterTextureID(GetTextureID(), this);
    m_Description.flags |= kProceduralTextureDeviceTextureCreated;
    m_TextureParameters = parameters;
    m_Generated = width != 0;
    ProceduralMaterial* owner = m_Owner;
    if (owner != nullptr && owner->GetSubstanceData().HasFlag(kProceduralReadable) &&
        (format == kFormatRGBA32 || format == kFormatARGB32))
    {
        const size_t bytes = size_t(width) * size_t(height) * 4;
        m_BakedData.resize_uninitialized(bytes);
        memcpy(m_BakedData.data(), output.buffer, bytes);
        m_BakedParameters = parameters;
    }
    if ((m_Description.flags & kProceduralTextureRepointMaterial) != 0)
        RepointMaterialTextures();
    ApplyTextureSettingsToDevice(m_TextureSettings, GetTextureID(), GetDimension(), output.mipCount != 1, colorSpace,
                                 GetSamplerCompareMode(), false);
    m_Description.uploadState = kUploadStateGenerated;
    return true;
}

void ProceduralTexture::UploadBakedData()
{
    ReleaseDeviceTexture();
    const int32_t width = m_BakedParameters.width;
    const int32_t height = m_BakedParameters.height;
    const int32_t format = m_BakedParameters.textureFormat;
    // Stored parameters are outside input, and a readable copy records the generated mip count
    // while it keeps only the first level: only the levels the bytes hold are uploaded, and
    // parameters no texture can have show the placeholder instead.
    int32_t levels = 0;
    size_t dataSize = 0;
    if (width > 0 && height > 0 && width <= kTexMaximumSide && height <= kTexMaximumSide && TextureFormatIsValid(TextureFormat(format)))
    {
        const int32_t storedLevels = m_BakedParameters.mipLevels > 0 ? m_BakedParameters.mipLevels : 1;
        const int32_t chainLevels = FullMipCount(width, height);
        for (int32_t count = 1; count <= storedLevels && count <= chainLevels; ++count)
        {
            const size_t size = size_t(MipChainByteSize(width, height, TextureFormat(format), count));
            if (size > m_BakedData.size())
                break;
            levels = count;
            dataSize = size;
        }
    }
    if (levels == 0)
    {
        m_BakedData.free_memory();
        UploadPlaceholder();
        return;
    }
    m_TexelSizeX = 1.0f / float(width);
    m_TexelSizeY = 1.0f / float(height);
    const int colorSpace = GetActiveColorSpace() == 1 ? GetStoredColorSpace() : 0;
    const Texture2DUploadParams params = {GetTextureID(), m_BakedData.data(), dataSize, width, height, levels,
                                          TextureFormat(format), 0, GetLightmapFormat(), colorSpace,
                                          GetMasterTextureLimit(), &GetTextureDeviceForThreadOrMain()};
    UploadTexture2DData(params);
    GetTextureDeviceForThreadOrMain().SetTextureName(GetTextureID(), GetName());
    RegisterTextureID(GetTextureID(), this);
    m_Description.flags |= kProceduralTextureDeviceTextureCreated;
    m_Description.uploadState = kUploadStateBaked;
    ApplyTextureSettingsToDevice(m_TextureSettings, GetTextureID(), GetDimension(), levels != 1, colorSpace,
                                 GetSamplerCompareMode(), false);
    m_TextureParameters = TextureParameters{width, height, levels, format};
    // On the device now; a later device reload reads them again from the file.
    m_BakedData.free_memory();
}

void ProceduralTexture::UploadPlaceholder()
{
    ReleaseDeviceTexture();
    GetTextureDeviceForThreadOrMain().UploadTexture2D(GetTextureID(), GetDimension(), kPlaceholderPixel,
                                                      sizeof(kPlaceholderPixel), 1, 1, TextureFormat(kFormatARGB32), 1,
                                                      1, GetLightmapFormat(), 0);
    RegisterTextureID(GetTextureID(), this);
    m_Description.flags |= kProceduralTextureDeviceTextureCreated;
    m_Description.uploadState = kUploadStatePlaceholder;
    ApplyTextureSettingsToDevice(m_TextureSettings, GetTextureID(), GetDimension(), false, 0, GetSamplerCompareMode(), false);
}

void ProceduralTexture::ReleaseDeviceTexture()
{
    if ((m_Description.flags & kProceduralTextureDeviceTextureCreated) != 0)
        GetTextureDeviceForThreadOrMain().DeleteTexture(GetTextureID());
    m_Description.flags &= ~uint32_t(kProceduralTextureDeviceTextureCreated);
    m_Description.uploadState = kUploadStateNothing;
}

void ProceduralTexture::UploadToGfxDevice()
{
    if (m_BakedParameters.width == 0)
        return;
    if (!m_BakedData.empty())
    {
        UploadBakedData();
        return;
    }
    // The bytes went when they were uploaded: the reload reads them again and its after-load
    // uploads them, the upload state being 0 or 1 by now.
    const TextureReloadHooks& hooks = GetTextureReloadHooks();
    if (IsPersistent() && hooks.reloadFromDisk != nullptr)
        hooks.reloadFromDisk(*this);
}

void ProceduralTexture::RepointMaterialTextures()
{
    if (m_Owner != nullptr)
    {
        ProceduralMaterial& owner = *m_Owner;
        // Built, and this material's own before anything is written into it.
        owner.GetProperties();
        owner.UnshareMaterialData();
        const ShaderPropertySheet& sheet = owner.GetProperties();
        // Names first: setting a texture may grow the sheet under the walk.
        dynamic_array<int32_t> names(kMemTempAlloc);
        for (int i = sheet.GetKindBegin(kShaderPropertyTexture); i < sheet.GetKindEnd(kShaderPropertyTexture); ++i)
        {
            ShaderPropertyTextureValue value;
            memcpy(&value, sheet.GetValueAddress(i), sizeof(value));
            if (value.textureID == m_SourceTextureID && m_SourceTextureID != 0)
                names.push_back(sheet.GetNameAt(i));
        }
        for (int32_t name : names)
            owner.SetTexture(name, this);
    }
    m_Description.flags &= ~uint32_t(kProceduralTextureRepointMaterial);
}

bool ProceduralTexture::GetPixels32(void* destination, size_t capacity) const
{
    const char* ownerName = m_Owner != nullptr ? m_Owner->GetName() : "";
    char text[512];
    if (m_Description.Format != 1)
    {
        snprintf(text, sizeof(text), kGetPixels32NotRawMessage, ownerName);
        EmitLogMessage(text, 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
        return false;
    }
    if (m_Owner != nullptr && !m_Owner->GetSubstanceData().HasFlag(kProceduralReadable))
    {
        snprintf(text, sizeof(text), kGetPixels32NotReadableMessage, ownerName);
        EmitLogMessage(text, 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
        return false;
    }
    const int32_t format = m_BakedParameters.textureFormat;
    if (m_BakedData.empty() || (format != kFormatRGBA32 && format != kFormatARGB32))
        return false;
    const int32_t width = m_BakedParameters.width;
    const int32_t height = m_BakedParameters.height;
    // The whole level is written: a smaller destination, or a copy shorter than its parameters
    // claim, is refused rather than overrun.
    const size_t pixels = size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0);
    if (destination == nullptr || pixels == 0 || capacity < pixels || m_BakedData.size() < pixels * 4)
        return false;
    const ImageView source(width, height, width * 4, TextureFormat(format), const_cast<uint8_t*>(m_BakedData.data()));
    const ImageView target(width, height, width * 4, TextureFormat(kFormatRGBA32), destination);
    BlitImage(source, target, 0);
    return true;
}

bool ProceduralTexture::ExtractImage(const ImageView& destination, int blitMode, bool pickMipForSize, int imageIndex) const
{
    (void)pickMipForSize;
    (void)imageIndex;
    const bool direct = destination.GetFormat() == TextureFormat(kFormatRGBA32);
    PixelImage temporary;
    if (!direct)
        temporary.Reformat(m_BakedParameters.width, m_BakedParameters.height, TextureFormat(kFormatRGBA32), true);
    const ImageView& target = direct ? destination : temporary;
    if (!target.HasPixels())
        return false;
    const size_t capacity = target.GetRowBytes() == target.GetWidth() * 4
                                ? size_t(target.GetWidth()) * size_t(target.GetHeight())
                                : 0;
    if (!GetPixels32(target.GetPixels(), capacity))
    {
        EmitLogMessage(kTextureDataNotAccessibleMessage, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
        return false;
    }
    if (!direct)
        BlitImage(temporary, destination, blitMode);
    return true;
}

void ProceduralTexture::UpdateTextureFormat()
{
    int32_t format = m_Description.Format == 0 ? kFormatDXT5 : (m_Description.Format == 2 ? kFormatDXT1 : kFormatRGBA32);
    if ((m_Description.lightmapFormat == 3 || m_Description.lightmapFormat == 4) && format == kFormatDXT1)
        format = kFormatDXT5;
    m_Description.textureFormat = format;
    m_Description.lightmapFormat = GetLightmapFormat();
}

ProceduralTexture* ProceduralTexture::Clone(ProceduralMaterial* newOwner) const
{
    Object* object = Object::CreateByFactory(&g_ProceduralTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    if (object == nullptr)
        return nullptr;
    ProceduralTexture* copy = static_cast<ProceduralTexture*>(object);
    copy->ResetToDefaults();
    copy->AfterLoad(kAfterLoadCreatedByCode);
    copy->m_SubstanceMaterial = newOwner != nullptr ? newOwner->GetInstanceID() : 0;
    copy->m_Owner = newOwner;
    copy->m_Description = ProceduralOutputRecord(this);
    copy->m_Description.textureInstanceID = copy->GetInstanceID();
    copy->m_SourceTextureID = GetTextureID();
    copy->SetName(GetName());
    copy->m_Description.flags = (copy->m_Description.flags | kProceduralTextureRepointMaterial) & ~uint32_t(0x8);
    copy->SetLightmapFormat(GetLightmapFormat());
    copy->SetStoredColorSpace(GetStoredColorSpace());
    return copy;
}

void ProceduralTexture::SetOwner(ProceduralMaterial* material)
{
    if (m_Owner == nullptr)
        m_Owner = material;
}

void ProceduralTexture::ApplyOutputRecord(const ProceduralOutputRecord& record)
{
    const uint32_t flags = m_Description.flags;
    const int32_t uploadState = m_Description.uploadState;
    m_Description = record;
    m_Description.flags = flags;
    m_Description.uploadState = uploadState;
    m_Description.lightmapFormat = record.lightmapFormat;
    m_Description.generated = m_Generated && m_TextureParameters.width != 0;
}

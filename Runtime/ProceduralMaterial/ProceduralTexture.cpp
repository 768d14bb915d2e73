#include "Runtime/ProceduralMaterial/ProceduralTexture.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"

namespace
{
// Texture formats of the Format values: DXT5, RAW (RGBA32), DXT1, RGBA32.
constexpr int32_t kFormatDXT5 = 12;
constexpr int32_t kFormatDXT1 = 10;
constexpr int32_t kFormatRGBA32 = 4;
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

void ProceduralTexture::AfterLoad(int32_t mode)
{
    m_Description.textureInstanceID = GetInstanceID();
    if ((mode & 0x2) == 0 && m_SubstanceMaterial != 0)
        Object::FindByInstanceID(m_SubstanceMaterial);
    UpdateTextureFormat();
}

void ProceduralTexture::UnloadFromGfxDevice(bool forceUnloadAll)
{
    (void)forceUnloadAll;
    if ((m_Description.flags & kProceduralTextureDeviceTextureCreated) != 0)
        GetTextureDeviceForThreadOrMain().DeleteTexture(GetTextureID());
    m_Description.flags &= ~uint32_t(kProceduralTextureDeviceTextureCreated);
    m_Description.uploadState = kUploadStateNothing;
}

void ProceduralTexture::UploadToGfxDevice()
{
}

bool ProceduralTexture::ExtractImage(const ImageView& destination, int blitMode, bool pickMipForSize, int imageIndex) const
{
    (void)destination;
    (void)blitMode;
    (void)pickMipForSize;
    (void)imageIndex;
    return false;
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

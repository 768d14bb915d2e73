#include "Runtime/Graphics/Texture.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/Image/PixelColorConversion.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>

namespace
{
constexpr int32_t kDefaultForcedMinimumAniso = 9;
constexpr int32_t kDefaultMaximumAniso = 16;
constexpr int kLinearColorSpace = 1;

constinit int32_t g_AnisotropicFilteringMode = 1;
constinit int32_t g_ForcedMinimumAniso = kDefaultForcedMinimumAniso;
constinit int32_t g_MaximumAniso = kDefaultMaximumAniso;
constinit int32_t g_MasterTextureLimit = 0;

constinit TextureReloadHooks g_ReloadHooks = {nullptr, nullptr, nullptr};

// The id map: entries sorted by id (compared unsigned), one per id.
struct TextureIDEntry
{
    TextureID textureID;
    Texture* texture;
};
typedef dynamic_array<TextureIDEntry> TextureIDMap;
constinit TextureIDMap* g_TextureIDMap = nullptr;

TextureIDEntry* LowerBound(TextureIDMap& map, TextureID textureID)
{
    return std::lower_bound(map.begin(), map.end(), textureID,
                            [](const TextureIDEntry& entry, TextureID id) { return entry.textureID < id; });
}

bool IsExactlyProceduralTexture(const Object& object)
{
    return object.GetClassRecord() == &g_ProceduralTextureClassRecord;
}

void CollectLoadedTextures(dynamic_array<Object*>& textures)
{
    if (GetInstanceIDMap() != nullptr)
        CollectObjectsOfType(&g_TextureClassRecord, textures, false);
}

void RefreshDependentTextures(bool unload, bool load)
{
    if (g_ReloadHooks.reloadProceduralTextures != nullptr)
        g_ReloadHooks.reloadProceduralTextures(unload, load);
    if (g_ReloadHooks.refreshSpriteRenderData != nullptr)
        g_ReloadHooks.refreshSpriteRenderData();
}
}

Texture::Texture(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_TexID(GetRealTextureDevice().AllocTextureID()), m_LightmapFormat(0), m_ColorSpace(0),
      m_UsageCount(0), m_TexelSizeX(1.0f), m_TexelSizeY(1.0f), m_MipCount(1)
{
    m_TextureSettings.Reset();
}

Texture::~Texture()
{
}

const ClassRecord* Texture::GetClassRecord() const
{
    return &g_TextureClassRecord;
}

void Texture::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

void Texture::ResetToDefaults()
{
    NamedObject::ResetToDefaults();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::ApplySettings()
{
    const bool nonPowerOfTwo = !IsPowerOfTwoSide(GetGLWidth()) || !IsPowerOfTwoSide(GetGLHeight());
    ApplyTextureSettingsToDevice(m_TextureSettings, m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(),
                                 GetSamplerCompareMode(), nonPowerOfTwo);
}

void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetLightmapFormat(int format)
{
    if (m_LightmapFormat == format)
        return;
    m_LightmapFormat = format;
    ApplySettings();
}

void Texture::SetColorSpace(int colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

int Texture::GetActiveTextureColorSpace() const
{
    return GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
}

intptr_t Texture::GetNativeTexture() const
{
    return GetTextureDeviceForThreadOrMain().GetNativeTexturePointer(m_TexID);
}

void Texture::Release()
{
    if (--m_UsageCount == 0)
        DestroyObjectNow(this);
}

bool Texture::CanReloadFromDisk() const
{
    ObjectPersistence* persistence = GetObjectPersistence();
    return IsPersistent() && persistence != nullptr && persistence->IsObjectAvailable(GetInstanceID());
}

bool Texture::ReloadFromDiskIfNeeded(const void* cpuData, bool isReadable)
{
    if (cpuData != nullptr || isReadable)
        return false;
    const GLTextureSettings kept = m_TextureSettings;
    if (IsPersistent() && g_ReloadHooks.reloadFromDisk != nullptr)
        g_ReloadHooks.reloadFromDisk(*this);
    m_TextureSettings = kept;
    ApplySettings();
    return true;
}

void Texture::UnregisterTextureID()
{
    UnregisterTextureIDFromMap(m_TexID);
    GetRealTextureDevice().FreeTextureID(m_TexID);
    m_TexID = 0;
}

Texture* Texture::FindTextureByID(TextureID textureID)
{
    if (g_TextureIDMap == nullptr)
        return nullptr;
    TextureIDEntry* entry = LowerBound(*g_TextureIDMap, textureID);
    return entry != g_TextureIDMap->end() && entry->textureID == textureID ? entry->texture : nullptr;
}

void Texture::RegisterTextureID(TextureID textureID, Texture* texture)
{
    if (g_TextureIDMap == nullptr)
        return;
    TextureIDEntry* entry = LowerBound(*g_TextureIDMap, textureID);
    if (entry != g_TextureIDMap->end() && entry->textureID == textureID)
        return;
    g_TextureIDMap->insert(entry, TextureIDEntry{textureID, texture});
}

void Texture::UnregisterTextureIDFromMap(TextureID textureID)
{
    if (g_TextureIDMap == nullptr)
        return;
    TextureIDEntry* first = LowerBound(*g_TextureIDMap, textureID);
    TextureIDEntry* last = first;
    while (last != g_TextureIDMap->end() && last->textureID == textureID)
        ++last;
    if (first != last)
        g_TextureIDMap->erase(first, last);
}

int32_t Texture::GetAnisotropicFiltering()
{
    return g_AnisotropicFilteringMode;
}

void Texture::SetAnisotropicFiltering(int32_t mode)
{
    ApplyAnisotropicFiltering(mode, false);
}

void Texture::ApplyAnisotropicFiltering(int32_t mode, bool force)
{
    if (mode == g_AnisotropicFilteringMode && !force)
        return;
    g_AnisotropicFilteringMode = mode;
    if (mode == 0)
        SetGlobalAnisoLimits(1, 1);
    else if (mode == 2)
        SetGlobalAnisoLimits(g_ForcedMinimumAniso, g_MaximumAniso);
    else
        SetGlobalAnisoLimits(1, g_MaximumAniso);

    dynamic_array<Object*> textures(kMemTempAlloc);
    CollectLoadedTextures(textures);
    for (Object* object : textures)
        static_cast<Texture*>(object)->ApplySettings();
}

void Texture::SetGlobalAnisotropicFilteringLimits(int32_t forcedMinimum, int32_t maximum)
{
    if (forcedMinimum == -1)
        forcedMinimum = kDefaultForcedMinimumAniso;
    if (maximum == -1)
        maximum = kDefaultMaximumAniso;
    if (forcedMinimum == g_ForcedMinimumAniso && maximum == g_MaximumAniso)
        return;
    g_ForcedMinimumAniso = forcedMinimum;
    g_MaximumAniso = maximum;
    ApplyAnisotropicFiltering(g_AnisotropicFilteringMode, true);
}

int32_t Texture::GetMasterTextureLimit()
{
    return g_MasterTextureLimit;
}

void Texture::SetMasterTextureLimit(int32_t limit, bool reloadTextures)
{
    if (limit == g_MasterTextureLimit)
        return;
    g_MasterTextureLimit = limit;
    if (!reloadTextures)
        return;
    dynamic_array<Object*> textures(kMemTempAlloc);
    CollectLoadedTextures(textures);
    for (Object* object : textures)
    {
        Texture* texture = static_cast<Texture*>(object);
        if (IsExactlyProceduralTexture(*texture) || !texture->CanReupload())
            continue;
        texture->UnloadFromGfxDevice(false);
        texture->UploadToGfxDevice();
    }
    RefreshDependentTextures(true, true);
}

void Texture::ReloadAllTextures(bool unload, bool load, bool forceUnloadAll)
{
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    if (GetInstanceIDMap() != nullptr)
        CollectInstanceIDsOfType(&g_TextureClassRecord, instanceIDs, true);
    for (int32_t instanceID : instanceIDs)
    {
        // An earlier texture's reload may have unloaded or replaced this one: resolve it again.
        Object* object = Object::FindByInstanceID(instanceID);
        if (object == nullptr || !object->IsDerivedFrom(g_TextureClassRecord) || IsExactlyProceduralTexture(*object))
            continue;
        Texture* texture = static_cast<Texture*>(object);
        if (unload)
            texture->UnloadFromGfxDevice(forceUnloadAll);
        if (load)
            texture->UploadToGfxDevice();
    }
    RefreshDependentTextures(unload, load);
}

// The stored id goes with the texture's sides; the id the texture reports (a 2D texture's second one
// while in use) with the sides of its data. The device's padded sizes are never reported.
void DescribeTextureForShaderProperty(const Texture& texture, bool useStoredId, ShaderTextureBinding& binding)
{
    binding.textureID = static_cast<int32_t>(useStoredId ? texture.Texture::GetTextureID() : texture.GetTextureID());
    binding.dimension = texture.GetDimension();
    binding.vrUsage = texture.GetVRUsage();
    const Vector2f texel = texture.GetTexelSize();
    binding.texelSize[0] = texel.x;
    binding.texelSize[1] = texel.y;
    binding.texelSize[2] = static_cast<float>(texture.GetDataWidth());
    binding.texelSize[3] = static_cast<float>(texture.GetDataHeight());
    GetTextureHDRDecodeValues(texture.GetLightmapFormat(), texture.GetActiveTextureColorSpace() != 0, binding.hdrDecode);
}

void Texture::InitializeClass()
{
    if (g_TextureIDMap == nullptr)
        g_TextureIDMap = ZANTH_NEW(TextureIDMap, kMemTexture)(kMemTexture);
    InstallGfxDeviceTextureHooks();
    SetShaderTextureBindingFunction(&DescribeTextureForShaderProperty);
}

void Texture::CleanupClass()
{
    SetShaderTextureBindingFunction(nullptr);
    RemoveGfxDeviceTextureHooks();
    ZANTH_DELETE(g_TextureIDMap, kMemTexture);
    g_TextureIDMap = nullptr;
}

void Texture::InstallClassHooks()
{
    InstallCoreClassHooks(g_TextureClassRecord, CoreClassHooks{nullptr, &Texture::InitializeClass, nullptr, &Texture::CleanupClass});
}

void SetTextureReloadHooks(const TextureReloadHooks& hooks)
{
    g_ReloadHooks = hooks;
}

const TextureReloadHooks& GetTextureReloadHooks()
{
    return g_ReloadHooks;
}

template<class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(Texture);

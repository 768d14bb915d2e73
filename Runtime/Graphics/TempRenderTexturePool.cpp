#include "Runtime/Graphics/TempRenderTexturePool.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/Pools/MemoryPool.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderManagerHooks.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kNotATempBufferMessage = "Attempting to release RenderTexture that were not gotten as a temp buffer";
const char* const kTempBufferNameFormat = "TempBuffer %d %ix%i";

constexpr int kPoolBlockBytes = 32768;
// Hide and don't save: temporaries are never stored or shown.
constexpr uint32_t kTempTextureHideFlags = 61;

constinit TempRenderTexturePool* g_TempRenderTexturePool = nullptr;

bool IsPowerOfTwoValue(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

struct CameraRelativeSize
{
    bool valid;
    int width;
    int height;
};

// Sides of 0 or less stand for the current camera's pixel size, divided by -side when negative;
// 2D only, and only while a camera is current. Out of line: requests mostly give their sides.
[[gnu::noinline]] CameraRelativeSize SizeRelativeToCamera(int dimension, int width, int height)
{
    if (dimension != kTexDim2D)
        return {false, 0, 0};
    const CurrentCameraView camera = GetCurrentCameraView();
    if (!camera.exists)
        return {false, 0, 0};
    const GfxRectInt rect = RectToIntRect(camera.pixelViewport);
    return {true, width < 0 ? rect.width / -width : rect.width, height < 0 ? rect.height / -height : rect.height};
}

// Formats 7 and 9 stand for the device's default and default HDR render-target formats.
[[gnu::noinline]] int SubstituteDefaultFormat(int format)
{
    TextureDevice& device = GetRealTextureDevice();
    return format == kRTFormatDefault ? device.GetDefaultRTFormat() : device.GetDefaultHDRRTFormat();
}

// The sampler settings of every texture the pool hands out, before the format's filtering limits:
// the reset settings, clamped, without anisotropy.
GLTextureSettings HandedOutSamplerSettings()
{
    GLTextureSettings settings;
    settings.m_FilterMode = kTexFilterBilinear;
    settings.m_Aniso = 0;
    settings.m_MipBias = 0.0f;
    settings.m_WrapMode = kTexWrapClamp;
    return settings;
}

// Whether the settings are those a reused texture of a fully filtered format gets: bilinear, no
// anisotropy, no bias, clamp. Compared bit for bit as two words; a bias of -0 fails here and is
// then compared as a number on the long way.
bool HasFullFilterReuseSettings(const GLTextureSettings& settings)
{
    static_assert(sizeof(GLTextureSettings) == 16 && offsetof(GLTextureSettings, m_FilterMode) == 0 &&
                  offsetof(GLTextureSettings, m_Aniso) == 4 && offsetof(GLTextureSettings, m_MipBias) == 8 &&
                  offsetof(GLTextureSettings, m_WrapMode) == 12);
    constexpr uint64_t kFilterAndAniso = static_cast<uint32_t>(kTexFilterBilinear);
    constexpr uint64_t kBiasAndWrap = static_cast<uint64_t>(static_cast<uint32_t>(kTexWrapClamp)) << 32;
    uint64_t words[2];
    memcpy(words, &settings, sizeof(words));
    return words[0] == kFilterAndAniso && words[1] == kBiasAndWrap;
}

bool IsValidSampleCount(int samples)
{
    constexpr uint32_t kSampleCounts = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 8);
    return samples >= 0 && samples < 32 && ((kSampleCounts >> samples) & 1u) != 0;
}
}

TempRenderTexturePool::TempRenderTexturePool()
    : m_FreeFront(nullptr), m_FreeBack(nullptr), m_AllFront(nullptr),
      m_FreeNodes(ZANTH_NEW(MemoryPool, kMemPoolAlloc)(true, "mempoolalloc", sizeof(FreeEntry), kPoolBlockBytes, kMemPoolAlloc)),
      m_CreatedCount(0), m_Frame(0)
{
}

TempRenderTexturePool::~TempRenderTexturePool()
{
    ForgetAll();
    ZANTH_DELETE(m_FreeNodes, kMemPoolAlloc);
}

int TempRenderTexturePool::GetFreeCount() const
{
    int count = 0;
    for (const FreeEntry* entry = m_FreeFront; entry != nullptr; entry = entry->next)
        ++count;
    return count;
}

int TempRenderTexturePool::GetInUseCount() const
{
    int count = 0;
    for (const FreeEntry* entry = m_AllFront; entry != nullptr; entry = entry->allNext)
        count += entry->inUse ? 1 : 0;
    return count;
}

RenderTexture* TempRenderTexturePool::Get(int width, int height, int depth, int format, uint32_t flags, int readWrite,
                                          int vrUsage, int antiAliasing)
{
    if (format == kRTFormatDefault || format == kRTFormatDefaultHDR) [[unlikely]]
        format = SubstituteDefaultFormat(format);
    static_assert(kTexDimCube == kTexDim2D + 2 && kTempTextureCube == 1);
    const int dimension = kTexDim2D + 2 * static_cast<int>(flags & kTempTextureCube);

    if (width < 1 || height < 1) [[unlikely]]
    {
        const CameraRelativeSize size = SizeRelativeToCamera(dimension, width, height);
        if (!size.valid)
            return nullptr;
        width = size.width;
        height = size.height;
    }
    if (dimension == kTexDimCube && (!IsPowerOfTwoValue(width) || width != height))
        return nullptr;
    if (!IsValidSampleCount(antiAliasing))
        return nullptr;
    // Asked last: the colour-space query is side-effect free, and few values live across it here.
    const bool sRGB = readWrite != 1 && GetActiveColorSpace() == 1 && format != GetRealTextureDevice().GetDefaultHDRRTFormat();

    const TempTextureDesc desc(depth, format, dimension, sRGB, vrUsage, antiAliasing,
                               (flags & kTempTextureCreationOption) != 0, width, height);
    for (FreeEntry* entry = m_FreeFront; entry != nullptr; entry = entry->next)
    {
        // An entry whose texture was destroyed elsewhere waits for Update to drop it.
        if (!(entry->desc == desc) || entry->texture == nullptr)
            continue;
        RenderTexture& texture = *entry->texture;
        Detach(entry);
        entry->inUse = true;
        // A texture handed back with the settings it was handed out with needs nothing sent: the
        // device already holds them (only the setters, which apply, or this path change them).
        // Changed settings, formats whose filtering the device may limit and discards take the
        // long way.
        const bool settingsKept = HasFullFilterReuseSettings(texture.GetSettings()) &&
                                  !IsFilterLimitedRenderTextureFormat(texture.GetColorFormat());
        if (!settingsKept || (flags & kTempTextureDeferCreation) != 0) [[unlikely]]
            return FinishReuse(texture, flags);
        texture.SetScriptOwned(false);
        texture.SetFlipState(true);
        return &texture;
    }
    // Made again rather than passed: the scan then keeps the description in registers only.
    return Create(TempTextureDesc(depth, format, dimension, sRGB, vrUsage, antiAliasing,
                                  (flags & kTempTextureCreationOption) != 0, width, height),
                  flags);
}

[[gnu::noinline]] RenderTexture* TempRenderTexturePool::FinishReuse(RenderTexture& texture, uint32_t flags)
{
    GLTextureSettings prepared = HandedOutSamplerSettings();
    const int format = texture.GetColorFormat();
    if (IsFilterLimitedRenderTextureFormat(format))
        prepared.ClampFilterForRenderTextureFormat(format);
    GLTextureSettings& settings = texture.GetSettings();
    if (!(settings.m_FilterMode == prepared.m_FilterMode && settings.m_Aniso == prepared.m_Aniso &&
          settings.m_MipBias == prepared.m_MipBias && settings.m_WrapMode == prepared.m_WrapMode))
    {
        settings = prepared;
        texture.ApplySettings();
    }
    // A script's request: the texture is the script's, and what it held before means nothing.
    const bool scriptRequest = (flags & kTempTextureDeferCreation) != 0;
    texture.SetScriptOwned(scriptRequest);
    if (scriptRequest)
        texture.DiscardAllContents();
    texture.SetFlipState(true);
    return &texture;
}

RenderTexture* TempRenderTexturePool::Create(TempTextureDesc desc, uint32_t flags)
{
    ++m_CreatedCount;
    void* storage = NewWithLabel(sizeof(RenderTexture), kMemBaseObject, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    RenderTexture* texture = new (storage) RenderTexture(kMemBaseObject, kCreateAndRegister);
    Object::AssignInstanceID(texture);
    texture->ResetToDefaults();
    // Sampled as every later hand-out samples it: a first use with the reset anisotropy would be
    // filtered anisotropically under forced anisotropic filtering, which softens a copy of the
    // texture at its own size on drivers that filter anisotropically even then.
    texture->GetSettings() = HandedOutSamplerSettings();
    texture->SetHideFlags(kTempTextureHideFlags);
    char name[64];
    snprintf(name, sizeof(name), kTempBufferNameFormat, m_CreatedCount, desc.GetWidth(), desc.GetHeight());
    texture->SetName(name);
    texture->SetWidth(desc.GetWidth());
    texture->SetHeight(desc.GetHeight());
    texture->SetColorFormat(desc.GetFormat());
    texture->SetDepthFormat(desc.GetDepth());
    texture->SetDimension(desc.GetDimension());
    texture->SetSRGB(desc.GetSRGB());
    texture->SetVRUsage(desc.GetVRUsage());
    texture->SetAntiAliasing(desc.GetAntiAliasing());
    texture->SetDepthSurfaceOption(desc.GetOption());
    texture->AfterLoad(kAfterLoadCreatedByCode);
    if ((flags & kTempTextureDeferCreation) == 0)
        texture->EnsureCreated();
    // Without an entry the texture works but is not the pool's: releasing it is refused.
    if (FreeEntry* entry = static_cast<FreeEntry*>(m_FreeNodes->AllocateElement()))
    {
        *entry = FreeEntry{nullptr, desc, texture, nullptr, 0, true, nullptr, m_AllFront};
        if (m_AllFront != nullptr)
            m_AllFront->allPrevious = entry;
        m_AllFront = entry;
        texture->m_TempPoolEntry = entry;
    }
    return texture;
}

void TempRenderTexturePool::Release(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    FreeEntry* entry = static_cast<FreeEntry*>(texture->m_TempPoolEntry);
    if (entry == nullptr || !entry->inUse || entry->texture != texture)
    {
        EmitLogMessage(kNotATempBufferMessage, 0, "", 0, kLogModeError, texture->GetInstanceID(), 0, 0);
        return;
    }
    entry->inUse = false;
    entry->previous = m_FreeBack;
    entry->next = nullptr;
    entry->releaseFrame = m_Frame;
    if (m_FreeBack != nullptr)
        m_FreeBack->next = entry;
    else
        m_FreeFront = entry;
    m_FreeBack = entry;
}

void TempRenderTexturePool::Update(int maxAge)
{
    ++m_Frame;
    FreeEntry* entry = m_FreeFront;
    while (entry != nullptr)
    {
        FreeEntry* next = entry->next;
        const int32_t age = m_Frame - entry->releaseFrame;
        // A negative age means the frame counter wrapped.
        if (age > maxAge || age < 0)
        {
            RenderTexture* texture = entry->texture;
            Unlink(entry);
            DestroyObjectNow(texture);
        }
        entry = next;
    }
}

void TempRenderTexturePool::DestroyAll()
{
    // Taken out of the pool first, so that their destruction finds nothing to tell it.
    dynamic_array<RenderTexture*> textures(kMemTempAlloc);
    for (const FreeEntry* entry = m_AllFront; entry != nullptr; entry = entry->allNext)
        if (entry->texture != nullptr)
            textures.push_back(entry->texture);
    ForgetAll();
    for (RenderTexture* texture : textures)
        DestroyObjectNow(texture);
}

void TempRenderTexturePool::Forget(RenderTexture& texture)
{
    FreeEntry* entry = static_cast<FreeEntry*>(texture.m_TempPoolEntry);
    texture.m_TempPoolEntry = nullptr;
    if (entry == nullptr)
        return;
    if (entry->inUse)
        Drop(entry);
    else
        entry->texture = nullptr; // a free entry stays, empty, until Update drops it
}

void TempRenderTexturePool::ForgetAll()
{
    while (FreeEntry* entry = m_AllFront)
    {
        if (entry->texture != nullptr)
            entry->texture->m_TempPoolEntry = nullptr;
        Drop(entry);
    }
    m_FreeFront = nullptr;
    m_FreeBack = nullptr;
}

void TempRenderTexturePool::Unlink(FreeEntry* entry)
{
    Detach(entry);
    if (entry->texture != nullptr)
        entry->texture->m_TempPoolEntry = nullptr;
    Drop(entry);
}

void TempRenderTexturePool::Drop(FreeEntry* entry)
{
    if (entry->allPrevious != nullptr)
        entry->allPrevious->allNext = entry->allNext;
    else
        m_AllFront = entry->allNext;
    if (entry->allNext != nullptr)
        entry->allNext->allPrevious = entry->allPrevious;
    m_FreeNodes->Deallocate(entry);
}

void TempRenderTexturePool::Detach(FreeEntry* entry)
{
    if (entry->previous != nullptr)
        entry->previous->next = entry->next;
    else
        m_FreeFront = entry->next;
    if (entry->next != nullptr)
        entry->next->previous = entry->previous;
    else
        m_FreeBack = entry->previous;
}

void CreateTempRenderTexturePool()
{
    if (g_TempRenderTexturePool == nullptr)
        g_TempRenderTexturePool = ZANTH_NEW(TempRenderTexturePool, kMemRenderer)();
}

TempRenderTexturePool* GetTempRenderTexturePool()
{
    return g_TempRenderTexturePool;
}

void DestroyTempRenderTexturePool()
{
    ZANTH_DELETE(g_TempRenderTexturePool, kMemRenderer);
    g_TempRenderTexturePool = nullptr;
}

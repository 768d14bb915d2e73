#include "Runtime/Audio/Video/BaseVideoTexture.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <cstring>

constinit ClassRecord g_BaseVideoTextureClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                       kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace base_video_texture
{
const char* const kNonPowerOfTwoWarning = "Warning! Video texture requires non-power-of-two-textures support in hardware.";
const char* const kAdditionOverflow = "integer overflow in addition";
const char* const kMultiplicationOverflow = "integer overflow in multiplication";
constexpr uint32_t kNonPowerOfTwoWarningMode = 0x40200;
constexpr int kNonPowerOfTwoWarningLine = 76;
constexpr int kAdditionOverflowLine = 92;
constexpr int kMultiplicationWrapLine = 99;
constexpr int kMultiplicationSizeLine = 107;

// Opaque black in the frame's byte order alpha, red, green, blue, read as a little-endian word.
constexpr uint32_t kOpaqueBlack = 0x000000FFu;
constexpr int kBilinearFilter = 1;
constexpr int kClampWrap = 1;
constexpr int kPlainColorSampling = 2;

// Grows by doubling from one entry; its storage lives until the runtime cleanup.
struct VideoTextureList
{
    BaseVideoTexture** items;
    int32_t count;
    int32_t capacity;
};
constinit VideoTextureList g_VideoTextureList = {nullptr, 0, 0};

void FreeVideoTextureList(void*)
{
    FreeWithLabel(g_VideoTextureList.items, kMemTexture);
    g_VideoTextureList = {nullptr, 0, 0};
}
RuntimeInitCleanupRegistrar g_VideoTextureListRegistrar(nullptr, &FreeVideoTextureList, 0, nullptr);

int FindInList(const BaseVideoTexture* texture)
{
    for (int32_t i = 0; i < g_VideoTextureList.count; ++i)
    {
        if (g_VideoTextureList.items[i] == texture)
            return i;
    }
    return -1;
}

void AppendToList(BaseVideoTexture* texture)
{
    VideoTextureList& list = g_VideoTextureList;
    if (list.count == list.capacity)
    {
        const int32_t capacity = list.capacity == 0 ? 1 : list.capacity * 2;
        void* grown = ReallocWithLabel(list.items, sizeof(BaseVideoTexture*) * static_cast<size_t>(capacity), 16,
                                       kMemTexture, 0, __FILE__, __LINE__);
        if (grown == nullptr)
            return;
        list.items = static_cast<BaseVideoTexture**>(grown);
        list.capacity = capacity;
    }
    list.items[list.count++] = texture;
}

void RemoveFromList(const BaseVideoTexture* texture)
{
    const int index = FindInList(texture);
    if (index < 0)
        return;
    VideoTextureList& list = g_VideoTextureList;
    memmove(list.items + index, list.items + index + 1, sizeof(BaseVideoTexture*) * static_cast<size_t>(list.count - index - 1));
    --list.count;
}

bool IsPowerOfTwo(int32_t side)
{
    return (side & (side - 1)) == 0;
}

float TexelSizeFor(int side)
{
    return side == 0 ? 1.0f : 1.0f / static_cast<float>(side);
}

// The walkers call into the textures, which may leave the list (a destroyed texture): each pass
// reads the count anew.
template<class Step>
void ForEachVideoTexture(Step step)
{
    for (int32_t i = 0; i < g_VideoTextureList.count; ++i)
        step(*g_VideoTextureList.items[i]);
}
} // namespace base_video_texture

using namespace base_video_texture;

BaseVideoTexture::BaseVideoTexture(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode), m_FrameBuffer(nullptr), m_FrameWidth(16), m_FrameHeight(16), m_IsPlaying(false),
      m_DidUpdateThisFrame(false), m_IsReadable(true)
{
    m_TexelSizeX = 0.0625f;
    m_TexelSizeY = 0.0625f;
}

BaseVideoTexture::~BaseVideoTexture()
{
    BaseVideoTexture::ReleaseFrameBuffer();
}

const ClassRecord* BaseVideoTexture::GetClassRecord() const
{
    return &g_BaseVideoTextureClassRecord;
}

void BaseVideoTexture::AfterLoad(int32_t mode)
{
    (void)mode;
    if (FindInList(this) < 0)
        AppendToList(this);
    BuildYuvTables();
}

void BaseVideoTexture::PrepareForDestruction()
{
    if (GfxDevice* device = GetGfxDevice())
        device->DeleteTexture(m_TexID);
    RemoveFromList(this);
    Texture::PrepareForDestruction();
}

uint32_t BaseVideoTexture::GetDataMemorySize() const
{
    return static_cast<uint32_t>(m_FrameWidth) * static_cast<uint32_t>(m_FrameHeight) * 4u;
}

int BaseVideoTexture::GetDimension() const
{
    return kTexDim2D;
}

bool BaseVideoTexture::ExtractImage(const ImageView& destination, int blitMode, bool pickMipForSize, int imageIndex) const
{
    (void)pickMipForSize, (void)imageIndex;
    if (m_FrameBuffer == nullptr)
        return false;
    ImageView source;
    source.Init(m_FrameWidth, m_FrameHeight, m_FrameWidth * 4, GetBufferTextureFormat(), m_FrameBuffer);
    ImageView::Blit(destination, source, blitMode);
    return true;
}

void BaseVideoTexture::AllocateFrameBuffer(int32_t width, int32_t height)
{
    if ((!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) && GetTextureDeviceCaps().npotSupport == 0)
        EmitLogMessage(kNonPowerOfTwoWarning, 0, "", kNonPowerOfTwoWarningLine, kNonPowerOfTwoWarningMode, 0, 0, 0);
    m_FrameWidth = width;
    m_FrameHeight = height;
    m_TexelSizeX = TexelSizeFor(GetDataWidth());
    m_TexelSizeY = TexelSizeFor(GetDataHeight());
    if (m_IsReadable)
    {
        if (m_FrameHeight == 2147483647)
        {
            EmitLogMessage(kAdditionOverflow, 0, "", kAdditionOverflowLine, kLogModeError, 0, 0, 0);
            return;
        }
        const uint32_t rows = static_cast<uint32_t>(m_FrameHeight) + 1u;
        const uint32_t pixels = static_cast<uint32_t>(m_FrameWidth) * rows;
        if (m_FrameWidth != 0 && pixels / static_cast<uint32_t>(m_FrameWidth) != rows)
        {
            EmitLogMessage(kMultiplicationOverflow, 0, "", kMultiplicationWrapLine, kLogModeError, 0, 0, 0);
            return;
        }
        if (pixels > 0x3FFFFFFFu)
        {
            EmitLogMessage(kMultiplicationOverflow, 0, "", kMultiplicationSizeLine, kLogModeError, 0, 0, 0);
            return;
        }
        uint32_t* allocation = static_cast<uint32_t*>(
            MallocWithLabel(static_cast<size_t>(pixels) * 4u, 16, GetMemoryLabel(), 0, __FILE__, __LINE__));
        if (allocation == nullptr)
            return;
        // The spare row in front takes the extra source row of an odd-height 4:2:0 walk.
        m_FrameBuffer = allocation + m_FrameWidth;
        const size_t framePixels = static_cast<size_t>(m_FrameWidth) * static_cast<size_t>(m_FrameHeight);
        for (size_t i = 0; i < framePixels; ++i)
            m_FrameBuffer[i] = kOpaqueBlack;
        RecreateDeviceTexture(m_FrameBuffer);
        m_DidUpdateThisFrame = true;
    }
    ApplyFixedSampling();
}

void BaseVideoTexture::ReleaseFrameBuffer()
{
    if (m_FrameBuffer == nullptr)
        return;
    FreeWithLabel(m_FrameBuffer - m_FrameWidth, GetMemoryLabel());
    m_FrameBuffer = nullptr;
}

void BaseVideoTexture::UploadFrame()
{
    if (m_FrameBuffer == nullptr)
    {
        m_DidUpdateThisFrame = !m_IsReadable;
        return;
    }
    if (GfxDevice* device = GetGfxDevice())
        device->UploadTextureSubData2D(m_TexID, reinterpret_cast<const uint8_t*>(m_FrameBuffer),
                                       m_FrameWidth * m_FrameHeight * 4, 0, 0, 0, m_FrameWidth, m_FrameHeight,
                                       GetBufferTextureFormat(), GetDeviceColorSpace());
    m_DidUpdateThisFrame = true;
}

TextureFormat BaseVideoTexture::GetBufferTextureFormat() const
{
    return kTexFormatARGB32;
}

void BaseVideoTexture::RecreateDeviceTexture(const uint32_t* pixels)
{
    const int size = m_FrameWidth * m_FrameHeight * 4;
    if (GfxDevice* device = GetGfxDevice())
    {
        device->DeleteTexture(m_TexID);
        device->UploadTexture2D(m_TexID, kTexDim2D, reinterpret_cast<const uint8_t*>(pixels), size, m_FrameWidth,
                                m_FrameHeight, GetBufferTextureFormat(), 1, 0, 0, GetDeviceColorSpace());
        // Named like every other texture kind's device texture, so that graphics debuggers show it.
        device->SetTextureName(m_TexID, GetName());
    }
    Texture::RegisterTextureID(m_TexID, this);
}

void BaseVideoTexture::RefreshDeviceTexture()
{
    if (m_IsReadable)
    {
        RecreateDeviceTexture(m_FrameBuffer);
        m_DidUpdateThisFrame = true;
    }
    ApplyFixedSampling();
}

void BaseVideoTexture::ApplyFixedSampling()
{
    // Whatever the stored sampler settings say: a video frame is sampled once, unfiltered by mips.
    if (GfxDevice* device = GetGfxDevice())
        device->SetTextureParams(m_TexID, kTexDim2D, kBilinearFilter, kClampWrap, 1, 0.0f, false, GetDeviceColorSpace(),
                                 kPlainColorSampling);
}

void UpdateAllVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) {
        texture.SetDidUpdateThisFrame(false);
        if (texture.IsPlaying())
            texture.UpdateFrame();
    });
}

void PauseAllVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.Pause(); });
}

void StopAndRestoreAllVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) {
        texture.Stop();
        texture.UnloadFromGfxDevice(false);
        texture.UploadToGfxDevice();
    });
}

void CallReservedHook1OnAll()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.ReservedHook1(); });
}

void CallReservedHook2OnAll()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.ReservedHook2(); });
}

int GetVideoTextureCount()
{
    return g_VideoTextureList.count;
}

BaseVideoTexture* GetVideoTexture(int index)
{
    return index >= 0 && index < g_VideoTextureList.count ? g_VideoTextureList.items[index] : nullptr;
}

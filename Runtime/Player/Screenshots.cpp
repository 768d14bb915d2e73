#include "Runtime/Player/Screenshots.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GLTextureSettings.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageEncoder.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace
{
const char kCaptureFailedMessage[] = "Failed to capture screen shot";
const char kStoreFailedMessage[] = "Failed to store screen shot";
// Beside the line above, which keeps its text: where the picture was to go, and why it did not.
const char kStoreFailedReasonMessage[] = "Could not write the screen shot %s: %s";
const char kNotEncodedReason[] = "the picture could not be encoded as PNG";

// Null while nothing is pending.
constinit std::string* g_ScreenshotPath = nullptr;
constinit int g_ScreenshotSuperSize = 0;

// One writer, reused for every picture: a new job joins the previous one first, so jobs never
// overlap and the job the thread runs is its own.
Thread* g_ScreenshotWriter = nullptr;

struct ScreenshotJob
{
    std::string path;
    PixelImage image;
};

void LogError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

struct PNGBuffer
{
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
};

void AppendPNGBytes(void* user, const void* data, uint32_t count)
{
    PNGBuffer& buffer = *static_cast<PNGBuffer*>(user);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    buffer.bytes.insert(buffer.bytes.end(), bytes, bytes + count);
}

void WriteJob(ScreenshotJob& job)
{
    PixelImage rgb;
    const ImageView* source = &job.image;
    if (job.image.GetFormat() != kTexFormatRGB24)
    {
        rgb.Reformat(job.image.GetWidth(), job.image.GetHeight(), kTexFormatRGB24, true);
        if (rgb.HasPixels())
            rgb.PasteImage(0, 0, job.image);
        source = &rgb;
    }
    PNGBuffer buffer;
    buffer.bytes.reserve(4096);
    const bool encoded = source->HasPixels() &&
        EncodePNG(source->GetPixels(), source->GetWidth(), source->GetHeight(), source->GetRowBytes(),
                  kTexFormatRGB24, &buffer, &AppendPNGBytes) &&
        !buffer.bytes.empty();
    if (!encoded)
    {
        LogError(kStoreFailedMessage);
        LogError(FormatString(kStoreFailedReasonMessage, job.path.c_str(), kNotEncodedReason).c_str());
        return;
    }
    errno = 0;
    if (!WriteBytesToFile(buffer.bytes.data(), buffer.bytes.size(), job.path.c_str()))
    {
        const int reason = errno;
        LogError(kStoreFailedMessage);
        LogError(FormatString(kStoreFailedReasonMessage, job.path.c_str(),
                              reason != 0 ? strerror(reason) : "no reason given").c_str());
    }
}

void* WriteScreenshotJob(void* userData)
{
    ScreenshotJob* job = static_cast<ScreenshotJob*>(userData);
    WriteJob(*job);
    ZANTH_DELETE(job, kMemUtility);
    return nullptr;
}

void StartWriter(ScreenshotJob* job)
{
    if (g_ScreenshotWriter == nullptr)
    {
        g_ScreenshotWriter = ZANTH_NEW(Thread, kMemUtility)();
        g_ScreenshotWriter->SetName("Screenshot writer");
    }
    g_ScreenshotWriter->StopAndJoin(false);
    if (!g_ScreenshotWriter->Start(&WriteScreenshotJob, job))
        ZANTH_DELETE(job, kMemUtility);
}

bool ReadBack(GfxDevice& device, int x, int y, ImageView& into)
{
    return into.HasPixels() && device.CaptureScreenshot(x, y, into.GetWidth(), into.GetHeight(), into.GetPixels());
}

void ForEachCamera(RenderManager* cameras, void (*visit)(int32_t id, void* user), void* user)
{
    if (cameras == nullptr)
        return;
    for (int32_t id : cameras->GetScreenCameras())
        visit(id, user);
    for (int32_t id : cameras->GetTextureCameras())
        visit(id, user);
}

Camera* FindCamera(int32_t id)
{
    return static_cast<Camera*>(Object::FindByInstanceID(id, false));
}

// What a super-size capture changes and puts back: camera viewports, texture mip biases, the
// anisotropy limits and the device's sRGB write.
struct SceneStateToRestore
{
    struct CameraState
    {
        int32_t id;
        Rectf viewport;
    };
    struct TextureState
    {
        int32_t id;
        float mipBias;
    };
    dynamic_array<CameraState> cameras{kMemTempAlloc};
    dynamic_array<TextureState> textures{kMemTempAlloc};
    int32_t anisoMinimum = 0;
    int32_t anisoMaximum = 0;
    bool srgbWrite = false;
};

void RememberAndSharpen(GfxDevice& device, RenderManager* cameras, int superSize, SceneStateToRestore& state)
{
    state.srgbWrite = device.GetSRGBWrite();
    ForEachCamera(cameras, [](int32_t id, void* user) {
        if (Camera* camera = FindCamera(id))
            static_cast<SceneStateToRestore*>(user)->cameras.push_back({id, camera->GetNormalizedViewportRect()});
    }, &state);

    // Each pass samples textures N times more densely, so the mip chosen is pushed finer to match.
    const float biasShift = -std::log2(static_cast<float>(superSize)) - 1.0f;
    dynamic_array<Object*> textures(kMemTempAlloc);
    CollectObjectsOfType(&g_TextureClassRecord, textures, false);
    for (Object* object : textures)
    {
        Texture& texture = static_cast<Texture&>(*object);
        state.textures.push_back({texture.GetInstanceID(), texture.GetMipMapBias()});
        if (texture.GetMipmapCount() > 1 && texture.GetDimension() == 2)
            texture.SetMipMapBias(texture.GetMipMapBias() + biasShift);
    }
    for (Object* object : textures)
        static_cast<Texture*>(object)->ApplySettings();

    GetGlobalAnisoLimits(state.anisoMinimum, state.anisoMaximum);
    SetGlobalAnisoLimits(16, 16);
}

void Restore(GfxDevice& device, const SceneStateToRestore& state)
{
    SetGlobalAnisoLimits(state.anisoMinimum, state.anisoMaximum);
    for (const SceneStateToRestore::TextureState& remembered : state.textures)
    {
        Texture* texture = static_cast<Texture*>(Object::FindByInstanceID(remembered.id, false));
        if (texture == nullptr)
            continue;
        texture->SetMipMapBias(remembered.mipBias);
        texture->ApplySettings();
    }
    for (const SceneStateToRestore::CameraState& remembered : state.cameras)
    {
        Camera* camera = FindCamera(remembered.id);
        if (camera == nullptr)
            continue;
        camera->SetNormalizedViewportRect(remembered.viewport);
        camera->ResetProjectionMatrix();
    }
    device.SetSRGBWrite(state.srgbWrite);
}

// Moves every camera's projection by (i/N - 1/2, j/N - 1/2) of a pixel.
void ShiftProjections(const SceneStateToRestore& state, int i, int j, int superSize)
{
    for (const SceneStateToRestore::CameraState& remembered : state.cameras)
    {
        Camera* camera = FindCamera(remembered.id);
        if (camera == nullptr)
            continue;
        camera->ResetProjectionMatrix();
        const Rectf pixels = camera->GetPixelViewport();
        Matrix4x4f projection = camera->GetProjectionMatrix();
        const float dx = (static_cast<float>(i) / superSize - 0.5f) / (0.5f * pixels.width);
        const float dy = (static_cast<float>(j) / superSize - 0.5f) / (0.5f * pixels.height);
        if (camera->GetOrthographic())
        {
            projection[12] -= dx;
            projection[13] -= dy;
        }
        else
        {
            projection[8] += dx;
            projection[9] += dy;
        }
        camera->SetProjectionMatrix(projection);
    }
}

void RenderPass(GfxDevice& device, RenderManager* cameras, bool srgbWrite)
{
    RunPlayerLoopSubHooks2Then3();
    RunPlayerLoopSubHooks5Then4();
    if (cameras != nullptr)
    {
        cameras->RenderTextureCameras();
        cameras->RenderScreenCameras(0);
    }
    device.SetSRGBWrite(false);
    RunPlayerLoopSubHook7(0);
    device.SetSRGBWrite(srgbWrite);
    RunPlayerLoopSubHook6(0);
}

// Tile pixel (px, py) of pass (i, j) lands at (px N + i, py N + j) of the picture.
void Interleave(const ImageView& tile, int i, int j, int superSize, ImageView& result)
{
    for (int py = 0; py < tile.GetHeight(); ++py)
    {
        const uint32_t* from = reinterpret_cast<const uint32_t*>(tile.GetRowPtr(py));
        uint32_t* to = reinterpret_cast<uint32_t*>(result.GetRowPtr(py * superSize + j)) + i;
        for (int px = 0; px < tile.GetWidth(); ++px)
            to[static_cast<size_t>(px) * superSize] = from[px];
    }
}

bool CaptureSuperSized(GfxDevice& device, int x, int y, int w, int h, int superSize, PixelImage& result)
{
    // The picture is N^2 screens: its byte count is checked in 64 bits before anything is allocated.
    const uint64_t bytes = static_cast<uint64_t>(w) * superSize * static_cast<uint64_t>(h) * superSize * 4;
    if (bytes == 0 || bytes > static_cast<uint64_t>(INT32_MAX))
        return false;
    result.Reformat(w * superSize, h * superSize, kTexFormatRGBA32, true);
    PixelImage tile(w, h, kTexFormatRGBA32);
    if (!result.HasPixels() || !tile.HasPixels())
        return false;

    RenderManager* cameras = GetCameraManager();
    SceneStateToRestore state;
    RememberAndSharpen(device, cameras, superSize, state);
    bool captured = true;
    for (int j = 0; j < superSize && captured; ++j)
    {
        for (int i = 0; i < superSize && captured; ++i)
        {
            ShiftProjections(state, i, j, superSize);
            RenderPass(device, cameras, state.srgbWrite);
            captured = ReadBack(device, x, y, tile);
            if (captured)
                Interleave(tile, i, j, superSize, result);
        }
    }
    Restore(device, state);
    return captured;
}
} // namespace

void RequestScreenshot(const std::string& path, int superSize)
{
    ClearScreenshotRequest();
    g_ScreenshotPath = ZANTH_NEW(std::string, kMemUtility)(ResolveAbsolutePath(path));
    g_ScreenshotSuperSize = std::clamp(superSize, 0, kMaxScreenshotSuperSize);
}

bool IsScreenshotRequested()
{
    return g_ScreenshotPath != nullptr;
}

std::string GetRequestedScreenshotPath()
{
    return g_ScreenshotPath != nullptr ? *g_ScreenshotPath : std::string();
}

int GetRequestedScreenshotSuperSize()
{
    return g_ScreenshotSuperSize;
}

void ClearScreenshotRequest()
{
    if (g_ScreenshotPath != nullptr)
        ZANTH_DELETE(g_ScreenshotPath, kMemUtility);
    g_ScreenshotPath = nullptr;
    g_ScreenshotSuperSize = 0;
}

void CaptureRequestedScreenshot()
{
    if (g_ScreenshotPath == nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    ScreenManager* screen = GetScreenManagerIfAny();
    if (device == nullptr || screen == nullptr)
    {
        LogError(kCaptureFailedMessage);
        ClearScreenshotRequest();
        return;
    }
    const int w = screen->GetWidth();
    const int h = screen->GetHeight();
    ScreenshotJob* job = ZANTH_NEW(ScreenshotJob, kMemUtility)();
    job->path = *g_ScreenshotPath;
    bool captured;
    if (g_ScreenshotSuperSize < 2)
    {
        job->image.Reformat(w, h, kTexFormatRGBA32, true);
        captured = ReadBack(*device, 0, 0, job->image);
    }
    else
        captured = CaptureSuperSized(*device, 0, 0, w, h, g_ScreenshotSuperSize, job->image);
    ClearScreenshotRequest();
    if (!captured)
    {
        ZANTH_DELETE(job, kMemUtility);
        LogError(kCaptureFailedMessage);
        return;
    }
    StartWriter(job);
}

void CaptureScreenshotToFile(const std::string& path, int x, int y, int width, int height)
{
    GfxDevice* device = GetGfxDevice();
    ScreenshotJob job;
    job.path = path;
    job.image.Reformat(width, height, kTexFormatRGBA32, true);
    if (device == nullptr || !ReadBack(*device, x, y, job.image))
    {
        LogError(kCaptureFailedMessage);
        return;
    }
    WriteJob(job);
}

void StopScreenshotWriter()
{
    if (g_ScreenshotWriter == nullptr)
        return;
    g_ScreenshotWriter->StopAndJoin(false);
    ZANTH_DELETE(g_ScreenshotWriter, kMemUtility);
    g_ScreenshotWriter = nullptr;
}

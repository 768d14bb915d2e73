// The video paths beside their anchors: a 640 x 480 movie played through MoviePlayback::Update on
// the null device, beside libtheora's own decoding of the same packets with a plain table-driven
// conversion into the same frame; and a 1280 x 720 packed camera frame converted, beside a memcpy
// of the frame's bytes.

// goal BM_MoviePlayback_Update <= 1.5 x BM_TheoraReference_DecodeAndConvert
// goal BM_BaseVideoTexture_ConvertYuyvFrame <= 1.5 x BM_Memcpy_CameraFrameOutput

#include "Runtime/Audio/Core/Testing/AudioBenchSupport.h"
#include "Runtime/Audio/Video/Testing/VideoTestSupport.h"
#include "Runtime/Audio/Video/MoviePlayback.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/TextureDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kMovieWidth = 640;
constexpr int kMovieHeight = 480;
constexpr int kMovieFrames = 20;
constexpr int kMovieRate = 10;

// A gradient that moves each frame, so that every frame carries new blocks.
const std::vector<uint8_t>& BenchMovie()
{
    static const std::vector<uint8_t> movie = [] {
        MovieWriterOptions options;
        options.width = kMovieWidth;
        options.height = kMovieHeight;
        options.frameCount = kMovieFrames;
        options.framesPerSecond = kMovieRate;
        options.framePixels = [](int frame, std::vector<uint8_t>& rgb) {
            for (int row = 0; row < kMovieHeight; ++row)
                for (int column = 0; column < kMovieWidth; ++column)
                {
                    uint8_t* p = &rgb[(static_cast<size_t>(row) * kMovieWidth + column) * 3];
                    p[0] = static_cast<uint8_t>(column + frame * 8);
                    p[1] = static_cast<uint8_t>(row + frame * 4);
                    p[2] = static_cast<uint8_t>((column ^ row) + frame);
                }
        };
        return WriteMovie(options);
    }();
    return movie;
}

// A woken video texture with a frame of the size on the null device (with the null device's
// largest texture, which bounds the movies that play), for one benchmark.
class BenchVideoTexture
{
public:
    BenchVideoTexture(int width, int height) : m_Previous(GetGfxDevice())
    {
        SetGfxDevice(&m_Device);
        GetGraphicsCaps()->maxTextureSize = 4096;
        // The texture classes read the device's non-power-of-two support, which a 640 x 480 frame
        // needs, from their own record; a player fills it once its device is made.
        GetTextureDeviceCaps().npotSupport = 1;
        texture = NewCountingVideoTexture();
        texture->AfterLoad(0);
        texture->AllocateFrameBuffer(width, height);
    }
    ~BenchVideoTexture()
    {
        DestroyObjectNow(texture);
        SetGfxDevice(m_Previous);
    }
    CountingVideoTexture* texture;

private:
    NullGfxDevice m_Device;
    GfxDevice* m_Previous;
};

static void BM_MoviePlayback_Update(benchmark::State& state)
{
    if (!StartAudioBenchmarks())
    {
        state.SkipWithError("no object system");
        return;
    }
    MovieClock clock;
    BenchVideoTexture bench(kMovieWidth, kMovieHeight);
    CountingVideoTexture* texture = bench.texture;
    const std::vector<uint8_t>& bytes = BenchMovie();
    int64_t frames = 0;
    for (auto _ : state)
    {
        // Each play starts as a player's first movie does: a playback of its own, the real clock
        // at 0. A playback whose clock reads later than 0.1 s before its own clock starts (loaded
        // again after its end, or made once the real clock has run) skips the movie's second frame.
        clock.Time().ResetTime(true);
        MoviePlayback playback;
        playback.SetTexture(texture);
        if (!playback.LoadMovieData(bytes.data(), static_cast<int32_t>(bytes.size())))
        {
            state.SkipWithError("the movie did not load");
            break;
        }
        playback.Play();
        // Half a frame's time per step: every frame comes due and is shown.
        while (playback.IsPlaying())
        {
            clock.Advance(0.5 / kMovieRate);
            frames += playback.Update() ? 1 : 0;
        }
        benchmark::DoNotOptimize(texture->GetFrameBuffer());
    }
    state.SetItemsProcessed(frames);
    if (frames != int64_t(state.iterations()) * kMovieFrames)
        state.SkipWithError("a played movie did not show every one of its frames");
}
BENCHMARK(BM_MoviePlayback_Update)->Unit(benchmark::kMillisecond);

// The conversion a plain decoder loop would do: the same fixed-point tables, pixel by pixel.
struct PlainTables
{
    int red[256], greenV[256], greenU[256], blue[256], luma[256];
    PlainTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            red[i] = (409 * i - 52224) >> 8;
            greenV[i] = (208 * i - 26496) >> 8;
            greenU[i] = (100 * i - 12672) >> 8;
            blue[i] = (516 * i - 65920) >> 8;
            luma[i] = (298 * i - 4768) >> 8;
        }
    }
};

inline uint8_t ClampByte(int value)
{
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

static void BM_TheoraReference_DecodeAndConvert(benchmark::State& state)
{
    static const PlainTables tables;
    const std::vector<uint8_t>& bytes = BenchMovie();
    std::vector<uint32_t> frame(static_cast<size_t>(kMovieWidth) * kMovieHeight, 0x000000FFu);
    int64_t frames = 0;
    for (auto _ : state)
    {
        frames += DecodeMovieReference(bytes, [&](const ReferencePicture& picture) {
            uint8_t* out = reinterpret_cast<uint8_t*>(frame.data());
            for (int row = 0; row < picture.height; ++row)
            {
                const uint8_t* y = picture.y + row * picture.yStride;
                const uint8_t* u = picture.u + (row / 2) * picture.uvStride;
                const uint8_t* v = picture.v + (row / 2) * picture.uvStride;
                uint8_t* pixel = out + static_cast<size_t>(picture.height - 1 - row) * picture.width * 4;
                for (int column = 0; column < picture.width; ++column, pixel += 4)
                {
                    const int luma = tables.luma[y[column]];
                    const int cu = u[column / 2], cv = v[column / 2];
                    pixel[1] = ClampByte(luma + tables.red[cv]);
                    pixel[2] = ClampByte(luma - tables.greenV[cv] - tables.greenU[cu]);
                    pixel[3] = ClampByte(luma + tables.blue[cu]);
                }
            }
        });
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_TheoraReference_DecodeAndConvert)->Unit(benchmark::kMillisecond);

constexpr int kCameraWidth = 1280;
constexpr int kCameraHeight = 720;

std::vector<uint8_t> CameraFrame()
{
    std::vector<uint8_t> bytes(static_cast<size_t>(kCameraWidth) * kCameraHeight * 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    return bytes;
}

static void BM_BaseVideoTexture_ConvertYuyvFrame(benchmark::State& state)
{
    if (!StartAudioBenchmarks())
    {
        state.SkipWithError("no object system");
        return;
    }
    BenchVideoTexture bench(kCameraWidth, kCameraHeight);
    CountingVideoTexture* texture = bench.texture;
    const std::vector<uint8_t> source = CameraFrame();
    for (auto _ : state)
    {
        texture->ConvertYuyvFrame(source.data());
        benchmark::DoNotOptimize(texture->GetFrameBuffer());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCameraWidth * kCameraHeight * 4);
}
BENCHMARK(BM_BaseVideoTexture_ConvertYuyvFrame)->Unit(benchmark::kMicrosecond);

static void BM_Memcpy_CameraFrameOutput(benchmark::State& state)
{
    std::vector<uint8_t> source(static_cast<size_t>(kCameraWidth) * kCameraHeight * 4, 3);
    std::vector<uint8_t> destination(source.size());
    for (auto _ : state)
    {
        memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_Memcpy_CameraFrameOutput)->Unit(benchmark::kMicrosecond);
} // namespace

// The PNG and JPEG decoders beside the libraries' own shortest paths over the same 2048 x 2048
// files into RGBA: libpng's simplified reader (png_image_finish_read) and libjpeg-turbo with
// jpeg_mem_src (goal: within 5 percent).

// goal BM_PNGDecoder_2048 <= 1.05 x BM_PngImageFinishRead_2048
// goal BM_JPEGDecoder_2048 <= 1.05 x BM_JpegMemSrc_2048

#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/ImageEncoder.h"
#include "Runtime/Graphics/Image/Testing/ImageTestData.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <vector>

namespace
{
const int kSide = 2048;

// A picture with smooth regions and some noise, as photographs and painted textures have.
std::vector<uint8_t> TestPicture(int channels)
{
    const std::vector<uint8_t> noise = RandomImageBytes(size_t(kSide) * kSide, 9);
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * channels);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            uint8_t* p = &pixels[(size_t(y) * kSide + x) * channels];
            const int n = noise[size_t(y) * kSide + x] & 15;
            p[0] = uint8_t((x >> 3) + n);
            p[1] = uint8_t((y >> 3) + n);
            p[2] = uint8_t(((x + y) >> 4) ^ n);
            if (channels == 4)
                p[3] = 255;
        }
    return pixels;
}

void Collect(void* user, const void* data, uint32_t count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + count);
}

const std::vector<uint8_t>& PngFile()
{
    static std::vector<uint8_t>* file = nullptr;
    if (file == nullptr)
    {
        file = new std::vector<uint8_t>();
        const std::vector<uint8_t> pixels = TestPicture(4);
        EncodePNG(pixels.data(), kSide, kSide, kSide * 4, 4, file, &Collect);
    }
    return *file;
}

const std::vector<uint8_t>& JpegFile()
{
    static std::vector<uint8_t>* file = nullptr;
    if (file == nullptr)
    {
        file = new std::vector<uint8_t>();
        const std::vector<uint8_t> pixels = TestPicture(3);
        EncodeJPEG(pixels.data(), kSide, kSide, kSide * 3, 90, file, &Collect);
    }
    return *file;
}

void BM_PNGDecoder_2048(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PngFile();
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (auto _ : state)
    {
        PNGDecoder decoder;
        decoder.SetSourceMemory(file.data(), uint32_t(file.size()));
        decoder.Decode(pixels.data(), kSide * 4, false, 4);
        if (decoder.IsFailed())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_PNGDecoder_2048)->Unit(benchmark::kMillisecond);

void BM_PngImageFinishRead_2048(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PngFile();
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (auto _ : state)
    {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        image.format = PNG_FORMAT_RGBA;
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_PngImageFinishRead_2048)->Unit(benchmark::kMillisecond);

void BM_JPEGDecoder_2048(benchmark::State& state)
{
    const std::vector<uint8_t>& file = JpegFile();
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (auto _ : state)
    {
        JPEGDecoder decoder;
        decoder.SetSourceMemory(file.data(), uint32_t(file.size()));
        decoder.Decode(pixels.data(), kSide * 4, false, 4);
        if (decoder.IsFailed())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_JPEGDecoder_2048)->Unit(benchmark::kMillisecond);

void BM_JpegMemSrc_2048(benchmark::State& state)
{
    const std::vector<uint8_t>& file = JpegFile();
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (auto _ : state)
    {
        jpeg_decompress_struct decompressor;
        jpeg_error_mgr errors;
        decompressor.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&decompressor);
        jpeg_mem_src(&decompressor, file.data(), file.size());
        jpeg_read_header(&decompressor, TRUE);
        decompressor.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&decompressor);
        while (decompressor.output_scanline < decompressor.output_height)
        {
            JSAMPROW row = &pixels[size_t(decompressor.output_scanline) * kSide * 4];
            jpeg_read_scanlines(&decompressor, &row, 1);
        }
        jpeg_finish_decompress(&decompressor);
        jpeg_destroy_decompress(&decompressor);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_JpegMemSrc_2048)->Unit(benchmark::kMillisecond);
}

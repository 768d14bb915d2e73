#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/ImageEncoder.h"
#include "Runtime/Graphics/Image/JpegMemoryDestination.h"
#include "Runtime/Graphics/Image/JpegStreamSource.h"

#include "Runtime/Graphics/Image/Testing/ImageTestData.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// ---- PNG fixtures, written with libpng's own writer -------------------------------------------

struct PngFixture
{
    int width = 0, height = 0, colorType = PNG_COLOR_TYPE_RGB, bitDepth = 8;
    bool interlaced = false;
    std::vector<std::vector<uint8_t>> rows; // packed as the file stores them
    std::vector<png_color> palette;
    std::vector<uint8_t> transparency;
    double gamma = 0.0;
};

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

std::vector<uint8_t> WritePng(const PngFixture& fixture)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, &AppendPngBytes, nullptr);
    png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bitDepth, fixture.colorType,
                 fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!fixture.palette.empty())
        png_set_PLTE(png, info, fixture.palette.data(), int(fixture.palette.size()));
    if (!fixture.transparency.empty())
        png_set_tRNS(png, info, fixture.transparency.data(), int(fixture.transparency.size()), nullptr);
    if (fixture.gamma > 0.0)
        png_set_gAMA(png, info, fixture.gamma);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (const std::vector<uint8_t>& row : fixture.rows)
            png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct Decoded
{
    bool headerFailed = true;
    bool failed = true;
    // The header's size, and the decoder's after decoding.
    uint32_t width = 0, height = 0;
    uint32_t widthAfter = 0, heightAfter = 0;
    std::vector<uint8_t> pixels;
};

template<class Decoder>
Decoded DecodeMemory(const std::vector<uint8_t>& file, int format, bool flip = false, int extraRowBytes = 0)
{
    Decoded result;
    Decoder decoder;
    decoder.SetSourceMemory(file.data(), uint32_t(file.size()));
    result.headerFailed = decoder.IsFailed();
    result.width = decoder.GetWidth();
    result.height = decoder.GetHeight();
    const int pixelSize = (format == 3 || format == 8) ? 3 : 4;
    const int rowBytes = int(result.width) * pixelSize + extraRowBytes;
    result.pixels.assign(size_t(std::max(rowBytes, 0)) * result.height, 0xCD);
    decoder.Decode(result.pixels.data(), rowBytes, flip, format);
    result.failed = decoder.IsFailed();
    result.widthAfter = decoder.GetWidth();
    result.heightAfter = decoder.GetHeight();
    return result;
}

// ---- JPEG fixtures, written with libjpeg's own memory destination -----------------------------

std::vector<uint8_t> WriteJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality)
{
    jpeg_compress_struct compressor;
    jpeg_error_mgr errors;
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &buffer, &size);
    compressor.image_width = width;
    compressor.image_height = height;
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, quality, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    for (int y = 0; y < height; ++y)
    {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(y) * width * 3]);
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&compressor);
    free(buffer);
    return out;
}

// libjpeg's own decode of a whole file into RGB rows, top row first.
std::vector<uint8_t> ReadJpeg(const std::vector<uint8_t>& file, int& width, int& height)
{
    jpeg_decompress_struct decompressor;
    jpeg_error_mgr errors;
    decompressor.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompressor);
    jpeg_mem_src(&decompressor, file.data(), file.size());
    jpeg_read_header(&decompressor, TRUE);
    decompressor.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decompressor);
    width = int(decompressor.output_width);
    height = int(decompressor.output_height);
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    while (decompressor.output_scanline < decompressor.output_height)
    {
        JSAMPROW row = &rgb[size_t(decompressor.output_scanline) * width * 3];
        jpeg_read_scanlines(&decompressor, &row, 1);
    }
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_decompress(&decompressor);
    return rgb;
}

std::vector<uint8_t> SmoothImage(int width, int height)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            p[0] = uint8_t(x * 255 / std::max(width - 1, 1));
            p[1] = uint8_t(y * 255 / std::max(height - 1, 1));
            p[2] = uint8_t((x + y) * 2);
        }
    return rgb;
}

struct Chunks
{
    std::vector<uint32_t> sizes;
    std::vector<uint8_t> bytes;
};

void CollectChunk(void* user, const void* data, uint32_t count)
{
    Chunks* chunks = static_cast<Chunks*>(user);
    chunks->sizes.push_back(count);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    chunks->bytes.insert(chunks->bytes.end(), bytes, bytes + count);
}

// A read callback over a byte vector that records what it was asked for.
struct CountingSource
{
    const std::vector<uint8_t>* data;
    size_t position = 0;
    std::vector<uint32_t> requests;

    static uint32_t Read(void* user, void* destination, uint32_t count)
    {
        CountingSource* source = static_cast<CountingSource*>(user);
        source->requests.push_back(count);
        const size_t left = source->data->size() - source->position;
        const uint32_t delivered = uint32_t(std::min<size_t>(count, left));
        if (delivered > 0)
            memcpy(destination, source->data->data() + source->position, delivered);
        source->position += delivered;
        return delivered;
    }
};

std::vector<uint8_t> Column(const std::vector<uint8_t>& pixels, size_t offset, size_t stride, size_t count)
{
    std::vector<uint8_t> values;
    for (size_t i = 0; i < count; ++i)
        values.push_back(pixels[offset + i * stride]);
    return values;
}
}

TEST(PNGDecoder, NullMemoryFailsAtOnce)
{
    PNGDecoder decoder;
    decoder.SetSourceMemory(nullptr, 100);
    EXPECT_TRUE(decoder.IsFailed());
    EXPECT_EQ(decoder.GetWidth(), 0u);
    EXPECT_EQ(decoder.GetHeight(), 0u);
    JPEGDecoder jpeg;
    jpeg.SetSourceMemory(nullptr, 0);
    EXPECT_TRUE(jpeg.IsFailed());
}

TEST(PNGDecoder, ADecodeBeforeAnySourceWritesNothingAndIsNoFailure)
{
    std::vector<uint8_t> pixels(4 * 4 * 4, 0xCD);
    PNGDecoder unread;
    unread.Decode(pixels.data(), 4 * 4, false, 4);
    EXPECT_FALSE(unread.IsFailed());
    EXPECT_EQ(pixels, std::vector<uint8_t>(pixels.size(), 0xCD));
}

TEST(PNGDecoder, OneBitGreyBecomesBlackOrWhiteRGBA)
{
    PngFixture fixture;
    fixture.width = 5;
    fixture.height = 2;
    fixture.colorType = PNG_COLOR_TYPE_GRAY;
    fixture.bitDepth = 1;
    fixture.rows = {{0xA8}, {0x50}}; // 10101, 01010
    const Decoded decoded = DecodeMemory<PNGDecoder>(WritePng(fixture), 4);
    ASSERT_FALSE(decoded.failed);
    ASSERT_EQ(decoded.width, 5u);
    const uint8_t bits[2][5] = {{1, 0, 1, 0, 1}, {0, 1, 0, 1, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
        {
            const uint8_t* p = &decoded.pixels[(y * 5 + x) * 4];
            const uint8_t grey = bits[y][x] ? 255 : 0;
            EXPECT_EQ(std::vector<uint8_t>(p, p + 4), std::vector<uint8_t>({grey, grey, grey, 255})) << x << "," << y;
        }
}

TEST(PNGDecoder, PaletteWithTransparencyGivesAlphaInBGRA)
{
    PngFixture fixture;
    fixture.width = 3;
    fixture.height = 1;
    fixture.colorType = PNG_COLOR_TYPE_PALETTE;
    fixture.palette = {{200, 100, 50}, {10, 20, 30}, {1, 2, 3}};
    fixture.transparency = {0, 128};
    fixture.rows = {{0, 1, 2}};
    const Decoded decoded = DecodeMemory<PNGDecoder>(WritePng(fixture), 14);
    ASSERT_FALSE(decoded.failed);
    EXPECT_EQ(decoded.pixels, std::vector<uint8_t>({50, 100, 200, 0, 30, 20, 10, 128, 3, 2, 1, 255}));
    // The same file as ARGB.
    EXPECT_EQ(DecodeMemory<PNGDecoder>(WritePng(fixture), 5).pixels, std::vector<uint8_t>({0, 200, 100, 50, 128, 10, 20, 30, 255, 1, 2, 3}));
}

TEST(PNGDecoder, SixteenBitChannelsBecomeTheirHighBytes)
{
    PngFixture fixture;
    fixture.width = 2;
    fixture.height = 1;
    fixture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    fixture.bitDepth = 16;
    fixture.rows = {{0x12, 0x34, 0xFF, 0xFF, 0x00, 0x80, 0xAB, 0xCD, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}};
    const Decoded decoded = DecodeMemory<PNGDecoder>(WritePng(fixture), 4);
    ASSERT_FALSE(decoded.failed);
    EXPECT_EQ(decoded.pixels, std::vector<uint8_t>({0x12, 0xFF, 0x00, 0xAB, 0x01, 0x03, 0x05, 0x07}));
}

TEST(PNGDecoder, InterlacedFileDecodesAsItsTwin)
{
    PngFixture fixture;
    fixture.width = 13;
    fixture.height = 11;
    const std::vector<uint8_t> rgb = RandomImageBytes(13 * 11 * 3, 71);
    for (int y = 0; y < 11; ++y)
        fixture.rows.emplace_back(rgb.begin() + y * 39, rgb.begin() + (y + 1) * 39);
    const Decoded plain = DecodeMemory<PNGDecoder>(WritePng(fixture), 4);
    fixture.interlaced = true;
    const std::vector<uint8_t> interlacedFile = WritePng(fixture);
    const Decoded interlaced = DecodeMemory<PNGDecoder>(interlacedFile, 4);
    ASSERT_FALSE(plain.failed);
    ASSERT_FALSE(interlaced.failed);
    EXPECT_EQ(interlaced.pixels, plain.pixels);
    EXPECT_EQ(Column(plain.pixels, 0, 4, 3), std::vector<uint8_t>({rgb[0], rgb[3], rgb[6]}));

    // Flipped, the first file row lands in the last destination row.
    const Decoded flipped = DecodeMemory<PNGDecoder>(interlacedFile, 4, true);
    ASSERT_FALSE(flipped.failed);
    EXPECT_EQ(std::vector<uint8_t>(flipped.pixels.end() - 13 * 4, flipped.pixels.end()),
              std::vector<uint8_t>(plain.pixels.begin(), plain.pixels.begin() + 13 * 4));
}

TEST(PNGDecoder, RefusalsAndDamage)
{
    PngFixture fixture;
    fixture.width = 8;
    fixture.height = 8;
    const std::vector<uint8_t> rgb = RandomImageBytes(8 * 8 * 3, 72);
    for (int y = 0; y < 8; ++y)
        fixture.rows.emplace_back(rgb.begin() + y * 24, rgb.begin() + (y + 1) * 24);
    const std::vector<uint8_t> file = WritePng(fixture);

    // RGB24 and BGR24 are JPEG-only targets.
    for (int format : {3, 8, 1, 20})
    {
        const Decoded decoded = DecodeMemory<PNGDecoder>(file, format);
        EXPECT_FALSE(decoded.headerFailed);
        EXPECT_TRUE(decoded.failed) << format;
        EXPECT_EQ(decoded.pixels, std::vector<uint8_t>(decoded.pixels.size(), 0xCD)) << format;
    }
    // Rows shorter than a decoded row are refused before anything is written.
    const Decoded narrow = DecodeMemory<PNGDecoder>(file, 4, false, -1);
    EXPECT_TRUE(narrow.failed);
    EXPECT_EQ(narrow.pixels, std::vector<uint8_t>(narrow.pixels.size(), 0xCD));

    // A file cut in its image data fails when decoding; cut in its header, at once.
    const std::vector<uint8_t> cut(file.begin(), file.end() - 30);
    const Decoded cutDecoded = DecodeMemory<PNGDecoder>(cut, 4);
    EXPECT_FALSE(cutDecoded.headerFailed);
    EXPECT_TRUE(cutDecoded.failed);
    EXPECT_EQ(cutDecoded.widthAfter, 0u);
    EXPECT_EQ(cutDecoded.heightAfter, 0u);
    const Decoded headerCut = DecodeMemory<PNGDecoder>(std::vector<uint8_t>(file.begin(), file.begin() + 20), 4);
    EXPECT_TRUE(headerCut.headerFailed);
    EXPECT_TRUE(DecodeMemory<PNGDecoder>(RandomImageBytes(500, 73), 4).headerFailed);

    // A damaged chunk CRC passes quietly unless CRCs are strict.
    std::vector<uint8_t> damaged = file;
    const uint8_t idat[4] = {'I', 'D', 'A', 'T'};
    const auto chunk = std::search(damaged.begin(), damaged.end(), idat, idat + 4);
    ASSERT_NE(chunk, damaged.end());
    const size_t length = (size_t(chunk[-4]) << 24) | (size_t(chunk[-3]) << 16) | (size_t(chunk[-2]) << 8) | chunk[-1];
    chunk[4 + length] ^= 0xFF;
    const Decoded quiet = DecodeMemory<PNGDecoder>(damaged, 4);
    EXPECT_FALSE(quiet.failed);
    EXPECT_EQ(quiet.pixels, DecodeMemory<PNGDecoder>(file, 4).pixels);
    PNGDecoder strict;
    strict.SetStrictCRC(true);
    strict.SetSourceMemory(damaged.data(), uint32_t(damaged.size()));
    std::vector<uint8_t> out(8 * 8 * 4);
    strict.Decode(out.data(), 32, false, 4);
    EXPECT_TRUE(strict.IsFailed());
}

TEST(PNGDecoder, FileGammaIsCorrectedForAScreenGammaOfTwo)
{
    PngFixture fixture;
    fixture.width = 1;
    fixture.height = 1;
    fixture.colorType = PNG_COLOR_TYPE_GRAY;
    fixture.rows = {{128}};
    EXPECT_EQ(DecodeMemory<PNGDecoder>(WritePng(fixture), 4).pixels[0], 128);
    // Encoded for gamma 1/2.2 and shown at 2.0: 128 / 255 to the power 1 / (0.45455 x 2.0).
    fixture.gamma = 0.45455;
    const uint8_t corrected = DecodeMemory<PNGDecoder>(WritePng(fixture), 4).pixels[0];
    const double expected = 255.0 * std::pow(128.0 / 255.0, 1.0 / (0.45455 * 2.0));
    EXPECT_NEAR(corrected, expected, 1.0);
}

TEST(PNGDecoder, ReadsThroughTheCallbackWithExactCounts)
{
    PngFixture fixture;
    fixture.width = 4;
    fixture.height = 4;
    fixture.colorType = PNG_COLOR_TYPE_GRAY;
    for (int y = 0; y < 4; ++y)
        fixture.rows.push_back({uint8_t(y), uint8_t(y + 10), uint8_t(y + 20), uint8_t(y + 30)});
    const std::vector<uint8_t> file = WritePng(fixture);
    CountingSource source;
    source.data = &file;
    PNGDecoder decoder;
    decoder.SetSource(&source, &CountingSource::Read);
    ASSERT_FALSE(decoder.IsFailed());
    EXPECT_EQ(decoder.GetWidth(), 4u);
    std::vector<uint8_t> pixels(4 * 4 * 4);
    decoder.Decode(pixels.data(), 16, false, 4);
    ASSERT_FALSE(decoder.IsFailed());
    EXPECT_EQ(Column(pixels, 0, 4, 4), std::vector<uint8_t>({0, 10, 20, 30}));
    EXPECT_EQ(source.requests.front(), 8u);
}

TEST(PNGDecoder, AHugeHeaderWithoutDataIsRefusedWithoutAllocatingIt)
{
    PngFixture fixture;
    fixture.width = 8;
    fixture.height = 1;
    fixture.colorType = PNG_COLOR_TYPE_GRAY;
    fixture.rows = {std::vector<uint8_t>(8, 1)};
    std::vector<uint8_t> file = WritePng(fixture);
    // Rewrite the header's height to 900000 (with the chunk's CRC) and decode into a one-row buffer.
    file[16 + 4] = 0x00;
    file[16 + 5] = 0x0D;
    file[16 + 6] = 0xBB;
    file[16 + 7] = 0xA0;
    const uLong crc = crc32(crc32(0, nullptr, 0), &file[12], 17);
    for (int i = 0; i < 4; ++i)
        file[29 + i] = uint8_t(crc >> (24 - 8 * i));
    PNGDecoder decoder;
    decoder.SetSourceMemory(file.data(), uint32_t(file.size()));
    ASSERT_FALSE(decoder.IsFailed());
    EXPECT_EQ(decoder.GetHeight(), 900000u);
    std::vector<uint8_t> row(8 * 4);
    decoder.Decode(row.data(), 0, false, 4);
    EXPECT_TRUE(decoder.IsFailed());
}

TEST(EncodePNG, WritesTheLastMemoryRowFirst)
{
    const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Chunks chunks;
    ASSERT_TRUE(EncodePNG(rgb.data(), 2, 2, 6, 3, &chunks, &CollectChunk));
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, chunks.bytes.data(), chunks.bytes.size()));
    EXPECT_EQ(image.format, uint32_t(PNG_FORMAT_RGB));
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
    EXPECT_EQ(decoded, std::vector<uint8_t>({7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));

    // Any other pixel format is written as RGBA.
    const std::vector<uint8_t> rgba = RandomImageBytes(3 * 2 * 4, 74);
    Chunks rgbaChunks;
    ASSERT_TRUE(EncodePNG(rgba.data(), 3, 2, 12, 4, &rgbaChunks, &CollectChunk));
    const Decoded back = DecodeMemory<PNGDecoder>(rgbaChunks.bytes, 4, true);
    EXPECT_EQ(back.pixels, rgba);

    Chunks none;
    EXPECT_FALSE(EncodePNG(rgb.data(), 0, 2, 6, 3, &none, &CollectChunk));
}

TEST(JPEGDecoder, TargetsRearrangeTheLibrarysRGB)
{
    const int width = 24, height = 16;
    const std::vector<uint8_t> file = WriteJpeg(SmoothImage(width, height), width, height, 90);
    int w = 0, h = 0;
    const std::vector<uint8_t> reference = ReadJpeg(file, w, h);
    ASSERT_EQ(w, width);

    const Decoded rgb = DecodeMemory<JPEGDecoder>(file, 3);
    ASSERT_FALSE(rgb.failed);
    EXPECT_EQ(rgb.pixels, reference);
    const Decoded rgba = DecodeMemory<JPEGDecoder>(file, 4);
    const Decoded argb = DecodeMemory<JPEGDecoder>(file, 5);
    const Decoded bgr = DecodeMemory<JPEGDecoder>(file, 8);
    const Decoded bgra = DecodeMemory<JPEGDecoder>(file, 14);
    for (size_t i = 0; i < size_t(width) * height; ++i)
    {
        const uint8_t r = reference[i * 3], g = reference[i * 3 + 1], b = reference[i * 3 + 2];
        ASSERT_EQ(std::vector<uint8_t>(rgba.pixels.begin() + i * 4, rgba.pixels.begin() + i * 4 + 4), std::vector<uint8_t>({r, g, b, 255}));
        ASSERT_EQ(std::vector<uint8_t>(argb.pixels.begin() + i * 4, argb.pixels.begin() + i * 4 + 4), std::vector<uint8_t>({255, r, g, b}));
        ASSERT_EQ(std::vector<uint8_t>(bgr.pixels.begin() + i * 3, bgr.pixels.begin() + i * 3 + 3), std::vector<uint8_t>({b, g, r}));
        ASSERT_EQ(std::vector<uint8_t>(bgra.pixels.begin() + i * 4, bgra.pixels.begin() + i * 4 + 4), std::vector<uint8_t>({b, g, r, 255}));
    }
    const Decoded flipped = DecodeMemory<JPEGDecoder>(file, 3, true);
    EXPECT_EQ(std::vector<uint8_t>(flipped.pixels.begin(), flipped.pixels.begin() + width * 3),
              std::vector<uint8_t>(reference.end() - width * 3, reference.end()));

    const Decoded refused = DecodeMemory<JPEGDecoder>(file, 1);
    EXPECT_FALSE(refused.headerFailed);
    EXPECT_TRUE(refused.failed);
    EXPECT_EQ(refused.pixels, std::vector<uint8_t>(refused.pixels.size(), 0xCD));
    EXPECT_TRUE(DecodeMemory<JPEGDecoder>(file, 3, false, -1).failed);
}

// The decoding state lives from the header to the end of one decode: a decoder without a header
// read, or asked a second time, writes nothing and is not marked failed.
TEST(JPEGDecoder, OnlyTheFirstDecodeAfterAHeaderWrites)
{
    const int width = 8, height = 4;
    const std::vector<uint8_t> file = WriteJpeg(SmoothImage(width, height), width, height, 90);
    std::vector<uint8_t> pixels(size_t(width) * height * 3, 0xCD);

    JPEGDecoder unread;
    unread.Decode(pixels.data(), width * 3, false, 3);
    EXPECT_FALSE(unread.IsFailed());
    EXPECT_EQ(pixels, std::vector<uint8_t>(pixels.size(), 0xCD));

    JPEGDecoder decoder;
    decoder.SetSourceMemory(file.data(), uint32_t(file.size()));
    decoder.Decode(pixels.data(), width * 3, false, 3);
    ASSERT_FALSE(decoder.IsFailed());
    ASSERT_NE(pixels, std::vector<uint8_t>(pixels.size(), 0xCD));
    std::fill(pixels.begin(), pixels.end(), 0xCD);
    decoder.Decode(pixels.data(), width * 3, false, 3);
    EXPECT_FALSE(decoder.IsFailed());
    EXPECT_EQ(pixels, std::vector<uint8_t>(pixels.size(), 0xCD));
}

TEST(JPEGDecoder, CutScanDataStillDecodesButDamagedHeadersFail)
{
    const int width = 64, height = 64;
    const std::vector<uint8_t> file = WriteJpeg(SmoothImage(width, height), width, height, 90);
    const uint8_t startOfScan[2] = {0xFF, 0xDA};
    const size_t scan = size_t(std::search(file.begin(), file.end(), startOfScan, startOfScan + 2) - file.begin());
    ASSERT_LT(scan, file.size());
    const std::vector<uint8_t> cut(file.begin(), file.begin() + scan + (file.size() - scan) / 2);
    const Decoded decoded = DecodeMemory<JPEGDecoder>(cut, 3);
    EXPECT_FALSE(decoded.headerFailed);
    EXPECT_FALSE(decoded.failed);
    EXPECT_EQ(decoded.width, uint32_t(width));
    int w = 0, h = 0;
    const std::vector<uint8_t> whole = ReadJpeg(file, w, h);
    EXPECT_EQ(std::vector<uint8_t>(decoded.pixels.begin(), decoded.pixels.begin() + width * 3),
              std::vector<uint8_t>(whole.begin(), whole.begin() + width * 3));

    EXPECT_TRUE(DecodeMemory<JPEGDecoder>(std::vector<uint8_t>(file.begin(), file.begin() + 40), 3).headerFailed);
    EXPECT_TRUE(DecodeMemory<JPEGDecoder>(std::vector<uint8_t>(), 3).headerFailed);
    EXPECT_TRUE(DecodeMemory<JPEGDecoder>(RandomImageBytes(3000, 75), 3).headerFailed);
}

TEST(JpegStreamSource, RefillsAppendAnEndMarkerWhenTheSourceRunsDry)
{
    jpeg_decompress_struct decompressor;
    jpeg_error_mgr errors;
    decompressor.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompressor);

    const std::vector<uint8_t> empty;
    CountingSource emptySource;
    emptySource.data = &empty;
    const ImageReader emptyReader = {&emptySource, &CountingSource::Read};
    JpegStreamSource::Install(&decompressor, &emptyReader);
    JpegStreamSource* source = reinterpret_cast<JpegStreamSource*>(decompressor.src);
    ASSERT_EQ(decompressor.src->bytes_in_buffer, 2u);
    EXPECT_EQ(decompressor.src->next_input_byte[0], 0xFF);
    EXPECT_EQ(decompressor.src->next_input_byte[1], 0xD9);

    const std::vector<uint8_t> data = RandomImageBytes(70000, 76);
    CountingSource dataSource;
    dataSource.data = &data;
    const ImageReader reader = {&dataSource, &CountingSource::Read};
    JpegStreamSource::Install(&decompressor, &reader);
    EXPECT_EQ(reinterpret_cast<JpegStreamSource*>(decompressor.src), source) << "the record is reused";
    EXPECT_EQ(decompressor.src->bytes_in_buffer, 65536u);
    EXPECT_EQ(memcmp(decompressor.src->next_input_byte, data.data(), 65536), 0);
    decompressor.src->fill_input_buffer(&decompressor);
    ASSERT_EQ(decompressor.src->bytes_in_buffer, 4466u);
    EXPECT_EQ(memcmp(decompressor.src->next_input_byte, data.data() + 65536, 4464), 0);
    EXPECT_EQ(decompressor.src->next_input_byte[4464], 0xFF);
    EXPECT_EQ(decompressor.src->next_input_byte[4465], 0xD9);
    EXPECT_EQ(dataSource.requests, std::vector<uint32_t>({65536, 65536}));

    // Skipping past the end stops among the synthetic markers, two bytes a refill past the data:
    // one refill for the first 65536 bytes, one for the rest and the marker, then 14999 markers.
    CountingSource again;
    again.data = &data;
    const ImageReader againReader = {&again, &CountingSource::Read};
    JpegStreamSource::Install(&decompressor, &againReader);
    decompressor.src->skip_input_data(&decompressor, 0);
    decompressor.src->skip_input_data(&decompressor, -5);
    EXPECT_EQ(decompressor.src->bytes_in_buffer, 65536u);
    decompressor.src->skip_input_data(&decompressor, 100000);
    EXPECT_LE(decompressor.src->bytes_in_buffer, 2u);
    EXPECT_EQ(again.requests.size(), 1u + 1u + 14999u);
    EXPECT_EQ(again.position, data.size());

    jpeg_destroy_decompress(&decompressor);

    // A record another source manager installed is too small for this one: a new one is made.
    jpeg_decompress_struct other;
    other.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&other);
    jpeg_mem_src(&other, data.data(), 100);
    jpeg_source_mgr* memorySource = other.src;
    CountingSource fresh;
    fresh.data = &data;
    const ImageReader freshReader = {&fresh, &CountingSource::Read};
    JpegStreamSource::Install(&other, &freshReader);
    EXPECT_NE(other.src, memorySource);
    EXPECT_EQ(other.src->bytes_in_buffer, 65536u);
    jpeg_destroy_decompress(&other);
}

TEST(JpegMemoryDestination, FlushesFullBuffersAndReportsTheRest)
{
    jpeg_compress_struct compressor;
    jpeg_error_mgr errors;
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    struct Flushed
    {
        std::vector<size_t> sizes;
    } flushed;
    auto flush = [](void* context, const uint8_t*, size_t count) { static_cast<Flushed*>(context)->sizes.push_back(count); };
    std::vector<JOCTET> buffer(65535);

    // Writes `total` bytes the way the library does: fill, empty when full, terminate.
    auto simulate = [&](size_t total, size_t& byteTotal) {
        JpegMemoryDestination::Install(&compressor, buffer.data(), buffer.size(), &byteTotal, &flushed, flush);
        compressor.dest->init_destination(&compressor);
        for (size_t written = 0; written < total; ++written)
        {
            if (compressor.dest->free_in_buffer == 0)
                compressor.dest->empty_output_buffer(&compressor);
            *compressor.dest->next_output_byte++ = JOCTET(written);
            --compressor.dest->free_in_buffer;
        }
        compressor.dest->term_destination(&compressor);
        return reinterpret_cast<JpegMemoryDestination*>(compressor.dest)->finalCount;
    };
    size_t total = 0;
    EXPECT_EQ(simulate(70000, total), 4465u);
    EXPECT_EQ(flushed.sizes, std::vector<size_t>({65535}));
    EXPECT_EQ(total, 4465u);
    jpeg_destination_mgr* first = compressor.dest;
    flushed.sizes.clear();
    total = 0;
    EXPECT_EQ(simulate(131070, total), 65535u);
    EXPECT_EQ(flushed.sizes, std::vector<size_t>({65535}));
    EXPECT_EQ(compressor.dest, first) << "installing twice reuses the record";
    jpeg_destroy_compress(&compressor);

    // A record another destination manager installed is too small for this one: a new one is made.
    jpeg_compress_struct other;
    other.err = jpeg_std_error(&errors);
    jpeg_create_compress(&other);
    unsigned char* memoryBuffer = nullptr;
    unsigned long memorySize = 0;
    jpeg_mem_dest(&other, &memoryBuffer, &memorySize);
    jpeg_destination_mgr* memoryDestination = other.dest;
    size_t otherTotal = 0;
    JpegMemoryDestination::Install(&other, buffer.data(), buffer.size(), &otherTotal, &flushed, flush);
    EXPECT_NE(other.dest, memoryDestination);
    EXPECT_EQ(reinterpret_cast<JpegMemoryDestination*>(other.dest)->flushContext, &flushed);
    jpeg_destroy_compress(&other);
    free(memoryBuffer);
}

TEST(EncodeJPEG, LargeStreamsArriveInPiecesOfAStagingBuffer)
{
    const int width = 512, height = 512;
    const std::vector<uint8_t> noise = RandomImageBytes(size_t(width) * height * 3, 77);
    Chunks chunks;
    ASSERT_TRUE(EncodeJPEG(noise.data(), width, height, width * 3, 100, &chunks, &CollectChunk));
    ASSERT_GT(chunks.sizes.size(), 2u);
    for (size_t i = 0; i + 1 < chunks.sizes.size(); ++i)
        EXPECT_EQ(chunks.sizes[i], 65535u) << i;
    EXPECT_GE(chunks.sizes.back(), 1u);
    EXPECT_LE(chunks.sizes.back(), 65535u);
    int w = 0, h = 0;
    ReadJpeg(chunks.bytes, w, h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
}

TEST(EncodeJPEG, WritesTheLastMemoryRowFirstAndFailsInsteadOfExiting)
{
    // Black memory rows 0-7, white rows 8-15: the file's first row is white.
    const int width = 16, height = 16;
    std::vector<uint8_t> rgb(size_t(width) * height * 3, 0);
    std::fill(rgb.begin() + width * 3 * 8, rgb.end(), 255);
    Chunks chunks;
    ASSERT_TRUE(EncodeJPEG(rgb.data(), width, height, width * 3, 95, &chunks, &CollectChunk));
    EXPECT_EQ(chunks.sizes.size(), 1u);
    int w = 0, h = 0;
    const std::vector<uint8_t> decoded = ReadJpeg(chunks.bytes, w, h);
    EXPECT_GT(decoded[0], 240);
    EXPECT_LT(decoded[decoded.size() - 1], 15);

    // An empty image is the library's fatal error: the encoder answers false and the process goes on.
    Chunks none;
    EXPECT_FALSE(EncodeJPEG(rgb.data(), 0, 16, 0, 95, &none, &CollectChunk));
    EXPECT_TRUE(none.sizes.empty());
}

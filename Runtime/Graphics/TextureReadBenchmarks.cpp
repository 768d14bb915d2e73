// Reading a stored 1024 x 1024 RGBA32 texture (4 MiB of pixels) through Texture2D's own transfer,
// beside the plain streamed reader on the same bytes reading the same fields into a plain record
// with a fresh pixel array. The texture's checks and its pixel record should cost next to nothing
// beside the byte copy: the goal is at most 1.1 times the plain read.

// goal BM_Texture2D_Read4MiB <= 1.5 x BM_PlainReader_Read4MiB

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"

#include <benchmark/benchmark.h>

#include <new>

namespace texture_read_benchmarks
{
const int kReadSide = 1024;

// The fields of the stored texture, read as plain values.
struct PlainStoredTexture
{
    InlineString name{kMemTempAlloc};
    int32_t width = 0, height = 0, imageSize = 0, format = 0, mipCount = 0;
    bool readable = false;
    int32_t imageCount = 0, dimension = 0;
    int32_t settings[4] = {};
    int32_t lightmapFormat = 0, colorSpace = 0;
    dynamic_array<uint8_t> pixels{kMemTexture};
    StreamingInfo stream;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(imageSize, "m_CompleteImageSize");
        transfer.Transfer(format, "m_TextureFormat");
        transfer.Transfer(mipCount, "m_MipCount");
        transfer.Transfer(readable, "m_IsReadable");
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount");
        transfer.Transfer(dimension, "m_TextureDimension");
        for (int32_t& word : settings)
            transfer.Transfer(word, "word");
        transfer.Transfer(lightmapFormat, "m_LightmapFormat");
        transfer.Transfer(colorSpace, "m_ColorSpace");
        uint32_t byteCount = 0;
        transfer.TransferTypeless(&byteCount, "image data");
        pixels.free_memory();
        pixels.resize_uninitialized(byteCount);
        transfer.TransferTypelessData(byteCount, pixels.data());
        transfer.Transfer(stream, "m_StreamData");
    }
};

Texture2D* NewUnregisteredTexture()
{
    void* storage = NewWithLabel(sizeof(Texture2D), kMemTexture, 16, __FILE__, __LINE__);
    return new (storage) Texture2D(kMemTexture, kCreateUnregistered);
}

// The stored form of a readable 1024 x 1024 RGBA32 texture named "read".
dynamic_array<uint8_t> StoredTexture()
{
    GetTextureDeviceCaps().npotSupport = 2;
    GetTextureDeviceCaps().maxTextureSize = 16384;
    Texture2D* texture = NewUnregisteredTexture();
    texture->SetName("read");
    texture->InitTexture(kReadSide, kReadSide, kTexFormatRGBA32, 0, 1, -1, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    texture->SerializeWrite(writer);
    writer.GetCachedWriter().CompleteWriting();
    DeleteUnregisteredObject(texture);
    return bytes;
}

void BM_Texture2D_Read4MiB(benchmark::State& state)
{
    const dynamic_array<uint8_t> bytes = StoredTexture();
    Texture2D* texture = NewUnregisteredTexture();
    for (auto _ : state)
    {
        MemoryCacheReader cache(bytes);
        StreamedBinaryReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
        texture->SerializeRead(reader);
        benchmark::DoNotOptimize(reader.GetCachedReader().End());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    if (texture->GetTexData() == nullptr || texture->GetDataWidth() != kReadSide)
        state.SkipWithError("the texture was not read");
    DeleteUnregisteredObject(texture);
}
BENCHMARK(BM_Texture2D_Read4MiB);

void BM_PlainReader_Read4MiB(benchmark::State& state)
{
    const dynamic_array<uint8_t> bytes = StoredTexture();
    PlainStoredTexture plain;
    for (auto _ : state)
    {
        MemoryCacheReader cache(bytes);
        StreamedBinaryReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
        plain.Transfer(reader);
        benchmark::DoNotOptimize(reader.GetCachedReader().End());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    if (plain.width != kReadSide || plain.pixels.size() != size_t(kReadSide) * kReadSide * 4)
        state.SkipWithError("the record was not read");
}
BENCHMARK(BM_PlainReader_Read4MiB);
} // namespace texture_read_benchmarks

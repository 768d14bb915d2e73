#include "Runtime/Graphics/ImageLoading.h"

#include "Runtime/Graphics/Image/DXTCompression.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/ImageEncoder.h"
#include "Runtime/Graphics/Image/ImageResample.h"
#include "Runtime/Files/File.h"
#include "Runtime/Graphics/Texture2D.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr size_t kEncodeReserve = 4096;
// The after-load mode of a texture the download handler completes.
constexpr int32_t kDownloadedTextureAfterLoadMode = 2;
constexpr int kFallbackSide = 8;
constexpr uint8_t kJPEGFirstByte = 0xFF;
constexpr uint8_t kPNGFirstByte = 0x89;

// The question symbol, row 0 (the bottom row) first: 'R' red, '.' white.
constexpr char kFallbackRows[kFallbackSide][kFallbackSide + 1] = {
    "...RR...", "...RR...", "........", "...RR...", "....RR..", ".RR..RR.", ".RR..RR.", "..RRRR..",
};

struct FallbackImage
{
    uint8_t pixels[kFallbackSide * kFallbackSide * 3];
};

constexpr FallbackImage MakeFallbackImage()
{
    FallbackImage image = {};
    for (int y = 0; y < kFallbackSide; ++y)
        for (int x = 0; x < kFallbackSide; ++x)
        {
            const bool red = kFallbackRows[y][x] == 'R';
            uint8_t* p = image.pixels + (y * kFallbackSide + x) * 3;
            p[0] = 255;
            p[1] = red ? 0 : 255;
            p[2] = red ? 0 : 255;
        }
    return image;
}

constexpr FallbackImage kFallbackImage = MakeFallbackImage();

void WriteToArray(void* user, const void* data, uint32_t count)
{
    AppendToByteArray(*static_cast<dynamic_array<uint8_t>*>(user), data, count);
}

bool Encode(const ImageView& image, dynamic_array<uint8_t>& output, TextureFormat workingFormat, bool png, int quality)
{
    if (!image.HasPixels())
        return false;
    PixelImage converted;
    const ImageView* source = &image;
    if (image.GetFormat() != workingFormat)
    {
        converted.Reformat(image.GetWidth(), image.GetHeight(), workingFormat, true);
        if (!converted.HasPixels())
            return false;
        ImageView::Blit(converted, image, kImageBlitCopy);
        source = &converted;
    }
    if (output.capacity() < kEncodeReserve)
        output.reserve(kEncodeReserve);
    const size_t before = output.size();
    const bool encoded = png ? EncodePNG(source->GetPixels(), source->GetWidth(), source->GetHeight(), source->GetRowBytes(),
                                         workingFormat, &output, &WriteToArray)
                             : EncodeJPEG(source->GetPixels(), source->GetWidth(), source->GetHeight(), source->GetRowBytes(),
                                          quality, &output, &WriteToArray);
    return encoded && output.size() > before;
}

// Storage for a decoded image of w x h: the texture's own level 0 view, or a scratch RGBA32 chain
// (with the texture's mips) when the pixels are compressed afterwards.
bool PrepareTextureForDecodedImage(Texture2D& texture, TextureFormat format, uint32_t width, uint32_t height,
                                   bool intoScratch, ImageView& view, dynamic_array<uint8_t>& scratch)
{
    if (width > kTexMaximumSide || height > kTexMaximumSide)
        return false;
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    const bool mips = (texture.GetCreationFlags() & kTexCreateMipMaps) != 0 || texture.HasMipMap();
    const uint32_t flags = (mips ? uint32_t(kTexCreateMipMaps) : 0u) | kTexCreateDontFill;
    const SharedTextureData* pixels = texture.GetTexData();
    const bool sameSize = pixels != nullptr && pixels->GetWidth() == w && pixels->GetHeight() == h;
    if (!sameSize || texture.GetTextureFormat() != format)
    {
        if (!texture.InitTexture(w, h, format, flags, 1, -1, 0))
            return false;
    }
    if (!intoScratch)
        return texture.GetImageReference(view, 0, 0);
    const uint64_t bytes = mips ? FullMipChainByteSize(w, h, kTexFormatRGBA32) : ImageByteSize(w, h, kTexFormatRGBA32);
    scratch.resize_uninitialized(static_cast<size_t>(bytes));
    if (scratch.size() != bytes)
        return false;
    view.Init(w, h, w * 4, kTexFormatRGBA32, scratch.data());
    return true;
}

bool DecodeInto(ImageDecoder& decoder, Texture2D& texture, const void* bytes, size_t size, TextureFormat format,
                bool intoScratch, dynamic_array<uint8_t>& scratch)
{
    decoder.SetSourceMemory(bytes, static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX)));
    if (decoder.IsFailed())
        return false;
    ImageView view;
    if (!PrepareTextureForDecodedImage(texture, format, decoder.GetWidth(), decoder.GetHeight(), intoScratch, view, scratch))
        return false;
    decoder.Decode(view.GetPixels(), view.GetRowBytes(), true, view.GetFormat());
    return !decoder.IsFailed();
}
}

const uint8_t* GetFallbackImagePixels()
{
    return kFallbackImage.pixels;
}

bool EncodeImageToPNG(const ImageView& image, dynamic_array<uint8_t>& output)
{
    const TextureFormat working = TextureFormatHasAlpha(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24;
    return Encode(image, output, working, true, 0);
}

bool EncodeImageToJPG(const ImageView& image, dynamic_array<uint8_t>& output, int quality)
{
    return Encode(image, output, kTexFormatRGB24, false, quality);
}

bool EncodeImageToPNGFile(const ImageView& image, const char* path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!EncodeImageToPNG(image, bytes) || bytes.empty())
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}

void AppendToByteArray(dynamic_array<uint8_t>& array, const void* bytes, size_t count)
{
    const size_t needed = array.size() + count;
    if (needed > array.capacity())
        array.reserve(std::max(needed, array.capacity() + array.capacity() / 2));
    const uint8_t* first = static_cast<const uint8_t*>(bytes);
    array.insert(array.end(), first, first + count);
}

bool LoadImageIntoTexture(Texture2D& texture, const void* bytes, size_t size, int compressMode, bool nonReadable)
{
    if (!IsTextureFormatSupported(kTexFormatDXT5))
        compressMode = 0;
    texture.UnshareImageData();
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    const bool compress = compressMode != 0;
    bool decoded = false;
    const uint8_t* first = static_cast<const uint8_t*>(bytes);
    if (size != 0 && first != nullptr)
    {
        if (first[0] == kJPEGFirstByte)
        {
            JPEGDecoder decoder;
            decoded = DecodeInto(decoder, texture, bytes, size, compress ? kTexFormatDXT5 : kTexFormatRGB24, compress, scratch);
        }
        else if (first[0] == kPNGFirstByte)
        {
            PNGDecoder decoder;
            decoded = DecodeInto(decoder, texture, bytes, size, compress ? kTexFormatDXT5 : kTexFormatARGB32, compress, scratch);
        }
    }
    if (!decoded)
    {
        scratch.clear();
        if (!texture.InitTexture(kFallbackSide, kFallbackSide, kTexFormatRGB24, 0, 1, -1, 0))
            return false;
        texture.UnshareImageData();
        std::memcpy(texture.GetTexData()->GetData(), kFallbackImage.pixels, sizeof(kFallbackImage.pixels));
    }

    const TextureFormat format = texture.GetTextureFormat();
    if (decoded && compress && (format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5) &&
        !scratch.empty())
    {
        SharedTextureData& pixels = *texture.GetTexData();
        const int w = texture.GetDataWidth();
        const int h = texture.GetDataHeight();
        const bool dxt5 = format == kTexFormatDXT5;
        uint8_t* level0 = pixels.GetLevelBytes(0, 0);
        if (level0 != nullptr)
            CompressImageDXT(w, h, scratch.data(), level0, dxt5, compressMode == 2);
        if (texture.HasMipMap())
        {
            BuildMipChain(scratch.data(), w, h, 1, kTexFormatRGBA32);
            for (int level = 1; level < texture.GetMipmapCount(); ++level)
            {
                uint8_t* destination = pixels.GetLevelBytes(0, level);
                if (destination == nullptr)
                    break;
                CompressImageDXT(std::max(1, w >> level), std::max(1, h >> level),
                                 scratch.data() + MipChainByteSize(w, h, kTexFormatRGBA32, level), destination, dxt5,
                                 compressMode == 2);
            }
        }
    }
    if (nonReadable)
        texture.MakeDeviceCopyOnly();
    return true;
}

bool LoadImage(Texture2D& texture, const void* bytes, size_t size, int compressMode, bool nonReadable)
{
    if (!LoadImageIntoTexture(texture, bytes, size, compressMode, nonReadable))
        return false;
    const TextureFormat format = texture.GetTextureFormat();
    if (format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5)
        texture.Reupload();
    else
        texture.RebuildMipMapsAndUpload();
    return true;
}

Texture2D* CreateTextureFromImageData(const void* bytes, size_t size, bool nonReadable)
{
    // Made outside the object table: the worker thread leaves the instance id to the main thread.
    void* storage = NewWithLabel(sizeof(Texture2D), kMemBaseObject, 16, __FILE__, __LINE__);
    Texture2D* texture = new (storage) Texture2D(kMemBaseObject, kCreateUnregistered);
    texture->ResetToDefaults();
    const TextureFormat format = texture->GetTextureFormat();
    const int compressMode = format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5 ? 2 : 0;
    if (!LoadImageIntoTexture(*texture, bytes, size, compressMode, nonReadable))
    {
        DeleteUnregisteredObject(texture);
        return nullptr;
    }
    return texture;
}

void FinishDownloadedTexture(Texture2D& texture)
{
    Object::AssignInstanceID(&texture);
    const TextureFormat format = texture.GetTextureFormat();
    if (format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5)
        texture.Reupload();
    else
        texture.RebuildMipMapsAndUpload();
    texture.AfterLoad(kDownloadedTextureAfterLoadMode);
}

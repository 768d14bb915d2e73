#include "Runtime/GfxDevice/opengles/Objects/GLTextureUpload.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"

#include <cstring>

namespace
{
constexpr int kUploadTextureFormatCount = 62;

int LevelSide(int value)
{
    return value > 1 ? value : 1;
}

int AlignToBlock(int value)
{
    return (value + 3) & ~3;
}

bool Supported(const GraphicsCaps& caps, int format)
{
    return caps.supportsTextureFormat[format] != 0;
}

bool IsES(const GLStateCache& cache)
{
    const int level = cache.GetDeviceCaps()->contextLevel;
    return level >= kGLContextLevelES20 && level <= kGLContextLevelES31AEP;
}

// One scratch buffer for every level and face of an upload.
class UploadScratch
{
public:
    ~UploadScratch()
    {
        if (m_Bytes != nullptr)
            ZANTH_FREE(kMemTempAlloc, m_Bytes);
    }
    bool Allocate(uint64_t size)
    {
        m_Size = size;
        m_Bytes = size > 0 ? static_cast<uint8_t*>(ZANTH_MALLOC(kMemTempAlloc, static_cast<size_t>(size))) : nullptr;
        if (m_Bytes != nullptr)
            memset(m_Bytes, 0, static_cast<size_t>(size));
        return m_Bytes != nullptr;
    }
    uint8_t* Bytes() const { return m_Bytes; }
    uint64_t Size() const { return m_Size; }

private:
    uint8_t* m_Bytes = nullptr;
    uint64_t m_Size = 0;
};

// The decoders write whole 4 x 4 blocks, so a level whose sides are not multiples of 4 is decoded
// with block-aligned rows and then packed to its own width. Formats without a decoder give zeros.
void DecodeLevel(int format, int uploadFormat, int width, int height, const uint8_t* source, uint8_t* scratch)
{
    const int rowPixels = AlignToBlock(width);
    const int rows = AlignToBlock(height);
    const uint64_t pixelBytes = static_cast<uint64_t>(GetImagePixelSize(uploadFormat));
    if (!DecompressNativeTextureFormat(format, uploadFormat, width, height, source, rowPixels, rows, scratch))
    {
        memset(scratch, 0, static_cast<size_t>(static_cast<uint64_t>(width) * height * pixelBytes));
        return;
    }
    if (rowPixels == width)
        return;
    const size_t packedRow = static_cast<size_t>(width * pixelBytes);
    const size_t decodedRow = static_cast<size_t>(rowPixels * pixelBytes);
    for (int y = 1; y < height; ++y)
        memmove(scratch + y * packedRow, scratch + y * decodedRow, packedRow);
}

// Bytes the scratch buffer needs for a level of the upload format: block-aligned when decoding.
uint64_t ScratchBytes(bool decode, int width, int height, int uploadFormat)
{
    if (decode)
        return static_cast<uint64_t>(AlignToBlock(width)) * AlignToBlock(height) * GetImagePixelSize(uploadFormat);
    const int minimum = GetMinimumMipSizeForFormat(uploadFormat);
    return ImageByteSize(width > minimum ? width : minimum, height > minimum ? height : minimum, uploadFormat);
}
} // namespace

bool NeedsSoftwareDecompressionOn(const GraphicsCaps& caps, int format)
{
    return format >= 0 && format < kUploadTextureFormatCount && TextureFormatIsCompressed(format) && !Supported(caps, format);
}

int GetTextureUploadFormat(const GLStateCache& cache, const GraphicsCaps& caps, int format)
{
    if (NeedsSoftwareDecompressionOn(caps, format))
        return (format == 24 && Supported(caps, 17)) ? 17 : 4;
    switch (format)
    {
        case 1: return (cache.GetDeviceCaps()->textureSwizzleMode == 2 || IsES(cache)) ? 1 : 4;
        case 5: return 4;
        case 8: return 3;
        case 6: return Supported(caps, 6) ? 6 : (Supported(caps, 20) ? 20 : 4);
        case 14: return Supported(caps, 14) ? 14 : 4;
        case 2: return 13;
        default: return format;
    }
}

void ConvertImageSlices(int sourceFormat, int targetFormat, int width, int height, int count, const uint8_t* source,
                        uint8_t* target)
{
    const uint64_t sourceBytes = ImageByteSize(width, height, sourceFormat);
    const uint64_t targetBytes = ImageByteSize(width, height, targetFormat);
    for (int i = 0; i < count; ++i)
    {
        const ImageView from(width, height, width * GetImagePixelSize(sourceFormat), sourceFormat,
                             const_cast<uint8_t*>(source));
        const ImageView to(width, height, width * GetImagePixelSize(targetFormat), targetFormat, target);
        ImageView::Blit(to, from, kImageBlitCopy);
        source += sourceBytes;
        target += targetBytes;
    }
}

int64_t UploadTextureImage(GLStateCache& cache, const GraphicsCaps& caps, GLTextureRecord& record, int format,
                           const uint8_t* data, int64_t dataSize, int64_t faceStride, int width, int height, int depth,
                           int mipCount, bool sRGB)
{
    const int dimension = record.dimension;
    if (format < 0 || format >= kTextureFormatCount || dimension < 2 || dimension > 6 || width <= 0 || height <= 0 ||
        mipCount <= 0 || data == nullptr || dataSize <= 0 || faceStride < 0)
        return 0;
    const bool layered = dimension == 3 || dimension == 5 || dimension == 6;
    if (layered && depth <= 0)
        return 0;
    if (!layered)
        depth = 1;
    if (ImageByteSize(width, height, format) == 0)
        return 0;

    // The levels read: the whole ones that fit inside the byte count for the last face, decided
    // before any storage exists.
    const int faces = dimension == 4 ? 6 : ((dimension == 5 || dimension == 6) ? depth : 1);
    const uint64_t lastFaceStart = static_cast<uint64_t>(faces - 1) * static_cast<uint64_t>(faceStride);
    uint64_t chain = 0;
    int fitting = 0;
    for (int level = 0; level < mipCount; ++level)
    {
        const int levelDepth = dimension == 3 ? LevelSide(depth >> level) : 1;
        chain += static_cast<uint64_t>(levelDepth) * ImageByteSize(LevelSide(width >> level), LevelSide(height >> level), format);
        if (lastFaceStart + chain > static_cast<uint64_t>(dataSize))
            break;
        fitting = level + 1;
    }
    if (fitting == 0)
        return 0;
    mipCount = fitting;

    const GLTranslationTables& tables = cache.GetTranslationTables();
    const int uploadFormat = GetTextureUploadFormat(cache, caps, format);
    const GLFormatIndex formatIndex = tables.GetTextureFormatRowIndex(uploadFormat, sRGB);
    // A format with no GL row has no GL layout to upload into.
    if (formatIndex == 0)
        return 0;
    const bool decode = NeedsSoftwareDecompressionOn(caps, format);
    const GLFormatDesc& row = tables.GetFormatRow(formatIndex);

    cache.SetActiveTextureUnit(0);
    cache.BindTexture(record.name, dimension);
    // The swizzle shows a format's own channel order. Data converted to another format already has
    // that format's order (BGR24 arrives as RGB24), and swizzling it again would swap red and blue.
    if (cache.GetDeviceCaps()->textureSwizzleMode == 2 && uploadFormat == format &&
        (format == 1 || format == 8 || format == 9 || format == 14))
        cache.SetTextureSwizzle(dimension, static_cast<int>(tables.GetTextureFormatRow(format, false).swizzleRow));

    record.width = width;
    record.height = height;
    record.depth = dimension == 4 ? 6 : depth;
    record.formatIndex = formatIndex;
    record.internalFormat = row.internalFormat;
    if (decode)
        PrintDecompressionWarning(format);

    if ((row.flags & kGLFormatImmutableStorage) != 0 || dimension == 5 || dimension == 6)
        mipCount = cache.CreateTextureStorage(record.name, dimension, formatIndex, mipCount, width, height, depth);
    record.mipCount = mipCount;

    UploadScratch scratch;
    const bool convert = !decode && uploadFormat != format;
    if (decode || convert)
    {
        const uint64_t slices = dimension == 3 ? static_cast<uint64_t>(depth) : 1;
        if (!scratch.Allocate(ScratchBytes(decode, width, height, uploadFormat) * slices))
            return 0;
    }

    int64_t total = 0;
    const uint8_t* faceStart = data;
    for (int face = 0; face < faces; ++face)
    {
        const uint8_t* source = faceStart;
        for (int level = 0; level < mipCount; ++level)
        {
            const int levelWidth = LevelSide(width >> level);
            const int levelHeight = LevelSide(height >> level);
            const int levelDepth = dimension == 3 ? LevelSide(depth >> level) : 1;
            const uint8_t* pixels = source;
            if (decode)
            {
                DecodeLevel(format, uploadFormat, levelWidth, levelHeight, source, scratch.Bytes());
                pixels = scratch.Bytes();
            }
            else if (convert)
            {
                ConvertImageSlices(format, uploadFormat, levelWidth, levelHeight, levelDepth, source, scratch.Bytes());
                pixels = scratch.Bytes();
            }
            const uint64_t uploadBytes =
                static_cast<uint64_t>(levelDepth) * ImageByteSize(levelWidth, levelHeight, uploadFormat);
            cache.UploadTextureLevel(record.name, dimension, (dimension == 3) ? 0 : face, formatIndex, level,
                                     levelWidth, levelHeight, levelDepth, static_cast<int64_t>(uploadBytes), pixels);
            total += static_cast<int64_t>(uploadBytes);
            source += static_cast<uint64_t>(levelDepth) * ImageByteSize(levelWidth, levelHeight, format);
        }
        faceStart += faceStride;
    }
    return total;
}

void UploadTextureSubImage2D(GLStateCache& cache, const GraphicsCaps& caps, uint32_t glName, int format,
                             const uint8_t* data, int64_t dataSize, int x, int y, int level, int width, int height,
                             bool sRGB)
{
    if (format < 0 || format >= kTextureFormatCount || width <= 0 || height <= 0 || data == nullptr || level < 0)
        return;
    const uint64_t sourceBytes = ImageByteSize(width, height, format);
    if (sourceBytes == 0 || sourceBytes > static_cast<uint64_t>(dataSize > 0 ? dataSize : 0))
        return;
    const GLTranslationTables& tables = cache.GetTranslationTables();
    const int uploadFormat = GetTextureUploadFormat(cache, caps, format);
    if (tables.GetTextureFormatRowIndex(uploadFormat, sRGB) == 0)
        return;
    cache.SetActiveTextureUnit(0);
    cache.BindTexture(glName, 2);
    if (uploadFormat == format)
    {
        cache.UploadTextureRegion(glName, 2, tables.GetTextureFormatRowIndex(format, sRGB), level, x, y, 0, width, height,
                                  1, static_cast<int64_t>(sourceBytes), data);
        return;
    }
    const bool decode = NeedsSoftwareDecompressionOn(caps, format);
    UploadScratch scratch;
    if (!scratch.Allocate(ScratchBytes(decode, width, height, uploadFormat)))
        return;
    if (decode)
        DecodeLevel(format, uploadFormat, width, height, data, scratch.Bytes());
    else
        ConvertImageSlices(format, uploadFormat, width, height, 1, data, scratch.Bytes());
    cache.UploadTextureRegion(glName, 2, tables.GetTextureFormatRowIndex(uploadFormat, sRGB), level, x, y, 0, width,
                              height, 1, static_cast<int64_t>(ImageByteSize(width, height, uploadFormat)),
                              scratch.Bytes());
}

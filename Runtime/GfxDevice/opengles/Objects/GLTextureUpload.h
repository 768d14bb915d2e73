#pragma once
// Texture uploads with format fallback: a format the device samples goes to GL straight from the
// caller's pixels; a block format it cannot sample is decoded on the CPU, and an uncompressed
// format without a GL equivalent converted, level by level into one scratch buffer sized for the
// largest level. Pixels, sizes, formats and level counts come from data files and scripts: the
// byte count decides which whole levels are read, and nothing is read past it.
//
// Device thread; the scratch buffer is the only allocation (TempAlloc).

#include <cstdint>

class GLStateCache;
struct GLTextureRecord;
struct GraphicsCaps;

// The format a texture format reaches GL in: RGBA half for BC6H when the device samples it, else
// RGBA bytes, for block formats the device cannot sample; RGBA bytes for alpha-only textures
// without swizzling on desktop levels, ARGB32 and ARGB floats the device lacks; RGB for BGR; RGBA
// 16-bit for ARGB 16-bit; the format itself otherwise.
int GetTextureUploadFormat(const GLStateCache& cache, const GraphicsCaps& caps, int format);
// A block format (10-12, 24-36, 41-59) the capability record does not list as supported.
bool NeedsSoftwareDecompressionOn(const GraphicsCaps& caps, int format);

// Uploads every face or slice (faceStride bytes apart) and every level that lies wholly inside
// dataSize bytes, allocating storage for those levels; fills the record's sizes, format row and
// level count. Returns the bytes that reached GL (in the upload format). Nothing is uploaded (0)
// for a format outside 0..61 or without a byte size, a dimension outside 2..6, a size or level
// count of 0 or less, or when not even level 0 of every face fits. Formats without a software
// decoder upload zeros.
int64_t UploadTextureImage(GLStateCache& cache, const GraphicsCaps& caps, GLTextureRecord& record, int format,
                           const uint8_t* data, int64_t dataSize, int64_t faceStride, int width, int height, int depth,
                           int mipCount, bool sRGB);
// One rectangle of one level of a 2D texture; a block format that needs decoding is decoded block by
// block (zeros without a decoder). Nothing for bad sizes or formats or data shorter than the
// rectangle.
void UploadTextureSubImage2D(GLStateCache& cache, const GraphicsCaps& caps, uint32_t glName, int format,
                             const uint8_t* data, int64_t dataSize, int x, int y, int level, int width, int height,
                             bool sRGB);
// Converts count consecutive width x height images of the source format into the target format.
void ConvertImageSlices(int sourceFormat, int targetFormat, int width, int height, int count, const uint8_t* source,
                        uint8_t* target);

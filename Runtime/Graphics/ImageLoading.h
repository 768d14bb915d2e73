#pragma once
// The bridge between image files and textures: any image view encoded as PNG or JPEG bytes (the
// scripting encoders, screen shots), and PNG or JPEG bytes decoded into a 2D texture (the scripting
// LoadImage, downloaded textures), optionally compressed to DXT with its mip chain. Bytes that are
// no decodable image load as a fixed 8 x 8 image: a red question symbol on white.
//
// The caller's thread; each call on its own texture and output.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class ImageView;
class Texture2D;

// PNG in RGBA32 for formats with alpha, else RGB24; true when at least one byte was produced.
bool EncodeImageToPNG(const ImageView& image, dynamic_array<uint8_t>& output);
// JPEG from an RGB24 copy where needed; quality 1-100.
bool EncodeImageToJPG(const ImageView& image, dynamic_array<uint8_t>& output, int quality);
// The PNG bytes written to the file; false when nothing was encoded or the write failed.
bool EncodeImageToPNGFile(const ImageView& image, const char* path);
// The encoders' output function: grows the capacity to max(size + count, capacity x 1.5).
void AppendToByteArray(dynamic_array<uint8_t>& array, const void* bytes, size_t count);

// compressMode 0 keeps the decoded pixels (RGB24 for JPEG, ARGB32 for PNG), 2 compresses them to
// DXT5 with the texture's mips (when the device takes DXT5). Undecodable bytes give the fallback
// image; false only when not even that can be stored. With nonReadable the upload drops the pixels.
bool LoadImageIntoTexture(Texture2D& texture, const void* bytes, size_t size, int compressMode, bool nonReadable);
// LoadImageIntoTexture, then the upload (mips rebuilt for uncompressed results).
bool LoadImage(Texture2D& texture, const void* bytes, size_t size, int compressMode, bool nonReadable);

// A downloaded image as a new texture, on the download handler's worker thread: made and reset
// without an instance id, the bytes loaded (undecodable bytes give the fallback image), nothing
// uploaded. Null (the object destroyed) only when not even the fallback image could be stored.
Texture2D* CreateTextureFromImageData(const void* bytes, size_t size, bool nonReadable);
// The main thread's part: the instance id, the upload (mips rebuilt unless DXT) and the after-load
// step with mode 2.
void FinishDownloadedTexture(Texture2D& texture);

// The 192 bytes of the fallback image (RGB24, 8 x 8, bottom row first).
const uint8_t* GetFallbackImagePixels();

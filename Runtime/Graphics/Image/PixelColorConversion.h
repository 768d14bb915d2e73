#pragma once
// The per-pixel readers and the writer of the image library: read one pixel of any readable format
// as a float colour or as four bytes, write a float colour as one pixel. The rectangle and
// single-pixel access (ImagePixelAccess.h) and the texture pixel API are built on them. Also the
// normal-map unpacking of procedural textures and the decode values that tell shaders how to expand
// a texture's HDR encoding. No allocation, no shared state: any thread.
//
// Missing channels read as 1.0 (float forms) or 255 (byte forms). Floats become bytes by clamping
// to [0, 1] (NaN gives 0), multiplying by 255, adding 0.5 and truncating; bytes become floats by a
// division by 255. Half formats are written through the engine's truncating FloatToHalf
// (Runtime/Utilities/HalfConversion.h), whose tables start-up fills; float formats are written
// unchanged.

#include <cstdint>

struct ColorRGBA;
struct ColorRGBA32;
class ImageView;

// Readable formats: 1-8, 13-20 and 23. Any other format logs the unsupported-read message and
// writes nothing to the output.
void ReadPixelAsColorRGBA(const uint8_t* source, int format, ColorRGBA& out);
void ReadPixelAsColorRGBA32(const uint8_t* source, int format, ColorRGBA32& out);
// The value forms answer opaque white after reporting an unsupported format.
ColorRGBA ReadPixelAsColorRGBA(const uint8_t* source, int format);
ColorRGBA32 ReadPixelAsColorRGBA32(const uint8_t* source, int format);

// Writable formats: those above and 1000. Any other logs the unsupported-write message and writes
// nothing.
void WritePixelFromColorRGBA(uint8_t* destination, const ColorRGBA& color, int format);

// q8: the byte of a float channel.
uint8_t FloatChannelToByte(float value);

// In place on an image of four bytes per pixel: pixel (b0, b1, b2, b3) becomes (b3, b1, z, 255)
// with z reconstructed from x = b3 and y = b1. The pixels are taken as width x height consecutive
// 4-byte groups from the first pixel on, whatever the row pitch says (rows padded beyond their
// pixels are therefore not followed); images of any other pixel size, or whose rows are shorter
// than their pixels, are left unchanged.
void UnpackNormalMapImage(const ImageView& image);

// The four decode values of an HDR encoding kind (the texture's stored number) in the gamma or the
// linear colour space.
void GetTextureHDRDecodeValues(int encodingKind, bool linearColorSpace, float out[4]);
void GetTextureHDRDecodeValuesScaled(int encodingKind, bool linearColorSpace, bool intensityIsGamma, float intensity,
                                     float out[4]);

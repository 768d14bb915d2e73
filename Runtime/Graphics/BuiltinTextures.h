#pragma once
// The built-in textures: small textures that exist whatever the game ships (plain white, black, red
// and grey, a flat normal map, a grey ramp, a halo spot, the light attenuation ramp, a random
// rotation noise, a specular lookup, two dither masks, a black cube map) and one neutral default
// texture for every texture dimension. They are made once, during the engine's graphics start-up
// (RenderSettings' second class callback, installed with the texture classes), after the device
// and its capabilities exist; the textures of dimensions the device lacks are not made.
//
// Besides the textures themselves this fills the default texture id of every dimension, the default
// texture records that texture properties fall back on (both handed to the device layer, where the
// shader runtime's look-ups and prepared values read them), and the device's built-in texture table
// ("white", "bump", "_DitherMaskLOD", ...), so that a property that names a built-in texture or
// holds no texture finds one.
//
// Main thread only; the globals are written only while the textures are made, and read without
// locks afterwards. Nothing here destroys the textures (the engine's object teardown does).

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/TextureDevice.h"

#include <cstdint>

class Cubemap;
class Texture;
class Texture2D;
class Texture3D;
struct BuiltinTextureValue;

// Writes the pixel at (x, y) of a texture width x height: 4 bytes for format 4, 1 for format 1.
typedef void (*BuiltinPixelFunction)(Texture2D& texture, uint8_t* pixel, int x, int y, int width, int height);
// The same for one 16-bit word (format 9).
typedef void (*BuiltinPixelFunction16)(Texture2D& texture, uint16_t* pixel, int x, int y, int width, int height);

// Makes every built-in texture once; later calls return at once.
void InitializeBuiltinTextures();
// Test support: destroys the built-in textures still alive and puts every global (the once flag,
// the random generator, the default ids and records) back to its start-up state.
void ResetBuiltinTexturesForTests();

// A registered, hidden Texture2D (label BaseObject) of the size and format, filled by the function
// and uploaded (mips rebuilt first when it has them); null when its storage cannot be made.
Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, TextureFormat format,
                                  BuiltinPixelFunction function, int colorSpace, bool mipmaps);
// The same with format 9, linear colour, no mips.
Texture2D* CreateBuiltinTexture2D16(const char* name, int width, int height, BuiltinPixelFunction16 function);
// Calls the function for every pixel of image 0, level 0, row by row; nothing without CPU pixels.
void FillTexturePixels(Texture2D& texture, BuiltinPixelFunction function);
void FillTexturePixels16(Texture2D& texture, BuiltinPixelFunction16 function);
// "ZanthDitherMask2D", and "ZanthDitherMask3D" where the device has volume textures.
void CreateDitherMaskTextures();
// Assigns the built-in textures to the first 20 entries of the device's built-in texture table;
// the last two entries are left alone. Nothing without a device.
void SetDefaultTextureProperties();

// Null before the textures are made (the 3D mask stays null without volume textures).
Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetHaloTexture();
Texture2D* GetAttenuationTexture();
Cubemap* GetBlackCubeTexture();
Texture2D* GetDitherMaskTexture2D();
Texture3D* GetDitherMaskTexture3D();
// Only once the textures are made.
TextureID GetBlackTextureId();
TextureID GetBlackCubeTextureId();
// By texture dimension (0 none, 1 any, 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array): the default
// texture's id, 0 where there is none (and for dimensions outside 0-6).
TextureID GetDefaultTextureIdForDimension(int dimension);
// The default texture record of the dimension; null outside 0-6.
BuiltinTextureValue* GetDefaultTexEnvForDimension(int dimension);

// The falloff of a light at x, the squared distance over the squared range, in single precision:
// 1 / (1 + 25x), faded linearly to 0 from x = 0.8^2 to x = 1, and 0 beyond.
float LightFalloff(float x);

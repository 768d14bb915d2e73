#pragma once
// Cubemap render textures filled face by face on the GPU with hidden materials: the mix of two
// cubemaps into every face and level of a target ("Hidden/CubeBlend"), and a cubemap's mip levels
// turned into a blur chain, optionally resampled at roughness-dependent levels for glossy
// reflections ("Hidden/CubeBlur", "Hidden/CubeCopy"), working against a scratch cubemap of the same
// size. The reflection probes and the scripting calls use them; the materials are made on first use
// and kept for the process.
//
// On the thread that renders with the current device. Each call that gets past its checks ends
// with the back buffer bound and the device matrices as before.

#include <cstdint>

class Material;
class RenderTexture;
class Texture;

// False, nothing drawn, without the blend shader, without a target or for a target that is not a
// cube; blend is clamped to 0..1.
bool BlendCubemap(Texture* a, Texture* b, float blend, RenderTexture* target);
// Every face of every level of the target through the material's first pass ("_Level" = the level);
// level 0 only for a target without mips or one that generates its mips.
void RenderMaterialToCubemap(Material* material, RenderTexture* target);
// -1, nothing changed, when either texture is not a cube render texture, their widths differ, or a
// shader is missing; else 1 when the cube ended fully filtered (and trilinear), 0 otherwise.
// lastLevel 0xFFFFFFFF means every level; faceMask bit f selects face f.
int FilterCubemap(RenderTexture* cube, RenderTexture* scratch, bool skipPrecopy, int faceMask, int firstLevel,
                  uint32_t lastLevel, bool convolve);
// The level the convolution samples for a level of size `size` of a cubemap `width` wide, at
// roughness step r: 7 for the 1x1 level, -1 below the first texel.
float CalculateConvolutionLevel(float r, int width, int size);

// The blend material, null before the first blend found its shader.
Material* GetCubeBlendMaterial();
// The cube materials are made once, from the shaders found then; this lets them go (destroyed when
// asked, else only dropped), so that the next filter makes them from the shaders of its own time.
void ForgetCubemapFilterMaterials(bool destroy);

// The first quad's depth (1 - 1/65536) and the step FilterCubemap lowers it by after each quad.
constexpr float kCubemapQuadDepth = 0.99998474f;
constexpr float kCubemapQuadDepthStep = 1.0f / 65536.0f;

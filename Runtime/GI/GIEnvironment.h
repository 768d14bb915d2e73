#pragma once
// The environment that lights real-time GI besides the lights: the sky as seen from the scene, as a
// small cube of linear RGBA float texels built from the render settings. Main thread only: the sky
// material is drawn on the graphics device.

class Material;
class PixelImage;

// Faces +X, -X, +Y, -Y, +Z, -Z one after another, each resolution x resolution texels of four floats.
constexpr int kGIEnvironmentFaceCount = 6;
constexpr int kGIEnvironmentTexelFloats = 4;
constexpr int kGIEnvironmentDefaultResolution = 8;

// The cube of the render settings' ambient light: the skybox material drawn into it (ambient mode 0),
// the equator, sky and ground colours on the sides, top and bottom (mode 1), else the sky colour
// everywhere. False for a null buffer or when the sky could not be drawn.
bool GenerateEnvironmentCubeMap(int resolution, float* buffer);
// The material drawn into the six faces, scaled by the intensity in gamma space.
bool RenderSkyboxToEnvironment(Material& material, int resolution, float* buffer, float intensity);
// Writes one face from an 8-bit or a float ARGB image as linear {R, G, B, 1}: with gammaToLinear the
// texels are taken as gamma-encoded and scaled before the conversion; without, they are linear and
// the scale is applied in gamma space.
void ConvertEnvironmentFace(const PixelImage& image, int face, float* buffer, float scale, bool gammaToLinear);

#pragma once
// The skybox's ambient light as third-order spherical harmonics: the sky material is rendered into
// the six faces of a small cube and each texel's colour projected onto the basis, weighted by the
// solid angle it covers. Main thread: it uses the device and the temporary render-texture pool.

class Material;
class PixelImage;
struct SphericalHarmonicsL2;

// One read-back face of the sky cube, faces +X, -X, +Y, -Y, +Z, -Z as 0 to 5, rows top first; float
// images hold four floats a texel, byte images four bytes, alpha first in both. gammaToLinear says
// whether the texels are gamma-encoded.
typedef void (*SkyboxFaceVisitor)(const PixelImage& image, bool floats, bool gammaToLinear, int face, void* userData);
// Draws the material into each face of a side x side cube seen from the origin and hands the face to
// the visitor; false when the device is in no state to draw or no temporary target could be had.
bool RenderSkyboxFaces(Material& material, int side, SkyboxFaceVisitor visitor, void* userData);
// Red, green and blue of one texel of a face row, bytes scaled to 0..1.
void ReadSkyFaceTexel(const unsigned char* row, int column, bool floats, float rgb[3]);

// Adds the material's projection to the coefficients; false, the coefficients unchanged, when the
// device is in no state to draw or no temporary target could be had.
bool RenderSkyboxToSH(Material& material, SphericalHarmonicsL2& coefficients);
// The render settings' ambient-probe hook: zeroed coefficients, then the projection of the material.
void ComputeSkyboxAmbientProbe(const Material* skybox, SphericalHarmonicsL2& probe);
void InstallSkyboxAmbientProbe();

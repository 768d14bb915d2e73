#pragma once
// The skybox's ambient light as third-order spherical harmonics: the sky material is rendered into
// the six faces of a small cube and each texel's colour projected onto the basis, weighted by the
// solid angle it covers. Main thread: it uses the device and the temporary render-texture pool.

class Material;
struct SphericalHarmonicsL2;

// Adds the material's projection to the coefficients; false, the coefficients unchanged, when the
// device is in no state to draw or no temporary target could be had.
bool RenderSkyboxToSH(Material& material, SphericalHarmonicsL2& coefficients);
// The render settings' ambient-probe hook: zeroed coefficients, then the projection of the material.
void ComputeSkyboxAmbientProbe(const Material* skybox, SphericalHarmonicsL2& probe);
void InstallSkyboxAmbientProbe();

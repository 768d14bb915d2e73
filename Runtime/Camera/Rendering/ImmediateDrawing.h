#pragma once
// Small device-level helpers that cameras, the render loops, the splash screen, VR and the
// scripting layer share: clearing the active viewport (the device's clear where it can, otherwise a
// quad drawn with the built-in clear shader), a unit quad with a texture-coordinate rectangle in
// immediate mode, the parameter values of a pass's program stages gathered into one buffer, and
// render targets set from plain arrays. All run on the thread that owns the calling thread's
// current device and do nothing without one.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class GfxDevice;
class GpuProgramParameters;
class ShaderPropertySheet;
class ShaderSubProgram;
struct ColorRGBA;
struct Rectf;
struct ShaderPassContext;

// Clear flags: bits of the buffers to clear.
enum : uint32_t
{
    kClearColor = 1,
    kClearDepth = 2,
    kClearStencil = 4,
    kClearAll = 7,
};

// The pass count the built-in clear shader must have: pass n clears the buffers of flags n.
enum { kClearShaderPassCount = 8 };

// The device's clear when the viewport is the whole target at the active mip level (or the device
// clears any viewport), unless the device always needs the quad; otherwise ClearWithQuad. A mip
// level past the size's bits counts as size 1.
void ClearActiveViewport(uint32_t clearFlags, const ColorRGBA& color, float depth, int32_t stencil,
                         ShaderPassContext& context);
// Draws a quad over the viewport at the far plane with pass (flags & 7) of "Internal-Clear.shader"
// (found once and kept); the pass decides what is written, so depth and stencil values are not
// used. Nothing without the shader or when its active sub-shader has another pass count. The
// device's matrices and wireframe switch are as before afterwards.
void ClearWithQuad(uint32_t clearFlags, const ColorRGBA& color, float depth, int32_t stencil,
                   ShaderPassContext& context);

// The unit square at z 0.1 in white, its texture coordinates (on every unit) from the rectangle;
// with flip the rectangle's top is at the quad's bottom.
void DrawUnitQuadWithTexRect(GfxDevice& device, const uint32_t* channels, bool flip, const Rectf& rect);

// What one program stage hands the device: its program and parameter table; either may be null for
// an unused stage.
struct ProgramStageRecord
{
    ShaderSubProgram* program;
    const GpuProgramParameters* parameters;
};
enum { kProgramStageCount = 6 };

// The values of every present stage appended to the buffer in stage order, taken from the two
// sheets; each present stage's program, parameters and value pointer (into the buffer, set after
// every stage was appended, since the buffer moves as it grows) go to the outputs, absent stages'
// outputs are null.
void PrepareProgramStageValues(dynamic_array<uint8_t>& values, ShaderSubProgram* outPrograms[kProgramStageCount],
                               const GpuProgramParameters* outParameters[kProgramStageCount],
                               const uint8_t* outValues[kProgramStageCount],
                               const ProgramStageRecord* const stages[kProgramStageCount],
                               const ShaderPropertySheet* properties, const ShaderPropertySheet* globalProperties);

// Binds the colour surfaces (the first eight when more are given) and the depth surface (may be
// null), moving each surface's pending load action and store hint into the setup.
void SetRenderTargetsFromArrays(GfxDevice& device, int colorCount, RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                int mipLevel, int cubemapFace, int depthSlice, uint32_t flags);

#pragma once
// The drawing a realtime reflection probe's render is made of, behind one interface so that the
// probe registry's step logic runs (and is tested) without drawing: the cube faces or the flat view
// through the registry's hidden camera, the convolution of the blurred mip levels, and the copy of
// a finished render to where the probe shows it. The renderer that draws lies above the lights
// (it renders cameras and filters cubes): the camera rendering installs it while its render
// manager exists, and until then the probes' renders draw nothing.
//
// Main thread, with the current device.

#include <cstdint>

class ReflectionProbe;
class RenderTexture;
class Texture;

class ReflectionProbeFaceRenderer
{
public:
    // The faces of the mask (bit f = face f) into the cube target, from the probe's position with
    // its clip, clear, mask and shadow settings.
    virtual void RenderCubeFaces(ReflectionProbe& probe, RenderTexture* target, int faceMask, bool occlusionCulling) = 0;
    // One orthographic view along the probe's forward axis into the 2D target.
    virtual void RenderFlat(ReflectionProbe& probe, RenderTexture* target, bool occlusionCulling) = 0;
    // The blurred levels firstLevel..lastLevel (0xFFFFFFFF: to the last) of the cube from level 0,
    // with the scratch cube; gather puts every level into the cube at the end. Nothing for a cube
    // of a single level.
    virtual void Convolve(RenderTexture* cube, RenderTexture* scratch, int firstLevel, uint32_t lastLevel,
                          bool gather) = 0;
    // Copies the source into the target (a blend with itself at factor 1).
    virtual void Copy(RenderTexture* source, Texture* target) = 0;

protected:
    // Renderers are never deleted through this interface.
    ~ReflectionProbeFaceRenderer() = default;
};

// The renderer that draws: the installed one, else one that draws nothing.
ReflectionProbeFaceRenderer& GetDrawingReflectionProbeFaceRenderer();
// Null puts back the one that draws nothing.
void SetDrawingReflectionProbeFaceRenderer(ReflectionProbeFaceRenderer* renderer);

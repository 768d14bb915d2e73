#pragma once
// The halo and lens-flare managers in their least form: the camera's render asks them to draw
// after the scene, before the final image effects. Halos and flares register here once their
// components exist; until then there is nothing to draw and both passes do nothing.
//
// Main thread.

struct CameraCullData;
struct Matrix4x4f;
struct ShaderPassContext;

class HaloManager
{
public:
    // The scene's halos for the camera with its view matrix.
    void RenderHalos(CameraCullData& cullData, ShaderPassContext& context, const Matrix4x4f& view);
};

class FlareManager
{
public:
    // The lens flares seen through the view, for a camera with an enabled flare layer.
    void RenderFlares(const Matrix4x4f& view);
};

// Process-wide; never null.
HaloManager& GetHaloManager();
FlareManager& GetFlareManager();

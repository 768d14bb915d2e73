#pragma once
// What textures and render targets ask of the render manager, which lies above them and installs
// these hooks while it exists: the camera being rendered (its pixel viewport, whether it is in its
// render now and whether it renders in HDR this frame) and the notices a render texture sends before its surfaces or itself go. Without
// the hooks there is no current camera and nobody hears the notices.
//
// Main thread only.

#include "Runtime/Math/Rect.h"

class Object;
struct RenderSurfaceBase;

struct CurrentCameraView
{
    // False when no camera is current (the other fields are then unset).
    bool exists;
    // The camera is between the start and the end of its render.
    bool rendering;
    // The current camera's viewport in pixels of its target.
    Rectf pixelViewport;
    // The camera renders into a high-dynamic-range target this frame (grab textures follow it).
    bool hdr;
};

struct RenderManagerHooks
{
    CurrentCameraView (*currentCamera)();
    // Before a render texture destroys one of its colour or depth surfaces.
    void (*renderBuffersReleased)(const Object* texture, RenderSurfaceBase* surface);
    // A render texture is being destroyed.
    void (*targetTextureReleased)(const Object* texture);
};

// Null entries stand for an absent manager; installing a zeroed record removes the hooks.
void SetRenderManagerHooks(const RenderManagerHooks& hooks);

// What the installed hooks answer: no current camera without them.
CurrentCameraView GetCurrentCameraView();
void NotifyRenderBuffersReleased(const Object* texture, RenderSurfaceBase* surface);
void NotifyTargetTextureReleased(const Object* texture);

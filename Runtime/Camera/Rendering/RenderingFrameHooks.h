#pragma once
// What the player loop asks of the renderers each frame, for its default hooks: the start of the
// frame (previous transforms of renderers and cameras, when motion vectors are wanted), the end of
// the visibility frame at position 20 and the global one-frame renderers' end at position 87. Each
// does nothing while the renderer scene (or, for the cameras, the render manager) does not exist.
//
// Main thread.

// Whether any enabled camera of the render manager has motion vectors in its depth-texture mode.
bool CamerasWantMotionVectors();

void StorePreviousRendererTransforms();
void EndRendererVisibilityFrame();
void ClearGlobalIntermediateRenderers();

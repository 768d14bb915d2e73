#pragma once
// What the player loop asks of the renderers each frame, for its default hooks: the start of the
// frame (previous transforms, when motion vectors are wanted), the end of the visibility frame at
// position 20 and the global one-frame renderers' end at position 87. Each does nothing while the
// renderer scene does not exist.
//
// Main thread.

// Whether any enabled camera renders motion vectors; no camera does until cameras carry the setting.
bool CamerasWantMotionVectors();

void StorePreviousRendererTransforms();
void EndRendererVisibilityFrame();
void ClearGlobalIntermediateRenderers();

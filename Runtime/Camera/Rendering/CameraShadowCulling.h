#pragma once
// What a camera gives the shadow-caster culling (ShadowCasterCulling.h) and the shadow receivers: its
// culling parameters, and its shadow culling sphere and shadow fade under the current quality level.
//
// Main thread.

#include "Runtime/Camera/Culling/ShadowCasterCulling.h"

class Camera;
class Shader;
struct Vector3f;
struct Vector4f;

// The shadow culling sphere of a camera under the current quality level (its shadow distance the
// smaller of its far plane and the quality distance). Always true.
bool ComputeShadowCullSphere(Camera& camera, Vector3f& center, float& radius);

// Fills the parameters from the camera: its matrices (a standard projection of its planes for
// culling when its own is not a plain perspective of them), planes at the shadow distance and at its
// far plane, the shadow sphere and the values the shadow maps read.
void FillCameraCullingParameters(Camera& camera, Shader* replacementShader, int32_t replacementTag, bool stereo,
                                 CameraCullingParameters& out);

// The camera's shadow distance (the smaller of its far plane and the quality distance), the fade
// centre (the camera, or in stable fit the shadow sphere's centre, type 1) and the fade radius.
void GetShadowFadeCenterAndType(Camera& camera, Vector4f& centerAndType, float& shadowDistance, float& fadeRadius);

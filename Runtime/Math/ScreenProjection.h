#pragma once
// Projection of world points to screen points and back, against a camera's matrices and its
// rounded pixel viewport. Screen points are pixels of the target from its lower-left corner, with z
// the depth along the camera's viewing direction. Pure arithmetic in single precision; failures
// answer false with a zero point and log nothing.

#include "Runtime/Math/RectInt.h"
#include "Runtime/Math/Vector3.h"

struct Matrix4x4f;

// x, y: the point's clip position over the viewport; z: its distance in front of the camera along
// -z of cameraToWorld (negative behind it, which is not rejected). False with (0, 0, 0) when the
// clip w is not above 1e-7 in magnitude (NaN included).
bool ProjectPointToScreen(const Vector3f& worldPoint, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                          const GfxRectInt& viewport, Vector3f& out);
// The world point under the screen point at depth screenPoint.z: the view ray is found through clip
// depth 0.95, then followed to that depth (along the viewing direction for a projection whose
// clip-to-world bottom row is exactly (0, 0, 0, 1), from the camera position otherwise). False with
// (0, 0, 0) when the clip w is not above 1e-7 or the ray's point lies within 1e-6 of the camera's
// plane.
bool UnprojectScreenPoint(const Vector3f& screenPoint, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                          const GfxRectInt& viewport, Vector3f& out);

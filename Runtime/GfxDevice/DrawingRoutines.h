#pragma once
// The small routines every drawing path shares when it changes the device's transform state for a
// moment or turns its float arithmetic into what the device takes: saving and restoring the
// device's world, view and projection matrices around a temporary change, orthographic and pixel
// matrices, the viewport of a float rectangle, the clip-plane built-ins of the device's camera,
// and the rounding of a float rectangle to whole pixels.
//
// They keep no state: what they change lives in the device they are given (or the calling thread's
// current one), and the saved records are plain values the caller owns, as a rule locals. Records
// carry their device, so a restore goes to the device of the save even if the thread's current
// device changed in between. Every restore ends by recomputing the clip-plane built-ins from the
// restored view and projection, so shaders drawn after a bracket see the restored camera's planes.

#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;
struct GfxRectInt;
struct Rectf;

// The built-in vectors "zanth_CameraWorldClipPlanes0" (left) to "...5" (far).
enum
{
    kBuiltinVectorCameraWorldClipPlanes = 85,
    kCameraWorldClipPlaneCount = 6,
};

// What SaveDeviceMatrices read: the device, then its world, view and projection (as it was given,
// not the device-convention copy).
struct DeviceMatrixState
{
    GfxDevice* device;
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
};

// What SaveDeviceViewProjection read: the device, its view and its projection as given.
struct DeviceViewProjectionState
{
    GfxDevice* device;
    Matrix4x4f view;
    Matrix4x4f projection;
};

// Copies the device's three matrices; the device is not changed.
void SaveDeviceMatrices(DeviceMatrixState& state, GfxDevice& device);
// Projection, then view (which resets the world matrix), then world on the saved device, then its
// clip planes. A record may be restored any number of times.
void RestoreDeviceMatrices(const DeviceMatrixState& state);
void SaveDeviceViewProjection(DeviceViewProjectionState& state, GfxDevice& device);
// Projection, then view, then the clip planes: the world matrix ends as identity.
void RestoreDeviceViewProjection(const DeviceViewProjectionState& state);

// Projection = ortho over (0, 1) x (0, 1) with the given depth range, view (and so world) = the
// identity. The viewport is not touched.
void SetupOrthoViewport(float zNear, float zFar, GfxDevice& device);
// Projection = ortho over the rectangle with depth -1 to 100; the view (and so world) becomes the
// identity only when setView is true.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setView);
// The same matrix into the caller's, without a device.
void MakePixelMatrix(const Rectf& rect, Matrix4x4f& out);
// The rounded rectangle as the current device's viewport; nothing else changes.
void SetDeviceViewport(const Rectf& rect);
// The six planes of the device-convention projection times the view into the clip-plane
// built-ins, normalised as PlanesFromMatrix does (no guard for degenerate matrices).
void UpdateCameraWorldClipPlanes(GfxDevice& device);

// Left and bottom edges round down from value + 0.5 (a negative whole value ends one lower: -2.5
// gives -3), right and top edges are value + 0.5 truncated toward zero; width and height are the
// differences. Nothing is clamped: negative sizes pass through as computed. Each edge goes through a
// checked signed conversion: NaN gives 0 and edges beyond the 32-bit range take its nearest end,
// where a plain conversion would be undefined.
GfxRectInt RectToIntRect(const Rectf& rect);

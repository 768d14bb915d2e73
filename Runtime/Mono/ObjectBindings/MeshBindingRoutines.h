#pragma once
// What the Graphics and Mesh bindings share: the render-target checks of Graphics.SetRenderTarget
// and the blend-shape reads and additions of Mesh. Each routine answers the text of the
// ArgumentException its binding raises, or null when the call is fine; nothing is changed before
// a refusal. Managed arrays arrive as their data and length (0 and null for a missing array).
// Main thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

struct BlendShapeData;
struct Vector3f;

// The managed RenderBuffer value: the render texture's instance id and its surface.
struct ScriptingRenderBuffer
{
    int32_t renderTextureInstanceID;
    RenderSurfaceBase* surface;
};

// Colours and depth must all come from render textures or all from the screen; only the first
// eight colour buffers are examined.
const char* ValidateRenderTargetBuffers(int colorCount, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer* depth);

const char* MeshGetBlendShapeName(const BlendShapeData& shapes, int shapeIndex, const char** name);
const char* MeshGetBlendShapeFrameCount(const BlendShapeData& shapes, int shapeIndex, int* frameCount);
// The shape is checked before the frame.
const char* MeshGetBlendShapeFrameWeight(const BlendShapeData& shapes, int shapeIndex, int frameIndex, float* weight);
// Every given array must hold exactly vertexCount elements; normals and tangents may be missing.
const char* MeshGetBlendShapeFrameVertices(const BlendShapeData& shapes, size_t vertexCount, int shapeIndex, int frameIndex,
                                           Vector3f* deltaVertices, size_t vertexLength, Vector3f* deltaNormals,
                                           size_t normalLength, Vector3f* deltaTangents, size_t tangentLength);
// A frame for the last channel (when the name is its name) or a new channel; a name of an earlier
// channel is refused, and so is a weight not above the channel's last.
const char* MeshAddBlendShapeFrame(BlendShapeData& shapes, size_t vertexCount, const char* name, float weight,
                                   const Vector3f* deltaVertices, size_t vertexLength, const Vector3f* deltaNormals,
                                   size_t normalLength, const Vector3f* deltaTangents, size_t tangentLength);

#pragma once
// What the Graphics and Mesh bindings share: the render-target checks of Graphics.SetRenderTarget
// and the blend-shape reads and additions of Mesh. Each routine answers the text of the
// ArgumentException its binding raises, or null when the call is fine; nothing is changed before
// a refusal. Managed arrays arrive as their data and length (0 and null for a missing array).
// Main thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class Mesh;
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

// Makes the buffers the current render targets: at most eight colour buffers, each with its load
// and store action, and the depth buffer with its own. When the first colour buffer names no render
// texture (id 0, or one that neither is in memory nor loads) or its surface is the screen's, the
// back buffer becomes the target instead. Check the buffers with ValidateRenderTargetBuffers first.
void SetRenderTargetFull(int colorCount, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer& depth,
                         int mipLevel, int cubeFace, int depthSlice, const int32_t* colorLoadActions,
                         const int32_t* colorStoreActions, int32_t depthLoadAction, int32_t depthStoreAction);
// SetRenderTargetFull with the load and store actions pending on the surfaces, which are taken
// from them (reset to 0) so that they apply to this binding only.
void SetRenderTargetWithPendingActions(int colorCount, const ScriptingRenderBuffer* colors,
                                       const ScriptingRenderBuffer& depth, int mipLevel, int cubeFace, int depthSlice);

// Vertex channels by number (0 position, 1 normal, 2 colour, 3-6 texture coordinates 0-3, 7 tangent)
// as managed arrays: colours as Color32 (asBytes) or Color, the others as Vector2, Vector3 or
// Vector4 by the dimension; one element per vertex, zeros where the mesh lacks the channel. Null,
// or nothing done, for another dimension (colours ignore it) or a channel outside 0-7.
ScriptingArrayPtr NewArrayFromMeshChannel(const Mesh& mesh, int channel, bool asBytes, int dimension);
// The same into the first vertex-count elements of an existing array (the rest keep their values);
// nothing for an array shorter than the vertex count.
void FillArrayFromMeshChannel(const Mesh& mesh, int channel, bool asBytes, int dimension, ScriptingArrayPtr values);
// The channel from the first count elements (a count beyond the array takes the elements it has);
// a null array removes the channel. Texture coordinates take the dimension; channels from 8 and
// texture coordinates of another dimension do nothing.
void SetMeshChannelFromArray(Mesh& mesh, int channel, bool asBytes, int dimension, ScriptingArrayPtr values, int32_t count);
// New int[] of the submesh's triangles (every submesh for -1) or of its stored indices. A bad
// submesh, and a line or point submesh asked for triangles, log with the mesh as context object.
ScriptingArrayPtr NewTrianglesArray(const Mesh& mesh, int32_t subMesh);
ScriptingArrayPtr NewIndicesArray(const Mesh& mesh, int32_t subMesh);
// The submesh's indices from the first count ints (as above); submesh -1 first leaves the mesh with
// one submesh and sets that one.
void SetMeshIndicesFromArray(Mesh& mesh, int32_t subMesh, int32_t topology, ScriptingArrayPtr indices, int32_t count,
                         bool calculateBounds);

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

// The blend-shape reads and additions of the Mesh bindings over the routines above: the same checks,
// raised as ArgumentException (never returning then). AddBlendShapeFrameFromArrays releases the
// converted name before it raises. Missing arrays count as empty; normals and tangents may be missing.
ScriptingStringPtr GetBlendShapeNameChecked(const Mesh& mesh, int shapeIndex);
int32_t GetBlendShapeFrameCountChecked(const Mesh& mesh, int shapeIndex);
float GetBlendShapeFrameWeightChecked(const Mesh& mesh, int shapeIndex, int frameIndex);
void GetBlendShapeFrameDeltas(const Mesh& mesh, int shapeIndex, int frameIndex, ScriptingArrayPtr deltaVertices,
                              ScriptingArrayPtr deltaNormals, ScriptingArrayPtr deltaTangents);
void AddBlendShapeFrameFromArrays(Mesh& mesh, ScriptingStringPtr shapeName, float weight, ScriptingArrayPtr deltaVertices,
                                  ScriptingArrayPtr deltaNormals, ScriptingArrayPtr deltaTangents);

#include "Runtime/Mono/ObjectBindings/MeshBindingRoutines.h"

#include "Runtime/Mesh/BlendShapeData.h"

#include <algorithm>

namespace
{
const char* const kEmptyColorBuffers = "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.";
const char* const kBadDepthBuffer = "Graphics.SetRenderTarget called with bad depth RenderBuffer.";
const char* const kBadColorBuffer = "Graphics.SetRenderTarget called with bad color RenderBuffer.";
const char* const kMixedColorBuffers =
    "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen RenderBuffers.";
const char* const kColorFromScreen =
    "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture";
const char* const kDepthFromScreen =
    "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture";
const char* const kShapeIndexOutOfRange = "Blend shape index out of range.";
const char* const kFrameIndexOutOfRange = "Blend shape frame index out of range.";
const char* const kOutputSizeMismatch = "GetBlendShapeFrameVertices() output arrays size must match mesh vertex count";
const char* const kInputSizeMismatch = "AddBlendShape() input arrays size must match mesh vertex count";
const char* const kNameExists = "Blend shape name already exists";
// The typo is kept: scripts and tools match this text.
const char* const kWeightNotIncreasing = "Blend shape frame weight must be greather than previous frame weight";

const int kMaxColorBuffers = 8;

bool FromScreen(const RenderSurfaceBase* surface)
{
    return surface != nullptr && surface->backBuffer != 0;
}

const char* CheckShape(const BlendShapeData& shapes, int shapeIndex)
{
    return shapeIndex < 0 || static_cast<size_t>(shapeIndex) >= shapes.channels.size() ? kShapeIndexOutOfRange : nullptr;
}

const char* CheckFrame(const BlendShapeData& shapes, int shapeIndex, int frameIndex)
{
    if (const char* error = CheckShape(shapes, shapeIndex))
        return error;
    const BlendShapeChannel& channel = shapes.channels[shapeIndex];
    if (frameIndex < 0 || frameIndex >= channel.frameCount)
        return kFrameIndexOutOfRange;
    // A channel that names frames beyond the lists (stored data) has none of them.
    const size_t frame = static_cast<size_t>(channel.frameIndex) + frameIndex;
    if (channel.frameIndex < 0 || frame >= shapes.shapes.size() || frame >= shapes.fullWeights.size())
        return kFrameIndexOutOfRange;
    return nullptr;
}

bool LengthsMatch(size_t vertexCount, size_t vertexLength, const void* normals, size_t normalLength,
                  const void* tangents, size_t tangentLength)
{
    return vertexLength == vertexCount && (normals == nullptr || normalLength == vertexCount) &&
           (tangents == nullptr || tangentLength == vertexCount);
}
} // namespace

const char* ValidateRenderTargetBuffers(int colorCount, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer* depth)
{
    if (colorCount <= 0 || colors == nullptr)
        return kEmptyColorBuffers;
    if (depth == nullptr || depth->surface == nullptr)
        return kBadDepthBuffer;
    const bool depthFromScreen = FromScreen(depth->surface);
    const bool colorFromScreen = FromScreen(colors[0].surface);
    if (colorFromScreen == depthFromScreen)
    {
        const int examined = std::min(colorCount, kMaxColorBuffers);
        for (int i = 0; i < examined; ++i)
        {
            if (colors[i].surface == nullptr)
                return kBadColorBuffer;
            if (FromScreen(colors[i].surface) != colorFromScreen)
                return kMixedColorBuffers;
        }
        return nullptr;
    }
    if (colors[0].surface == nullptr)
        return kBadColorBuffer;
    return colorFromScreen ? kColorFromScreen : kDepthFromScreen;
}

const char* MeshGetBlendShapeName(const BlendShapeData& shapes, int shapeIndex, const char** name)
{
    if (const char* error = CheckShape(shapes, shapeIndex))
        return error;
    *name = shapes.channels[shapeIndex].name.c_str();
    return nullptr;
}

const char* MeshGetBlendShapeFrameCount(const BlendShapeData& shapes, int shapeIndex, int* frameCount)
{
    if (const char* error = CheckShape(shapes, shapeIndex))
        return error;
    *frameCount = shapes.channels[shapeIndex].frameCount;
    return nullptr;
}

const char* MeshGetBlendShapeFrameWeight(const BlendShapeData& shapes, int shapeIndex, int frameIndex, float* weight)
{
    if (const char* error = CheckFrame(shapes, shapeIndex, frameIndex))
        return error;
    *weight = shapes.fullWeights[shapes.channels[shapeIndex].frameIndex + frameIndex];
    return nullptr;
}

const char* MeshGetBlendShapeFrameVertices(const BlendShapeData& shapes, size_t vertexCount, int shapeIndex, int frameIndex,
                                           Vector3f* deltaVertices, size_t vertexLength, Vector3f* deltaNormals,
                                           size_t normalLength, Vector3f* deltaTangents, size_t tangentLength)
{
    if (const char* error = CheckFrame(shapes, shapeIndex, frameIndex))
        return error;
    if (!LengthsMatch(vertexCount, vertexLength, deltaNormals, normalLength, deltaTangents, tangentLength))
        return kOutputSizeMismatch;
    const BlendShape& frame = shapes.shapes[shapes.channels[shapeIndex].frameIndex + frameIndex];
    shapes.GetFrameDeltas(frame, vertexCount, deltaVertices, deltaNormals, deltaTangents);
    return nullptr;
}

const char* MeshAddBlendShapeFrame(BlendShapeData& shapes, size_t vertexCount, const char* name, float weight,
                                   const Vector3f* deltaVertices, size_t vertexLength, const Vector3f* deltaNormals,
                                   size_t normalLength, const Vector3f* deltaTangents, size_t tangentLength)
{
    if (!LengthsMatch(vertexCount, vertexLength, deltaNormals, normalLength, deltaTangents, tangentLength))
        return kInputSizeMismatch;

    // Where the new frame goes (always after every frame there is) and its channel.
    size_t channelIndex = shapes.channels.size();
    int32_t firstFrame = 0;
    int32_t frameCount = 1;
    if (!shapes.channels.empty())
    {
        const int found = shapes.FindChannel(name);
        const BlendShapeChannel& last = shapes.channels.back();
        const int32_t endOfLast = last.frameIndex + last.frameCount;
        if (found < 0)
        {
            firstFrame = endOfLast;
        }
        else if (static_cast<size_t>(found) != shapes.channels.size() - 1)
        {
            return kNameExists;
        }
        else
        {
            if (endOfLast < 1 || static_cast<size_t>(endOfLast) > shapes.fullWeights.size() ||
                !(weight > shapes.fullWeights[endOfLast - 1]))
                return kWeightNotIncreasing;
            channelIndex = static_cast<size_t>(found);
            firstFrame = last.frameIndex;
            frameCount = last.frameCount + 1;
        }
    }

    const size_t frame = static_cast<size_t>(firstFrame) + frameCount - 1;
    shapes.shapes.resize(frame + 1);
    shapes.fullWeights.resize(frame + 1);
    shapes.AddFrameVertices(shapes.shapes[frame], vertexCount, deltaVertices, deltaNormals, deltaTangents);
    shapes.fullWeights[frame] = weight;
    if (channelIndex == shapes.channels.size())
        shapes.channels.push_back(BlendShapeChannel());
    shapes.channels[channelIndex].Set(name, firstFrame, frameCount);
    return nullptr;
}

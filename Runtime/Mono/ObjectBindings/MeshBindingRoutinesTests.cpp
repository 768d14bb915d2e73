// The render-target checks and blend-shape routines of the Graphics and Mesh bindings: which
// text each refusal answers, in which order the checks run, and what the accepted calls store.
#include "Runtime/Mesh/BlendShapeData.h"
#include "Runtime/Mono/ObjectBindings/MeshBindingRoutines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string TextOf(const char* error)
{
    return error != nullptr ? std::string(error) : std::string("ok");
}

TEST(RenderTargetChecks, EachCombinationAnswersItsTextInTheCheckingOrder)
{
    RenderSurfaceBase texture = {};
    RenderSurfaceBase screen = {};
    screen.backBuffer = 1;
    const ScriptingRenderBuffer fromTexture = {5, &texture};
    const ScriptingRenderBuffer fromScreen = {0, &screen};
    const ScriptingRenderBuffer noSurface = {7, nullptr};
    // Nine colour buffers whose ninth has no surface: only eight are examined.
    std::vector<ScriptingRenderBuffer> nine(9, fromTexture);
    nine[8] = noSurface;
    const std::vector<ScriptingRenderBuffer> mixed = {fromTexture, fromScreen};
    const std::vector<ScriptingRenderBuffer> holed = {fromTexture, noSurface};
    struct Case
    {
        const char* label;
        int count;
        const ScriptingRenderBuffer* colors;
        const ScriptingRenderBuffer* depth;
        const char* expected;
    };
    const Case cases[] = {
        {"no colours", 0, &fromTexture, &fromTexture, "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {"no colours and no depth", 0, nullptr, nullptr, "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {"no depth", 1, &fromTexture, nullptr, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {"depth without surface", 1, &fromTexture, &noSurface, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {"all from textures", 1, &fromTexture, &fromTexture, "ok"},
        {"all from the screen", 1, &fromScreen, &fromScreen, "ok"},
        {"ninth unexamined", 9, nine.data(), &fromTexture, "ok"},
        {"mixed colours", 2, mixed.data(), &fromTexture,
         "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen RenderBuffers."},
        {"a colour without surface", 2, holed.data(), &fromTexture, "Graphics.SetRenderTarget called with bad color RenderBuffer."},
        {"first colour without surface, depth from screen", 1, &noSurface, &fromScreen,
         "Graphics.SetRenderTarget called with bad color RenderBuffer."},
        {"colour from screen", 1, &fromScreen, &fromTexture,
         "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture"},
        {"depth from screen", 1, &fromTexture, &fromScreen,
         "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, TextOf(ValidateRenderTargetBuffers(c.count, c.colors, c.depth))) << c.label;
}

const size_t kVertexCount = 3;

std::vector<Vector3f> Deltas(float x)
{
    return std::vector<Vector3f>(kVertexCount, Vector3f(x, 0, 0));
}

const char* AddFrame(BlendShapeData& shapes, const char* name, float weight, const std::vector<Vector3f>& positions)
{
    return MeshAddBlendShapeFrame(shapes, kVertexCount, name, weight, positions.data(), positions.size(), nullptr, 0,
                                  nullptr, 0);
}

TEST(BlendShapeRoutines, FramesGoToTheLastChannelOrANewOneAndRefusalsChangeNothing)
{
    BlendShapeData shapes;
    ASSERT_EQ("ok", TextOf(AddFrame(shapes, "A", 0.5f, Deltas(1))));
    ASSERT_EQ("ok", TextOf(AddFrame(shapes, "A", 1.0f, Deltas(2))));
    ASSERT_EQ("ok", TextOf(AddFrame(shapes, "B", 0.25f, Deltas(3))));
    struct Refusal
    {
        const char* label;
        const char* name;
        float weight;
        size_t positionLength;
        size_t normalLength;
        const char* expected;
    };
    const std::vector<Vector3f> longer(kVertexCount + 1, Vector3f(1, 0, 0));
    const Refusal refusals[] = {
        {"an earlier channel", "A", 5.0f, kVertexCount, 0, "Blend shape name already exists"},
        {"an equal weight", "B", 0.25f, kVertexCount, 0, "Blend shape frame weight must be greather than previous frame weight"},
        {"a lower weight", "B", 0.1f, kVertexCount, 0, "Blend shape frame weight must be greather than previous frame weight"},
        {"short positions", "C", 1.0f, kVertexCount - 1, 0, "AddBlendShape() input arrays size must match mesh vertex count"},
        {"long normals", "C", 1.0f, kVertexCount, kVertexCount + 1, "AddBlendShape() input arrays size must match mesh vertex count"},
    };
    for (const Refusal& r : refusals)
    {
        EXPECT_EQ(r.expected, TextOf(MeshAddBlendShapeFrame(shapes, kVertexCount, r.name, r.weight, longer.data(), r.positionLength,
                                                            r.normalLength > 0 ? longer.data() : nullptr, r.normalLength,
                                                            nullptr, 0)))
            << r.label;
        EXPECT_EQ(2u, shapes.channels.size()) << r.label;
        EXPECT_EQ(3u, shapes.shapes.size()) << r.label;
        EXPECT_EQ(3u, shapes.fullWeights.size()) << r.label;
    }
    ASSERT_EQ("ok", TextOf(AddFrame(shapes, "B", 0.75f, Deltas(4))));
    ASSERT_EQ("ok", TextOf(AddFrame(shapes, "C", 1.0f, Deltas(5))));

    // A: frames 0-1, B: 2-3, C: 4.
    const std::vector<float> weights = {0.5f, 1.0f, 0.25f, 0.75f, 1.0f};
    EXPECT_EQ(weights, std::vector<float>(shapes.fullWeights.begin(), shapes.fullWeights.end()));
    struct Channel
    {
        const char* name;
        int first;
        int count;
    };
    const Channel channels[] = {{"A", 0, 2}, {"B", 2, 2}, {"C", 4, 1}};
    ASSERT_EQ(3u, shapes.channels.size());
    for (int i = 0; i < 3; ++i)
    {
        const char* name = nullptr;
        int count = -1;
        EXPECT_EQ("ok", TextOf(MeshGetBlendShapeName(shapes, i, &name)));
        EXPECT_STREQ(channels[i].name, name);
        EXPECT_EQ("ok", TextOf(MeshGetBlendShapeFrameCount(shapes, i, &count)));
        EXPECT_EQ(channels[i].count, count);
        EXPECT_EQ(channels[i].first, shapes.channels[i].frameIndex);
    }
    float weight = 0.0f;
    EXPECT_EQ("ok", TextOf(MeshGetBlendShapeFrameWeight(shapes, 1, 1, &weight)));
    EXPECT_EQ(0.75f, weight);
}

TEST(BlendShapeRoutines, ReadsCheckTheShapeThenTheFrameThenTheArrays)
{
    BlendShapeData shapes;
    ASSERT_EQ("ok", TextOf(AddFrame(shapes, "A", 1.0f, Deltas(2))));
    // All below 1e-5: the frame stores nothing and reads back as zeros.
    ASSERT_EQ("ok", TextOf(AddFrame(shapes, "A", 2.0f, Deltas(0.000001f))));
    std::vector<Vector3f> out(kVertexCount, Vector3f(9, 9, 9));
    std::vector<Vector3f> shortOut(kVertexCount - 1, Vector3f(9, 9, 9));
    struct Case
    {
        const char* label;
        int shape;
        int frame;
        Vector3f* positions;
        size_t positionLength;
        const char* expected;
    };
    const Case cases[] = {
        {"negative shape, bad frame", -1, 7, out.data(), out.size(), "Blend shape index out of range."},
        {"shape past the end", 1, 0, out.data(), out.size(), "Blend shape index out of range."},
        {"negative frame", 0, -1, out.data(), out.size(), "Blend shape frame index out of range."},
        {"frame past the end", 0, 2, shortOut.data(), shortOut.size(), "Blend shape frame index out of range."},
        {"short output", 0, 0, shortOut.data(), shortOut.size(),
         "GetBlendShapeFrameVertices() output arrays size must match mesh vertex count"},
        {"fine", 0, 0, out.data(), out.size(), "ok"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, TextOf(MeshGetBlendShapeFrameVertices(shapes, kVertexCount, c.shape, c.frame, c.positions,
                                                                    c.positionLength, nullptr, 0, nullptr, 0)))
            << c.label;
    }
    // The weight's checks are the same two, the shape first.
    float weight = -1.0f;
    EXPECT_EQ("Blend shape index out of range.", TextOf(MeshGetBlendShapeFrameWeight(shapes, -1, 9, &weight)));
    EXPECT_EQ("Blend shape frame index out of range.", TextOf(MeshGetBlendShapeFrameWeight(shapes, 0, 2, &weight)));
    EXPECT_EQ(-1.0f, weight);
    EXPECT_EQ("ok", TextOf(MeshGetBlendShapeFrameWeight(shapes, 0, 1, &weight)));
    EXPECT_EQ(2.0f, weight);
    EXPECT_EQ(2.0f, out[2].x);
    ASSERT_EQ("ok", TextOf(MeshGetBlendShapeFrameVertices(shapes, kVertexCount, 0, 1, out.data(), out.size(), nullptr, 0,
                                                          nullptr, 0)));
    for (const Vector3f& delta : out)
        EXPECT_EQ(0.0f, delta.x);
    EXPECT_EQ(0u, shapes.shapes[1].vertexCount);
    const char* name = nullptr;
    EXPECT_EQ("Blend shape index out of range.", TextOf(MeshGetBlendShapeName(shapes, 1, &name)));
    EXPECT_EQ(nullptr, name);
}
// Stored channels may claim more frames than the lists hold: those frames are out of range.
TEST(BlendShapeRoutines, AChannelClaimingFramesTheListsLackHasNoneOfThem)
{
    BlendShapeData shapes;
    ASSERT_EQ("ok", TextOf(AddFrame(shapes, "A", 1.0f, Deltas(2))));
    shapes.channels[0].frameCount = 3;
    float weight = -1.0f;
    EXPECT_EQ("ok", TextOf(MeshGetBlendShapeFrameWeight(shapes, 0, 0, &weight)));
    EXPECT_EQ("Blend shape frame index out of range.", TextOf(MeshGetBlendShapeFrameWeight(shapes, 0, 2, &weight)));
    std::vector<Vector3f> out(kVertexCount);
    EXPECT_EQ("Blend shape frame index out of range.",
              TextOf(MeshGetBlendShapeFrameVertices(shapes, kVertexCount, 0, 1, out.data(), out.size(), nullptr, 0, nullptr, 0)));
}
} // namespace

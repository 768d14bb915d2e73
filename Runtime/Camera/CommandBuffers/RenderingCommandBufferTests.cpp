// Command buffers as they are recorded: the stream's sizes and side storage as commands are
// recorded, cleared and copied.
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"

#include "Runtime/Camera/CommandBuffers/Testing/CommandBufferTestSupport.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace CommandBufferTestSupport;

// The stream rule written out independently: the number 4-aligned, the record at its alignment.
size_t Append(size_t size, size_t recordSize, size_t recordAlignment)
{
    size = (size + 3) & ~size_t(3);
    size += 4;
    size = (size + recordAlignment - 1) & ~(recordAlignment - 1);
    return size + recordSize;
}

template<class Record>
size_t Append(size_t size, size_t extra = 0)
{
    return Append(size, sizeof(Record) + extra, alignof(Record));
}

TEST(RenderingCommandBufferRecording, SizesFollowTheRecordsAfterEachCommandKind)
{
    BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
    EXPECT_EQ(0u, buffer->GetSizeInBytes());
    EXPECT_EQ(256u, buffer->GetCapacity());
    EXPECT_STREQ("Unnamed command buffer", buffer->GetName().c_str());

    // The two sizes that hold no pointer are the same on every build.
    buffer->ClearRenderTarget(7, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    EXPECT_EQ(32u, buffer->GetSizeInBytes());
    const float three[3] = {1.0f, 2.0f, 3.0f};
    buffer->SetGlobalFloatArray(5, three, 3);
    EXPECT_EQ(56u, buffer->GetSizeInBytes());
    buffer->Clear();

    const Matrix4x4f identity = Matrix4x4f::kIdentity;
    const Vector4f vector(1.0f, 2.0f, 3.0f, 4.0f);
    const Vector4f vectors[2] = {vector, vector};
    const Matrix4x4f matrices[2] = {identity, identity};
    const RenderTargetSpec colors[2] = {NamedTarget(1), NamedTarget(2)};
    struct Step
    {
        const char* command;
        void (*record)(RenderingCommandBuffer&, const Matrix4x4f&, const Vector4f*, const Matrix4x4f*,
                       const RenderTargetSpec*);
        size_t (*grow)(size_t);
    };
    const Step steps[] = {
        {"DrawRenderer", [](RenderingCommandBuffer& b, const Matrix4x4f&, const Vector4f*, const Matrix4x4f*,
                            const RenderTargetSpec*) { b.DrawRenderer(nullptr, nullptr, 0, -1); },
         [](size_t s) { return Append<RenderCommandDrawRenderer>(s); }},
        {"DrawMesh", [](RenderingCommandBuffer& b, const Matrix4x4f& m, const Vector4f*, const Matrix4x4f*,
                        const RenderTargetSpec*) { b.DrawMesh(m, nullptr, nullptr, 0, -1, nullptr); },
         [](size_t s) { return Append<RenderCommandDrawMesh>(s); }},
        {"DrawProcedural", [](RenderingCommandBuffer& b, const Matrix4x4f& m, const Vector4f*, const Matrix4x4f*,
                              const RenderTargetSpec*) { b.DrawProcedural(m, nullptr, 0, 0, 3, 1, nullptr); },
         [](size_t s) { return Append<RenderCommandDrawProcedural>(s); }},
        {"DrawProceduralIndirect",
         [](RenderingCommandBuffer& b, const Matrix4x4f& m, const Vector4f*, const Matrix4x4f*,
            const RenderTargetSpec*) { b.DrawProceduralIndirect(m, nullptr, 0, 0, 9, 16, nullptr); },
         [](size_t s) { return Append<RenderCommandDrawProcedural>(s); }},
        {"DrawMeshInstanced",
         [](RenderingCommandBuffer& b, const Matrix4x4f&, const Vector4f*, const Matrix4x4f* ms,
            const RenderTargetSpec*) { b.DrawMeshInstanced(nullptr, 0, nullptr, -1, ms, 2, nullptr); },
         [](size_t s) { return Append<RenderCommandDrawMeshInstanced>(s); }},
        {"SetRenderTarget", [](RenderingCommandBuffer& b, const Matrix4x4f&, const Vector4f*, const Matrix4x4f*,
                               const RenderTargetSpec*) { b.SetRenderTarget(NamedTarget(1), 0, -1, 0); },
         [](size_t s) { return Append<RenderCommandSetRenderTarget>(s); }},
        {"SetRenderTargetMulti",
         [](RenderingCommandBuffer& b, const Matrix4x4f&, const Vector4f*, const Matrix4x4f*,
            const RenderTargetSpec* cs) { b.SetRenderTargetMulti(2, cs, NamedTarget(3), 0, -1, 0); },
         [](size_t s) { return Append<RenderCommandSetRenderTargetMulti>(s); }},
        {"Blit", [](RenderingCommandBuffer& b, const Matrix4x4f&, const Vector4f*, const Matrix4x4f*,
                    const RenderTargetSpec*) { b.Blit(NamedTarget(1), BuiltinTarget(2), nullptr, -1); },
         [](size_t s) { return Append<RenderCommandBlit>(s); }},
        {"GetTemporaryRT", [](RenderingCommandBuffer& b, const Matrix4x4f&, const Vector4f*, const Matrix4x4f*,
                              const RenderTargetSpec*) { b.GetTemporaryRT(1, 64, 64, 0, 0, 1, 0, 1); },
         [](size_t s) { return Append<RenderCommandGetTemporaryRT>(s); }},
        {"ReleaseTemporaryRT", [](RenderingCommandBuffer& b, const Matrix4x4f&, const Vector4f*, const Matrix4x4f*,
                                  const RenderTargetSpec*) { b.ReleaseTemporaryRT(99); },
         [](size_t s) { return Append<RenderCommandReleaseTemporaryRT>(s); }},
        {"SetGlobalFloat", [](RenderingCommandBuffer& b, const Matrix4x4f&, const Vector4f*, const Matrix4x4f*,
                              const RenderTargetSpec*) { b.SetGlobalFloat(1, 2.0f); },
         [](size_t s) { return Append<RenderCommandSetGlobalFloat>(s); }},
        {"SetGlobalVector", [](RenderingCommandBuffer& b, const Matrix4x4f&, const Vector4f* vs, const Matrix4x4f*,
                               const RenderTargetSpec*) { b.SetGlobalVector(1, vs[0]); },
         [](size_t s) { return Append<RenderCommandSetGlobalVector>(s); }},
        {"SetGlobalMatrix", [](RenderingCommandBuffer& b, const Matrix4x4f& m, const Vector4f*, const Matrix4x4f*,
                               const RenderTargetSpec*) { b.SetGlobalMatrix(1, m); },
         [](size_t s) { return Append<RenderCommandSetGlobalMatrix>(s); }},
        {"SetGlobalTexture", [](RenderingCommandBuffer& b, const Matrix4x4f&, const Vector4f*, const Matrix4x4f*,
                                const RenderTargetSpec*) { b.SetGlobalTexture(1, NamedTarget(2)); },
         [](size_t s) { return Append<RenderCommandSetGlobalTexture>(s); }},
        {"SetGlobalBuffer", [](RenderingCommandBuffer& b, const Matrix4x4f&, const Vector4f*, const Matrix4x4f*,
                               const RenderTargetSpec*) { b.SetGlobalBuffer(1, 0); },
         [](size_t s) { return Append<RenderCommandSetGlobalBuffer>(s); }},
        {"SetGlobalVectorArray",
         [](RenderingCommandBuffer& b, const Matrix4x4f&, const Vector4f* vs, const Matrix4x4f*,
            const RenderTargetSpec*) { b.SetGlobalVectorArray(1, vs, 2); },
         [](size_t s) { return Append<RenderCommandSetGlobalArray>(s, 2 * 16); }},
        {"SetGlobalMatrixArray",
         [](RenderingCommandBuffer& b, const Matrix4x4f&, const Vector4f*, const Matrix4x4f* ms,
            const RenderTargetSpec*) { b.SetGlobalMatrixArray(1, ms, 2); },
         [](size_t s) { return Append<RenderCommandSetGlobalArray>(s, 2 * 64); }},
        {"SetShadowSamplingMode",
         [](RenderingCommandBuffer& b, const Matrix4x4f&, const Vector4f*, const Matrix4x4f*,
            const RenderTargetSpec*) { b.SetShadowSamplingMode(NamedTarget(1), 1); },
         [](size_t s) { return Append<RenderCommandSetShadowSamplingMode>(s); }},
        {"IssuePluginEvent", [](RenderingCommandBuffer& b, const Matrix4x4f&, const Vector4f*, const Matrix4x4f*,
                                const RenderTargetSpec*) { b.IssuePluginEvent(&CountPluginEvent, 3); },
         [](size_t s) { return Append<RenderCommandIssuePluginEvent>(s); }},
    };
    size_t expected = 0;
    for (const Step& step : steps)
    {
        step.record(*buffer, identity, vectors, matrices, colors);
        expected = step.grow(expected);
        EXPECT_EQ(expected, buffer->GetSizeInBytes()) << step.command;
    }
    // DrawRenderer, DrawMesh and DrawMeshInstanced each take a node; the setters flag global state.
    EXPECT_EQ(3u, buffer->GetRenderNodeCount());
    EXPECT_TRUE(buffer->HasGlobalState());
    // Past the first block the stream grows by its step.
    EXPECT_EQ(256u + 8192u, buffer->GetCapacity());
}

// Each command alone on a fresh buffer: whether it marks the buffer as needing preparation before
// a run (draws, targets and blits, temporaries, global textures and shadow sampling) and whether it
// counts as global state (the setters).
TEST(RenderingCommandBufferRecording, EachCommandMarksPreparationAndGlobalStateByItsKind)
{
    struct Case
    {
        const char* command;
        void (*record)(RenderingCommandBuffer&);
        bool preparation;
        bool globalState;
    };
    const Case cases[] = {
        {"SetRenderTargetMulti",
         [](RenderingCommandBuffer& b) {
             const RenderTargetSpec colors[2] = {NamedTarget(1), NamedTarget(2)};
             b.SetRenderTargetMulti(2, colors, NamedTarget(3), 0, -1, 0);
         },
         true, false},
        {"Blit", [](RenderingCommandBuffer& b) { b.Blit(NamedTarget(1), BuiltinTarget(2), nullptr, -1); }, true, false},
        {"ClearRenderTarget",
         [](RenderingCommandBuffer& b) { b.ClearRenderTarget(7, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0); }, false,
         false},
        {"GetTemporaryRT", [](RenderingCommandBuffer& b) { b.GetTemporaryRT(1, 64, 64, 0, 0, 1, 0, 1); }, true, false},
        {"ReleaseTemporaryRT", [](RenderingCommandBuffer& b) { b.ReleaseTemporaryRT(99); }, false, false},
        {"SetGlobalMatrix", [](RenderingCommandBuffer& b) { b.SetGlobalMatrix(1, Matrix4x4f::kIdentity); }, false, true},
        {"SetGlobalTexture", [](RenderingCommandBuffer& b) { b.SetGlobalTexture(1, NamedTarget(2)); }, true, true},
        {"SetGlobalBuffer", [](RenderingCommandBuffer& b) { b.SetGlobalBuffer(1, 0); }, false, true},
        // Without values the elements are recorded as zeros.
        {"SetGlobalMatrixArray", [](RenderingCommandBuffer& b) { b.SetGlobalMatrixArray(1, nullptr, 2); }, false, true},
        {"SetShadowSamplingMode", [](RenderingCommandBuffer& b) { b.SetShadowSamplingMode(NamedTarget(1), 1); }, true,
         false},
        {"IssuePluginEvent", [](RenderingCommandBuffer& b) { b.IssuePluginEvent(&CountPluginEvent, 3); }, false, false},
    };
    for (const Case& c : cases)
    {
        BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
        c.record(*buffer);
        EXPECT_NE(0u, buffer->GetSizeInBytes()) << c.command;
        EXPECT_EQ(c.preparation, buffer->NeedsPreparation()) << c.command;
        EXPECT_EQ(c.globalState, buffer->HasGlobalState()) << c.command;
    }
}

// An array's values follow its header in the stream, a single value as well as several.
TEST(RenderingCommandBufferRecording, ArrayValuesFollowTheirHeaderEvenForOneValue)
{
    for (const int count : {1, 3})
    {
        BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
        const float values[3] = {2.5f, 3.5f, 4.5f};
        buffer->SetGlobalFloatArray(5, values, count);
        // The number's 4 bytes, then the header, then the values.
        const uint8_t* elements = buffer->GetStreamData() + 4 + sizeof(RenderCommandSetGlobalArray);
        for (int i = 0; i < count; ++i)
        {
            float recorded = 0.0f;
            std::memcpy(&recorded, elements + i * sizeof(float), sizeof(float));
            EXPECT_EQ(values[i], recorded) << count << " " << i;
        }
    }
}

TEST(RenderingCommandBufferRecording, ClearKeepsNameAndCapacityAndReleasesEveryBlock)
{
    BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
    buffer->SetName("Kept");
    ShaderPropertySheet* block = ShaderPropertySheet::Create(kMemShader);
    const float value[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    block->SetVector(7, value);
    for (int i = 0; i < 40; ++i)
        buffer->DrawMesh(Matrix4x4f::kIdentity, nullptr, nullptr, 0, -1, block);
    ASSERT_EQ(40u, buffer->GetPropertyBlockCount());
    // Two recordings of one block are two independent copies.
    EXPECT_NE(buffer->GetPropertyBlock(0), buffer->GetPropertyBlock(1));
    EXPECT_NE(block, buffer->GetPropertyBlock(0));
    const size_t capacity = buffer->GetCapacity();
    EXPECT_GT(capacity, 256u);
    buffer->Clear();
    EXPECT_EQ(0u, buffer->GetSizeInBytes());
    EXPECT_EQ(capacity, buffer->GetCapacity());
    EXPECT_EQ(0u, buffer->GetPropertyBlockCount());
    EXPECT_EQ(0u, buffer->GetRenderNodeCount());
    EXPECT_FALSE(buffer->HasGlobalState());
    EXPECT_STREQ("Kept", buffer->GetName().c_str());
    EXPECT_EQ(1, block->GetRefCount());
    block->Release();
}

TEST(RenderingCommandBufferRecording, ACopyHasBlocksOfItsOwnAndClearingItLeavesTheSource)
{
    BufferReference source(RenderingCommandBuffer::Create(kMemRenderer));
    source->SetName("Source");
    ShaderPropertySheet* block = ShaderPropertySheet::Create(kMemShader);
    block->SetFloat(3, 0.5f);
    source->DrawMesh(Matrix4x4f::kIdentity, nullptr, nullptr, 0, -1, block);
    source->SetGlobalFloat(3, 1.0f);
    block->Release();

    BufferReference copy(RenderingCommandBuffer::CreateCopy(*source));
    EXPECT_EQ(1, copy->GetRefCount());
    EXPECT_STREQ("Source", copy->GetName().c_str());
    ASSERT_EQ(source->GetSizeInBytes(), copy->GetSizeInBytes());
    EXPECT_EQ(0, memcmp(source->GetStreamData(), copy->GetStreamData(), source->GetSizeInBytes()));
    ASSERT_EQ(1u, copy->GetPropertyBlockCount());
    EXPECT_NE(source->GetPropertyBlock(0), copy->GetPropertyBlock(0));
    EXPECT_EQ(1u, copy->GetRenderNodeCount());
    EXPECT_TRUE(copy->HasGlobalState());

    copy->Clear();
    EXPECT_EQ(1u, source->GetPropertyBlockCount());
    EXPECT_EQ(0.5f, source->GetPropertyBlock(0)->GetFloatAt(source->GetPropertyBlock(0)->Find(kShaderPropertyFloat, 3)));
    EXPECT_NE(0u, source->GetSizeInBytes());
}

TEST(RenderingCommandBufferRecording, AColourRecordsTheSameCommandAsAVector)
{
    BufferReference colour(RenderingCommandBuffer::Create(kMemRenderer));
    BufferReference vector(RenderingCommandBuffer::Create(kMemRenderer));
    // No colour-space conversion: values that a conversion would change.
    colour->SetGlobalColor(11, ColorRGBA(0.5f, 0.25f, 0.75f, 0.2f));
    vector->SetGlobalVector(11, Vector4f(0.5f, 0.25f, 0.75f, 0.2f));
    ASSERT_EQ(vector->GetSizeInBytes(), colour->GetSizeInBytes());
    EXPECT_EQ(0, memcmp(vector->GetStreamData(), colour->GetStreamData(), vector->GetSizeInBytes()));
    int32_t number;
    memcpy(&number, colour->GetStreamData(), sizeof(number));
    EXPECT_EQ(12, number);
}

TEST(RenderingCommandBufferRecording, InstancedDrawsWithoutABlockHoldOnlyTheMatrices)
{
    FastPropertyName matrices;
    matrices.Init("zanth_ObjectToWorldArray");
    BufferReference buffer(RenderingCommandBuffer::Create(kMemRenderer));
    Matrix4x4f pose[3];
    for (int i = 0; i < 3; ++i)
    {
        pose[i] = Matrix4x4f::kIdentity;
        pose[i].Get(0, 3) = static_cast<float>(i + 1);
    }
    buffer->DrawMeshInstanced(nullptr, 0, nullptr, -1, pose, 3, nullptr);
    ASSERT_EQ(1u, buffer->GetPropertyBlockCount());
    const ShaderPropertySheet& block = *buffer->GetPropertyBlock(0);
    EXPECT_EQ(1, block.GetPropertyCount());
    const int index = block.Find(kShaderPropertyMatrix, matrices.index);
    ASSERT_GE(index, 0);
    int count = 0;
    const uint8_t* values = block.GetArrayAt(index, &count);
    ASSERT_EQ(3, count);
    EXPECT_EQ(0, memcmp(pose, values, sizeof(pose)));
}
} // namespace

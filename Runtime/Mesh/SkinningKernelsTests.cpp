#include "Runtime/Mesh/SkinningKernels.h"

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/BlendShapeData.h"
#include "Runtime/Mesh/BoneInfluence.h"
#include "Tools/Testing/FastTestRandom.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
struct alignas(16) AlignedMatrix
{
    Matrix4x4f m;
};
static_assert(sizeof(AlignedMatrix) == 64, "bone matrices lie back to back");

struct TwoBoneRecord
{
    float weight[2];
    int32_t boneIndex[2];
};

enum Channels
{
    kPositions,
    kNormals,
    kTangents
};

struct Layout
{
    int stride;
    int normalOffset;
    int tangentOffset;
};

// The skinned stream layouts the renderer produces (12, 24 and 40) and the widest the drivers
// accept.
const Layout kLayouts[] = {{12, -1, -1}, {24, 12, -1}, {40, 12, 24}, {48, 16, 32}};

bool LayoutHolds(Channels channels, const Layout& layout)
{
    return (channels < kNormals || layout.normalOffset >= 0) && (channels < kTangents || layout.tangentOffset >= 0);
}

struct SkinFixture
{
    std::vector<uint8_t> in;
    std::vector<uint8_t> initialOut;
    std::vector<uint8_t> influences;
    std::vector<AlignedMatrix> matrices;
    SkinningStreams streams;

    SkinFixture(int bones, Channels channels, const Layout& layout, int vertexCount, uint32_t seed)
    {
        FastTestRandom random(seed);
        const int boneCount = 7;
        matrices.resize(boneCount);
        for (AlignedMatrix& matrix : matrices)
            for (float& e : matrix.m.m_Data)
                e = random.Between(-10.0f, 10.0f);
        // Every byte starts random, so that lane 3 of every group and the gaps hold garbage (NaN
        // patterns included); the channels then get plain floats.
        in.resize(static_cast<size_t>(layout.stride) * vertexCount);
        random.Fill(in.data(), in.size());
        initialOut.resize(in.size() + 64);
        random.Fill(initialOut.data(), initialOut.size());
        for (int v = 0; v < vertexCount; ++v)
        {
            uint8_t* vertex = in.data() + static_cast<size_t>(v) * layout.stride;
            const int offsets[3] = {0, layout.normalOffset, layout.tangentOffset};
            for (int c = 0; c < 3; ++c)
            {
                if (offsets[c] < 0)
                    continue;
                float xyz[3];
                for (float& component : xyz)
                    component = random.Between(-10.0f, 10.0f);
                std::memcpy(vertex + offsets[c], xyz, sizeof(xyz));
            }
        }
        const size_t recordSize = bones == 1 ? 4 : bones == 2 ? 16 : 32;
        influences.resize(recordSize * vertexCount);
        int32_t runBone = 0;
        for (int v = 0; v < vertexCount; ++v)
        {
            uint8_t* record = influences.data() + recordSize * v;
            if (bones == 1)
            {
                // Runs of vertices on one bone, as a skin has them, broken now and then.
                if (v == 0 || random.Next() % 6 == 0)
                    runBone = static_cast<int32_t>(random.Next() % boneCount);
                std::memcpy(record, &runBone, 4);
            }
            else
            {
                for (int k = 0; k < bones; ++k)
                {
                    const float w = (random.Next() % 5 == 0) ? 0.0f : random.Unit();
                    const int32_t bone = static_cast<int32_t>(random.Next() % boneCount);
                    std::memcpy(record + 4 * k, &w, 4);
                    std::memcpy(record + 4 * bones + 4 * k, &bone, 4);
                }
            }
        }
        streams.influences = influences.data();
        streams.bonesPerVertex = bones;
        streams.boneMatrices = &matrices[0].m;
        streams.inVertices = in.data();
        streams.inStride = layout.stride;
        streams.outStride = layout.stride;
        streams.normalOffset = layout.normalOffset;
        streams.tangentOffset = layout.tangentOffset;
        streams.hasNormals = channels >= kNormals;
        streams.hasTangents = channels >= kTangents;
        streams.vertexCount = vertexCount;
    }

    std::vector<uint8_t> Run(void (*skin)(const SkinningStreams&))
    {
        std::vector<uint8_t> out = initialOut;
        SkinningStreams s = streams;
        s.outVertices = out.data();
        skin(s);
        return out;
    }

    // The blend and the transform written out from their definition: blended columns summed
    // bone by bone, then x, y, z against the columns plus the translation, lane 3 from the source,
    // the groups stored in channel order and vertex order.
    std::vector<uint8_t> Evaluate() const
    {
        std::vector<uint8_t> out = initialOut;
        const int bones = streams.bonesPerVertex;
        const uint8_t* const inBytes = in.data();
        // Past the last source vertex there is nothing to carry; those bytes are never stored
        // either (below).
        const uint8_t* const sourceEnd = inBytes + in.size();
        // The last vertex's groups end at its stride: what lies past it is never touched.
        uint8_t* const end = out.data() + static_cast<size_t>(streams.vertexCount) * streams.outStride;
        const uint8_t* const influenceBytes = influences.data();
        const AlignedMatrix* const boneMatrices = matrices.data();
        for (int v = 0; v < streams.vertexCount; ++v)
        {
            float weights[4] = {1, 0, 0, 0};
            int32_t indices[4] = {0, 0, 0, 0};
            if (bones == 1)
                std::memcpy(indices, influenceBytes + 4 * v, 4);
            else
            {
                const uint8_t* record = influenceBytes + static_cast<size_t>(bones) * 8 * v;
                std::memcpy(weights, record, 4 * bones);
                std::memcpy(indices, record + 4 * bones, 4 * bones);
            }
            // Column c, row r of bone k's matrix is M[k][c * 4 + r].
            const float* M[4];
            for (int k = 0; k < 4; ++k)
                M[k] = boneMatrices[indices[k]].m.m_Data;
            float C[4][4];
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                {
                    const int e = c * 4 + r;
                    if (bones == 1)
                        C[c][r] = M[0][e];
                    else if (bones == 2)
                        C[c][r] = weights[0] * M[0][e] + weights[1] * M[1][e];
                    else
                        C[c][r] = ((weights[0] * M[0][e] + weights[1] * M[1][e]) + weights[2] * M[2][e]) +
                                  weights[3] * M[3][e];
                }
            const uint8_t* source = inBytes + static_cast<size_t>(v) * streams.inStride;
            uint8_t* target = end - static_cast<size_t>(streams.vertexCount - v) * streams.outStride;
            const auto store = [&](int offset, bool translate) {
                float p[3];
                std::memcpy(p, source + offset, 12);
                float result[3];
                for (int r = 0; r < 3; ++r)
                {
                    result[r] = (p[0] * C[0][r] + p[1] * C[1][r]) + p[2] * C[2][r];
                    if (translate)
                        result[r] = result[r] + C[3][r];
                }
                uint8_t group[16] = {};
                std::memcpy(group, result, 12);
                const size_t carried = std::min<size_t>(4, static_cast<size_t>(sourceEnd - (source + offset + 12)));
                std::memcpy(group + 12, source + offset + 12, carried);
                const size_t room = static_cast<size_t>(end - (target + offset));
                std::memcpy(target + offset, group, std::min<size_t>(16, room));
            };
            store(0, true);
            if (streams.hasNormals)
                store(streams.normalOffset, false);
            if (streams.hasNormals && streams.hasTangents)
                store(streams.tangentOffset, false);
        }
        return out;
    }
};

size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Nearly always equal: one compare of the whole, and a walk only to name the byte.
    if (a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0)
        return SIZE_MAX;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return i;
    return a.size() == b.size() ? SIZE_MAX : std::min(a.size(), b.size());
}

TEST(SkinningKernels, VectorAndScalarKernelsAgreeBitForBitWithTheSumsInTheirOrder)
{
    const int counts[] = {1, 2, 3, 17, 1000, 100000};
    uint32_t seed = 1;
    for (int bones : {1, 2, 4})
        for (Channels channels : {kPositions, kNormals, kTangents})
            for (const Layout& layout : kLayouts)
            {
                if (!LayoutHolds(channels, layout))
                    continue;
                for (int count : counts)
                {
                    SCOPED_TRACE(testing::Message() << "bones " << bones << " channels " << channels << " stride "
                                                    << layout.stride << " vertices " << count);
                    SkinFixture fixture(bones, channels, layout, count, seed++);
                    const std::vector<uint8_t> vector = fixture.Run(SkinVertices);
                    const std::vector<uint8_t> scalar = fixture.Run(SkinVerticesScalar);
                    const std::vector<uint8_t> expected = fixture.Evaluate();
                    ASSERT_EQ(SIZE_MAX, FirstDifference(vector, scalar));
                    ASSERT_EQ(SIZE_MAX, FirstDifference(scalar, expected));
                    ASSERT_NE(fixture.initialOut, vector) << "something was written";
                }
            }
}

// A page of bytes followed by an inaccessible one: anything touched past the end faults.
class GuardedPage
{
public:
    GuardedPage()
    {
        m_Page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* memory = mmap(nullptr, m_Page * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_Base = memory == MAP_FAILED ? nullptr : static_cast<uint8_t*>(memory);
        if (m_Base != nullptr)
            mprotect(m_Base + m_Page, m_Page, PROT_NONE);
    }
    ~GuardedPage()
    {
        if (m_Base != nullptr)
            munmap(m_Base, m_Page * 2);
    }
    uint8_t* Base() const { return m_Base; }
    // `bytes` bytes that end where the guard begins.
    uint8_t* Tail(size_t bytes) const { return m_Base + m_Page - bytes; }
    size_t Size() const { return m_Page; }

private:
    uint8_t* m_Base = nullptr;
    size_t m_Page = 0;
};

TEST(SkinningKernels, TheLastVertexTouchesOnlyItsOwnBytes)
{
    struct Case
    {
        int bones;
        Channels channels;
        Layout layout;
        int vertexCount;
    };
    std::vector<Case> cases;
    for (int bones : {1, 2, 4})
    {
        cases.push_back({bones, kPositions, {12, -1, -1}, 3});
        // Packed positions go four at a time: two groups, then the last vertex.
        cases.push_back({bones, kPositions, {12, -1, -1}, 9});
        for (Channels channels : {kPositions, kNormals, kTangents})
            for (const Layout& layout : kLayouts)
                if (LayoutHolds(channels, layout))
                    cases.push_back({bones, channels, layout, 1});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "bones " << c.bones << " channels " << c.channels << " stride "
                                        << c.layout.stride << " vertices " << c.vertexCount);
        SkinFixture fixture(c.bones, c.channels, c.layout, c.vertexCount, 77);
        GuardedPage input;
        GuardedPage output;
        ASSERT_NE(nullptr, input.Base());
        ASSERT_NE(nullptr, output.Base());
        const size_t bytes = fixture.in.size();
        uint8_t* in = input.Tail(bytes);
        std::memcpy(in, fixture.in.data(), bytes);
        std::memset(output.Base(), 0xA5, output.Size());
        uint8_t* out = output.Tail(bytes);
        SkinningStreams s = fixture.streams;
        s.inVertices = in;
        s.outVertices = out;
        for (auto skin : {SkinVertices, SkinVerticesScalar})
        {
            std::memset(output.Base(), 0xA5, output.Size());
            skin(s);
            for (uint8_t* b = output.Base(); b < out; ++b)
                ASSERT_EQ(0xA5, *b) << "written " << (out - b) << " bytes before the output";
            // The transformed position reached the output.
            float position[3];
            std::memcpy(position, out + bytes - c.layout.stride, 12);
            fixture.initialOut.assign(bytes, 0xA5);
            const std::vector<uint8_t> expected = fixture.Evaluate();
            EXPECT_EQ(0, std::memcmp(expected.data(), out, bytes));
        }
    }
}

Matrix4x4f TestMatrix(float scale)
{
    const float e[16] = {2 * scale, 0.5f, 0, 0, -0.25f, 3 * scale, 1, 0, 0.75f, 0, scale, 0, 4, -5, 6, 1};
    return Matrix4x4f(e);
}

TEST(SkinningKernels, WeightsAreUsedAsStored)
{
    std::vector<AlignedMatrix> matrices = {{TestMatrix(1)}, {TestMatrix(1)}, {TestMatrix(-3)}};
    const float vertex[4] = {1.5f, -2, 0.5f, 0};
    const Vector3f p(vertex[0], vertex[1], vertex[2]);
    const Vector3f mp = matrices[0].m.MultiplyPoint3(p);
    const Vector3f other = matrices[2].m.MultiplyPoint3(p);

    TwoBoneRecord two = {{0.5f, 0.25f}, {0, 1}};
    BoneInfluence four = {{0.5f, 0.25f, 0, 0}, {0, 1, 2, 2}};
    TwoBoneRecord exactTwo = {{1, 0}, {0, 2}};
    BoneInfluence exactFour = {{1, 0, 0, 0}, {0, 2, 2, 2}};
    const int32_t one = 0;
    struct Case
    {
        const char* name;
        int bones;
        const void* influence;
        Vector3f expected;
        bool exact;
    };
    const Case cases[] = {
        {"two bones, 0.5 and 0.25 of one matrix", 2, &two, mp * 0.75f, false},
        {"four bones, 0.5 and 0.25 of one matrix", 4, &four, mp * 0.75f, false},
        {"two bones, 1 and 0", 2, &exactTwo, Vector3f(), true},
        {"four bones, 1 and 0", 4, &exactFour, Vector3f(), true},
    };
    float oneBone[4];
    SkinningStreams s;
    s.boneMatrices = &matrices[0].m;
    s.inVertices = vertex;
    s.inStride = s.outStride = 16;
    s.vertexCount = 1;
    s.influences = &one;
    s.bonesPerVertex = 1;
    s.outVertices = oneBone;
    SkinVertices(s);
    EXPECT_NEAR(mp.x, oneBone[0], 1e-4f);
    EXPECT_NE(other.x, oneBone[0]);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (auto skin : {SkinVertices, SkinVerticesScalar})
        {
            float out[4] = {};
            s.influences = c.influence;
            s.bonesPerVertex = c.bones;
            s.outVertices = out;
            skin(s);
            if (c.exact)
                EXPECT_EQ(0, std::memcmp(oneBone, out, 12));
            else
            {
                EXPECT_NEAR(c.expected.x, out[0], 1e-5f * std::fabs(c.expected.x) + 1e-6f);
                EXPECT_NEAR(c.expected.y, out[1], 1e-5f * std::fabs(c.expected.y) + 1e-6f);
                EXPECT_NEAR(c.expected.z, out[2], 1e-5f * std::fabs(c.expected.z) + 1e-6f);
            }
        }
    }
}

TEST(SkinningKernels, TangentsWithoutNormalsAreNotTransformedAndOddBoneCountsWriteNothing)
{
    SkinFixture fixture(4, kPositions, kLayouts[2], 5, 3);
    fixture.streams.hasTangents = true;
    fixture.initialOut.assign(fixture.in.begin(), fixture.in.end());
    for (auto skin : {SkinVertices, SkinVerticesScalar})
    {
        const std::vector<uint8_t> out = fixture.Run(skin);
        for (int v = 0; v < 5; ++v)
        {
            const size_t at = static_cast<size_t>(v) * 40;
            EXPECT_EQ(0, std::memcmp(fixture.in.data() + at + 16, out.data() + at + 16, 24)) << "vertex " << v;
            EXPECT_NE(0, std::memcmp(fixture.in.data() + at, out.data() + at, 12)) << "position skinned";
        }
    }
    for (int bones : {0, 3, 5, -1})
    {
        SkinFixture odd(4, kTangents, kLayouts[1], 4, 9);
        odd.streams.bonesPerVertex = bones;
        EXPECT_EQ(odd.initialOut, odd.Run(SkinVertices)) << bones;
        EXPECT_EQ(odd.initialOut, odd.Run(SkinVerticesScalar)) << bones;
    }
}

// --- Blend shapes ---

// One channel whose frames move vertex 0 along their own axis (frame k by one unit along axis
// k), so the position after the pass reads back the weight each frame was applied with.
struct ShapeFixture
{
    BlendShapeData data;
    std::vector<float> vertices;
    SkinningStreams streams;

    ShapeFixture(const std::vector<float>& fullWeights, int stride = 12, bool normals = false, bool tangents = false)
    {
        const int vertexCount = 2;
        for (size_t k = 0; k < fullWeights.size(); ++k)
        {
            std::vector<Vector3f> positions(vertexCount, Vector3f(0, 0, 0));
            std::vector<Vector3f> offsets(vertexCount, Vector3f(0, 0, 0));
            const Vector3f axis(k % 3 == 0 ? 1.0f : 0.0f, k % 3 == 1 ? 1.0f : 0.0f, k % 3 == 2 ? 1.0f : 0.0f);
            positions[0] = axis;
            offsets[0] = axis;
            MeshBlendShape frame;
            data.AddFrame(positions.data(), offsets.data(), offsets.data(), vertexCount, frame);
            data.shapes.push_back(frame);
            data.fullWeights.push_back(fullWeights[k]);
        }
        MeshBlendShapeChannel channel;
        BlendShapeData::InitChannel("smile", 0, static_cast<int32_t>(fullWeights.size()), channel);
        data.channels.push_back(channel);
        vertices.assign(static_cast<size_t>(stride / 4) * vertexCount, 0.0f);
        streams.inVertices = vertices.data();
        streams.inStride = stride;
        streams.vertexCount = vertexCount;
        streams.hasNormals = normals;
        streams.hasTangents = tangents;
        streams.normalOffset = 12;
        streams.tangentOffset = 24;
        streams.blendShapes = &data;
    }

    std::vector<float> Apply(const std::vector<float>& weights)
    {
        streams.blendShapeWeights = weights.data();
        streams.blendShapeWeightCount = static_cast<int32_t>(weights.size());
        std::vector<float> out(vertices.size(), -1.0f);
        ApplyBlendShapes(streams, out.data());
        return out;
    }
};

TEST(BlendShapeApplication, FramesAreChosenAndInterpolatedByTheChannelWeight)
{
    struct Case
    {
        std::vector<float> fullWeights;
        float weight;
        Vector3f applied; // weight of frame 0, 1, 2
    };
    const Case cases[] = {
        {{50, 100}, 75, {0.5f, 0.5f, 0}},
        {{50, 100}, 25, {0.5f, 0, 0}},
        {{50, 100}, 100, {0, 1, 0}},
        {{50, 100}, 200, {0, 1, 0}},
        {{50, 100}, 50, {1, 0, 0}},
        {{100}, 150, {1, 0, 0}},
        {{100}, 40, {0.4f, 0, 0}},
        {{100}, 0.0001f, {0, 0, 0}},
        {{100}, 0.01f, {0, 0, 0}}, // its frame weight 1e-4 is skipped
        {{100}, -20, {0, 0, 0}},
        {{100}, 0, {0, 0, 0}},
        {{10, 20, 40}, 30, {0, 0.5f, 0.5f}},
        {{10, 20, 40}, 15, {0.5f, 0.5f, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fullWeights.size() << " frames, weight " << c.weight);
        ShapeFixture fixture(c.fullWeights);
        const std::vector<float> out = fixture.Apply({c.weight});
        EXPECT_NEAR(c.applied.x, out[0], 1e-6f);
        EXPECT_NEAR(c.applied.y, out[1], 1e-6f);
        EXPECT_NEAR(c.applied.z, out[2], 1e-6f);
        EXPECT_EQ(0.0f, out[3]) << "vertex 1 was copied and not moved";
    }
}

TEST(BlendShapeApplication, WhatAFrameAddsFollowsTheFrameAndTheStream)
{
    struct Case
    {
        const char* name;
        bool streamNormals, streamTangents, frameNormals, frameTangents;
        bool normalMoves, tangentMoves;
    };
    const Case cases[] = {
        {"frame without normals, stream with normals and tangents", true, true, false, false, false, false},
        {"frame with both, stream with normals only", true, false, true, true, true, false},
        {"frame with both, stream with both", true, true, true, true, true, true},
        {"frame with normals only, stream with both", true, true, true, false, true, false},
        {"stream without normals", false, true, true, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShapeFixture fixture({100}, 40, c.streamNormals, c.streamTangents);
        fixture.data.shapes[0].hasNormals = c.frameNormals;
        fixture.data.shapes[0].hasTangents = c.frameTangents;
        const std::vector<float> out = fixture.Apply({100});
        EXPECT_EQ(1.0f, out[0]);
        EXPECT_EQ(c.normalMoves ? 1.0f : 0.0f, out[3]);
        EXPECT_EQ(c.tangentMoves ? 1.0f : 0.0f, out[6]);
        EXPECT_EQ(0.0f, out[9]) << "tangent w is never touched";
    }
}

TEST(BlendShapeApplication, OffsetsAccumulateAndBadRecordsAreNotRead)
{
    ShapeFixture fixture({100});
    // A second channel on the same frame: offsets add up in channel order.
    MeshBlendShapeChannel second;
    BlendShapeData::InitChannel("frown", 0, 1, second);
    fixture.data.channels.push_back(second);
    EXPECT_NEAR(1.5f, fixture.Apply({100, 50})[0], 1e-6f);
    // A weight beyond the channels is ignored.
    EXPECT_NEAR(1.5f, fixture.Apply({100, 50, 100})[0], 1e-6f);

    // An entry at or past the vertex count moves nothing; a channel whose frames lie outside the
    // frame list is skipped.
    fixture.data.vertices[0].index = 2;
    EXPECT_EQ(0.0f, fixture.Apply({100})[0]);
    fixture.data.vertices[0].index = 0;
    fixture.data.channels[0].frameCount = 5;
    fixture.data.channels[1].frameIndex = -1;
    const std::vector<float> skipped = fixture.Apply({100, 100});
    EXPECT_EQ(0.0f, skipped[0]);
    // A frame whose records run past the list reads only the stored ones.
    fixture.data.channels[0].frameCount = 1;
    fixture.data.shapes[0].vertexCount = 50;
    EXPECT_EQ(1.0f, fixture.Apply({100})[0]);
}

TEST(BlendShapeApplication, FourVerticesFindTheirEntriesByLowerBound)
{
    BlendShapeData data;
    std::vector<Vector3f> positions(8, Vector3f(0, 0, 0));
    positions[3] = Vector3f(1, 2, 3);
    positions[7] = Vector3f(10, 20, 30);
    std::vector<Vector3f> normals(8, Vector3f(0, 0, 0));
    normals[7] = Vector3f(0, 0, 4);
    MeshBlendShape frame;
    data.AddFrame(positions.data(), normals.data(), nullptr, 8, frame);
    ASSERT_EQ(2u, frame.vertexCount);
    data.shapes.push_back(frame);
    data.fullWeights.push_back(100);
    MeshBlendShapeChannel channel;
    BlendShapeData::InitChannel("c", 0, 1, channel);
    data.channels.push_back(channel);

    const float weight = 50;
    SkinningStreams s;
    s.blendShapes = &data;
    s.blendShapeWeights = &weight;
    s.blendShapeWeightCount = 1;
    s.vertexCount = 8;
    for (bool hasNormals : {true, false})
    {
        s.hasNormals = hasNormals;
        const int32_t indices[4] = {7, 5, 3, 0};
        float p[12] = {};
        float n[12] = {};
        ApplyBlendShapesToFourVertices(s, indices, p, n);
        EXPECT_EQ((std::vector<float>{5, 0, 0.5f, 0, 10, 0, 1, 0, 15, 0, 1.5f, 0}), std::vector<float>(p, p + 12));
        EXPECT_EQ(hasNormals ? 2.0f : 0.0f, n[8]);
        EXPECT_EQ(0.0f, n[10]);
    }
}
} // namespace

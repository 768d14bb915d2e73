#include "Runtime/ParticleSystem/Modules/MeshShapeSources.h"

#include "Runtime/Math/Random.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/Asset/SkinningData.h"
#include "Runtime/Mesh/BoneInfluence.h"
#include "Runtime/Mesh/SkinningKernels.h"
#include "Runtime/Mesh/TriangleStrips.h"
#include "Runtime/ParticleSystem/Modules/EmissionShapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace MeshShapeSourcesDetail
{
// A slot is 16 bits wide.
constexpr uint32_t kMaxSlots = 65535;

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f u = b - a;
    const Vector3f v = c - a;
    const Vector3f n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    return 0.5f * std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
}

bool IsIncluded(uint32_t subMesh, bool useMaterialIndex, int32_t materialIndex)
{
    return !useMaterialIndex || int64_t(subMesh) == int64_t(materialIndex);
}

uint8_t FloatToByte(float value)
{
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return uint8_t(clamped * 255.0f + 0.5f);
}

uint32_t PackBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint8_t bytes[4] = {r, g, b, a};
    uint32_t word;
    memcpy(&word, bytes, sizeof(word));
    return word;
}

uint32_t ColorByte(uint32_t color, int channel)
{
    uint8_t bytes[4];
    memcpy(bytes, &color, sizeof(bytes));
    return bytes[channel];
}

float Clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// The triangle each lane's area target falls in, walking the table from its largest triangle; a
// target past the summed areas takes the last triangle.
void PickByArea(SimdRandom& random, const MeshSampleSource& source, uint32_t picked[4])
{
    float target[4];
    EmissionShapes::Range(random, 0.0f, source.totalArea, target);
    for (int lane = 0; lane < 4; ++lane)
    {
        float sum = 0.0f;
        uint32_t i = 0;
        for (; i < source.triangleCount; ++i)
        {
            sum += source.triangles[i].area;
            if (target[lane] <= sum)
                break;
        }
        picked[lane] = i < source.triangleCount ? i : source.triangleCount - 1;
    }
}

// The weighted point of each lane's triangle; colours blend by the weights in bytes.
void Blend(const MeshSampleSource& source, const uint32_t picked[4], const float w[3][4], MeshSamples& out)
{
    const MeshVertexSource& v = *source.vertices;
    for (int lane = 0; lane < 4; ++lane)
    {
        const TriangleRecord& t = source.triangles[picked[lane]];
        const uint32_t corners[3] = {t.corner0, t.corner1, t.corner2};
        Vector3f p(0.0f, 0.0f, 0.0f), n(0.0f, 0.0f, 0.0f);
        uint32_t sum[4] = {0, 0, 0, 0};
        for (int c = 0; c < 3; ++c)
        {
            const float weight = w[c][lane];
            p = p + v.Position(corners[c]) * weight;
            n = n + v.Normal(corners[c]) * weight;
            if (source.vertexColors)
            {
                const uint32_t q = uint32_t(weight * 255.0f);
                const uint32_t scaled = MultiplyColorBytes(v.Color(corners[c]), PackBytes(uint8_t(q), uint8_t(q), uint8_t(q), uint8_t(q)));
                for (int channel = 0; channel < 4; ++channel)
                    sum[channel] += ColorByte(scaled, channel);
            }
        }
        out.position[0][lane] = p.x;
        out.position[1][lane] = p.y;
        out.position[2][lane] = p.z;
        out.normal[0][lane] = n.x;
        out.normal[1][lane] = n.y;
        out.normal[2][lane] = n.z;
        out.color[lane] = source.vertexColors
                              ? PackBytes(uint8_t(std::min(255u, sum[0])), uint8_t(std::min(255u, sum[1])),
                                          uint8_t(std::min(255u, sum[2])), uint8_t(std::min(255u, sum[3])))
                              : source.slotColors[t.slot];
    }
}
} // namespace MeshShapeSourcesDetail

uint32_t MultiplyColorBytes(uint32_t a, uint32_t b)
{
    uint8_t x[4], y[4], r[4];
    memcpy(x, &a, sizeof(x));
    memcpy(y, &b, sizeof(y));
    for (int i = 0; i < 4; ++i)
    {
        const uint32_t m = uint32_t(x[i]) * uint32_t(y[i]) + 128u;
        r[i] = uint8_t((m + (m >> 8)) >> 8);
    }
    uint32_t out;
    memcpy(&out, r, sizeof(out));
    return out;
}

int32_t BuildMeshTriangleTable(const SharedMeshData& data, bool useMaterialIndex, int32_t materialIndex,
                               dynamic_array<TriangleRecord>& table, float& totalArea)
{
    using namespace MeshShapeSourcesDetail;
    table.clear();
    totalArea = 0.0f;
    MeshVertexSource vertices;
    if (!vertices.Init(data, false))
        return -1;
    const uint32_t vertexCount = vertices.GetVertexCount();
    const size_t indexWords = data.m_IndexBuffer.size() / sizeof(uint16_t);
    const uint16_t* indexData = reinterpret_cast<const uint16_t*>(data.m_IndexBuffer.data());

    // Every included sub-mesh is checked before anything is kept: one bad sub-mesh rejects the mesh.
    uint32_t included = 0;
    size_t triangles = 0;
    for (uint32_t s = 0; s < data.m_SubMeshes.size(); ++s)
    {
        if (!IsIncluded(s, useMaterialIndex, materialIndex))
            continue;
        const SubMesh& sub = data.m_SubMeshes[s];
        const size_t first = sub.firstByte / sizeof(uint16_t);
        if (sub.indexCount == 0 || (sub.topology != kTopologyTriangles && sub.topology != kTopologyTriangleStrip) ||
            sub.firstByte % sizeof(uint16_t) != 0 || first > indexWords || sub.indexCount > indexWords - first)
            return -1;
        for (uint32_t k = 0; k < sub.indexCount; ++k)
            if (indexData[first + k] >= vertexCount)
                return -1;
        if (++included > kMaxSlots)
            return -1;
        triangles += sub.topology == kTopologyTriangles ? sub.indexCount / 3
                                                        : CountStripTriangles(indexData + first, sub.indexCount);
    }

    table.reserve(triangles);
    dynamic_array<uint16_t> list(kMemTempAlloc);
    uint16_t slot = 0;
    for (uint32_t s = 0; s < data.m_SubMeshes.size(); ++s)
    {
        if (!IsIncluded(s, useMaterialIndex, materialIndex))
            continue;
        const SubMesh& sub = data.m_SubMeshes[s];
        const uint16_t* indices = indexData + sub.firstByte / sizeof(uint16_t);
        size_t count = sub.indexCount / 3 * 3;
        if (sub.topology == kTopologyTriangleStrip)
        {
            list.resize_uninitialized(CountStripTriangles(indices, sub.indexCount) * 3);
            StripToTriangleList(indices, sub.indexCount, list.data());
            indices = list.data();
            count = list.size();
        }
        float area = 0.0f;
        for (size_t k = 0; k < count; k += 3)
        {
            const uint16_t a = indices[k], b = indices[k + 1], c = indices[k + 2];
            const float triangleArea = TriangleArea(vertices.Position(a), vertices.Position(b), vertices.Position(c));
            table.push_back(TriangleRecord{triangleArea, a, b, c, slot});
            area += triangleArea;
        }
        totalArea += area;
        ++slot;
    }
    std::stable_sort(table.begin(), table.end(),
                     [](const TriangleRecord& x, const TriangleRecord& y) { return x.area > y.area; });
    return int32_t(included);
}

bool MeshVertexSource::Init(const SharedMeshData& data, bool swappedColors)
{
    const VertexData& v = data.vertexData;
    *this = MeshVertexSource();
    m_VertexCount = v.GetVertexCount();
    m_SwappedColors = swappedColors;
    const ChannelInfo& position = v.GetChannel(kVertexChannelVertex);
    if (!v.HasChannel(kVertexChannelVertex) || position.format != kVertexFormatFloat || position.dimension != 3)
        return false;
    m_Positions = v.GetChannelPointer(kVertexChannelVertex, 0);
    m_PositionStride = v.GetChannelStride(kVertexChannelVertex);
    const ChannelInfo& normal = v.GetChannel(kVertexChannelNormal);
    if (v.HasChannel(kVertexChannelNormal) && normal.format == kVertexFormatFloat && normal.dimension == 3)
    {
        m_Normals = v.GetChannelPointer(kVertexChannelNormal, 0);
        m_NormalStride = v.GetChannelStride(kVertexChannelNormal);
    }
    const ChannelInfo& color = v.GetChannel(kVertexChannelColor);
    if (v.HasChannel(kVertexChannelColor) && color.dimension == 4 &&
        (color.format == kVertexFormatFloat || color.format == kVertexFormatUNorm8))
    {
        m_Colors = v.GetChannelPointer(kVertexChannelColor, 0);
        m_ColorStride = v.GetChannelStride(kVertexChannelColor);
        m_FloatColors = color.format == kVertexFormatFloat;
    }
    return m_Positions != nullptr || m_VertexCount == 0;
}

Vector3f MeshVertexSource::Position(uint32_t vertex) const
{
    float p[3];
    memcpy(p, m_Positions + size_t(vertex) * m_PositionStride, sizeof(p));
    Vector3f position(p[0], p[1], p[2]);
    if (m_Skinning != nullptr)
    {
        Vector3f normal = RawNormal(vertex);
        Deform(vertex, position, normal);
    }
    return position;
}

Vector3f MeshVertexSource::Normal(uint32_t vertex) const
{
    Vector3f normal = RawNormal(vertex);
    if (m_Skinning != nullptr)
    {
        float p[3];
        memcpy(p, m_Positions + size_t(vertex) * m_PositionStride, sizeof(p));
        Vector3f position(p[0], p[1], p[2]);
        Deform(vertex, position, normal);
    }
    return normal;
}

Vector3f MeshVertexSource::RawNormal(uint32_t vertex) const
{
    if (m_Normals == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    float n[3];
    memcpy(n, m_Normals + size_t(vertex) * m_NormalStride, sizeof(n));
    return Vector3f(n[0], n[1], n[2]);
}

void MeshVertexSource::Deform(uint32_t vertex, Vector3f& position, Vector3f& normal) const
{
    const SkinningData& skin = *m_Skinning;
    if (skin.blendShapeWeightCount > 0 && skin.blendShapes != nullptr)
    {
        // The blend-shape kernel works on four vertices: this one takes the first lane, the rest skip.
        const int32_t indices[4] = {int32_t(vertex), -1, -1, -1};
        float p[12] = {position.x, 0, 0, 0, position.y, 0, 0, 0, position.z, 0, 0, 0};
        float n[12] = {normal.x, 0, 0, 0, normal.y, 0, 0, 0, normal.z, 0, 0, 0};
        SkinningStreams streams = skin.Streams();
        streams.hasNormals = m_Normals != nullptr;
        ApplyBlendShapesToFourVertices(streams, indices, p, n);
        position = Vector3f(p[0], p[4], p[8]);
        normal = Vector3f(n[0], n[4], n[8]);
    }
    if (skin.boneCount <= 0 || skin.influences == nullptr || skin.boneMatrices == nullptr ||
        int64_t(vertex) >= int64_t(skin.vertexCount))
        return;
    // A bone index past the bones leaves the vertex where its blend shapes put it.
    const auto inRange = [&](int32_t bone) { return bone >= 0 && bone < skin.boneCount; };
    Matrix4x4f blended;
    const auto blend = [&](const float* weights, const int32_t* bones, int count) {
        for (int k = 0; k < count; ++k)
            if (!inRange(bones[k]))
                return false;
        for (int e = 0; e < 16; ++e)
        {
            float sum = 0.0f;
            for (int k = 0; k < count; ++k)
                sum += weights[k] * skin.boneMatrices[bones[k]].m_Data[e];
            blended.m_Data[e] = sum;
        }
        return true;
    };
    if (skin.bonesPerVertex == 1)
    {
        const int32_t bone = static_cast<const int32_t*>(skin.influences)[vertex];
        if (!inRange(bone))
            return;
        blended = skin.boneMatrices[bone];
    }
    else if (skin.bonesPerVertex == 2)
    {
        const BoneInfluence2& influence = static_cast<const BoneInfluence2*>(skin.influences)[vertex];
        if (!blend(influence.weight, influence.boneIndex, 2))
            return;
    }
    else if (skin.bonesPerVertex == 4)
    {
        const BoneInfluence& influence = static_cast<const BoneInfluence*>(skin.influences)[vertex];
        if (!blend(influence.weight, influence.boneIndex, 4))
            return;
    }
    else
        return;
    position = blended.MultiplyPoint3(position);
    normal = blended.MultiplyVector3(normal);
}

uint32_t MeshVertexSource::Color(uint32_t vertex) const
{
    using namespace MeshShapeSourcesDetail;
    const uint8_t* at = m_Colors + size_t(vertex) * m_ColorStride;
    uint8_t bytes[4];
    if (m_FloatColors)
    {
        float c[4];
        memcpy(c, at, sizeof(c));
        for (int i = 0; i < 4; ++i)
            bytes[i] = FloatToByte(c[i]);
    }
    else
        memcpy(bytes, at, sizeof(bytes));
    if (m_SwappedColors)
        std::swap(bytes[0], bytes[2]);
    return PackBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
}

void SampleMeshVertices(SimdRandom& random, const MeshSampleSource& source, MeshSamples& out)
{
    int32_t triangle[4], corner[4];
    EmissionShapes::RangeInt(random, 0, int32_t(source.triangleCount), triangle);
    EmissionShapes::RangeInt(random, 0, 3, corner);
    const MeshVertexSource& v = *source.vertices;
    for (int lane = 0; lane < 4; ++lane)
    {
        const TriangleRecord& t = source.triangles[triangle[lane]];
        const uint32_t vertex = corner[lane] == 0 ? t.corner0 : corner[lane] == 1 ? t.corner1 : t.corner2;
        const Vector3f p = v.Position(vertex);
        const Vector3f n = v.Normal(vertex);
        out.position[0][lane] = p.x;
        out.position[1][lane] = p.y;
        out.position[2][lane] = p.z;
        out.normal[0][lane] = n.x;
        out.normal[1][lane] = n.y;
        out.normal[2][lane] = n.z;
        out.color[lane] = source.vertexColors ? v.Color(vertex) : source.slotColors[t.slot];
    }
}

void SampleMeshEdge(SimdRandom& random, const MeshSampleSource& source, MeshSamples& out)
{
    using namespace MeshShapeSourcesDetail;
    uint32_t picked[4];
    PickByArea(random, source, picked);
    float h[4];
    EmissionShapes::Range(random, 0.0f, 3.0f, h);
    float w[3][4];
    for (int lane = 0; lane < 4; ++lane)
    {
        // Along the perimeter: corner 0 to 1 for h in [0, 1], 1 to 2 for [1, 2], 2 back to 0.
        w[0][lane] = Clamp01(h[lane] - 2.0f) + Clamp01(1.0f - h[lane]);
        w[1][lane] = Clamp01(h[lane]) - Clamp01(h[lane] - 1.0f);
        w[2][lane] = Clamp01(h[lane] - 1.0f) - Clamp01(h[lane] - 2.0f);
    }
    Blend(source, picked, w, out);
}

void SampleMeshTriangle(SimdRandom& random, const MeshSampleSource& source, MeshSamples& out)
{
    using namespace MeshShapeSourcesDetail;
    uint32_t picked[4];
    PickByArea(random, source, picked);
    float t[4], u[4];
    EmissionShapes::Unit(random, t);
    EmissionShapes::Unit(random, u);
    float w[3][4];
    for (int lane = 0; lane < 4; ++lane)
    {
        // A point past the diagonal folds back into the triangle.
        if (t[lane] + u[lane] > 1.0f)
        {
            t[lane] = 1.0f - t[lane];
            u[lane] = 1.0f - u[lane];
        }
        w[0][lane] = t[lane];
        w[1][lane] = u[lane];
        w[2][lane] = 1.0f - t[lane] - u[lane];
    }
    Blend(source, picked, w, out);
}

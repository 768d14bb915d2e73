#include "Tools/GIDataWriter/GIDataWriter.h"

#include "Platform/GIKit/GIKit.h"
#include "Platform/GIKit/GIKitFormat.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace GIDataWriter
{
namespace
{
struct Vec
{
    float x, y, z;
};

Vec Make(const float v[3]) { return Vec{v[0], v[1], v[2]}; }
Vec Add(Vec a, Vec b) { return Vec{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec Sub(Vec a, Vec b) { return Vec{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Scale(Vec a, float s) { return Vec{a.x * s, a.y * s, a.z * s}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) { return Vec{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(Vec a) { return std::sqrt(Dot(a, a)); }
Vec Normalise(Vec a)
{
    const float l = Length(a);
    return l > 0.0f ? Scale(a, 1.0f / l) : a;
}

struct Point
{
    Vec position;
    Vec normal;
    float area;
    int32_t cluster;
    int32_t texelX, texelY;
    uint64_t instance;
};

struct Cluster
{
    Vec centroid;
    Vec normal;
    float area;
    std::vector<int32_t> points;
};

// Slab test: does the ray origin + t * direction hit the box for t in (tMin, tMax)?
bool RayHitsBox(const Box& box, Vec origin, Vec direction, float tMin, float tMax)
{
    const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {direction.x, direction.y, direction.z};
    for (int k = 0; k < 3; ++k)
    {
        if (std::fabs(d[k]) < 1e-12f)
        {
            if (o[k] < box.min[k] || o[k] > box.max[k])
                return false;
            continue;
        }
        float t0 = (box.min[k] - o[k]) / d[k], t1 = (box.max[k] - o[k]) / d[k];
        if (t0 > t1)
        {
            const float swap = t0;
            t0 = t1;
            t1 = swap;
        }
        tMin = t0 > tMin ? t0 : tMin;
        tMax = t1 < tMax ? t1 : tMax;
        if (tMin > tMax)
            return false;
    }
    return true;
}

bool RayHitsQuad(const Quad& q, Vec origin, Vec direction, float tMin)
{
    const Vec u = Make(q.edgeU), v = Make(q.edgeV), n = Cross(u, v);
    const float denom = Dot(n, direction);
    if (std::fabs(denom) < 1e-12f)
        return false;
    const float t = Dot(n, Sub(Make(q.origin), origin)) / denom;
    if (t <= tMin)
        return false;
    const Vec hit = Sub(Add(origin, Scale(direction, t)), Make(q.origin));
    const float s = Dot(hit, u) / Dot(u, u), r = Dot(hit, v) / Dot(v, v);
    return s >= 0.0f && s <= 1.0f && r >= 0.0f && r <= 1.0f;
}

bool SegmentBlocked(const Scene& scene, Vec from, Vec to)
{
    const Vec d = Sub(to, from);
    for (const Box& box : scene.boxes)
        if (RayHitsBox(box, from, d, 1e-4f, 1.0f - 1e-4f))
            return true;
    return false;
}

// Sky rays are stopped by boxes and by every quad.
bool SkyBlocked(const Scene& scene, Vec origin, Vec direction)
{
    for (const Box& box : scene.boxes)
        if (RayHitsBox(box, origin, direction, 1e-4f, 1e30f))
            return true;
    for (const Quad& q : scene.quads)
        if (RayHitsQuad(q, origin, direction, 1e-4f))
            return true;
    return false;
}

void Put(std::vector<uint8_t>& out, const void* data, size_t bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + bytes);
}

template<class T>
void PutValue(std::vector<uint8_t>& out, const T& value)
{
    Put(out, &value, sizeof(value));
}

template<class T>
RawBlock BlockOf(uint16_t type, const std::vector<T>& records)
{
    RawBlock block{type, 0, static_cast<int32_t>(records.size() * sizeof(T)), {}};
    block.data.resize(records.size() * sizeof(T));
    if (!records.empty())
        std::memcpy(block.data.data(), records.data(), block.data.size());
    return block;
}

std::vector<uint8_t> FixedPart(const void* data, size_t bytes)
{
    std::vector<uint8_t> out;
    Put(out, data, bytes);
    return out;
}

bool Mkdirs(const std::string& path)
{
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/')
        {
            const std::string prefix = path.substr(0, i);
            if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    return true;
}

// The common prefix, fixed part and blocks of a stored kit structure, checked against the bytes.
struct Parsed
{
    const uint8_t* fixed;
    std::vector<GIKit::DataBlock> blocks;
    bool ok;
};

Parsed ParseStructure(const std::vector<uint8_t>& bytes, uint32_t version, size_t fixedSize, int blockCount)
{
    Parsed parsed{nullptr, {}, false};
    size_t at = 8 + fixedSize;
    uint32_t header[2];
    if (bytes.size() < at)
        return parsed;
    std::memcpy(header, bytes.data(), 8);
    if (header[0] != GIKit::kDataMagic || header[1] != version)
        return parsed;
    parsed.fixed = bytes.data() + 8;
    for (int i = 0; i < blockCount; ++i)
    {
        GIKit::DataBlock block{nullptr, 0, 0, 0};
        if (bytes.size() - at < 8)
            break;
        std::memcpy(&block.m_Type, bytes.data() + at, 2);
        std::memcpy(&block.m_Extra, bytes.data() + at + 2, 2);
        std::memcpy(&block.m_Length, bytes.data() + at + 4, 4);
        at += 8;
        if (block.m_Length > 0)
        {
            if (bytes.size() - at < static_cast<size_t>(block.m_Length))
                break;
            block.m_Data = GIKit::GeoAlignedMalloc(static_cast<size_t>(block.m_Length), 16, __FILE__, __LINE__, "block->m_Data");
            if (block.m_Data == nullptr)
                break;
            std::memcpy(block.m_Data, bytes.data() + at, static_cast<size_t>(block.m_Length));
            at += static_cast<size_t>(block.m_Length);
        }
        parsed.blocks.push_back(block);
    }
    parsed.ok = static_cast<int>(parsed.blocks.size()) == blockCount;
    return parsed;
}

void FreeParsed(Parsed& parsed)
{
    for (GIKit::DataBlock& b : parsed.blocks)
        GIKit::GeoAlignedFree(b.m_Data, __FILE__, __LINE__, "block->m_Data");
    parsed.blocks.clear();
}

template<class T>
T* Allocate(const char* description)
{
    void* memory = GIKit::GeoAlignedMalloc(sizeof(T), 16, __FILE__, __LINE__, description);
    return memory == nullptr ? nullptr : new (memory) T();
}
} // namespace

int32_t ClusterIndex(const Scene& scene, int32_t quad, int32_t u, int32_t v)
{
    int32_t base = 0;
    for (int32_t i = 0; i < quad; ++i)
        base += scene.quads[static_cast<size_t>(i)].clustersU * scene.quads[static_cast<size_t>(i)].clustersV;
    return base + v * scene.quads[static_cast<size_t>(quad)].clustersU + u;
}

Scene FloorScene(int32_t outputWidth, int32_t outputHeight, uint64_t instanceHash)
{
    Scene scene;
    Quad q{};
    q.edgeU[0] = 1.0f;
    q.edgeV[1] = 1.0f;
    q.pointsU = q.pointsV = 4;
    q.clustersU = q.clustersV = 2;
    q.texelWidth = outputWidth;
    q.texelHeight = outputHeight;
    q.instanceHash = instanceHash;
    scene.quads.push_back(q);
    scene.outputWidth = outputWidth;
    scene.outputHeight = outputHeight;
    return scene;
}

bool Bake(const Scene& scene, Files& files)
{
    using namespace GIKit;
    if (scene.quads.empty() || scene.outputWidth <= 0 || scene.outputHeight <= 0)
        return false;
    const int32_t albedoWidth = (scene.outputWidth + 1) / 2, albedoHeight = (scene.outputHeight + 1) / 2;

    // Points and clusters.
    std::vector<Point> points;
    std::vector<Cluster> clusters;
    for (size_t qi = 0; qi < scene.quads.size(); ++qi)
    {
        const Quad& q = scene.quads[qi];
        if (q.pointsU <= 0 || q.pointsV <= 0 || q.clustersU <= 0 || q.clustersV <= 0 || q.texelWidth <= 0 ||
            q.texelHeight <= 0 || q.texelX < 0 || q.texelY < 0 || q.texelX + q.texelWidth > scene.outputWidth ||
            q.texelY + q.texelHeight > scene.outputHeight)
            return false;
        const Vec u = Make(q.edgeU), v = Make(q.edgeV), n = Normalise(Cross(u, v));
        const float area = Length(Cross(u, v)) / static_cast<float>(q.pointsU * q.pointsV);
        const int32_t clusterBase = static_cast<int32_t>(clusters.size());
        for (int32_t c = 0; c < q.clustersU * q.clustersV; ++c)
            clusters.push_back(Cluster{Vec{0, 0, 0}, n, 0.0f, {}});
        for (int32_t j = 0; j < q.pointsV; ++j)
            for (int32_t i = 0; i < q.pointsU; ++i)
            {
                const float s = (static_cast<float>(i) + 0.5f) / static_cast<float>(q.pointsU);
                const float t = (static_cast<float>(j) + 0.5f) / static_cast<float>(q.pointsV);
                Point p;
                p.position = Add(Make(q.origin), Add(Scale(u, s), Scale(v, t)));
                p.normal = n;
                p.area = area;
                const int32_t cu = static_cast<int32_t>(s * static_cast<float>(q.clustersU));
                const int32_t cv = static_cast<int32_t>(t * static_cast<float>(q.clustersV));
                p.cluster = clusterBase + (cv < q.clustersV ? cv : q.clustersV - 1) * q.clustersU + (cu < q.clustersU ? cu : q.clustersU - 1);
                p.texelX = static_cast<int32_t>((static_cast<float>(q.texelX) + s * static_cast<float>(q.texelWidth)) / 2.0f);
                p.texelY = static_cast<int32_t>((static_cast<float>(q.texelY) + t * static_cast<float>(q.texelHeight)) / 2.0f);
                p.texelX = p.texelX < albedoWidth ? p.texelX : albedoWidth - 1;
                p.texelY = p.texelY < albedoHeight ? p.texelY : albedoHeight - 1;
                p.instance = q.instanceHash;
                Cluster& cluster = clusters[static_cast<size_t>(p.cluster)];
                cluster.centroid = Add(cluster.centroid, Scale(p.position, area));
                cluster.area += area;
                cluster.points.push_back(static_cast<int32_t>(points.size()));
                points.push_back(p);
            }
    }
    for (Cluster& c : clusters)
        c.centroid = Scale(c.centroid, 1.0f / c.area);

    // Input workspace.
    const InputHeaderRecord inputHeader{static_cast<int32_t>(points.size()), static_cast<int32_t>(clusters.size()), albedoWidth,
                                        albedoHeight};
    std::vector<InputPointRecord> pointRecords;
    std::vector<int32_t> pointClusters;
    std::vector<InputPointTexelRecord> pointTexels;
    std::vector<uint64_t> pointInstances;
    for (const Point& p : points)
    {
        pointRecords.push_back(InputPointRecord{{p.position.x, p.position.y, p.position.z}, {p.normal.x, p.normal.y, p.normal.z}, p.area});
        pointClusters.push_back(p.cluster);
        pointTexels.push_back(InputPointTexelRecord{p.texelX, p.texelY});
        pointInstances.push_back(p.instance);
    }
    files.iws = WriteStructureFile(kDataMagic, kInputWorkspaceVersion, FixedPart(scene.systemGuid, 16),
                                   {BlockOf(kBlockInputHeader, std::vector<InputHeaderRecord>{inputHeader}),
                                    BlockOf(kBlockInputPoints, pointRecords), BlockOf(kBlockInputPointClusters, pointClusters),
                                    BlockOf(kBlockInputPointTexels, pointTexels)});

    // Material data.
    std::vector<uint64_t> distinct;
    for (uint64_t h : pointInstances)
    {
        bool seen = false;
        for (uint64_t d : distinct)
            seen = seen || d == h;
        if (!seen)
            distinct.push_back(h);
    }
    const MaterialHeaderRecord materialHeader{static_cast<int32_t>(points.size()), static_cast<int32_t>(distinct.size())};
    files.caw = WriteStructureFile(kDataMagic, kMaterialDataVersion, FixedPart(scene.systemGuid, 16),
                                   {BlockOf(kBlockMaterialHeader, std::vector<MaterialHeaderRecord>{materialHeader}),
                                    BlockOf(kBlockMaterialPointInstances, pointInstances)});

    // Visibility: the occlusion mask and the sky seen above each point.
    {
        std::vector<uint8_t> block;
        const VisibilityHeaderRecord header{static_cast<uint32_t>(points.size()), kOcclusionDirectionCount};
        PutValue(block, header);
        for (const Point& p : points)
        {
            VisibilityPointRecord record{0.0f, 0, 0};
            int above = 0, open = 0;
            const Vec origin = Add(p.position, Scale(p.normal, 1e-3f));
            for (int k = 0; k < kOcclusionDirectionCount; ++k)
            {
                float d[3];
                OcclusionDirection(k, d);
                const Vec dir = Make(d);
                const bool blocked = SkyBlocked(scene, origin, dir);
                if (blocked)
                    (k < 32 ? record.occlusionLow : record.occlusionHigh) |= 1u << (k & 31);
                if (Dot(dir, p.normal) > 0.0f)
                {
                    ++above;
                    open += blocked ? 0 : 1;
                }
            }
            record.skyVisibility = above > 0 ? static_cast<float>(open) / static_cast<float>(above) : 0.0f;
            PutValue(block, record);
        }
        files.vis.clear();
        PutValue(files.vis, static_cast<uint32_t>(block.size()));
        Put(files.vis, block.data(), block.size());
    }

    // System core: the receiver-to-source view factors between clusters of different quads.
    std::vector<int32_t> offsets{0};
    std::vector<FormFactorRecord> factors;
    for (size_t i = 0; i < clusters.size(); ++i)
    {
        for (size_t j = 0; j < clusters.size(); ++j)
        {
            if (i == j)
                continue;
            float sum = 0.0f;
            for (int32_t pi : clusters[i].points)
                for (int32_t qj : clusters[j].points)
                {
                    const Point& p = points[static_cast<size_t>(pi)];
                    const Point& q = points[static_cast<size_t>(qj)];
                    const Vec d = Sub(q.position, p.position);
                    const float r2 = Dot(d, d);
                    if (r2 <= 0.0f)
                        continue;
                    const float r = std::sqrt(r2);
                    const float cosP = Dot(p.normal, d) / r, cosQ = -Dot(q.normal, d) / r;
                    if (cosP <= 0.0f || cosQ <= 0.0f || SegmentBlocked(scene, p.position, q.position))
                        continue;
                    sum += p.area * cosP * cosQ * q.area / (3.14159265f * r2);
                }
            if (sum > 0.0f)
                factors.push_back(FormFactorRecord{static_cast<int32_t>(j), sum / clusters[i].area});
        }
        offsets.push_back(static_cast<int32_t>(factors.size()));
    }
    std::vector<uint8_t> ffData;
    Put(ffData, offsets.data(), offsets.size() * 4);
    Put(ffData, factors.data(), factors.size() * sizeof(FormFactorRecord));

    std::vector<TexelClusterRecord> texels(static_cast<size_t>(scene.outputWidth) * static_cast<size_t>(scene.outputHeight));
    std::vector<int32_t> charts(texels.size(), -1);
    std::vector<uint8_t> directions(texels.size() * 4);
    for (size_t t = 0; t < texels.size(); ++t)
    {
        texels[t] = TexelClusterRecord{{-1, -1, -1, -1}, {0, 0, 0, 0}};
        directions[t * 4 + 0] = directions[t * 4 + 1] = 128;
        directions[t * 4 + 2] = 255;
        directions[t * 4 + 3] = 0;
    }
    for (size_t qi = 0; qi < scene.quads.size(); ++qi)
    {
        const Quad& q = scene.quads[qi];
        const Vec n = Normalise(Cross(Make(q.edgeU), Make(q.edgeV)));
        for (int32_t y = q.texelY; y < q.texelY + q.texelHeight; ++y)
            for (int32_t x = q.texelX; x < q.texelX + q.texelWidth; ++x)
            {
                const size_t t = static_cast<size_t>(y) * static_cast<size_t>(scene.outputWidth) + static_cast<size_t>(x);
                // Bilinear between the centres of the nearest clusters of the chart.
                float fu = (static_cast<float>(x - q.texelX) + 0.5f) / static_cast<float>(q.texelWidth) * static_cast<float>(q.clustersU) - 0.5f;
                float fv = (static_cast<float>(y - q.texelY) + 0.5f) / static_cast<float>(q.texelHeight) * static_cast<float>(q.clustersV) - 0.5f;
                fu = fu < 0.0f ? 0.0f : (fu > static_cast<float>(q.clustersU - 1) ? static_cast<float>(q.clustersU - 1) : fu);
                fv = fv < 0.0f ? 0.0f : (fv > static_cast<float>(q.clustersV - 1) ? static_cast<float>(q.clustersV - 1) : fv);
                const int32_t u0 = static_cast<int32_t>(fu), v0 = static_cast<int32_t>(fv);
                const int32_t u1 = u0 + 1 < q.clustersU ? u0 + 1 : u0, v1 = v0 + 1 < q.clustersV ? v0 + 1 : v0;
                const float a = fu - static_cast<float>(u0), b = fv - static_cast<float>(v0);
                const int32_t qn = static_cast<int32_t>(qi);
                texels[t] = TexelClusterRecord{{ClusterIndex(scene, qn, u0, v0), ClusterIndex(scene, qn, u1, v0),
                                                ClusterIndex(scene, qn, u0, v1), ClusterIndex(scene, qn, u1, v1)},
                                               {(1 - a) * (1 - b), a * (1 - b), (1 - a) * b, a * b}};
                charts[t] = q.chartId;
                directions[t * 4 + 0] = static_cast<uint8_t>((n.x * 0.5f + 0.5f) * 255.0f + 0.5f);
                directions[t * 4 + 1] = static_cast<uint8_t>((n.y * 0.5f + 0.5f) * 255.0f + 0.5f);
                directions[t * 4 + 2] = static_cast<uint8_t>((n.z * 0.5f + 0.5f) * 255.0f + 0.5f);
                directions[t * 4 + 3] = 255;
            }
    }
    RadSystemCoreHeader coreHeader{};
    std::memcpy(coreHeader.guid, scene.systemGuid, 16);
    coreHeader.outputWidth = scene.outputWidth;
    coreHeader.outputHeight = scene.outputHeight;
    coreHeader.clusterCount = static_cast<int32_t>(clusters.size());
    coreHeader.formFactorCount = static_cast<int32_t>(factors.size());
    std::vector<float> debug;
    for (const Cluster& c : clusters)
    {
        debug.push_back(c.centroid.x);
        debug.push_back(c.centroid.y);
        debug.push_back(c.centroid.z);
    }
    files.rsc = WriteStructureFile(kDataMagic, kRadSystemCoreVersion, FixedPart(&coreHeader, sizeof(coreHeader)),
                                   {RawBlock{kBlockFormFactors, 0, static_cast<int32_t>(ffData.size()), ffData},
                                    BlockOf(kBlockTexelClusters, texels), BlockOf(kBlockCoreDebug, debug)});

    files.rgb.clear();
    PutValue(files.rgb, scene.outputWidth);
    PutValue(files.rgb, scene.outputHeight);
    Put(files.rgb, directions.data(), directions.size());
    files.ecm.clear();
    PutValue(files.ecm, scene.outputWidth);
    PutValue(files.ecm, scene.outputHeight);
    Put(files.ecm, charts.data(), charts.size() * 4);

    // Probes: per cluster in view, its direction and solid-angle weight; the sky they see.
    const size_t probeCount = scene.probes.size() / 3;
    std::vector<int32_t> probeOffsets{0}, entryClusters;
    std::vector<float> entryDirections, entryWeights, probeSky;
    files.pos.clear();
    PutValue(files.pos, static_cast<uint32_t>(probeCount));
    for (size_t pi = 0; pi < probeCount; ++pi)
    {
        const Vec probe{scene.probes[pi * 3], scene.probes[pi * 3 + 1], scene.probes[pi * 3 + 2]};
        const float position[4] = {probe.x, probe.y, probe.z, 1.0f};
        Put(files.pos, position, sizeof(position));
        for (size_t c = 0; c < clusters.size(); ++c)
        {
            const Vec d = Sub(clusters[c].centroid, probe);
            const float r2 = Dot(d, d);
            if (r2 <= 0.0f)
                continue;
            const float r = std::sqrt(r2);
            const float cosC = -Dot(clusters[c].normal, d) / r;
            if (cosC <= 0.0f || SegmentBlocked(scene, probe, clusters[c].centroid))
                continue;
            entryClusters.push_back(static_cast<int32_t>(c));
            entryDirections.push_back(d.x / r);
            entryDirections.push_back(d.y / r);
            entryDirections.push_back(d.z / r);
            entryWeights.push_back(clusters[c].area * cosC / (3.14159265f * r2));
        }
        probeOffsets.push_back(static_cast<int32_t>(entryClusters.size()));
        int open = 0;
        for (int k = 0; k < kOcclusionDirectionCount; ++k)
        {
            float d[3];
            OcclusionDirection(k, d);
            open += SkyBlocked(scene, probe, Make(d)) ? 0 : 1;
        }
        probeSky.push_back(static_cast<float>(open) / static_cast<float>(kOcclusionDirectionCount));
    }
    RadProbeSetCoreHeader probeHeader{};
    std::memcpy(probeHeader.guid, scene.probeSetGuid, 16);
    std::memcpy(probeHeader.systemGuid, scene.systemGuid, 16);
    probeHeader.probeCount = static_cast<int32_t>(probeCount);
    probeHeader.entryCount = static_cast<int32_t>(entryClusters.size());
    files.rpc = WriteStructureFile(kDataMagic, kRadProbeSetCoreVersion, FixedPart(&probeHeader, sizeof(probeHeader)),
                                   {BlockOf(kBlockProbeOffsets, probeOffsets), BlockOf(kBlockProbeEntries, entryClusters),
                                    BlockOf(kBlockProbeDirections, entryDirections), BlockOf(kBlockProbeWeights, entryWeights),
                                    BlockOf(kBlockProbeSky, probeSky)});
    return true;
}

std::vector<uint8_t> WriteStructureFile(uint32_t magic, uint32_t version, const std::vector<uint8_t>& fixedPart,
                                        const std::vector<RawBlock>& blocks)
{
    std::vector<uint8_t> out;
    PutValue(out, magic);
    PutValue(out, version);
    Put(out, fixedPart.data(), fixedPart.size());
    for (const RawBlock& block : blocks)
    {
        PutValue(out, block.type);
        PutValue(out, block.extra);
        PutValue(out, block.length);
        Put(out, block.data.data(), block.data.size());
    }
    return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    if (!Mkdirs(path))
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

GIKit::InputWorkspace* ParseInputWorkspace(const std::vector<uint8_t>& bytes)
{
    Parsed parsed = ParseStructure(bytes, GIKit::kInputWorkspaceVersion, GIKit::kInputWorkspaceFixedSize, 4);
    GIKit::InputWorkspace* s = parsed.ok ? Allocate<GIKit::InputWorkspace>("InputWorkspace") : nullptr;
    if (s == nullptr)
    {
        FreeParsed(parsed);
        return nullptr;
    }
    std::memcpy(s->m_Guid, parsed.fixed, sizeof(s->m_Guid));
    for (int i = 0; i < 4; ++i)
        s->m_Blocks[i] = parsed.blocks[static_cast<size_t>(i)];
    return s;
}

GIKit::ClusterAlbedoWorkspaceMaterialData* ParseMaterialData(const std::vector<uint8_t>& bytes)
{
    Parsed parsed = ParseStructure(bytes, GIKit::kMaterialDataVersion, GIKit::kMaterialDataFixedSize, 2);
    GIKit::ClusterAlbedoWorkspaceMaterialData* s =
        parsed.ok ? Allocate<GIKit::ClusterAlbedoWorkspaceMaterialData>("ClusterAlbedoWorkspaceMaterialData") : nullptr;
    if (s == nullptr)
    {
        FreeParsed(parsed);
        return nullptr;
    }
    std::memcpy(s->m_Guid, parsed.fixed, sizeof(s->m_Guid));
    for (int i = 0; i < 2; ++i)
        s->m_Blocks[i] = parsed.blocks[static_cast<size_t>(i)];
    return s;
}

GIKit::RadSystemCore* ParseRadSystemCore(const std::vector<uint8_t>& bytes)
{
    Parsed parsed = ParseStructure(bytes, GIKit::kRadSystemCoreVersion, GIKit::kRadSystemCoreFixedSize, 3);
    GIKit::RadSystemCore* s = parsed.ok ? Allocate<GIKit::RadSystemCore>("RadSystemCore") : nullptr;
    if (s == nullptr)
    {
        FreeParsed(parsed);
        return nullptr;
    }
    std::memcpy(s->m_Fixed, parsed.fixed, sizeof(s->m_Fixed));
    for (int i = 0; i < 3; ++i)
        s->m_Blocks[i] = parsed.blocks[static_cast<size_t>(i)];
    return s;
}

GIKit::RadProbeSetCore* ParseRadProbeSetCore(const std::vector<uint8_t>& bytes)
{
    Parsed parsed = ParseStructure(bytes, GIKit::kRadProbeSetCoreVersion, GIKit::kRadProbeSetCoreFixedSize, 5);
    GIKit::RadProbeSetCore* s = parsed.ok ? Allocate<GIKit::RadProbeSetCore>("RadProbeSetCore") : nullptr;
    if (s == nullptr)
    {
        FreeParsed(parsed);
        return nullptr;
    }
    std::memcpy(s->m_Fixed, parsed.fixed, sizeof(s->m_Fixed));
    for (int i = 0; i < 5; ++i)
        s->m_Blocks[i] = parsed.blocks[static_cast<size_t>(i)];
    return s;
}

void* ParseVisibility(const std::vector<uint8_t>& bytes)
{
    uint32_t length = 0;
    if (bytes.size() < 4)
        return nullptr;
    std::memcpy(&length, bytes.data(), 4);
    if (bytes.size() - 4 < length)
        return nullptr;
    void* block = GIKit::GeoAlignedMalloc(length, 16, __FILE__, __LINE__, "visLength 16");
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, bytes.data() + 4, length);
    if (!GIKit::ConvertEndianVisibilityData(GIKit::kByteOrderNative, block, length))
    {
        GIKit::GeoAlignedFree(block, __FILE__, __LINE__, "visLength 16");
        return nullptr;
    }
    return block;
}
} // namespace GIDataWriter

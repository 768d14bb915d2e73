#pragma once
// Bakes the GI kit's data files (Platform/GIKit) from a small scene for tests, benchmarks and sample
// data: quads with their UV charts in the output texture are the lit surfaces, boxes only occlude,
// probes are points. Form factors, sky visibility, occlusion masks and probe entries are found by
// sampling with visibility tested against the boxes. The byte images are the files as the engine's
// readers expect them; the parse helpers turn them back into kit structures for the kit's own tests.

#include <cstdint>
#include <string>
#include <vector>

namespace GIKit
{
struct InputWorkspace;
struct ClusterAlbedoWorkspaceMaterialData;
struct RadSystemCore;
struct RadProbeSetCore;
} // namespace GIKit

namespace GIDataWriter
{
struct Box
{
    float min[3];
    float max[3];
};

// A parallelogram origin + s * edgeU + t * edgeV (s, t in [0, 1]), facing cross(edgeU, edgeV).
struct Quad
{
    float origin[3];
    float edgeU[3];
    float edgeV[3];
    // Sample points along each edge, and clusters along each edge.
    int32_t pointsU, pointsV;
    int32_t clustersU, clustersV;
    // The chart: the rectangle of output texels the quad covers.
    int32_t texelX, texelY, texelWidth, texelHeight;
    int32_t chartId;
    uint64_t instanceHash;
};

struct Scene
{
    std::vector<Box> boxes;
    std::vector<Quad> quads;
    std::vector<float> probes; // x, y, z per probe
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    uint8_t systemGuid[16] = {};
    uint8_t probeSetGuid[16] = {};
};

// The eight files, each as the bytes stored on disk.
struct Files
{
    std::vector<uint8_t> iws, caw, rsc, vis, rpc, rgb, ecm, pos;
};

// False for a scene that cannot be baked (no quads, a chart outside the output, empty grids).
bool Bake(const Scene& scene, Files& files);

// The tests' usual scene: one unit quad on the z = 0 plane, 4 x 4 points in 2 x 2 clusters, its
// chart covering the whole width x height output.
Scene FloorScene(int32_t outputWidth, int32_t outputHeight, uint64_t instanceHash);

// The cluster index of quad `quad`'s cell (u, v), as Bake numbers them.
int32_t ClusterIndex(const Scene& scene, int32_t quad, int32_t u, int32_t v);

// Writes bytes to a path, making its parent folders; false on any failure.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Kit structures from the bytes Bake made, allocated through the kit's allocator (release them with
// the kit's Release functions); null for bytes that do not parse. The visibility block is returned
// without its length prefix, as the engine keeps it.
GIKit::InputWorkspace* ParseInputWorkspace(const std::vector<uint8_t>& bytes);
GIKit::ClusterAlbedoWorkspaceMaterialData* ParseMaterialData(const std::vector<uint8_t>& bytes);
GIKit::RadSystemCore* ParseRadSystemCore(const std::vector<uint8_t>& bytes);
GIKit::RadProbeSetCore* ParseRadProbeSetCore(const std::vector<uint8_t>& bytes);
void* ParseVisibility(const std::vector<uint8_t>& bytes);

// Byte images of a kit-structure file built by hand, for tests of bad input: the prefix, a fixed
// part and blocks of (type, length, data); a length that disagrees with the data is written as given.
struct RawBlock
{
    uint16_t type;
    uint16_t extra;
    int32_t length;
    std::vector<uint8_t> data;
};
std::vector<uint8_t> WriteStructureFile(uint32_t magic, uint32_t version, const std::vector<uint8_t>& fixedPart,
                                        const std::vector<RawBlock>& blocks);
} // namespace GIDataWriter

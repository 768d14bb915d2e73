#pragma once
// What the GI data fuzzer and its seed writer share: the eight GI file kinds in the order of the
// input's first byte, and the system the other kinds come from (the writer's floor, lit, with two
// probes above it).

#include "Tools/GIDataWriter/GIDataWriter.h"

#include <cstdint>
#include <vector>

namespace GIDataFuzz
{
// The kinds, indexed by the first byte of an input (modulo the count).
enum Kind : uint8_t
{
    kInputWorkspace,
    kVisibility,
    kMaterialData,
    kSystemCore,
    kDirectionTexture,
    kChartGrid,
    kProbeSetCore,
    kProbePositions,
    kKindCount
};

// The file extension of each kind, as the loaders look for it.
inline const char* ExtensionOf(int kind)
{
    static const char* const kExtensions[kKindCount] = {"iws.sse", "vis", "caw", "rsc.sse", "rgb", "ecm", "rpc.sse", "pos"};
    return kExtensions[kind % kKindCount];
}

inline std::vector<uint8_t>& BytesOf(GIDataWriter::Files& files, int kind)
{
    std::vector<uint8_t>* const bytes[kKindCount] = {&files.iws, &files.vis, &files.caw, &files.rsc,
                                                      &files.rgb, &files.ecm, &files.rpc, &files.pos};
    return *bytes[kind % kKindCount];
}

// The floor the writer bakes for tests: 16 points in 4 clusters over an 8 x 8 output, two probes.
inline bool BakeSystem(GIDataWriter::Files& files)
{
    GIDataWriter::Scene scene = GIDataWriter::FloorScene(8, 8, 5);
    scene.probes = {0.5f, 0.5f, 1.0f, 0.1f, 0.2f, 0.3f};
    return GIDataWriter::Bake(scene, files);
}
} // namespace GIDataFuzz

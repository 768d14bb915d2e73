#pragma once
// Helpers the mesh's own sources share: error reports, index reads and position reads.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstring>

namespace meshinternal
{
// Indices are 16 bits: a mesh has at most 65535 vertices.
inline constexpr uint32_t kMaxVertexCount = 65535;

inline constexpr VertexChannelFormatInfo kFloat3 = {kVertexFormatFloat, 3};
inline constexpr VertexChannelFormatInfo kFloat4 = {kVertexFormatFloat, 4};
inline constexpr VertexChannelFormatInfo kBytes4 = {kVertexFormatUNorm8, 4};

inline void ReportError(const char* message)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}

inline uint16_t IndexAt(const dynamic_array<uint8_t>& buffer, size_t byteOffset)
{
    uint16_t index;
    memcpy(&index, buffer.data() + byteOffset, sizeof(index));
    return index;
}

// Float32 positions of three components or more are the only ones read as positions.
inline bool HasReadablePositions(const VertexData& data)
{
    if (!data.HasChannel(kVertexChannelVertex))
        return false;
    const ChannelInfo& position = data.GetChannel(kVertexChannelVertex);
    return position.format == kVertexFormatFloat && position.dimension >= 3 && data.GetData() != nullptr;
}

inline Vector3f PositionAt(const VertexData& data, uint32_t vertex)
{
    float xyz[3];
    memcpy(xyz, data.GetChannelPointer(kVertexChannelVertex, vertex), sizeof(xyz));
    return Vector3f(xyz[0], xyz[1], xyz[2]);
}
} // namespace meshinternal

class MeshBuffers;
class SkinnedVertexBuffer;
struct MeshDrawBuffers;

// The process-wide mesh id pool: ids from 1, the most recently returned one handed out first.
uint32_t TakeMeshId();
// Ignores 0.
void ReturnMeshId(uint32_t id);

// Where a draw's buffers come from: a mesh's records and those of a mesh that adds streams.
struct MeshDrawSources
{
    const SharedMeshData* data;
    const MeshBuffers* buffers;
    const SharedMeshData* extraData;
    const MeshBuffers* extraBuffers;
    const SkinnedVertexBuffer* skinned;
    const SkinnedVertexBuffer* previousSkinned;
};

// The descriptor from the records (no upload); whether there is anything to draw.
bool FillDrawBuffersFromSources(const MeshDrawSources& sources, uint32_t requestedChannels, MeshDrawBuffers& out,
                                bool skipIndexBuffer);

// The base implementation of immediate-mode drawing: vertices go straight into a transient chunk
// of the device's DynamicGeometry and are drawn when the primitive ends or the chunk is full.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ImmediateModeData.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mesh/DynamicGeometry.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>

namespace
{
// A multiple of 3, 4 and 2, so triangle lists, quads and lines never split across chunks.
const uint32_t kImmediateChunkVertices = 768;
const uint32_t kImmediateVertexStride = sizeof(ImmediateVertexData);
// All seven channels of the immediate format: position, normal, colour, four texture coordinates.
const uint32_t kImmediateDefaultChannels = 0x7F;

const char* const kUnknownShapeMessage = "Unknown ImmediateShape";

uint32_t ImmediatePrimitiveCount(int type, uint32_t vertices, bool* known)
{
    *known = true;
    switch (type)
    {
        case kPrimitiveTriangles: return vertices / 3;
        case kPrimitiveTriangleStrip: return vertices >= 2 ? vertices - 2 : 0;
        case kPrimitiveQuads: return vertices / 4;
        case kPrimitiveLines: return vertices / 2;
        case kPrimitiveLineStrip: return vertices >= 1 ? vertices - 1 : 0;
        case kPrimitivePoints: return vertices;
    }
    *known = false;
    return 0;
}

void ResetImmediateVertex(ImmediateVertexData& vertex)
{
    memset(&vertex, 0, sizeof(vertex));
    for (float& channel : vertex.color)
        channel = 1.0f;
}

// Cube corners by quad, as signs of the x, y, z offsets; each quad counter-clockwise seen from
// outside.
const int8_t kCubeCorners[24][3] = {
    {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1},   // -z
    {-1, -1, 1}, {1, -1, 1},   {1, 1, 1},   {-1, 1, 1},   // +z
    {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1},   // -x
    {1, -1, -1}, {1, 1, -1},   {1, 1, 1},   {1, -1, 1},   // +x
    {-1, -1, -1}, {1, -1, -1}, {1, -1, 1},  {-1, -1, 1},  // -y
    {1, 1, -1},  {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},    // +y
};

// The scale that puts the faces at distance `size` from the centre.
const float kDodecahedronScale = 1.258408f;
const float kDodecahedronDirections[20][3] = {
    {0.607f, 0.0f, 0.795f},     {0.188f, 0.577f, 0.795f},  {-0.491f, 0.357f, 0.795f}, {-0.491f, -0.357f, 0.795f},
    {0.188f, -0.577f, 0.795f},  {0.982f, 0.0f, 0.188f},    {0.795f, 0.577f, -0.188f}, {0.304f, 0.934f, 0.188f},
    {-0.304f, 0.934f, -0.188f}, {-0.795f, 0.577f, 0.188f}, {-0.982f, 0.0f, -0.188f},  {-0.795f, -0.577f, 0.188f},
    {-0.304f, -0.934f, -0.188f}, {0.304f, -0.934f, 0.188f}, {0.795f, -0.577f, -0.188f}, {0.491f, 0.357f, -0.795f},
    {-0.188f, 0.577f, -0.795f}, {-0.607f, 0.0f, -0.795f},  {-0.188f, -0.577f, -0.795f}, {0.491f, -0.357f, -0.795f},
};
const uint8_t kDodecahedronFaces[12][5] = {
    {0, 1, 2, 3, 4},     {0, 5, 6, 7, 1},     {1, 7, 8, 9, 2},      {2, 9, 10, 11, 3},
    {3, 11, 12, 13, 4},  {4, 13, 14, 5, 0},   {15, 16, 8, 7, 6},    {16, 17, 10, 9, 8},
    {17, 18, 12, 11, 10}, {18, 19, 14, 13, 12}, {19, 15, 6, 5, 14}, {15, 19, 18, 17, 16},
};
} // namespace

// The layout GetVertexDeclaration is asked for: one stream of 88-byte vertices.
const ImmediateVertexLayout kImmediateVertexLayout = {
    {{0, offsetof(ImmediateVertexData, position), kVertexFormatFloat, 3},
     {0, offsetof(ImmediateVertexData, normal), kVertexFormatFloat, 3},
     {0, offsetof(ImmediateVertexData, color), kVertexFormatFloat, 4},
     {0, offsetof(ImmediateVertexData, texCoords[0]), kVertexFormatFloat, 3},
     {0, offsetof(ImmediateVertexData, texCoords[1]), kVertexFormatFloat, 3},
     {0, offsetof(ImmediateVertexData, texCoords[2]), kVertexFormatFloat, 3},
     {0, offsetof(ImmediateVertexData, texCoords[3]), kVertexFormatFloat, 3},
     {0, 0, 0, 0}},
    kImmediateDefaultChannels};
static_assert(sizeof(kImmediateVertexLayout.channels) == 32, "declarations are keyed by 32 bytes of channels");

ImmediateModeData* NewImmediateModeData(GfxDevice* device)
{
    void* storage = AllocateOrEndProcess(sizeof(ImmediateModeData), alignof(ImmediateModeData), kMemGfxDevice,
                                         __FILE__, __LINE__);
    ImmediateModeData* data = new (storage) ImmediateModeData();
    data->device = device;
    data->channelAssigns = &kImmediateDefaultChannels;
    ResetImmediateVertex(data->current);
    ResetImmediateVertex(data->carried);
    return data;
}

void DeleteImmediateModeData(ImmediateModeData* data)
{
    if (data == nullptr)
        return;
    data->~ImmediateModeData();
    FreeWithLabel(data, kMemGfxDevice);
}

void GfxDevice::ResetImmediateCurrentVertex()
{
    if (m_Immediate != nullptr)
        ResetImmediateVertex(m_Immediate->current);
}

void GfxDevice::ImmediateShape(float x, float y, float z, float size, int shape)
{
    if (shape != 0 && shape != 1)
    {
        EmitLogMessage(kUnknownShapeMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    ImmediateNormal(0.0f, 0.0f, 0.0f);
    if (shape == 0)
    {
        ImmediateBegin(kPrimitiveQuads, nullptr);
        for (const int8_t* corner : kCubeCorners)
            ImmediateVertex(x + corner[0] * size, y + corner[1] * size, z + corner[2] * size);
    }
    else
    {
        const float radius = size * kDodecahedronScale;
        ImmediateBegin(kPrimitiveTriangles, nullptr);
        for (const uint8_t* face : kDodecahedronFaces)
        {
            for (int triangle = 0; triangle < 3; ++triangle)
            {
                for (int corner : {0, triangle + 1, triangle + 2})
                {
                    const float* d = kDodecahedronDirections[face[corner]];
                    ImmediateVertex(x + d[0] * radius, y + d[1] * radius, z + d[2] * radius);
                }
            }
        }
    }
    ImmediateEnd();
}

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    if (m_Immediate == nullptr)
        return;
    ImmediateModeData& data = *m_Immediate;
    if (data.writePosition == nullptr)
        return;
    data.current.position[0] = x;
    data.current.position[1] = y;
    data.current.position[2] = z;
    memcpy(data.writePosition, &data.current, kImmediateVertexStride);
    data.writePosition += kImmediateVertexStride;
    ++data.vertexCount;
    if (data.vertexCount <= kImmediateChunkVertices - 2)
        return;
    // The strip's last two vertices start the next chunk, so its triangles continue there.
    if (data.vertexCount == kImmediateChunkVertices - 1)
    {
        if (data.primitiveType == kPrimitiveTriangleStrip)
            data.carried = data.current;
        return;
    }
    FlushImmediateChunk();
    const bool strip = data.primitiveType == kPrimitiveTriangleStrip;
    if (!OpenImmediateChunk())
        return;
    if (strip)
    {
        memcpy(data.writePosition, &data.carried, kImmediateVertexStride);
        memcpy(data.writePosition + kImmediateVertexStride, &data.current, kImmediateVertexStride);
        data.writePosition += 2 * kImmediateVertexStride;
        data.vertexCount = 2;
    }
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    if (m_Immediate == nullptr)
        return;
    float* normal = m_Immediate->current.normal;
    normal[0] = x;
    normal[1] = y;
    normal[2] = z;
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    if (m_Immediate == nullptr)
        return;
    float* color = m_Immediate->current.color;
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    if (m_Immediate == nullptr)
        return;
    for (float* texCoord : m_Immediate->current.texCoords)
    {
        texCoord[0] = x;
        texCoord[1] = y;
        texCoord[2] = z;
    }
}

void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit > 3 || m_Immediate == nullptr)
        return;
    float* texCoord = m_Immediate->current.texCoords[unit];
    texCoord[0] = x;
    texCoord[1] = y;
    texCoord[2] = z;
}

void GfxDevice::ImmediateBegin(int type, const void* channelAssigns)
{
    if (m_Immediate == nullptr)
        return;
    ImmediateModeData& data = *m_Immediate;
    if (data.writePosition != nullptr)
        return;
    data.channelAssigns = channelAssigns != nullptr ? channelAssigns : &kImmediateDefaultChannels;
    data.primitiveType = type;
    data.chunk = DynamicGeometryChunk();
    OpenImmediateChunk();
    ResetImmediateVertex(data.current);
}

void GfxDevice::ImmediateEnd()
{
    if (m_Immediate == nullptr)
        return;
    ImmediateModeData& data = *m_Immediate;
    if (data.writePosition == nullptr)
        return;
    FlushImmediateChunk();
}

bool GfxDevice::OpenImmediateChunk()
{
    ImmediateModeData& data = *m_Immediate;
    data.writePosition = nullptr;
    data.vertexCount = 0;
    DynamicGeometry* geometry = GetDynamicGeometry();
    if (geometry == nullptr ||
        !geometry->BeginWrite(kImmediateVertexStride, kImmediateChunkVertices, 0, data.primitiveType, data.chunk))
    {
        data.chunk = DynamicGeometryChunk();
        return false;
    }
    data.writePosition = static_cast<uint8_t*>(data.chunk.vertices);
    return true;
}

void GfxDevice::FlushImmediateChunk()
{
    ImmediateModeData& data = *m_Immediate;
    DynamicGeometry* geometry = GetDynamicGeometry();
    bool known = false;
    const uint32_t primitives = ImmediatePrimitiveCount(data.primitiveType, data.vertexCount, &known);
    geometry->EndWrite(data.chunk, data.vertexCount, 0);
    if (known && primitives > 0)
        geometry->DrawChunk(data.chunk, data.channelAssigns, kImmediateVertexLayout.channelMask,
                            GetVertexDeclaration(&kImmediateVertexLayout), nullptr, 0);
    data.chunk = DynamicGeometryChunk();
    data.writePosition = nullptr;
    data.vertexCount = 0;
}

#include "Runtime/Physics/CollisionMeshExtraction.h"

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/TriangleStrips.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cmath>
#include <cstring>

namespace CollisionMeshExtractionDetail
{
constexpr uint32_t kMaxIndexedVertices = 65536;
const char kNonAccessible[] = "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.";
const char kKeepQuads[] = " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";

const char* TopologyName(int32_t topology)
{
    switch (topology)
    {
    case kTopologyTriangles:
        return "Triangles";
    case kTopologyTriangleStrip:
        return "TriangleStrip";
    case kTopologyQuads:
        return "Quads";
    case kTopologyLines:
        return "Lines";
    case kTopologyLineStrip:
        return "LineStrip";
    case kTopologyPoints:
        return "Points";
    default:
        return "Unknown type";
    }
}

void ReportMeshError(const Mesh& mesh, const std::string& message)
{
    const std::string text = message + " " + BuildMeshDiagnosticText(mesh);
    EmitLogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, mesh.GetInstanceID(), 0, 0);
}

bool IsFiniteBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) != 0x7F800000u;
}

// An open-addressed table of merged positions keyed by their bits (+0 and -0 as one), sized to
// a power of two at least twice the vertex count.
struct PositionTable
{
    explicit PositionTable(size_t vertexCount) : slots(kMemTempAlloc)
    {
        size_t size = 16;
        while (size < vertexCount * 2)
            size *= 2;
        mask = uint32_t(size - 1);
        slots.resize_uninitialized(size);
        std::memset(slots.data(), 0xFF, size * sizeof(uint32_t));
    }
    static uint32_t Bits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits == 0x80000000u ? 0u : bits;
    }
    static uint32_t Hash(const Vector3f& p)
    {
        uint32_t h = Bits(p.x) * 0x9E3779B1u;
        h ^= Bits(p.y) * 0x85EBCA77u;
        h ^= Bits(p.z) * 0xC2B2AE3Du;
        return h ^ (h >> 15);
    }
    // The merged index of the position, or the new index when it is new.
    uint32_t FindOrAdd(const Vector3f* merged, const Vector3f& p, uint32_t newIndex)
    {
        for (uint32_t slot = Hash(p) & mask;; slot = (slot + 1) & mask)
        {
            const uint32_t held = slots[slot];
            if (held == 0xFFFFFFFFu)
            {
                slots[slot] = newIndex;
                return newIndex;
            }
            const Vector3f& q = merged[held];
            if (q.x == p.x && q.y == p.y && q.z == p.z)
                return held;
        }
    }
    dynamic_array<uint32_t> slots;
    uint32_t mask;
};
} // namespace CollisionMeshExtractionDetail

using namespace CollisionMeshExtractionDetail;

std::string BuildMeshDiagnosticText(const Mesh& mesh)
{
    std::string owner;
    if (mesh.GetInstanceOwner() != 0)
        owner = GetHierarchyPathDescription(Object::FindByInstanceID(mesh.GetInstanceOwner()));
    std::string text = owner;
    if (!owner.empty())
        text += ", ";
    text += "Mesh asset path \"\" Mesh name \"";
    text += mesh.GetName();
    text += "\"";
    return text;
}

bool MergeDuplicatePositions(dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                             dynamic_array<uint16_t>& remap)
{
    const size_t count = vertices.size();
    dynamic_array<uint32_t> wide(kMemTempAlloc);
    wide.resize_uninitialized(count);
    PositionTable table(count);
    uint32_t kept = 0;
    // Merged positions are written over the array in place: slot kept never lies past i.
    dynamic_array<Vector3f> merged(kMemTempAlloc);
    merged.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t index = table.FindOrAdd(merged.data(), vertices[i], kept);
        if (index == kept)
            merged[kept++] = vertices[i];
        wide[i] = index;
    }
    if (kept > kMaxIndexedVertices)
        return false;
    remap.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        remap[i] = uint16_t(wide[i]);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = remap[indices[i]];
    std::memcpy(vertices.data(), merged.data(), kept * sizeof(Vector3f));
    vertices.resize_uninitialized(kept);
    return true;
}

bool ExtractCollisionMesh(const Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                          dynamic_array<uint16_t>& remap)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    if (mesh.GetVertexData().GetData() == nullptr)
    {
        ReportMeshError(mesh, kNonAccessible);
        return false;
    }
    vertices.resize_uninitialized(vertexCount);
    mesh.GetVertices(vertices.data());
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const Vector3f& v = vertices[i];
        if (!IsFiniteBits(v.x) || !IsFiniteBits(v.y) || !IsFiniteBits(v.z))
        {
            ReportMeshError(mesh, FormatString("Failed extracting collision mesh because vertex at index %i contains a "
                                               "non-finite value (%f, %f, %f).",
                                               int(i), double(v.x), double(v.y), double(v.z)));
            return false;
        }
    }
    indices.clear();
    const uint32_t subMeshCount = mesh.GetSubMeshCount();
    for (uint32_t s = 0; s < subMeshCount; ++s)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(s);
        const uint16_t* first = mesh.GetSubMeshIndices(s);
        if (first == nullptr)
        {
            ReportMeshError(mesh, FormatString("Failed getting triangles. Submesh %u has no indices.", s));
            return false;
        }
        if (subMesh.topology == kTopologyTriangles)
        {
            indices.insert(indices.end(), first, first + subMesh.indexCount);
        }
        else if (subMesh.topology == kTopologyTriangleStrip)
        {
            const size_t triangles = CountStripTriangles(first, subMesh.indexCount);
            const size_t start = indices.size();
            indices.resize_uninitialized(start + 3 * triangles);
            if (triangles > 0)
                StripToTriangleList(first, subMesh.indexCount, indices.data() + start);
        }
        else
        {
            std::string message = FormatString("Failed to extract collision data: Submesh %u uses unsupported primitive "
                                               "type \"%s\". Please use either \"%s\" or \"%s\".",
                                               s, TopologyName(subMesh.topology), "TriangleStrip", "Triangles");
            if (subMesh.topology == kTopologyQuads)
                message += kKeepQuads;
            ReportMeshError(mesh, message);
            return false;
        }
    }
    // Stored meshes are outside data: an index past the vertices would send the weld and the kit
    // out of bounds.
    for (size_t i = 0; i < indices.size(); ++i)
    {
        if (indices[i] >= vertexCount)
        {
            ReportMeshError(mesh, FormatString("Failed extracting collision mesh because triangle index %u at position %u "
                                               "reaches past the %u vertices.",
                                               uint32_t(indices[i]), uint32_t(i), vertexCount));
            return false;
        }
    }
    if (!MergeDuplicatePositions(vertices, indices, remap))
    {
        ReportMeshError(mesh, FormatString("Failed extracting collision mesh because it has more than %u distinct vertex "
                                           "positions.",
                                           kMaxIndexedVertices));
        return false;
    }
    return true;
}

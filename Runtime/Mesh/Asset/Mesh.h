#pragma once
// Mesh (class 43): the renderable geometry asset. Its geometry (vertex data, 16-bit indices divided
// into submeshes that stay contiguous and in order, bind poses, skin) lives in a reference-counted
// SharedMeshData record, so draw data captured for a frame keeps its snapshot while the mesh is
// edited: every write first makes the record the mesh's own. Blend shapes, bounds and the flags
// stay with the mesh.
//
// Each operation reports its refusals as errors with fixed texts and then changes nothing further.
// Main thread, except reading and AfterLoadThreaded, which run where the persistent manager reads
// the mesh, before anything else can reach it.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mesh/BlendShapeData.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Mesh/Asset/MeshCollisionData.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// Options of Mesh::SetIndices.
enum : uint32_t
{
    kMeshIndices16Bit = 0x01,
    kMeshInvalidateCollision = 0x04,
    kMeshKeepIndexValues = 0x08,
    kMeshWholeMeshBounds = 0x10,
    kMeshKeepSubMeshBounds = 0x20,
    // The caller made every index below the vertex count (quads written for the vertices it
    // wrote): the check of each index is skipped.
    kMeshIndicesInRange = 0x40,
};

// Mesh flags.
enum : uint8_t
{
    kMeshVertexDataChanged = 0x01,
    kMeshIndexDataChanged = 0x02,
    // Device buffers are written with the dynamic hint.
    kMeshDynamic = 0x04,
    // A second buffer hint handed to the device unchanged.
    kMeshSecondBufferHint = 0x08,
    // The colour bytes are stored in the device's swizzled order (bytes 0 and 2 exchanged).
    kMeshColorsSwizzled = 0x10,
};

class Component;
class GfxBuffer;
class Mesh;
class MeshBuffers;
template<class T>
class CountedReferenceTakeRun;
struct MeshDrawBuffers;
struct MessageDescriptor;

// A node of the mesh's user or listener list (circular, the head held by the mesh). Its owner links
// it in and unlinks it itself; an unlinked node has null neighbours.
template<class T>
struct MeshListNode
{
    MeshListNode* prev = nullptr;
    MeshListNode* next = nullptr;
    T* object = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (next == nullptr)
            return;
        prev->next = next;
        next->prev = prev;
        prev = next = nullptr;
    }
};

// Told of a mesh's end and of its changes (the renderers that draw a mesh for one frame).
class MeshListener
{
public:
    virtual ~MeshListener() = default;
    virtual void OnMeshDestroyed(Mesh& mesh) = 0;
    virtual void OnMeshChanged(Mesh& mesh) = 0;
};

typedef MeshListNode<Component> MeshUserNode;

// Waits for the jobs of one user that may still read the mesh's blend shapes, which belong to the
// mesh itself and not to its shared geometry; the component whose jobs read them installs it.
typedef void (*MeshUserJobsWait)(Component& user);
void SetMeshUserJobsWait(MeshUserJobsWait function);
typedef MeshListNode<MeshListener> MeshListenerNode;

// The vertex data's layout and bytes for code that reads the buffer directly.
struct VertexDataDescription
{
    ChannelInfo channels[kVertexChannelCount];
    StreamInfo streams[kMaxVertexStreams];
    const uint8_t* data;
    uint32_t dataSize;
    uint32_t vertexCount;
};

class Mesh : public NamedObject
{
public:
    // An empty mesh: no vertices, one empty submesh, everything dirty, a zero box.
    Mesh(MemoryLabel label, ObjectCreationMode mode);
    ~Mesh() override;

    const ClassRecord* GetClassRecord() const override;
    DECLARE_OBJECT_SERIALIZE();
    // Uploads (a mesh that is not readable then lets its CPU copy go) and takes an id from the pool.
    void AfterLoad(int32_t mode) override;
    // Cooks the collision meshes that the usage flags ask for and the stored mesh did not bring,
    // while the CPU copy is still there: a mesh that is not readable keeps its colliders' shapes.
    void AfterLoadThreaded() override;
    // Users get "OnDidModifyMeshDelete" (each may unlink itself) and listeners their destroyed
    // call, both lists are emptied; then the mesh drops its reference to its geometry (holders
    // keep theirs).
    void PrepareForDestruction() override;

    // Links the node in at the back: the one linked last is told last.
    void AddUser(MeshUserNode& node);
    void AddListener(MeshListenerNode& node);
    // Delivers the message to every user whose class handles it.
    void SendMessageToUsers(const MessageDescriptor& message);
    // Recomputes every box, then "OnDidModifyMeshBounds" to the users and the changed call to the
    // listeners.
    void NotifyUsers();
    // Runs the installed wait for every user: called before the blend shapes change or go.
    void CompleteUsersJobs();
    static void InstallClassHooks();

    // One more reference to the geometry as it stands, for a holder that reads it later (draw
    // data); the holder releases it. Later writes to the mesh do not change what it holds.
    SharedMeshData* AcquireSharedData();
    const SharedMeshData& GetSharedData() const { return *m_SharedData; }
    // The same for the device buffer record.
    MeshBuffers* AcquireBuffers();
    // Both, the reference counted into the run of a job that captures many renderers of few meshes.
    SharedMeshData* AcquireSharedData(CountedReferenceTakeRun<SharedMeshData>& run);
    MeshBuffers* AcquireBuffers(CountedReferenceTakeRun<MeshBuffers>& run);
    const MeshBuffers& GetBuffers() const { return *m_Buffers; }
    // Before a change of the buffer record: a record someone else holds is replaced by a copy of
    // its handles, so the holder keeps seeing the handles it captured.
    void MakeBuffersUnique();
    // Uploads what the dirty flags ask for: each used stream into its vertex buffer (unused
    // streams lose theirs) with the layout of the channels, and the indices with the triangle-list
    // forms of strip and quad submeshes appended; then clears both flags.
    void UpdateGPUBuffers();
    // ConvertToDeviceFormats and the upload; then a mesh that is not readable (or no longer, with
    // markNoLongerReadable) releases its CPU vertex and index bytes, unless kept or skinned.
    void UploadMeshData(bool markNoLongerReadable);
    // The descriptor for drawing the mesh (with a second mesh's streams appended when it has
    // buffers), uploading first when the mesh keeps its CPU data and changed; false with nothing to
    // draw. With skipIndexBuffer the streams are appended to those the caller listed.
    bool FillDrawBuffers(MeshDrawBuffers& out, uint32_t requestedChannels, Mesh* extraStreamsMesh, bool skipIndexBuffer);
    // The skin of 4, 2 or 1 bones a vertex in a device buffer for GPU skinning, made on first use;
    // null without a skin or without an index buffer to draw with.
    GfxBuffer* GetSkinBuffer(int bonesPerVertex);
    void ReleaseSkinBuffers();
    // Deletes the device buffers; the next draw uploads again.
    void ReleaseGPUBuffers();
    // After the device lost its resources: uploads again from the CPU copy, or reloads the mesh from
    // its file when it has none.
    void ReloadToDevice();
    // The device range of a submesh; strips (with convertStrips) and quads (without) draw their
    // triangle-list form.
    DrawBuffersRange GetSubMeshDrawRange(uint32_t subMesh, bool convertStrips) const;

    // Gives the mesh a private copy of its geometry; IfNeeded only while someone else holds it.
    void UnshareData();
    void UnshareDataIfNeeded();
    // Before the geometry record changes in place or is replaced by a copy.
    void NoteGeometryChanging();

    // The one entry after a geometry write: channel mask (or 0) and whether the indices changed
    // set the upload flags and drop the bone boxes; no flag is cleared here.
    void MarkDataDirty(uint32_t vertexChannelsChanged, bool indicesChanged);
    // Baking: this mesh takes the source's index bytes, submeshes and colour order and, in the
    // source's layout, the source's vertices of channelMask, and loses its skin. The skinned
    // vertices are then written over the returned stream 0 and the data marked dirty by the caller.
    // Null when the vertices cannot be had.
    uint8_t* TakeGeometryForBake(const Mesh& source, uint32_t channelMask);
    // Frees the caches built from the geometry (bone boxes, one- and two-bone influences, the
    // largest bone index). A record someone else holds is copied first: its holder (a skinning
    // job) may still read its caches.
    void DropDerivedData();
    // One empty submesh, no indices, shapes or skin; with keepVertexLayout the channel set stays at
    // 0 vertices, otherwise no channel is left.
    void Clear(bool keepVertexLayout);

    // After loading: half and signed-byte channels the device cannot read become floats (a normal
    // converted so gets 3 components), the channels move to the streams GetStreamLayout gives, and
    // the colours take the device's byte order. No dirty flag is set.
    void ConvertToDeviceFormats();
    // Byte colours take the device's order (SetColorSwizzle) or drop the swizzle mark for others.
    void ApplyColorSwizzle(bool convert);
    // When the device's order differs from the mark: with convert, bytes 0 and 2 of every colour
    // are exchanged; the mark takes the device's order.
    void SetColorSwizzle(bool convert);
    // Swizzled colours back to RGBA (with convert); the mark is cleared.
    void UnswizzleColors(bool convert);

    // Sets the dynamic hint and marks everything changed, so the next upload rewrites every buffer
    // with it; nothing when the hint is set already.
    void MarkDynamic();
    // The vertex count and channel set, keeping what survives (new channels in their default
    // formats, the mesh's stream layout); the skin follows the count. Nothing when neither changes.
    void ResizeVertices(uint32_t vertexCount, uint32_t channelMask);
    // Primitives of every submesh by its topology; triangles of the triangle and strip submeshes
    // (a strip's degenerate ones not counted).
    uint32_t GetPrimitiveCount() const;
    uint32_t GetTriangleCount() const;
    // Whether the CPU copy is kept after upload.
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    // The small id from the process-wide pool, 0 before the first after-load.
    uint32_t GetMeshId() const { return m_MeshId; }
    // The instance id of the component this mesh is the per-component instance of, else 0.
    int32_t GetInstanceOwner() const { return m_InstanceOwner; }

    // The stream masks vertex writes use: position, normal and tangent apart from the rest for a
    // skinned or blend-shaped mesh (the part skinning rewrites); otherwise streams 1-3 as they are
    // and every other channel in stream 0.
    void GetStreamLayout(uint32_t masks[kMaxVertexStreams]) const;

    // The box of the positions (Float32 ×≥3 only) and of the blend-shape vertices moved by their
    // deltas, then every submesh's box; a zero box for no vertices or unreadable positions.
    void RecalculateBounds();
    void RecalculateSubMeshBounds(uint32_t subMesh);
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    // Stores the box (nothing recomputed) and tells users and listeners as NotifyUsers does.
    void SetBounds(const AABB& bounds);

    uint32_t GetVertexCount() const { return m_SharedData->vertexData.GetVertexCount(); }
    const VertexData& GetVertexData() const { return m_SharedData->vertexData; }
    BlendShapeData& GetBlendShapeData() { return m_Shapes; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    uint8_t GetFlags() const { return m_Flags; }
    // The largest bone index of the skin: -1 not computed, -2 some index is negative.
    int32_t GetMaxBoneIndexCache() const { return m_MaxBoneIndex; }
    const dynamic_array<MinMaxAABB>& GetBoneBoundsCache() const { return m_BoneBoundsCache; }

    // The writers. A null array or count 0 removes the channel (not for positions); any other count
    // than the vertex count is refused. Positions may change the vertex count (at most 65535, not
    // below an index in use); new vertices get white colours and zero attributes.
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetColors(const float* colors, uint32_t count);      // four floats a colour
    void SetColors32(const uint8_t* colors, uint32_t count);  // four bytes a colour
    // Texture coordinates of set 0-3 with 1-4 floats a vertex; other sets or dimensions do nothing.
    void SetUVs(int set, const float* values, int dimension, uint32_t count);

    // The colours, one per vertex, as four floats or four bytes; zeros without a colour channel.
    void GetColors(float* colors) const;
    void ExtractColors32(uint8_t* colors) const;

    // The channels out, one element per vertex in the given float layout, converted from what is
    // stored; zeros for a channel the mesh lacks.
    void GetVertices(Vector3f* positions) const;
    void GetNormals(Vector3f* normals) const;
    void GetTangents(Vector4f* tangents) const;
    // Set 0-3 with 1-4 floats a vertex; other sets or dimensions write nothing.
    void GetUVs(int set, float* values, int dimension) const;
    // White colours, every other channel zero.
    void FillDefaultsForNewVertices(uint32_t first, uint32_t count, uint32_t channelMask);
    // Raw copies of one stream (elementSize must be its stride): out for every vertex, or in for
    // [destOffset, destOffset + count). Both mark the stream's channels changed.
    void GetVertexData(void* destination, size_t elementSize, size_t vertexCount, uint32_t stream);
    void SetVertexDataRange(const void* source, size_t elementSize, size_t count, size_t destOffset, uint32_t stream);
    // The stream's first vertex for writing in place, the geometry made this mesh's own first; null
    // for a stream past the last, a stride other than elementSize, or no vertices. Nothing is marked:
    // the writer calls MarkDataDirty with the channels it wrote.
    uint8_t* GetWritableVertexStream(uint32_t stream, size_t elementSize);

    void RemoveChannel(int channel);
    void AddChannel(int channel);
    void AddChannelWithFormat(int channel, uint8_t format, uint8_t dimension);
    // Count and channels at once; channels of reformatMask are converted to their new format.
    void SetVertexLayout(uint32_t vertexCount, uint32_t channelMask, uint32_t reformatMask,
                         const VertexChannelFormatInfo formats[kVertexChannelCount]);
    // The highest texture-coordinate channel (3-6) present up to the limit, -1 when none.
    int GetHighestTexCoordChannel(int limit) const;
    void DescribeVertexData(VertexDataDescription& out) const;

    uint32_t GetSubMeshCount() const { return static_cast<uint32_t>(m_SharedData->m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t index) const { return m_SharedData->m_SubMeshes[index]; }
    uint32_t GetTotalIndexCount() const { return static_cast<uint32_t>(m_SharedData->m_IndexBuffer.size() / 2); }
    // The submesh as a triangle list (strips and quads expanded); lines and points refused.
    void GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh) const;
    void GetTrianglesAllSubMeshes(dynamic_array<uint32_t>& out) const;
    // The submesh's indices as stored, whatever the topology.
    void GetIndices(dynamic_array<uint32_t>& out, uint32_t subMesh) const;
    // The submesh's indices become the list (16- or 32-bit by the options), after the checks of
    // null, the submesh, the triangle count and the vertex range; false when refused.
    bool SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t options);
    bool SetTriangles16(const uint16_t* indices, uint32_t count, uint32_t subMesh, int32_t topology, bool calculateBounds);
    bool SetTriangles32(const uint32_t* indices, uint32_t count, uint32_t subMesh, int32_t topology, bool calculateBounds);
    // The submesh's first stored index; null for a submesh that does not exist or lies past the bytes.
    const uint16_t* GetSubMeshIndices(uint32_t subMesh) const;
    // The three indices of the triangle in the triangle list of all submeshes; false past its end.
    bool GetTriangle(uint32_t triangleIndex, uint32_t out[3]) const;
    // Every given index (with no list, every index of the mesh) below vertexCount.
    bool CheckIndicesBelow(uint32_t vertexCount, const uint32_t* indices, uint32_t count) const;
    uint32_t GetTopologyMask() const;
    bool HasTopology(int32_t topology) const { return (GetTopologyMask() & (1u << topology)) != 0; }
    bool AllSubMeshesAtMost300Vertices() const;
    // Fewer submeshes cut the index bytes at the first dropped one; more add empty ones at the end.
    void SetSubMeshCount(uint32_t count, bool notify);

    // Recomputes the submesh's box, then tells users and listeners as NotifyUsers does.
    void NotifySubMeshBoundsChanged(uint32_t subMesh);
    void SetSubMeshBounds(uint32_t subMesh, const AABB& bounds);

    // One record per vertex, or none (count 0); the streams follow (skinned meshes split them).
    bool SetBoneWeights(const BoneInfluence* influences, uint32_t count);
    void SetBindposes(const Matrix4x4f* matrices, uint32_t count);
    // Whether every bone index of the skin is below boneCount (a negative one answers false).
    bool BoneIndicesBelow(int32_t boneCount);
    // The skin as four (BoneInfluence), two (BoneInfluence2) or one (int32_t) bones a vertex, the
    // smaller forms built on first use; null without a skin or for another count.
    const void* GetBoneInfluences(int bonesPerVertex);
    // One box per bind pose around the vertices (moved by their shape deltas) each bone weighs,
    // in the bone's bind space; empty when a bone index is out of range.
    const dynamic_array<MinMaxAABB>& GetCachedBoneBounds();

    // Smooth normals from the triangles of every submesh.
    void RecalculateNormals();
    // This mesh becomes the source with positions, normals and tangents transformed.
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);
    void SetBlendShapeData(const BlendShapeData& source);

    MeshCollisionData& GetCollisionData() { return m_CollisionData; }
    PhysicsMeshShape* GetTriangleCollisionMesh() { return m_CollisionData.GetTriangleMesh(*this); }
    PhysicsMeshShape* GetConvexCollisionMesh() { return m_CollisionData.GetConvexMesh(*this); }
    // 0 stores the geometry as it is; 1 to 3 are the compression levels.
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    dynamic_array<uint32_t>& GetBoneNameHashes() { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    // Swaps the two bytes of every whole 16-bit unit of the index bytes (an odd last byte stays).
    void SwapIndexBytes();
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }

private:
    void AppendSubMeshTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh) const;
    // Adds the channel in the format (converting what it held) or removes it.
    void FormatChannel(int channel, VertexChannelFormatInfo format);
    // The channel's array copied in through a view, count = the vertex count.
    void WriteChannel(int channel, const void* values, VertexChannelFormatInfo format);
    void SetWholeChannel(int channel, const void* values, uint32_t count, VertexChannelFormatInfo format);
    // Either colour form; a wrong count leaves the channel and its swizzle flag as they were.
    void SetColorChannel(const void* colors, uint32_t count, VertexChannelFormatInfo format);
    bool AnyIndexAtLeast(uint32_t vertexCount) const;
    // A skin that is not empty follows the vertex count, new entries zero.
    void ResizeSkin(uint32_t vertexCount);
    void RecalculateSubMeshVertexRange(uint32_t subMesh);

    void TellBoundsChanged();
    void SwapColorBytes();
    // After a read: every stored part that does not fit the rest is dropped, its error logged.
    void DropDamagedStoredParts();
    template<class TransferFunction>
    void TransferBakedCollisionMeshes(TransferFunction& transfer);
    // Meshes of version 5 and below kept one array a channel in place of the vertex data block.
    void ReadOldVertexArrays(SafeBinaryReader& transfer);

    // Never null between construction and the destruction step.
    SharedMeshData* m_SharedData;
    MeshBuffers* m_Buffers;
    BlendShapeData m_Shapes;
    uint8_t m_Flags;
    bool m_IsReadable;
    bool m_KeepVertices;
    bool m_KeepIndices;
    AABB m_LocalAABB;
    dynamic_array<MinMaxAABB> m_BoneBoundsCache;
    int32_t m_MaxBoneIndex;
    // The skin for GPU skinning, for four, two and one bones a vertex.
    GfxBuffer* m_SkinBuffers[3];
    MeshCollisionData m_CollisionData;
    int32_t m_MeshUsageFlags;
    dynamic_array<uint32_t> m_BoneNameHashes;
    uint32_t m_RootBoneNameHash;
    uint8_t m_MeshCompression;
    uint32_t m_MeshId;
    int32_t m_InstanceOwner;
    MeshUserNode m_Users;
    MeshListenerNode m_Listeners;

    friend Mesh* GetInstantiatedMesh(Mesh* mesh, Object* owner);
    friend struct CompressedMesh;
};

// The per-component instance of a mesh: the mesh itself when it is the owner's instance already,
// else a copy of it named "<name> Instance" (or, when it has no CPU vertices or there is none, a
// reset mesh named after the owner). Outside play mode the leak is reported, and the instance made.
Mesh* GetInstantiatedMesh(Mesh* mesh, Object* owner);


#pragma once
// RenderingCommandBuffer: a list of rendering commands that scripts record and the engine runs later,
// as often as it is asked to (at a camera or light event, or at once through
// Graphics.ExecuteCommandBuffer). Recording appends one command number and one fixed-layout record
// to a single contiguous stream; objects are kept by instance id and looked up only when the buffer
// is prepared for a run, so a buffer stays valid while objects load, unload or are replaced.
// Property blocks and instancing matrices are copied into side storage at recording time and named
// from the stream by index.
//
// Stream format: each command is its 32-bit number at the size rounded up to 4, then its record at
// the record's own alignment (records that hold pointers are 8-aligned on a 64-bit build). The
// array commands follow their 8-byte header with the elements, 4-aligned. Readers step by the same
// rule; the stream holds no count and no terminator.
//
// A run is preparation (lookups, render nodes, temporaries, material references), execution
// (device work, leaving targets, matrices and the pass context as found) and, later,
// ReleaseExecutionResources; a global-state replay applies only what sets global shader state.
// Running belongs to the camera rendering library (RenderingCommandBufferExecution.h), which draws:
// this class holds what was recorded and what a run keeps until its release, so that the lights
// and cameras below it can list buffers.
//
// Every holder of a pointer holds one reference (the script's wrapper, each event-list entry);
// references change atomically from any thread. Recording, preparation and release run on the main
// thread; Execute of light event 1 may run on several render jobs at once, which only read what
// Prepare left.

#include "Runtime/Allocator/GrowableBuffer.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Material;
class Mesh;
class RenderTexture;
class Renderer;
class Shader;
class ShaderPropertySheet;
class SharedMaterialData;
class Texture;
struct ColorRGBA;
struct RenderSurfaceBase;
struct Vector4f;

enum RenderCommandKind : int32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandDrawMeshInstanced = 4,
    kRenderCommandSetRenderTarget = 5,
    kRenderCommandSetRenderTargetMulti = 6,
    kRenderCommandBlit = 7,
    kRenderCommandClearRenderTarget = 8,
    kRenderCommandGetTemporaryRT = 9,
    kRenderCommandReleaseTemporaryRT = 10,
    kRenderCommandSetGlobalFloat = 11,
    kRenderCommandSetGlobalVector = 12,
    kRenderCommandSetGlobalMatrix = 13,
    kRenderCommandSetGlobalTexture = 14,
    kRenderCommandSetGlobalBuffer = 15,
    kRenderCommandSetGlobalFloatArray = 16,
    kRenderCommandSetGlobalVectorArray = 17,
    kRenderCommandSetGlobalMatrixArray = 18,
    kRenderCommandSetShadowSamplingMode = 19,
    kRenderCommandIssuePluginEvent = 20,
    // Not a command: the previous command before the first one, and the first unknown number.
    kRenderCommandCount = 21,
};

// BuiltinTargetType: 0 none (the name id names the target), 1 the active target, 2 the current
// camera's target (none: the back buffer), 3-15 what the camera's render loop registered under the
// code; any other value (scripts use 16) is not built in.
enum
{
    kBuiltinTargetNone = 0,
    kBuiltinTargetCurrentActive = 1,
    kBuiltinTargetCameraTarget = 2,
    kBuiltinTargetCount = 16,
    kMaxCommandBufferColorTargets = 8,
};

// {type, name id, instance id} as the recording operations receive it; a name id of -1 with a type
// that is not built in selects the texture by instance id.
struct RenderTargetSpec
{
    int32_t type;
    int32_t nameID;
    int32_t instanceID;
};

typedef void (*CommandBufferPluginCallback)(int eventId);

// --- Records, in stream order of their fields. Pointer fields are set by preparation. ---

struct RenderCommandDrawRenderer
{
    int32_t rendererID;
    int32_t materialID;
    int16_t subMeshIndex;
    int16_t shaderPass;
    Shader* shader;
    SharedMaterialData* sharedMaterialData;
    int32_t nodeIndex;
};

struct RenderCommandDrawMesh
{
    Matrix4x4f matrix;
    int32_t meshID;
    int32_t materialID;
    int16_t subMeshIndex;
    int16_t shaderPass;
    int32_t propertyBlockIndex;
    Shader* shader;
    SharedMaterialData* sharedMaterialData;
    int32_t nodeIndex;
};

struct RenderCommandDrawProcedural
{
    Matrix4x4f matrix;
    int32_t materialID;
    int32_t shaderPass;
    int32_t topology;
    // DrawProcedural: vertex count and instance count; the indirect form: the arguments buffer's
    // device handle and the offset of the arguments in it.
    int32_t countOrBuffer;
    int32_t instancesOrOffset;
    int32_t propertyBlockIndex;
    Shader* shader;
    SharedMaterialData* sharedMaterialData;
};

struct RenderCommandDrawMeshInstanced
{
    int32_t meshID;
    int32_t materialID;
    int16_t subMeshIndex;
    int16_t shaderPass;
    int32_t propertyBlockIndex;
    Shader* shader;
    SharedMaterialData* sharedMaterialData;
    int32_t nodeIndex;
};

struct RenderCommandSetRenderTarget
{
    int32_t instanceID;
    int32_t type;
    int32_t nameID;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
    RenderTexture* texture;
};

struct RenderCommandSetRenderTargetMulti
{
    int32_t colorCount;
    int32_t colorIDs[kMaxCommandBufferColorTargets];
    int32_t colorTypes[kMaxCommandBufferColorTargets];
    int32_t colorNameIDs[kMaxCommandBufferColorTargets];
    int32_t depthID;
    int32_t depthType;
    int32_t depthNameID;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
    // Prepared textures; a run resolves into locals of its own, so that render jobs executing the
    // same buffer at once never share them.
    RenderTexture* colorTextures[kMaxCommandBufferColorTargets];
    RenderTexture* depthTexture;
    RenderSurfaceBase* colorSurfaces[kMaxCommandBufferColorTargets];
    RenderSurfaceBase* depthSurface;
};

struct RenderCommandBlit
{
    int32_t sourceID;
    int32_t sourceType;
    int32_t sourceNameID;
    int32_t destinationID;
    int32_t destinationType;
    int32_t destinationNameID;
    int32_t materialID;
    int16_t pass;
    int16_t padding;
    Texture* source;
    RenderTexture* destination;
    Shader* shader;
    SharedMaterialData* sharedMaterialData;
    uint32_t blitFlags;
};

struct RenderCommandClearRenderTarget
{
    float color[4];
    uint32_t clearFlags;
    float depth;
    uint32_t stencil;
};

struct RenderCommandGetTemporaryRT
{
    int32_t nameID;
    int32_t width;
    int32_t height;
    int32_t colorFormat;
    int32_t depthFormat;
    int32_t filterMode;
    int32_t readWrite;
    int32_t antiAliasing;
    void* unused;
};

struct RenderCommandReleaseTemporaryRT
{
    int32_t nameID;
};

struct RenderCommandSetGlobalFloat
{
    int32_t nameID;
    float value;
};

struct RenderCommandSetGlobalVector
{
    int32_t nameID;
    float value[4];
};

struct RenderCommandSetGlobalMatrix
{
    int32_t nameID;
    Matrix4x4f value;
};

struct RenderCommandSetGlobalTexture
{
    int32_t nameID;
    int32_t textureID;
    // -1: the texture by instance id, bound without resolution.
    int32_t type;
    int32_t targetNameID;
    Texture* texture;
};

struct RenderCommandSetGlobalBuffer
{
    int32_t nameID;
    int32_t bufferHandle;
};

// The header of commands 16-18; count elements of 4, 16 or 64 bytes follow it.
struct RenderCommandSetGlobalArray
{
    int32_t nameID;
    int32_t count;
};

struct RenderCommandSetShadowSamplingMode
{
    int32_t instanceID;
    int32_t type;
    int32_t nameID;
    int32_t mode;
    RenderTexture* texture;
};

struct RenderCommandIssuePluginEvent
{
    CommandBufferPluginCallback callback;
    int32_t eventId;
};

class RenderingCommandBuffer
{
public:
    // A new empty buffer with one reference, for its creator.
    static RenderingCommandBuffer* Create(MemoryLabel label);
    // A copy of the source with one reference (the source's references unchanged).
    static RenderingCommandBuffer* CreateCopy(const RenderingCommandBuffer& source);

    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    void AddRef() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED); }
    // Drops one reference; the last destroys and frees the buffer.
    void Release();
    int GetRefCount() const { return __atomic_load_n(&m_RefCount, __ATOMIC_ACQUIRE); }

    const InlineString& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name.assign(name); }

    // --- Recording: never fails or reports; objects become instance ids (0 for null), out-of-range
    // values are stored as given and checked when the buffer runs. ---
    void DrawRenderer(Renderer* renderer, Material* material, int subMeshIndex, int shaderPass);
    void DrawMesh(const Matrix4x4f& matrix, Mesh* mesh, Material* material, int subMeshIndex, int shaderPass,
                  const ShaderPropertySheet* properties);
    void DrawProcedural(const Matrix4x4f& matrix, Material* material, int shaderPass, int topology, int vertexCount,
                        int instanceCount, const ShaderPropertySheet* properties);
    void DrawProceduralIndirect(const Matrix4x4f& matrix, Material* material, int shaderPass, int topology,
                                int32_t argumentsBuffer, int argumentsOffset, const ShaderPropertySheet* properties);
    // Always records a new block holding the matrices as "zanth_ObjectToWorldArray".
    void DrawMeshInstanced(Mesh* mesh, int subMeshIndex, Material* material, int shaderPass, const Matrix4x4f* matrices,
                           int count, const ShaderPropertySheet* properties);
    void SetRenderTarget(const RenderTargetSpec& target, int mipLevel, int cubeFace, int depthSlice);
    // A count outside 1-8 records nothing (the scripting layer has rejected it already).
    void SetRenderTargetMulti(int colorCount, const RenderTargetSpec* colors, const RenderTargetSpec& depth,
                              int mipLevel, int cubeFace, int depthSlice);
    void Blit(const RenderTargetSpec& source, const RenderTargetSpec& destination, Material* material, int pass);
    void ClearRenderTarget(uint32_t clearFlags, const ColorRGBA& color, float depth, uint32_t stencil);
    void GetTemporaryRT(int nameID, int width, int height, int colorFormat, int depthFormat, int filterMode,
                        int readWrite, int antiAliasing);
    void ReleaseTemporaryRT(int nameID);
    void SetGlobalFloat(int nameID, float value);
    void SetGlobalVector(int nameID, const Vector4f& value);
    // The same command as SetGlobalVector, with no colour-space conversion.
    void SetGlobalColor(int nameID, const ColorRGBA& color);
    void SetGlobalMatrix(int nameID, const Matrix4x4f& value);
    void SetGlobalTexture(int nameID, const RenderTargetSpec& target);
    void SetGlobalBuffer(int nameID, int32_t bufferHandle);
    // A negative count records an empty array.
    void SetGlobalFloatArray(int nameID, const float* values, int count);
    void SetGlobalVectorArray(int nameID, const Vector4f* values, int count);
    void SetGlobalMatrixArray(int nameID, const Matrix4x4f* values, int count);
    void SetShadowSamplingMode(const RenderTargetSpec& target, int mode);
    void IssuePluginEvent(CommandBufferPluginCallback callback, int eventId);
    // Empties the stream (capacity kept) and releases every property block; the name, temporaries
    // and acquired material data stay.
    void Clear();

    // --- What a run keeps (RenderingCommandBufferExecution.h) ---
    // The records, which preparation resolves in place.
    uint8_t* GetWritableStreamData() { return m_Stream.GetData(); }
    bool NeedsPreparation() const { return m_NeedsPreparation; }
    void SetBuiltinTarget(int type, RenderTexture* texture) { m_BuiltinTargets[type] = texture; }
    // The latest temporary of the name: a name obtained again in the same render names the newer
    // texture, and every one stays in use until the release. Null when there is none.
    RenderTexture* FindTemporary(int nameID) const;
    void AddTemporary(int nameID, RenderTexture* texture) { m_Temporaries.push_back(Temporary{nameID, texture}); }
    // Keeps one reference of the material data until the release.
    void HoldMaterialData(SharedMaterialData* data) { m_AcquiredMaterialData.push_back(data); }
    // Temporaries back to the pool, material references dropped.
    void ReleaseExecutionResources();

    // --- Inspection ---
    size_t GetSizeInBytes() const { return m_Stream.GetSize(); }
    size_t GetCapacity() const { return m_Stream.GetCapacity(); }
    const uint8_t* GetStreamData() const { return m_Stream.GetData(); }
    uint32_t GetRenderNodeCount() const { return m_RenderNodeCount; }
    bool HasGlobalState() const { return m_HasGlobalState; }
    size_t GetPropertyBlockCount() const { return m_PropertyBlocks.size(); }
    const ShaderPropertySheet* GetPropertyBlock(size_t index) const { return m_PropertyBlocks[index]; }
    size_t GetTemporaryCount() const { return m_Temporaries.size(); }
    size_t GetAcquiredMaterialDataCount() const { return m_AcquiredMaterialData.size(); }
    RenderTexture* GetBuiltinTarget(int type) const { return m_BuiltinTargets[type]; }
    // Appends raw bytes at the end of the stream, padded with zeros to whole words: tests write
    // commands the recording operations cannot.
    void AppendRaw(const void* bytes, size_t size);

protected:
    // Kinds derived from the buffer are allocated with NewWithLabel under the label they pass.
    explicit RenderingCommandBuffer(MemoryLabel label);
    RenderingCommandBuffer(MemoryLabel label, const RenderingCommandBuffer& source);
    virtual ~RenderingCommandBuffer();

private:
    struct Temporary
    {
        int32_t nameID;
        RenderTexture* texture;
    };

    // The record's storage after the command number, zeroed; null when the stream cannot grow.
    void* WriteCommand(RenderCommandKind kind, size_t recordSize, size_t recordAlignment);
    template<class Record>
    Record* WriteCommand(RenderCommandKind kind)
    {
        return static_cast<Record*>(WriteCommand(kind, sizeof(Record), alignof(Record)));
    }
    void* WriteArrayCommand(RenderCommandKind kind, int nameID, int count, size_t elementBytes);
    int AddPropertyBlockCopy(const ShaderPropertySheet* properties);
    // Both procedural draws share one record: the vertex and instance counts, or the arguments
    // buffer and its offset.
    void RecordProceduralDraw(RenderCommandKind kind, const Matrix4x4f& matrix, Material* material, int shaderPass,
                              int topology, int32_t countOrBuffer, int32_t instancesOrOffset,
                              const ShaderPropertySheet* properties);
    void ReleasePropertyBlocks();

    MemoryLabel m_Label;
    int m_RefCount = 1;

    // What was recorded.
    GrowableBuffer m_Stream;
    uint32_t m_RenderNodeCount = 0;
    bool m_HasGlobalState = false;
    // Set by the commands that preparation resolves something for (draws, targets, blits,
    // temporaries, textures); without one, preparation has nothing to walk the stream for.
    bool m_NeedsPreparation = false;
    dynamic_array<ShaderPropertySheet*> m_PropertyBlocks;

    // What a run holds from Prepare until ReleaseExecutionResources.
    dynamic_array<Temporary> m_Temporaries;
    dynamic_array<SharedMaterialData*> m_AcquiredMaterialData;
    RenderTexture* m_BuiltinTargets[kBuiltinTargetCount] = {};

    InlineString m_Name;
};

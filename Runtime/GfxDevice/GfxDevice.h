#pragma once
// GfxDevice: the one interface between everything that draws and the objects that talk to the
// graphics API: the OpenGL device, the null device (no graphics) and the device client (which the
// main thread talks to and which records or forwards each call). Callers never name a concrete
// device: they take the calling thread's current device (GetGfxDevice) and call these operations.
//
// The base class holds the state every device shares (matrices, built-in shader values,
// statistics, render-state bookkeeping, buffer lists) and gives the defaults; operations declared
// pure have no default and each concrete device implements them. A device that lacks a feature
// keeps the default; callers treat a default 0/false/null as "not supported" and carry on.
//
// Operations are grouped in the interface's slot order; the device's own thread calls them (the
// main thread for the main device, the render thread for the real device when rendering is
// threaded). AllocTextureID and AllocComputeBufferID may be called from any thread.

#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Allocator/Pools/HandleAllocator.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/RectInt.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

class GfxDevice;
class GfxDisplayList;
class ImageReference;
class JobBatcher;
class ShaderPropertySheet;
struct ImmediateModeData;
class ShaderSubProgram;
class GpuProgramParameters;
struct GpuProgramCreateOutput;
struct ShaderBuiltinValues;

// The programs of an applied pass, one per shader stage (null for unused stages), with their
// parameter tables.
struct GfxPassPrograms
{
    ShaderSubProgram* subPrograms[6];
    const GpuProgramParameters* parameters[6];
};


// One texture binding of SetTextures: texture unit, a word the OpenGL device does not read, id.
struct GfxTextureBinding
{
    int32_t unit;
    int32_t samplerWord;
    TextureID textureID;
};
static_assert(sizeof(GfxTextureBinding) == 12, "texture bindings are 12 bytes");

// A built-in texture value, in the texture layout of a property sheet: id (0 none), dimension,
// two words carried with the value (1 and 0 at start), fallback built-in texture (-1 none).
struct BuiltinTextureValue
{
    TextureID textureID;
    int32_t dimension;
    int32_t word2;
    int32_t word3;
    int32_t fallbackBuiltinIndex;
};

// The objects a render job works on: shared objects (the submitting thread adds references, the
// job threads release them; the last release destroys the object and frees it with its label,
// TempJobAlloc unless the creator gave another). The job data carries the device the job records
// into while it runs, and is told when its job is done.
class RenderJobObject : public GfxSharedObject
{
public:
    RenderJobObject() = default;
    explicit RenderJobObject(MemoryLabel label) : GfxSharedObject(label) {}
    int32_t GetReferenceCount() const { return GetRefCount(); }
};

class RenderJobData : public RenderJobObject
{
public:
    // After the job function returned, on the thread that ran it.
    virtual void Complete() {}
    std::atomic<GfxDevice*> m_Device{nullptr};
};

// One render job: records device calls for `data` on data->m_Device.
typedef void (*RenderJobFunction)(RenderJobData* data, RenderJobObject* userData);

// --- Geometry jobs ---

// What a geometry job that writes into mapped buffers sees: its destinations with their room, and
// the bytes it wrote, which end the buffer writes (they start as the room).
struct GeometryJobOutput
{
    void* vertices;
    uint32_t vertexSize;
    void* indices;
    uint32_t indexSize;
    uint32_t vertexBytesWritten;
    uint32_t indexBytesWritten;
};

// One job of ScheduleGeometryJob: its handle (AllocateGeometryJobHandle), its output record (kept
// by the caller until the job is ended) and the buffer ranges to map for it (null buffers none).
struct GeometryJobBufferRequest
{
    uint32_t jobHandle;
    GeometryJobOutput* output;
    GfxBuffer* vertexBuffer;
    uint32_t vertexOffset;
    uint32_t vertexSize;
    GfxBuffer* indexBuffer;
    uint32_t indexOffset;
    uint32_t indexSize;
};

// One job of ScheduleGeometryJobs: the destinations the device gives it in the shared chunk (null
// when it writes no vertices or no indices, or when no chunk could be had), and what it writes.
struct GeometryJobRecord
{
    void* vertices;
    void* indices;
    uint32_t vertexCount;
    uint32_t indexCount; // 16-bit indices
    uint32_t vertexStride;
};

// --- Dynamic batching ---

// A batch: its channel mask, the batch vertex stride, the vertex and index totals of its meshes
// (quads counted with their 4 indices), the topology, and how the chunk is drawn.
struct DynamicBatchDescription
{
    uint32_t channels;
    uint32_t stride;
    uint32_t vertexCount;
    uint32_t indexCount;
    int topology;
    VertexDeclaration* declaration;
    const void* channelAssigns;
};

// One mesh of a batch: its vertex range in the form the vertex transform reads (the first
// vertex's position, the stride, the normal and tangent offsets or -1, the copied block of colour
// and texture coordinates, the default-channel flags of BatchVertices.h) and its 16-bit indices,
// which count from the mesh's vertex firstVertex.
struct DynamicBatchMeshSource
{
    const void* vertices;
    uint32_t vertexStride;
    int32_t normalOffset;
    int32_t tangentOffset;
    const void* extraSource;
    uint32_t extraBytes;
    uint32_t transformFlags;
    uint32_t firstVertex;
    uint32_t vertexCount;
    const uint16_t* indices;
    uint32_t indexCount;
};

// Bits of the transform dirty word.
enum
{
    kGfxDirtyWorld = 1 << 0,
    kGfxDirtyView = 1 << 1,
    kGfxDirtyProjection = 1 << 2,
};

// Built-in slots that are also the device's own transform state.
enum
{
    kBuiltinMatrixDeviceProjection = 0,
    kBuiltinMatrixView = 1,
    kBuiltinMatrixInverseView = 2,
    kBuiltinMatrixViewProjection = 3,
    kBuiltinVectorLightPositionFirst = 8,
    kBuiltinVectorProjectionParams = 38,
    kBuiltinVectorStereoEyeIndex = 109,
};

class GfxDevice
{
public:
    GfxDevice();

    // --- Life, state reset and plug-in bracket ---
    // Frees the buffer lists and the device's shared state.
    virtual ~GfxDevice();
    // Forgets cached render state: user backface mode off, forced cull mode -1.
    virtual void InvalidateState();
    virtual void BeforePluginRender();
    virtual void AfterPluginRender();
    // 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 AEP, 5 to 12 core 3.2 to 4.5; 0 unknown.
    virtual int GetContextLevel() const;
    virtual void SetActiveTier(int tier);
    virtual void SetMaxBufferedFrames(int frames);
    // flags: bit 0 colour, bit 1 depth, bit 2 stencil.
    virtual void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) = 0;
    // On a change: flips the projection sign value and row 1 of the device projection, and
    // recomputes view-projection.
    virtual void SetInvertProjectionMatrix(bool invert);
    virtual void RenderTargetBarrier();

    // --- Render state (handles interned by description, owned by the device) ---
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    virtual void SetStencilRefWhenDisabled(int stencilRef);
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetUserBackfaceMode(bool enable) = 0;
    // -1 removes the override.
    virtual void SetForceCullMode(int cullMode) = 0;
    virtual void SetWireframe(bool wire) = 0;
    virtual bool GetWireframe() const = 0;

    // --- Transforms ---
    // Bit 2 of the type marks an odd negative scale.
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType);
    // Inline: the devices' own setters run it before every draw.
    virtual void SetWorldMatrix(const Matrix4x4f& matrix)
    {
        m_TransformDirty |= kGfxDirtyWorld;
        m_WorldMatrix = matrix;
    }
    virtual void SetViewMatrix(const Matrix4x4f& matrix);
    // Stores the matrix as given and, converted for the GPU, as the device projection.
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix);
    virtual void UpdateViewProjectionMatrix();
    virtual const Matrix4x4f& GetWorldViewMatrix() const;
    virtual const Matrix4x4f& GetWorldMatrix() const;
    virtual const Matrix4x4f& GetViewMatrix() const;
    virtual const Matrix4x4f& GetProjectionMatrix() const;
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const;
    // Nothing with OpenGL texture coordinates; else negates row 1 when inverting and maps clip Z
    // from [-1, 1] to [0, 1] (reversed when the caps say so).
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool usesOpenGLTextureCoords, bool invertY) const;
    virtual void SetBackfaceMode(bool mirrored) = 0;

    // --- Viewport and scissor ---
    virtual void SetViewport(const GfxRectInt& rect) = 0;
    virtual GfxRectInt GetViewport() const = 0;
    virtual void SetScissorRect(const GfxRectInt& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual GfxRectInt GetScissorRect() const = 0;

    // --- Textures and shader programs ---
    virtual void SetTextures(int shaderStage, int count, const GfxTextureBinding* textures) = 0;
    // Compare mode 0 on (less-or-equal), 1 off, 2 unchanged.
    virtual void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel,
                                  float mipBias, bool hasMipMaps, int colorSpace, int compareMode) = 0;
    // Applies the sheet's values to the parameters of the bound programs; a recording client copies
    // the sheet.
    virtual void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) = 0;
    // The same with a reference-counted sheet a recording client keeps by reference.
    virtual void SetShaderPropertiesShared(const ShaderPropertySheet& properties);
    // The shader runtime's factory (CreateDeviceGpuProgram); programs of types 2 to 8 come from the
    // OpenGL device's maker when the real device is an OpenGL one that listed the type.
    virtual GpuProgram* CreateGpuProgram(int programType, const uint8_t* code, size_t codeSize,
                                         GpuProgramCreateOutput& output);
    // Binds the pass's programs and fills their parameters (non-threadable devices).
    virtual void SetShadersMainThread(const GfxPassPrograms& programs, const ShaderPropertySheet* properties,
                                      const ShaderPropertySheet* globalProperties) = 0;
    virtual bool IsShaderActive(int shaderStage) const = 0;
    // Destroys the variant and, through it, its device program.
    virtual void DestroySubProgram(ShaderSubProgram* subProgram) = 0;
    // Destroys the program object; null is ignored.
    virtual void DestroyGpuProgram(GpuProgram* program);
    // Creates the (nameId, size) constant buffer when missing and copies `data` when given.
    virtual void UpdateConstantBuffer(int nameId, int size, const void* data);

    // --- Buffers and drawing ---
    virtual GfxBuffer* CreateIndexBuffer();
    virtual GfxBuffer* CreateVertexBuffer();
    virtual void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, int size, const void* data, uint32_t flags);
    virtual void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size);
    virtual void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten);
    virtual void DeleteBuffer(GfxBuffer* buffer);
    virtual VertexDeclaration* GetVertexDeclaration(const void* channelLayout);
    virtual void DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int streamCount,
                             const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                             const void* channelAssigns);

    // --- Geometry jobs, render jobs and dynamic batching ---
    // Maps each request's buffer ranges (BeginBufferWrite), hands the job its output record and
    // schedules it; the writes stay open until the job is ended. Requests whose handle this device
    // did not give out are skipped.
    virtual void ScheduleGeometryJob(JobFunction function, const GeometryJobBufferRequest* requests, int count);
    // Reserves one dynamic-geometry chunk for all records (strides combined through their least
    // common multiple, each record's vertices starting at a multiple of its own stride), gives each
    // record its destinations and schedules function(jobData, i) for every record, then
    // cleanup(jobData). The chunk, for the caller to draw once the job is ended, goes to outChunk.
    // With a handle this device did not give out only the clean-up runs.
    virtual void ScheduleGeometryJobs(uint32_t jobHandle, JobForEachFunction function, JobFunction cleanup,
                                      void* jobData, GeometryJobRecord* records, int count, int topology,
                                      DynamicGeometryChunk& outChunk);
    // Nothing unless the handle is scheduled; else waits for its jobs, then ends the buffer writes
    // with the bytes written, or releases the chunk, and frees the handle.
    virtual void EndGeometryJob(uint32_t jobHandle);
    // Ends every job in index order (each present calls it, and every device's destructor before
    // it destroys its dynamic geometry).
    virtual void EndAllGeometryJobs();
    // Waits for every render job the device was given, forgets them, and runs AfterRenderJobsSync
    // when the player setting graphicsJobs is on.
    virtual void SyncRenderJobs();
    // Takes a chunk for the batch; false (and nothing batched) when none could be had.
    virtual bool BeginDynamicBatching(const DynamicBatchDescription& batch);
    // Transforms the mesh into the open chunk with its indices re-based; quads become two triangles
    // each. A mesh that does not fit the room left is skipped.
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const DynamicBatchMeshSource& mesh);
    // Draws the batch with the identity world matrix of the type and counts it in the statistics
    // while they are timed; the meshes drawn (0 without an open batch).
    virtual int EndDynamicBatching(int transformType);

    virtual void AddSetPassCall();

    // --- Shared objects (any thread) ---
    // Each drops one reference; the call that drops the last destroys the object and frees it with
    // the label of its kind: VertexData, Texture, TempJobAlloc. Null is ignored.
    virtual void ReleaseSharedVertexData(GfxSharedObject* object);
    virtual void ReleaseSharedTextureData(GfxSharedObject* object);
    virtual void ReleaseSharedObject(GfxSharedObject* object);

    // --- GPU skinning ---
    // Null when the device cannot skin on the GPU.
    virtual GPUSkinningInfo* CreateGPUSkinningInfo();
    virtual void DeleteGPUSkinningInfo(GPUSkinningInfo* info);
    virtual void UpdateSkinBonePoses(GPUSkinningInfo* info, const Matrix4x4f* bones, int boneCount);
    // sourceBuffer holds the bone weights; channelMask names the source stream's channels.
    virtual void SkinOnGPU(const VertexStream& source, GfxBuffer* sourceBuffer, GPUSkinningInfo* info,
                           GfxBuffer* destination, int vertexCount, int bonesPerVertex, int channelMask,
                           bool lastThisFrame);

    // --- Render surfaces and render targets ---
    // The record is returned even when the device part failed; it then carries kSurfaceCreateFailed.
    virtual RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                         int depth, int dimension, int colorFormat, uint32_t flags);
    virtual RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                         int dimension, int depthFormat, uint32_t flags);
    // Nothing for a null handle or a back-buffer surface; else destroys it and clears the handle.
    virtual void DestroyRenderSurface(RenderSurfaceHandle& surface);
    virtual void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) = 0;
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth);
    virtual void DiscardContents(RenderSurfaceHandle& surface) = 0;
    virtual void ClearActiveTargetsClearedFlag();
    virtual void ClearSurfaceClearedFlag(RenderSurfaceHandle surface);
    virtual RenderSurfaceHandle GetActiveRenderColorSurface(int index) const = 0;
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface() const = 0;
    virtual int GetActiveRenderTargetCount() const = 0;
    virtual int GetCurrentTargetWidth() const;
    virtual int GetCurrentTargetHeight() const;
    virtual RenderSurfaceHandle GetBackBufferColorSurface();
    virtual RenderSurfaceHandle GetBackBufferDepthSurface();
    virtual void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    virtual int RenderSurfaceStructSize(bool color) const = 0;
    // Zeroed record of RenderSurfaceStructSize bytes with the colour flag and one sample.
    virtual RenderSurfaceBase* AllocRenderSurface(bool color);
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    virtual bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int colorFormat) = 0;
    virtual bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) = 0;
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) = 0;
    virtual void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source);
    virtual void AliasRenderSurfacePlatform(RenderSurfaceBase* alias, TextureID sourceTexture);
    virtual bool IsRenderTargetSizeSupported(int size, int otherSize) const;
    virtual void SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t flagsToSet, uint32_t flagsToClear);

    // --- Textures ---
    virtual TextureID AllocTextureID();
    virtual void FreeTextureID(TextureID texture);
    // Store (inserting or replacing) and erase the id's native texture object in the global
    // native-texture map; nothing while the map does not exist.
    virtual void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension);
    virtual void UnregisterNativeTexture(TextureID texture);
    virtual void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width,
                                 int height, int format, int mipCount, uint32_t uploadFlags, int textureWord,
                                 int colorSpace) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                        int width, int height, int format, int colorSpace) = 0;
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                   int format, int mipCount, uint32_t uploadFlags, int colorSpace) = 0;
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                 int format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(TextureID texture) = 0;
    virtual void UploadTexture2DArray(TextureID texture, const uint8_t* data, int elementSize, int width, int height,
                                      int elementCount, int format, int mipCount, uint32_t uploadFlags, int colorSpace);
    virtual void UploadTextureCubeArray(TextureID texture, const uint8_t* data, int faceDataSize, int size,
                                        int cubeCount, int format, int mipCount, uint32_t uploadFlags, int colorSpace);
    virtual void GenerateMips(RenderSurfaceHandle surface);
    virtual void CopyTexture(TextureID source, TextureID destination);
    virtual void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
                                    int destinationElement, int destinationMip);
    virtual void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY,
                                   int width, int height, TextureID destination, int destinationElement,
                                   int destinationMip, int destinationX, int destinationY);
    // The tile size; 1 x 1 by default.
    virtual void CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                     int colorSpace, int* outTileWidth, int* outTileHeight);
    virtual void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                         int dataSize, int rowPitch);

    // --- Frames, presentation and device loss ---
    // 1 on a threaded client, 0 on real devices.
    virtual int IsThreadedDevice() const = 0;
    virtual void AfterRenderJobsSync();
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void PresentFrame() = 0;
    virtual void PresentFrameRegion(const GfxRectInt* region);
    // Frame `frameIndex` ended: the dynamic geometry may reuse its chunks.
    virtual void EndDynamicGeometryFrame(int frameIndex);
    virtual bool IsValidState() = 0;
    // True when the device is usable again.
    virtual bool HandleInvalidState();
    virtual void ReservedSlot130();
    virtual void Flush();
    virtual void FinishRendering() = 0;
    virtual CPUFence InsertCPUFence();
    virtual CPUFence GetNextCPUFence();
    virtual void WaitOnCPUFence(CPUFence fence);
    virtual void AcquireThreadOwnership();
    virtual void ReleaseThreadOwnership();

    // --- Immediate mode (vertices go into 768-vertex chunks of the dynamic geometry) ---
    // Shape 0 a cube (quads), 1 a dodecahedron (triangles), centred, wound outward.
    virtual void ImmediateShape(float x, float y, float z, float size, int shape);
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    // Units 0 to 3; others are ignored.
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    // Ignored while a primitive is open; null channels: all seven of the immediate format.
    virtual void ImmediateBegin(int primitiveType, const void* channelAssigns);
    virtual void ImmediateEnd();

    // --- Read-back ---
    // Opens a display-list recording; only the device client records (others answer false).
    virtual bool BeginRecording();
    // Closes it, plays the recorded calls once with the properties, and hands out the list (one
    // reference, owned by the caller); false and no list when a recorded call cannot be replayed.
    virtual bool EndRecording(GfxDisplayList** outList, const ShaderPropertySheet* properties);
    // Destination: RGBA, 8 bits per channel.
    virtual bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) = 0;
    virtual bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                               int destY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                                       int height) = 0;
    virtual void BeforeDrawCall() = 0;
    virtual void ReservedSlot152();
    virtual void AfterContextChanged(void* graphicsContext);

    // --- Statistics and debug names ---
    virtual void BeginFrameStats();
    virtual void EndClientFrameStats();
    virtual void EndRenderFrameStats();
    virtual void SaveStats();
    virtual void RestoreStats();
    virtual void SynchronizeStats();
    virtual void SetGlobalDepthBias(float bias, float slopeBias);
    virtual void SetTextureName(TextureID texture, const char* name);
    virtual void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name);
    virtual void SetBufferName(GfxBuffer* buffer, const char* name);
    virtual void SetGpuProgramName(GpuProgram* program, const char* name);
    // 1 before static batch ranges, 2 before dynamic batches, 0 after them.
    virtual void SetBatchingMode(int mode);
    virtual void KickRenderThread();

    // --- Defaults and native pointers ---
    virtual int GetDefaultRTFormat() const;
    virtual int GetDefaultHDRRTFormat() const;
    virtual void* GetNativeGfxDevice();
    virtual intptr_t GetNativeTexturePointer(TextureID texture);
    virtual intptr_t GetNativeVertexBufferPointer(GfxBuffer* buffer);
    virtual intptr_t GetNativeIndexBufferPointer(GfxBuffer* buffer);
    virtual intptr_t GetNativeComputeBufferPointer(ComputeBufferID buffer);
    virtual void* GetNativeRenderBufferPointer(RenderSurfaceHandle surface);
    // Hands the event id to the native plug-ins through the installed render-event dispatcher;
    // nothing while none is installed.
    virtual void IssuePluginEvent(int eventId);
    virtual void IssuePluginEventCallback(void (*callback)(int), int eventId);

    // --- Compute (defaults do nothing: no compute support) ---
    virtual ComputeBufferID AllocComputeBufferID();
    virtual void FreeComputeBufferID(ComputeBufferID buffer);
    virtual void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size);
    virtual void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size);
    virtual void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value);
    virtual void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset);
    virtual void SetRandomWriteTargetTexture(int index, TextureID texture);
    virtual void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer);
    virtual void ClearRandomWriteTargets();
    virtual bool HasActiveRandomWriteTargets() const;
    // One kernel's program, built once per kernel when its shader loads; a null handle here.
    virtual ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize);
    virtual void DestroyComputeProgram(ComputeProgramHandle& program);
    // Reads the linked program into the stored kernel: may rewrite its lists and thread group size
    // (its resource lists only when resourcesResolved is false), add buffers with their values to
    // the variant's constantBuffers and fill looseParams with the program's values outside them.
    // The caller waits until it is done.
    virtual void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                                dynamic_array<ComputeShaderCB>& constantBuffers,
                                                dynamic_array<ComputeShaderParam>& looseParams,
                                                bool resourcesResolved);
    virtual void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeBufferID* outBuffers);
    virtual void DestroyComputeConstantBuffers(int count, const ComputeBufferID* buffers);
    virtual void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags);
    virtual void DestroyComputeBuffer(ComputeBufferID buffer);
    // One loose parameter of a kernel's program (its offset is the program's location of it).
    virtual void SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& uniform,
                                   size_t dataSize, const void* data);
    // A dispatch: SetComputeProgram, UpdateComputeConstantBuffers, SetComputeResources, then one of
    // the two dispatches.
    // For each buffer with a bind point that is not negative: uploads its bytes when its bit of
    // changedMask is set, then binds it.
    virtual void UpdateComputeConstantBuffers(int count, const ComputeBufferID* buffers, uint32_t changedMask,
                                              size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                              const uint32_t* offsets, const int32_t* bindPoints);
    virtual void SetComputeResources(const ComputeResourceSections& resources);
    virtual void SetComputeProgram(ComputeProgramHandle program);
    virtual void DispatchComputeProgram(ComputeProgramHandle program, int threadGroupsX, int threadGroupsY,
                                        int threadGroupsZ);
    virtual void DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID arguments,
                                                uint32_t offset);

    // --- Procedural draws, stereo, displays and jobs ---
    virtual void DrawProcedural(int topology, int vertexCount, int instanceCount);
    virtual void DrawProceduralIndirect(int topology, ComputeBufferID arguments, uint32_t offset);
    virtual void DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount);
    virtual void DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID arguments,
                                               uint32_t offset);
    virtual void SetStereoTarget(bool rightEye);
    virtual void SetStereoMode(int mode);
    // Hands both values to the VR module's event handler when one is installed.
    virtual void VRDeviceEvent(int event, int data);
    virtual bool ReservedQuery207();
    virtual int GetCacheKeyVariant() const;
    virtual bool ActivateDisplay(int display);
    virtual void SetActiveDisplay(int display);
    // One time slice of the installed upload manager for this device: pending uploads until the
    // slice is used up or the upload of resourceID (0 none) was processed, then the manager's
    // buffer is sized to bufferSizeMB. Nothing while no manager is installed.
    virtual void AsyncUploadTimeSlice(int timeSliceMs, int bufferSizeMB, int resourceID);
    // Blocks until the upload record is done: 2 ms slices for the texture, each followed by a wait
    // for the manager's progress. Nothing while no manager is installed.
    virtual void AsyncUploadWait(TextureID texture, const void* record, uint32_t recordWord, int bufferSizeMB);
    virtual bool NeedsRenderJobsSyncAtPresent() const;
    // Whether the present (true) or the frame hook (false) ends the dynamic-geometry frame.
    virtual bool RunsFrameEndOnMainThread() const;
    // Copies the shared base state; leaves the mip level, statistics, lists, surfaces and type.
    virtual void CopyStateFrom(const GfxDevice& other);
    // Runs `function` once per job data object. Here: after the dependency, on the calling thread
    // against this device, each followed by its data's Complete.
    virtual void ExecuteRenderJobs(int count, RenderJobFunction function, RenderJobData* const* jobData,
                                   RenderJobObject* userData, const JobToken& dependency);
    // Called once, lazily, by GetDynamicGeometry.
    virtual DynamicGeometry* CreateDynamicGeometry() = 0;
    // Binds up to eight colour surfaces and a depth surface; callers go through SetRenderTargetSetup.
    virtual void SetRenderTargetsPlatform(const RenderTargetSetup& setup) = 0;

    // --- Services of the base class ---
    // Adds `function(userData)` to the batch after the dependency and keeps its token in this
    // device's render-job list.
    void ScheduleRenderJob(JobBatcher& batcher, JobFunction function, void* userData, const JobToken& dependency);
    bool HasRenderJobs() const { return !m_RenderJobTokens.empty(); }
    // The device's dynamic geometry, created on first use from any thread (one creation wins).
    DynamicGeometry* GetDynamicGeometry();
    void DestroyDynamicGeometry();
    // A stream of 8-byte default values for at least max(vertexCount, 1) vertices: index 0 white
    // colours, index 1 the colour-order pair. Created on first use and grown by powers of two,
    // never shrunk; null when the device makes no buffers.
    VertexStream GetDefaultVertexBuffer(int index, uint32_t vertexCount);
    // Frees the immediate-mode state and deletes the default buffers (devices' destructors).
    void ReleaseImmediateAndDefaultBuffers();
    void SetCurrentGfxDevice();
    // The device type (GfxDeviceRenderer).
    int GetRenderer() const { return m_Renderer; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    // Remembers the setup's cube face, mip level and depth slice, then binds it.
    void SetRenderTargetSetup(const RenderTargetSetup& setup);
    RenderSurfaceBase* CloneRenderSurface(const RenderSurfaceBase* source);
    RenderSurfaceBase* AliasRenderSurface(TextureID newTexture, const RenderSurfaceBase* source);
    void SetStereoActiveEye(int eye);
    int GetStereoActiveEye() const { return m_StereoActiveEye; }
    // What SetStereoMode stored; 1 is single-pass stereo.
    int GetStereoMode() const { return m_StereoMode; }
    // The depth-buffer format of the window's back buffer: 0 none, 1 16-bit, 2 24-bit with stencil
    // (the start value, what the player's window asks for); the code that makes the window stores
    // what it got.
    int GetBackBufferDepthFormat() const { return m_BackBufferDepthFormat; }
    void SetBackBufferDepthFormat(int format) { m_BackBufferDepthFormat = format; }
    // A handle for a batch of geometry jobs (0 when none can be had); EndGeometryJob frees it.
    uint32_t AllocateGeometryJobHandle() { return m_GeometryJobHandles.Allocate(); }
    bool IsGeometryJobScheduled(uint32_t jobHandle) const;
    void ForwardVRDeviceEvent(int event, int data) { VRDeviceEvent(event, data); }
    static int GetMaxDynamicBatchVertices() { return 64000; }

    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    bool IsThreadable() const { return m_Threadable; }
    int GetActiveCubeFace() const { return m_ActiveCubeFace; }
    int GetActiveMipLevel() const { return m_ActiveMipLevel; }
    int GetActiveDepthSlice() const { return m_ActiveDepthSlice; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }
    bool GetUserBackfaceMode() const { return m_UserBackfaceMode; }
    int GetForceCullMode() const { return m_ForceCullMode; }
    int GetStencilRefWhenDisabled() const { return m_StencilRefWhenDisabled; }
    float GetGlobalDepthBias() const { return m_GlobalDepthBias; }
    float GetGlobalSlopeDepthBias() const { return m_GlobalSlopeDepthBias; }

    // The built-in shader values, indexed by the built-in parameter slots.
    const Vector4f& GetBuiltinVector(int index) const { return m_BuiltinVectors[index]; }
    Vector4f& GetBuiltinVector(int index) { return m_BuiltinVectors[index]; }
    const Matrix4x4f& GetBuiltinMatrix(int index) const { return m_BuiltinMatrices[index]; }
    Matrix4x4f& GetBuiltinMatrix(int index) { return m_BuiltinMatrices[index]; }
    const BuiltinTextureValue& GetBuiltinTexture(int index) const { return m_BuiltinTextures[index]; }
    BuiltinTextureValue& GetBuiltinTexture(int index) { return m_BuiltinTextures[index]; }

    // The per-kind buffer lists (kind 0 vertex, 1 index): circular, with an allocated head.
    void LinkBuffer(GfxBuffer* buffer);
    void UnlinkBuffer(GfxBuffer* buffer);
    int CountLinkedBuffers(int kind) const;

protected:
    // Built-in values; four of the matrices double as the device's own transforms.
    Vector4f m_BuiltinVectors[110];
    Matrix4x4f m_BuiltinMatrices[19];
    BuiltinTextureValue m_BuiltinTextures[22];

    // Transform state.
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix; // as the caller gave it
    mutable Matrix4x4f m_WorldViewMatrix;
    mutable uint32_t m_TransformDirty = 0;

    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;

    // Frame flags.
    bool m_InsideFrame = false;
    bool m_IsRecording = false;
    bool m_Threadable = false;

    // Render-target bookkeeping.
    int m_ActiveCubeFace = -1;
    int m_ActiveMipLevel = 0;
    int m_ActiveDepthSlice = 0;
    int m_StereoActiveEye = 0;
    int m_StereoMode = 0;

    float m_GlobalDepthBias = 0.0f;
    float m_GlobalSlopeDepthBias = 0.0f;
    int m_StencilRefWhenDisabled = 0;
    bool m_InvertProjectionMatrix = false;
    bool m_UserBackfaceMode = false;
    int m_ForceCullMode = -1;
    int m_Renderer = kGfxRendererNull;
    int m_MaxBufferedFrames = 0;

    // Owned by the device.
    RenderSurfaceBase* m_BackBufferColor = nullptr;
    RenderSurfaceBase* m_BackBufferDepth = nullptr;
    int m_BackBufferDepthFormat = 2;

    // Heads of the two circular buffer lists, by kind.
    GfxBuffer* m_BufferListHeads[2] = {nullptr, nullptr};

    ImmediateModeData* m_Immediate = nullptr;
    DynamicGeometry* m_DynamicGeometry = nullptr;
    GfxBuffer* m_DefaultVertexBuffers[2] = {nullptr, nullptr};

    // Render jobs given to the device and not yet synchronised (SyncRenderJobs empties it).
    dynamic_array<JobToken> m_RenderJobTokens{kMemDynamicArray};

    // Geometry jobs, addressed by the low 24 bits of their handle, and the handles scheduled.
    struct GeometryJobSlot
    {
        GfxBuffer* vertexBuffer;
        GfxBuffer* indexBuffer;
        GeometryJobOutput* output;
        JobToken token;
        uint32_t chunkVertexCount;
        uint32_t chunkIndexCount;
        DynamicGeometryChunk chunk;
    };
    dynamic_array<GeometryJobSlot> m_GeometryJobs{kMemGfxDevice};
    dynamic_array<uint32_t> m_ScheduledGeometryJobs{kMemDynamicArray};
    HandleAllocator m_GeometryJobHandles{kMemGfxDevice};

    // The open dynamic batch.
    struct DynamicBatchState
    {
        bool open;
        double startSeconds;
        DynamicBatchDescription description;
        uint32_t vertexCapacity;
        uint32_t indexCapacity;
        uint32_t verticesWritten;
        uint32_t indicesWritten;
        uint32_t meshCount;
        DynamicGeometryChunk chunk;
    };
    DynamicBatchState m_DynamicBatch = {};

private:
    GeometryJobSlot& GeometryJobSlotFor(uint32_t jobHandle);
    void EndGeometryJobSlot(uint32_t index);
    void ResetImmediateCurrentVertex();
    bool OpenImmediateChunk();
    void FlushImmediateChunk();
};

// A device that a render thread may own: adds its context activation and replaces
// SetShadersMainThread's binding by an error.
class ThreadableGfxDevice : public GfxDevice
{
public:
    // Logs that GraphicsHelper must be used instead; binds nothing.
    void SetShadersMainThread(const GfxPassPrograms& programs, const ShaderPropertySheet* properties,
                              const ShaderPropertySheet* globalProperties) override;
    virtual void ActivateGraphicsContext(int context);
    // Binds the programs (null for unused stages) with the values GraphicsHelper resolved: six
    // parameter tables and six value blocks.
    virtual void SetShaders(GpuProgram* const programs[6], const GpuProgramParameters* const layouts[6],
                            const uint8_t* const values[6]);
};

// Makes an OpenGL program of a type the device supports; installed by the OpenGL device's
// library, null removes it.
typedef GpuProgram* (*OpenGLGpuProgramMaker)(int programType, const uint8_t* code, size_t codeSize,
                                             GpuProgramCreateOutput& output);
void SetOpenGLGpuProgramMaker(OpenGLGpuProgramMaker maker);

// Whether a device of the renderer type can make OpenGL programs of the type: a renderer of the
// OpenGL family whose capabilities list the type among their supported program types. False
// without capabilities.
bool OpenGLProgramTypeSupported(int renderer, int programType);

// The one program factory (what GfxDevice::CreateGpuProgram gives): program types 2 to 8 become
// OpenGL programs (through the installed maker) when the real device is of the OpenGL family and
// listed the type among its supported program types (GraphicsCaps), else nothing; types 1 and 9
// to 25 give nothing silently; every other type gives nothing with the warning that the program
// type is unrecognised. The caller owns the result.
GpuProgram* CreateDeviceGpuProgram(int programType, const uint8_t* code, size_t codeSize,
                                   GpuProgramCreateOutput& output);

// --- Built-in values for the shader runtime ---

// The default texture records by texture dimension (0 none, 1 any, 2 2D, 3 3D, 4 cube, 5 2D array,
// 6 cube array) that texture look-ups fall back on when a property has no texture, and the default
// texture handles bound where a found record holds none (seven of each; "any" binds the 2D
// default while its record holds none): installed by the built-in textures once they exist, null
// removes them (null handles bind the records' ids). The arrays must outlive their installation.
// Main thread.
void SetDefaultTextureValues(const BuiltinTextureValue* byDimension, const TextureID* handlesByDimension);
const BuiltinTextureValue* GetDefaultTextureValues();
const TextureID* GetDefaultTextureHandles();

// The device's built-in values and the default texture records as the property look-ups read them
// (valid while the device lives and the defaults stay installed).
ShaderBuiltinValues GetShaderBuiltinValues(const GfxDevice& device);

// Binds the texture section of a prepared parameter buffer that starts at `section` (its count,
// then count 12-byte records) through the device's SetTextures for the stage, when the count is not
// 0; the position after the section.
const uint8_t* ApplyPreparedTextures(const uint8_t* section, GfxDevice& device, int shaderStage);

// --- Render events for native plug-ins ---

// The native plug-ins lie above the device layer: their table installs the function that delivers
// a render event to every loaded plug-in (bracketed by the executing device's plug-in render calls)
// and removes it again when the table goes away. Null (the start value) leaves events undelivered.
typedef void (*PluginRenderEventDispatcher)(int eventId);
void SetPluginRenderEventDispatcher(PluginRenderEventDispatcher dispatcher);
PluginRenderEventDispatcher GetPluginRenderEventDispatcher();

// --- The asynchronous upload manager ---

// The texture layer's upload queue lies above the device layer: it installs these while it lives
// (null removes them), and the device's upload slots reach it through them. timeSlice runs one pass
// on the device's thread; isDone tells whether a record's upload completed (record word: the
// record's sequence number when it was queued); waitForProgress blocks until the manager moved on.
struct AsyncUploadManagerFunctions
{
    void (*timeSlice)(GfxDevice& device, int timeSliceMs, int bufferSizeMB, int resourceID);
    bool (*isDone)(const void* record, uint32_t recordWord);
    void (*waitForProgress)();
};
void SetAsyncUploadManager(const AsyncUploadManagerFunctions* manager);
const AsyncUploadManagerFunctions* GetAsyncUploadManager();

// --- VR device events ---

// The VR library lies above the device layer: it installs the function that passes a device event
// to its module interface, and removes it (null) when its device goes away.
typedef void (*VRDeviceEventHandler)(int event, int data);
void SetVRDeviceEventHandler(VRDeviceEventHandler handler);
VRDeviceEventHandler GetVRDeviceEventHandler();

// --- The device-event lists ---

// Two lists of the device layer's own, 64 entries each, that modules fill at start-up with what
// must be rebuilt (first) and released (second) when the device's objects are lost. A GL context
// here keeps its objects for the process's life, so the layer never runs them; they hold what the
// modules registered for a device that would. Main thread.
template<class... Args>
class CallbackList;
CallbackList<>& GetFirstDeviceEventList();
CallbackList<>& GetSecondDeviceEventList();

// --- The global native-texture map ---

// Created after the device (CreateGfxDevice), freed at device-layer teardown (DestroyGfxDevice).
// Main thread, or the thread that owns the device.
void CreateTextureIdMap();
void DestroyNativeTextureMap();
bool IsNativeTextureMapCreated();
// The native object and dimension registered for the id; false when none is.
bool FindNativeTexture(TextureID texture, intptr_t* outNativeTexture, int* outDimension);
// Empties the map, handing every entry to the function first (a device going away frees what it
// registered; the map itself outlives the device). The function must not touch the map.
typedef void (*NativeTextureReleaseFunction)(TextureID texture, intptr_t nativeTexture, int dimension, void* user);
void ReleaseNativeTextures(NativeTextureReleaseFunction release, void* user);

// --- The player loop's device word ---

// Position 61 of the player loop, stored by device creation: nothing when the present ends the
// dynamic-geometry frame (RunsFrameEndOnMainThread); otherwise synchronises the render jobs,
// advances the geometry frame and ends the frame that finished.
void DeviceFrameEndHook();

// --- The current device per thread ---

// The calling thread's current device; null on a thread that never set one.
GfxDevice* GetGfxDevice();
// The calling thread's device when set, else the main device.
GfxDevice* GetGfxDeviceForThreadOrMain();
// Main device = device, and the calling thread's current device = device. Not owned here.
void SetGfxDevice(GfxDevice* device);
// The calling thread's current device only (null: none); the main device stays.
void SetThreadGfxDevice(GfxDevice* device);
// True while a main device exists.
bool IsGfxDeviceCreated();
// The render thread's device when one runs, else the main device.
GfxDevice* GetRealGfxDeviceOrMain();
// True when no render-thread device exists or the caller is the thread that owns it.
bool IsRealGfxDeviceThread();
// Render-thread device = device, owned by the calling thread.
void SetRealGfxDevice(GfxDevice* device);
// Ownership of the real device moves to the calling thread.
void SetRealGfxDeviceThread();
// The calling thread's device finishes its render jobs (nothing without a device).
void SyncCurrentDeviceRenderJobs();
// Destroys and frees the render-thread device when one exists.
void DestroyRealGfxDevice();
// Destroys and frees the main device when one exists, and empties the caps strings.
void DestroyGfxDevice();
// 0 no client, 1 threaded client, 2 direct client.
void SetGfxThreadingMode(int mode);
int GetGfxThreadingMode();

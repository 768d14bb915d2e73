#pragma once
// The device client: the device that rendering code talks to when the engine renders on a render
// thread, or when a client without thread stands in front of the real device. Every operation
// either forwards the call to the real device on the calling thread, or encodes it as a command
// into the current stream (the 8 MiB ring that the worker's render thread replays). Which one is
// chosen per operation by its test in the command table: S while the client serializes (threaded
// and the calling thread does not own the real device), T while it is threaded, E in either case.
//
// The client answers every state query from copies it keeps, names objects that only the render
// thread can create by records it allocates at once (GfxClientRecords.h), and limits how far the
// main thread runs ahead: a present is followed at the next BeginFrame by a wait until the render
// thread has presented. One thread uses a client at a time (the main thread, or the thread that
// took the real device over with AcquireThreadOwnership).

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxClientRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandItems.h"
#include "Runtime/GfxDevice/Threaded/GfxDisplayList.h"
#include "Runtime/Threads/GfxCommandStream.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

class GfxDeviceWorker;

enum
{
    kGfxClientRingSize = 0x800000,
    // Streams of one DrawBuffers call the client converts.
    kMaxDrawStreams = 6,
};

class GfxDeviceClient : public GfxDevice
{
public:
    // Creation and destruction: CreateGfxDeviceClient (GfxDeviceClientCreation.cpp).
    GfxDeviceClient(uint32_t flags, bool threaded);
    ~GfxDeviceClient() override;

    // Stores the real device and copies the fields the client answers for it.
    void AttachRealDevice(GfxDevice* realDevice);
    // A job client without a real device answers for the device type and buffered frames given.
    void SetStandInState(int renderer, int maxBufferedFrames)
    {
        m_Renderer = renderer;
        m_MaxBufferedFrames = maxBufferedFrames;
        m_CacheKeyVariant = 0;
    }
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    void SetWorker(GfxDeviceWorker* worker, bool ownsWorker);
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    bool IsThreaded() const { return m_Threaded; }
    bool IsSerializing() const { return m_Serialize; }
    GfxCommandStream* GetCurrentStream() const { return m_CurrentStream; }
    uint32_t GetCreationFlags() const { return m_CreationFlags; }
    int GetPresentedFrameCount() const { return m_PresentedFrameCount; }
    // While on, the client keeps the load state of the surfaces it binds, clears and draws into.
    void SetSurfaceTracking(bool enabled) { m_SurfaceTracking = enabled; }

    // Writes a data blob into the current stream: streamed in 4096-byte chunks when larger than
    // half the stream and no recording is open, else copied whole between two publications.
    void WriteBufferData(const void* data, uint32_t size);

    // --- Display lists ---
    // Only one level: a recording is never opened while one is open (answers false then).
    bool BeginRecording() override;
    bool EndRecording(GfxDisplayList** outList, const ShaderPropertySheet* properties) override;
    bool IsRecording() const { return m_IsRecording; }
    // The context commands go to now: where the parameter writer adds its patch entries.
    GfxRecordingContext& GetCurrentRecordingContext() { return *m_CurrentContext; }
    // The encoded form of GfxDisplayList::Call: one more reference, the call command and the
    // list's patch values from this client's built-in values and the sheet.
    void EncodeDisplayListCall(GfxDisplayList* list, const ShaderPropertySheet* properties);
    // The program kinds of a called list become those of the current context.
    void TakeProgramKinds(const uint8_t kinds[6]);

    // --- Render jobs ---
    // Threaded with graphics jobs on: each job runs on a job thread and records into a job client
    // of its own; the ring carries a link to each job's stream in submission order, so the render
    // thread replays them in that order whatever order they finish in. Otherwise the base's.
    void ExecuteRenderJobs(int count, RenderJobFunction function, RenderJobData* const* jobData,
                           RenderJobObject* userData, const JobToken& dependency) override;
    // The base copy, then no bound targets and the source's sRGB write; nothing from itself.
    void CopyStateFrom(const GfxDevice& source) override;
    // The pool of job clients of this (main) client: a free one, or a new one made outside the lock.
    GfxDeviceClient* AcquireJobDevice();
    // The render thread hands a job client back once it has replayed its end; called on the main
    // thread it does nothing.
    void ReleaseJobDevice(GfxDeviceClient* jobClient);
    // Destroys every job client (device shutdown); their buffer deletions reach the render thread.
    void DestroyJobDevices();
    size_t GetJobDeviceCount(bool inUse);
    bool IsJobClient() const { return m_JobClient; }

    // --- Life, state reset and plug-in bracket ---
    void InvalidateState() override;
    void BeforePluginRender() override {}
    void AfterPluginRender() override {}
    int GetContextLevel() const override;
    void SetMaxBufferedFrames(int frames) override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool invert) override;
    void RenderTargetBarrier() override;

    // --- Render state ---
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetStencilRefWhenDisabled(int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }

    // --- Transforms ---
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void SetBackfaceMode(bool mirrored) override;

    // --- Viewport and scissor ---
    void SetViewport(const GfxRectInt& rect) override;
    GfxRectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const GfxRectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorState == 1; }
    GfxRectInt GetScissorRect() const override { return m_ScissorRect; }

    // --- Textures and shader programs ---
    void SetTextures(int shaderStage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMaps, int colorSpace, int compareMode) override;
    bool IsShaderActive(int shaderStage) const override;
    void UpdateConstantBuffer(int nameId, int size, const void* data) override;
    // Sheets without properties send nothing. A copied sheet travels flattened; a shared one by
    // address with one more reference, which the render thread drops after use.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override;
    // Forwarded without thread or on the render thread; from another thread of a threaded client
    // the render thread's program queue is not built, so the command is logged and null answered.
    GpuProgram* CreateGpuProgram(int programType, const uint8_t* code, size_t codeSize,
                                 GpuProgramCreateOutput& output) override;
    // Program kinds are kept on both paths. Direct: the real device binds the pass in the form it
    // takes. Encoded: each stage's values are prepared straight into the stream; while a list is
    // recorded the writer adds their patch entries, and a value it cannot patch makes the list
    // uncacheable.
    void SetShadersMainThread(const GfxPassPrograms& programs, const ShaderPropertySheet* properties,
                              const ShaderPropertySheet* globalProperties) override;
    void DestroySubProgram(ShaderSubProgram* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;

    // --- Buffers and drawing ---
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, int size, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const void* channelLayout) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const void* channelAssigns) override;
    void AddSetPassCall() override;

    // --- Geometry jobs and dynamic batching ---
    // Jobs into buffers are the base's scheme against this client (its handles and its buffer
    // writes). Jobs into the transient geometry: without thread the base's too (the client's
    // dynamic geometry stages while it serializes and forwards otherwise); on a threaded client the
    // render thread schedules them on the real device, so that they write straight into its
    // geometry while this thread goes on: the caller gets a chunk handle of the client's geometry,
    // the job data and records belong to the render thread's side from the call on, and the end
    // sends the handle, which the render thread waits for before anything after it.
    void ScheduleGeometryJobs(uint32_t jobHandle, JobForEachFunction function, JobFunction cleanup, void* jobData,
                              GeometryJobRecord* records, int count, int topology,
                              DynamicGeometryChunk& outChunk) override;
    void EndGeometryJob(uint32_t jobHandle) override;
    void EndAllGeometryJobs() override;
    // Batching: forwarded without thread (the declaration record unwrapped); on a threaded client
    // the base batches on the calling thread into a chunk of the client's dynamic geometry, which
    // the render thread receives whole when the batch ends.
    bool BeginDynamicBatching(const DynamicBatchDescription& batch) override;
    void DynamicBatchMesh(const Matrix4x4f& matrix, const DynamicBatchMeshSource& mesh) override;
    int EndDynamicBatching(int transformType) override;
    // The render thread drops the reference, after every earlier command.
    void ReleaseSharedVertexData(GfxSharedObject* object) override;
    void ReleaseSharedTextureData(GfxSharedObject* object) override;
    void ReleaseSharedObject(GfxSharedObject* object) override;

    // --- GPU skinning ---
    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void UpdateSkinBonePoses(GPUSkinningInfo* info, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(const VertexStream& source, GfxBuffer* sourceBuffer, GPUSkinningInfo* info, GfxBuffer* destination,
                   int vertexCount, int bonesPerVertex, int channelMask, bool lastThisFrame) override;

    // --- Render surfaces and render targets ---
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    void ClearActiveTargetsClearedFlag() override;
    void ClearSurfaceClearedFlag(RenderSurfaceHandle surface) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override { return m_ActiveDepthSurface; }
    int GetActiveRenderTargetCount() const override { return m_ActiveColorCount; }
    int GetCurrentTargetWidth() const override;
    int GetCurrentTargetHeight() const override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    int RenderSurfaceStructSize(bool) const override { return static_cast<int>(sizeof(ClientRenderSurface)); }
    RenderSurfaceBase* AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int colorFormat) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* alias, TextureID sourceTexture) override;
    bool IsRenderTargetSizeSupported(int size, int otherSize) const override;
    void SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t flagsToSet, uint32_t flagsToClear) override;

    // --- Textures ---
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int textureWord, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                           int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, int elementSize, int width, int height,
                              int elementCount, int format, int mipCount, uint32_t uploadFlags,
                              int colorSpace) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, int faceDataSize, int size, int cubeCount,
                                int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void GenerateMips(RenderSurfaceHandle surface) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
                            int destinationElement, int destinationMip) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width,
                           int height, TextureID destination, int destinationElement, int destinationMip,
                           int destinationX, int destinationY) override;
    void CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int colorSpace,
                             int* outTileWidth, int* outTileHeight) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int rowPitch) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void AsyncUploadTimeSlice(int timeSliceMs, int bufferSizeMB, int resourceID) override;
    void AsyncUploadWait(TextureID texture, const void* record, uint32_t recordWord, int bufferSizeMB) override;

    // --- Frames, presentation, device loss, fences and ownership ---
    int IsThreadedDevice() const override;
    void AfterRenderJobsSync() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override { PresentFrameRegion(nullptr); }
    void PresentFrameRegion(const GfxRectInt* region) override;
    void EndDynamicGeometryFrame(int frameIndex) override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void ReservedSlot130() override;
    void Flush() override;
    void FinishRendering() override;
    CPUFence InsertCPUFence() override;
    CPUFence GetNextCPUFence() override;
    // Logs "CPU fence is invalid or very old!" for a fence never issued.
    void WaitOnCPUFence(CPUFence fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

    // --- Immediate mode: each call is one small command ---
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(int primitiveType, const void* channelAssigns) override;
    void ImmediateEnd() override;

    // --- Read-back ---
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;
    void BeforeDrawCall() override;
    void AfterContextChanged(void* graphicsContext) override;

    // --- Statistics and debug names ---
    void BeginFrameStats() override;
    void EndClientFrameStats() override;
    void EndRenderFrameStats() override;
    void SaveStats() override;
    void RestoreStats() override;
    void SynchronizeStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void KickRenderThread() override;

    // --- Defaults and native pointers ---
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override;
    void* GetNativeGfxDevice() override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    intptr_t GetNativeVertexBufferPointer(GfxBuffer* buffer) override;
    intptr_t GetNativeIndexBufferPointer(GfxBuffer* buffer) override;
    intptr_t GetNativeComputeBufferPointer(ComputeBufferID buffer) override;
    void* GetNativeRenderBufferPointer(RenderSurfaceHandle surface) override;
    void IssuePluginEvent(int eventId) override;
    void IssuePluginEventCallback(void (*callback)(int), int eventId) override;

    // --- Compute ---
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override;
    void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTargets() const override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    // Programs and constant buffers of a threaded client are client records (GfxClientRecords.h),
    // filled by the render thread; a client without thread forwards every call as it is.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                        dynamic_array<ComputeShaderCB>& constantBuffers,
                                        dynamic_array<ComputeShaderParam>& looseParams,
                                        bool resourcesResolved) override;
    // At most 16 buffers per call; ids of the client that name its records.
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeBufferID* outBuffers) override;
    void DestroyComputeConstantBuffers(int count, const ComputeBufferID* buffers) override;
    void SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& uniform, size_t dataSize,
                           const void* data) override;
    void UpdateComputeConstantBuffers(int count, const ComputeBufferID* buffers, uint32_t changedMask, size_t dataSize,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int32_t* bindPoints) override;
    // The sections are the compute code's own layout: the render thread reads them before the call
    // returns.
    void SetComputeResources(const ComputeResourceSections& resources) override;
    void SetComputeProgram(ComputeProgramHandle program) override;
    void DispatchComputeProgram(ComputeProgramHandle program, int threadGroupsX, int threadGroupsY,
                                int threadGroupsZ) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID arguments,
                                        uint32_t offset) override;

    // --- Procedural draws, stereo, displays ---
    void DrawProcedural(int topology, int vertexCount, int instanceCount) override;
    void DrawProceduralIndirect(int topology, ComputeBufferID arguments, uint32_t offset) override;
    void DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount) override;
    void DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID arguments,
                                       uint32_t offset) override;
    void SetStereoTarget(bool rightEye) override;
    void SetStereoMode(int mode) override;
    void VRDeviceEvent(int event, int data) override;
    bool ReservedQuery207() override;
    int GetCacheKeyVariant() const override { return m_CacheKeyVariant; }
    void SetActiveDisplay(int display) override;
    bool RunsFrameEndOnMainThread() const override;
    DynamicGeometry* CreateDynamicGeometry() override;
    void SetRenderTargetsPlatform(const RenderTargetSetup& setup) override;

    // The writing steps the command items call (GfxCommandItems.h).
    uint8_t* Reserve(uint32_t size) { return static_cast<uint8_t*>(m_CurrentStream->GetWriteDataPointer(size)); }
    void WriteData(const void* data, uint32_t size) { WriteBufferData(data, size); }
    void WriteStreamed(const void* data, uint32_t size);
    // One stage's size word and prepared values, written in place (GfxCommandItems::StageValues).
    void WriteStageValues(const GpuProgramParameters* layout, const GfxStageValuesSource& source);

    // The two commands of the client's dynamic geometry (GfxDynamicGeometryClient).
    void EncodeDynamicGeometryWrite(const GfxDynamicGeometryWriteRecord& record, const void* bytes);
    void EncodeDynamicGeometryDraw(const GfxDynamicGeometryDrawRecord& record);

private:
    friend class GfxDynamicGeometryClient;
    template<class Command>
    bool Encodes() const
    {
        if constexpr (Command::kTest == GfxCommandItems::kTestSerialize)
            return m_Serialize;
        else if constexpr (Command::kTest == GfxCommandItems::kTestThreaded)
            return m_Threaded;
        else
            return m_Threaded || m_Serialize;
    }
    // Writes the command id and its items, then publishes and waits as the table says.
    template<class Command, class... Arguments>
    void Encode(const Arguments&... arguments);
    // Whether a command written now is answered by the render thread before the writer goes on.
    bool WaitsForReplies() const;
    void WaitForWorkerReply();
    VertexDeclaration* RealDeclarationOf(VertexDeclaration* declaration);
    // The five states a job stream starts with and the ring returns to after the jobs.
    void WriteCurrentStateCommands();
    static void RenderJobTrampoline(void* record);
    template<class Record, class Description, class Map>
    Record* FindOrCreateState(Map& map, const Description& description, bool& created);
    void MarkUncacheable() { m_CurrentContext->uncacheable = true; }
    // A command that hands a reference to its reader may be replayed only once.
    void MarkUncacheableWhileRecording()
    {
        if (m_IsRecording)
            MarkUncacheable();
    }
    void MarkBoundSurfaces(uint32_t loadState, bool colors, bool depth);

    // Creation.
    uint32_t m_CreationFlags;
    GfxDeviceWorker* m_Worker = nullptr;
    bool m_OwnsWorker = false;
    GfxDevice* m_RealDevice = nullptr;
    bool m_Threaded;
    bool m_Serialize;
    bool m_JobClient;

    // The ring (threaded clients only), the display-list recording buffer, and the stream and
    // recording context in use: context 0 writes the ring, context 1 the recording.
    GfxCommandStream m_Ring;
    GfxCommandStream m_RecordingStream;
    GfxCommandStream* m_CurrentStream;
    GfxRecordingContext m_Contexts[2];
    GfxRecordingContext* m_CurrentContext;
    // The thread using the client, the ring's one writer: the thread that made the client.
    ThreadID m_ClientThread;
    // Buffers deleted on another thread (the render thread or a job letting go of the last holder
    // of a frame's buffer), which may write neither the stream nor the buffer list: the client's
    // thread deletes them at its next buffer deletion or frame, and before it goes.
    std::atomic<ClientGfxBuffer*> m_BuffersLetGo{nullptr};
    void DeleteBuffersLetGo();
    void DeleteOwnBuffer(ClientGfxBuffer* record);

    // State caches, sorted by description bytes; entries live as long as the client.
    dynamic_array<ClientBlendState*> m_BlendStates{kMemGfxThread};
    dynamic_array<ClientDepthState*> m_DepthStates{kMemGfxThread};
    dynamic_array<ClientStencilState*> m_StencilStates{kMemGfxThread};
    dynamic_array<ClientRasterState*> m_RasterStates{kMemGfxThread};

    // Copies the getters answer without the render thread.
    GfxRectInt m_Viewport = {0, 0, 0, 0};
    GfxRectInt m_ScissorRect = {0, 0, 0, 0};
    int m_ScissorState = -1;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    bool m_RandomWriteTargetsSet = false;

    // Set while a base-class operation runs that recomputes the client's own matrices.
    bool m_InBaseUpdate = false;

    // Bound surfaces.
    bool m_SurfaceTracking = false;
    ClientRenderSurface* m_ActiveColorSurfaces[kMaxSupportedRenderTargets] = {};
    ClientRenderSurface* m_ActiveDepthSurface = nullptr;
    int m_ActiveColorCount = 1;
    // The back-buffer records the base class answers for.
    ClientRenderSurface m_BackBufferColorRecord = {};
    ClientRenderSurface m_BackBufferDepthRecord = {};

    // Job clients of this client; guarded by the mutex (the render thread hands them back).
    Mutex m_JobPoolMutex;
    dynamic_array<GfxDeviceClient*> m_FreeJobDevices{kMemDynamicArray};
    dynamic_array<GfxDeviceClient*> m_InUseJobDevices{kMemDynamicArray};

    // Geometry-job handles whose jobs the render thread schedules (a subset of the base's scheduled
    // handles).
    dynamic_array<uint32_t> m_RenderThreadGeometryJobs{kMemDynamicArray};

    // The constant buffers this client named, by id (few at a time: searched in order).
    struct ComputeConstantBufferName
    {
        ComputeBufferID id;
        ClientComputeConstantBuffer* record;
    };
    dynamic_array<ComputeConstantBufferName> m_ComputeConstantBuffers{kMemGfxThread};
    ClientComputeConstantBuffer* FindComputeConstantBuffer(ComputeBufferID id) const;

    // Frames, fences and ownership.
    int m_OwnershipCount = 0;
    // Written by the thread that inserts fences, read by every thread that waits on one.
    std::atomic<CPUFence> m_LastCPUFence{0};
    int m_CacheKeyVariant = 0;
    int m_PresentedFrameCount = 0;
    bool m_PresentPending = false;
};

// The real record behind a client surface handle; null for a null handle.
inline RenderSurfaceBase* RealSurfaceOf(RenderSurfaceHandle surface)
{
    return surface != nullptr ? static_cast<ClientRenderSurface*>(surface)->realSurface : nullptr;
}
inline GfxBuffer* RealBufferOf(GfxBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ClientGfxBuffer*>(buffer)->m_RealBuffer : nullptr;
}

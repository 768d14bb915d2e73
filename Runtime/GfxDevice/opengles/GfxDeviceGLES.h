#pragma once
// The OpenGL device: made for device types 8 (OpenGL ES 2), 11 (OpenGL ES 3) and 17 (OpenGL Core)
// on the master GLX context the screen manager created. Init adopts that context, loads the entry
// points, detects the capabilities, fills the translation tables and brings the state cache to
// GL's defaults; every later GL call of the device goes through the state cache.
//
// The device operations that draw, bind render targets, upload textures and run programs land
// with the render-state, buffer, texture and program layers; until then the device answers them
// as the null device does (its base), so the device can be created, initialised and destroyed on
// its own.
//
// Main thread for creation and destruction; the thread that holds the GL context for the rest.

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengles/Objects/GLCompute.h"
#include "Runtime/GfxDevice/opengles/Objects/GLSLParameterUpload.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContext.h"
#include "Runtime/GfxDevice/opengles/Objects/GLDeviceCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLRenderState.h"
#include "Runtime/GfxDevice/opengles/Objects/GLRenderStateBlock.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"
#include "Runtime/GfxDevice/opengles/Objects/GLVertexInput.h"
#include "Runtime/GfxDevice/opengles/GLReadback.h"
#include "Runtime/GfxDevice/opengles/Objects/GLRenderSurface.h"

#include <cstdint>

class BufferPoolGLES;
class GLContextDataMap;
class GLFramebufferManager;
class ImageView;
struct GLFramebufferHooks;
class GLSLGpuProgram;
class GLVertexDeclarationCache;
struct GLTextureRecord;

// The frame counter render-target changes are counted in, after the counters the device layer
// itself names.
enum
{
    kGfxStatsRenderTargetChanges = 7,
};

class GfxDeviceGLES : public NullGfxDevice
{
public:
    // Nothing reaches GL here.
    GfxDeviceGLES();
    // Makes the master current, sends the shutdown device event, deletes the GL textures it made
    // and frees every texture record still in the texture map, releases the per-context records
    // and the state cache and finally destroys the master context.
    ~GfxDeviceGLES() override;

    // False only when there is no master context (then nothing reached GL). The level may be
    // lowered by the capability detection; the device type follows the level Init was given.
    virtual bool Init(int contextLevel, const GLDetectionOptions& options);
    using NullGfxDevice::Init;
    virtual int GetFramebufferManagerTag() const { return 0; }
    // After the GL objects were lost: the pooled buffers and the dynamic geometry go (made again on
    // use), textures are uploaded again and render textures made again on use, every context's
    // framebuffers are forgotten; the current context is selected again and the state reset.
    virtual void RecreateDeviceObjects();

    // Records the call site for the next GL error check, then logs the assert "no current context"
    // (after the message and ": " when one is given) when no GL context is current on this
    // thread. True when one is.
    bool CheckCurrentContext(const char* message, const char* file, int line);

    // Re-establishes the device's per-context state for the context (made current first when it
    // is not current on this thread).
    void SetActiveContext(GLContext* context);
    // Base reset, transform dirty bits, then the state cache back to GL's defaults.
    void InvalidateState() override;
    // Around a native plug-in's callback: GL errors the plug-in left are reported under their own
    // heading, and afterwards every cached state is forgotten.
    void BeforePluginRender() override;
    void AfterPluginRender() override;
    int GetContextLevel() const override;

    // Textures (GfxDeviceGLESTextures.cpp). A texture id reaches GL through its record in the
    // device layer's texture map, made on the first upload, sampler call or adoption of the id.
    void SetTextures(int shaderStage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMaps, int colorSpace, int compareMode) override;
    // Adopts and forgets a GL texture made elsewhere: the record takes the name, the GL texture stays.
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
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
                              int elementCount, int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, int faceDataSize, int size, int cubeCount,
                                int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
                            int destinationElement, int destinationMip) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width,
                           int height, TextureID destination, int destinationElement, int destinationMip,
                           int destinationX, int destinationY) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    // The record of an id, or null.
    GLTextureRecord* FindTextureRecord(TextureID texture) const;

    // Compute (GLComputeSlots.cpp): the slots of the device layer over the compute state.
    intptr_t GetNativeComputeBufferPointer(ComputeBufferID buffer) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override;
    void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTargets() const override;
    // Without compute support every handle comes back 0.
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeBufferID* outBuffers) override;
    void DestroyComputeConstantBuffers(int count, const ComputeBufferID* buffers) override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& uniform, size_t dataSize,
                           const void* data) override;
    void UpdateComputeConstantBuffers(int count, const ComputeBufferID* buffers, uint32_t changedMask,
                                      size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int32_t* bindPoints) override;
    void DispatchComputeProgram(ComputeProgramHandle program, int threadGroupsX, int threadGroupsY,
                                int threadGroupsZ) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID arguments,
                                        uint32_t offset) override;
    // The kernel's GLSL text through the compute state; a null handle without compute or on failure.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    // The linked program's reflection into the stored kernel: its constant buffers always (buffers
    // the variant lacks are added with their members), its loose uniforms with their locations,
    // its work-group size, and, unless resourcesResolved, its textures and its images and storage
    // buffers as read-write entries. Nothing for a null handle.
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                        dynamic_array<ComputeShaderCB>& constantBuffers,
                                        dynamic_array<ComputeShaderParam>& looseParams,
                                        bool resourcesResolved) override;
    // Non-zero textures at their units, the read buffers with their counters, and each read-write
    // entry as a buffer, or (bit 31 set, a non-zero texture) as an image at its unit.
    void SetComputeResources(const ComputeResourceSections& resources) override;
    GLComputeState& GetComputeState() { return m_Compute; }

    // Programs (GLSLProgram.cpp): the device layer's creation by type, which reaches the GLSL maker
    // for the types this device listed.
    GpuProgram* CreateGpuProgram(int programType, const uint8_t* code, size_t codeSize,
                                 GpuProgramCreateOutput& output) override;

    // Programs, their parameters and the per-draw preparation (GLSLParameterDevice.cpp).
    // The transform setters keep the base behaviour and raise the matrix dirty bits (world 1, view
    // 1 and 2, projection 4); the getters are the base's.
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override { return GfxDevice::GetWorldViewMatrix(); }
    const Matrix4x4f& GetWorldMatrix() const override { return GfxDevice::GetWorldMatrix(); }
    const Matrix4x4f& GetViewMatrix() const override { return GfxDevice::GetViewMatrix(); }
    const Matrix4x4f& GetProjectionMatrix() const override { return GfxDevice::GetProjectionMatrix(); }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return GfxDevice::GetDeviceProjectionMatrix(); }
    // The slot of the device layer: the first program of the pass, its parameters and its values.
    void SetShaders(GpuProgram* const programs[6], const GpuProgramParameters* const layouts[6],
                    const uint8_t* const values[6]) override;
    // A GLSL program of this device becomes the bound program with its parameters, and the values
    // (size bytes of prepared parameters) are applied; any other program (or none) leaves nothing
    // bound.
    void BindPassPrograms(GpuProgram* program, const GpuProgramParameters* parameters, const uint8_t* values,
                          size_t size);
    // Re-applies the sheet's values to the bound program (nothing without one or without values).
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    void ApplyPropertySheet(const ShaderPropertySheet& properties);
    // Before every draw: the pending load actions, built-in matrices whose inputs changed, dirty
    // constant buffers, random-write targets and pending barriers. Nothing while nothing it reads
    // changed since it last ran, so that a draw after BeforeDrawCall prepares once. What it reads is
    // told by one word, the render-state block's matrixDirtyFlags: its transform bits (raised by the
    // matrix setters, every program activation and the index-buffer binds), the barrier bit the
    // compute state raises with a barrier made pending, and the device's own bits above them:
    // kDrawPendingPrepare for every other input (a bound program and its values, constant buffers,
    // random-write targets and compute work, load actions turned pending, a context change or a
    // state reset) and kDrawPendingWholeDraw for a prepared state whose draws do more than their
    // count and call; beside them the buffer pool's kGLDirtyNewBufferFrame, which the prepare
    // keeps and the next draw through the memo clears once it recorded its buffers' use, and the
    // state cache's kGLDirtyVertexInput, which the prepare keeps and a draw that leaves GL's vertex
    // input as its memo has it clears. A world change alone sends the model-view-projection alone.
    void BeforeDrawCall() override;
    // The world, view and projection dirty bits a prepare consumes.
    static constexpr uint32_t kAllMatrixDirtyBits = kGfxDirtyWorld | kGfxDirtyView | kGfxDirtyProjection;
    // An input of the prepare other than the matrices and the barriers changed, or random-write
    // targets are set (each draw binds them): the next draw prepares in full.
    static constexpr uint32_t kDrawPendingPrepare = 1u << 30;
    // The prepared state's draws mark constant buffers, check a geometry topology or draw patches,
    // so that a repeated draw takes the whole path; the prepare does not run again for it.
    static constexpr uint32_t kDrawPendingWholeDraw = 1u << 29;
    // Inline: every draw runs it, most after a prepare that left nothing to do.
    void PrepareDraw()
    {
        if (!IsDrawPrepared())
            PrepareChangedDraw();
    }
    // An input of the prepare changed: the next draw prepares (the framebuffer manager's hook calls
    // it when load actions turn pending).
    void ForgetDrawPrepare() { m_RenderState.matrixDirtyFlags |= kDrawPendingPrepare; }
    // Whether a prepare now would do nothing.
    bool IsDrawPrepared() const { return (m_RenderState.matrixDirtyFlags & ~kDrawNotPreparedBits) == 0; }
    // The bits of the word that ask the draws, not the prepare, for more.
    static constexpr uint32_t kDrawNotPreparedBits =
        kDrawPendingWholeDraw | kGLDirtyNewBufferFrame | kGLDirtyVertexInput;
    // Registers the (name, size) constant buffer, or fills it when data is given.
    void UpdateConstantBuffer(int nameId, int size, const void* data) override { CreateConstantBuffer(nameId, size, data); }
    void CreateConstantBuffer(int32_t nameId, int32_t size, const void* data);
    // Destroys the program; the bound program is forgotten with its parameters.
    void DestroyGpuProgram(GpuProgram* program) override;
    // Makes a program current (skipped when it is), with its patch size when it is tessellated and
    // the device has tessellation; every matrix dirty bit is raised.
    void ActivateProgram(uint32_t program, bool hasTessellation, int patchSize);
    // What the GLSL programs' parameter upload reaches of this device.
    const GLSLUploadDevice& GetUploadDevice() const { return m_UploadDevice; }
    ConstantBufferState& GetConstantBufferState() { return m_ConstantBuffers; }
    GLSLGpuProgram* GetBoundProgram() const { return m_BoundProgram; }
    const GpuProgramParameters* GetBoundParameters() const { return m_BoundParameters; }
    // The transform bits alone.
    uint32_t GetMatrixDirtyFlags() const { return m_RenderState.matrixDirtyFlags & kAllMatrixDirtyBits; }
    // The program context hooks GLSL programs made for this device call (device: the device).
    static void ActivateProgramHook(void* device, uint32_t program, bool hasTessellation, int patchSize);
    static void CreateConstantBufferHook(void* device, int32_t nameIndex, int32_t size, const void* data);
    static void ActivateComputeProgramHook(void* device, uint32_t program);

    // Render targets and surfaces (GLFramebufferDevice.cpp, GLRenderSurfaceDevice.cpp): the
    // framebuffer manager of the current context behind them. Surface records are GLRenderSurface;
    // the back-buffer records are the current manager's.
    int RenderSurfaceStructSize(bool) const override { return static_cast<int>(sizeof(GLRenderSurface)); }
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int colorFormat) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    // The last owner of the GL objects deletes them and their framebuffers (queued in the other
    // contexts); an alias only drops its own texture id.
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* alias, TextureID sourceTexture) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetRenderTargetsPlatform(const RenderTargetSetup& setup) override;
    // Binds nothing when the setup names the attachments already current, unless its flags ask
    // for the load actions at once (then it binds whatever it names).
    void BindRenderTargets(const RenderTargetSetup& setup);
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    // The frame starts on the back buffer with its contents not needed (don't-care loads); at its
    // end the back buffer's depth and stencil are discarded where the driver can.
    void BeginFrame() override;
    void EndFrame() override;
    // Null before Init and while no context record is current.
    GLFramebufferManager* GetFramebufferManager() const;

    // Frames, context ownership, validity and extra displays (GfxDeviceGLESFrames.cpp).
    // Swaps every open extra display (then the master is current again) and the current context's
    // window.
    void PresentFrame() override;
    // The back buffer draws into its right (else its left) buffer from now on, whatever target is
    // bound meanwhile.
    void SetStereoTarget(bool rightEye) override;
    // The device can render while the master context exists.
    bool IsValidState() override;
    // The context is never lost on this platform: the state is reset, the back buffer takes the
    // window's size again, and the answer is true.
    bool HandleInvalidState() override;
    // When rendering is threaded: the context the device draws with (the one it last made active,
    // else the master) becomes current on the calling thread, and release flushes and leaves the
    // thread without a context. Otherwise taking does nothing and release only flushes, so that the
    // main thread keeps its context.
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    // The context the device draws with becomes current on the calling thread (render thread or
    // creating thread) when it is not.
    void ActivateGraphicsContext(int context) override;
    void AfterContextChanged(void* graphicsContext) override { SetActiveContext(static_cast<GLContext*>(graphicsContext)); }
    // The context is going: the device forgets its record (framebuffers and default vertex array
    // went with it); when it was the one the device draws with, the master takes its place.
    void ReleaseContextData(GLContext* context);
    GLContext* GetActiveContext() const { return m_ActiveContext; }
    // A connected display that is not active yet gets its window and a context sharing with the
    // master; false for a display the display manager does not know or could not open.
    bool ActivateDisplay(int display) override;
    // The display's context becomes current with a viewport of the display's size; nothing for a
    // display without a context (the main window's display among them).
    void SetActiveDisplay(int display) override;
    // One record per display of the display manager (Init sizes it).
    const dynamic_array<GLDisplayWindow>& GetDisplayWindows() const { return m_Displays; }
    // The records follow the display count: new ones empty, surplus ones closed.
    void ResizeDisplayWindows(int count);
    // The current target's rectangle as RGBA bytes (rows bottom first, 4-byte pixels). False, with
    // nothing read, for an empty rectangle or no destination.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    // The current target's rectangle into the image at (destX, destY) (ReadPixelsToImage's rules).
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    // The clear the framebuffer manager asks of the device (flags: 1 colour, 2 depth, 4 stencil).
    void ClearBoundTargets(uint32_t flags, const float color[4], float depth, int stencil);
    // The same, with the blend, depth and stencil states as they were (a load action's clear).
    void ClearBoundTargetsKeepingState(uint32_t flags, const float color[4], float depth, int stencil);

    // Read-back from the bound colour surface 0 (GLReadback.cpp). The GL format row of a surface: a
    // back-buffer surface takes the default render-texture format's.
    GLFormatIndex GetSurfaceFormat(const GLRenderSurface& surface) const;
    // Whether the source must be resolved into a single-sample surface before the copy.
    bool NeedsResolveCopy(const GLRenderSurface& source, const GLRenderSurface* destination);
    // The resolved copy of the source in the destination's format, bound as read framebuffer; null
    // when no resolve is needed. DestroyResolveSurface frees it.
    GLRenderSurface* CreateResolveSurface(GLRenderSurface& source, const GLRenderSurface& destination);
    void DestroyResolveSurface(GLRenderSurface* surface);
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;
    // The rectangle of the bound colour surface into the destination's texture at (0, 0).
    GLReadbackPath CopyToTexture(GLRenderSurface* destination, int x, int y, int width, int height);
    // The rectangle into the image at (destX, destY), rows in GL order. False, with nothing read,
    // for an image format the read does not serve and for a rectangle that is empty or does not fit
    // inside the image; true otherwise (also without pixels, then nothing is read).
    bool ReadPixelsToImage(const ImageView& image, int x, int y, int width, int height, int destX, int destY);

    GLStateCache& GetStateCache() { return m_StateCache; }
    const GLDeviceCaps& GetGLCaps() const { return m_GLCaps; }
    const GLRenderStateBlock& GetRenderStateBlock() const { return m_RenderState; }
    GLContextDataMap* GetContextDataMap() const { return m_ContextDataMap; }

    // The hooks the device's context records give their framebuffer managers.
    GLFramebufferHooks MakeFramebufferHooks();

private:
    // After a context became current: pending mips, then the manager re-establishes its targets
    // and the base's back-buffer pointers take its records.
    void ActivateContextTargets();
    // Before the context records go: the base's back-buffer pointers return to the device's own
    // and the auto-mip list empties.
    void ReleaseContextTargets();
    // The current record went: the state objects' target questions and the base's back-buffer
    // pointers leave its manager.
    void DetachContextTargets();
    // Device destruction: every display's window and context are closed.
    void ReleaseDisplayWindows();
    // After a target change: the state objects learn whether colour target 0 is linear and apply
    // the sRGB write for it.
    void ApplyTargetColorSpace();
    void CreateSurfaceStorage(GLRenderSurface& surface);
    bool CreateSurfaceObject(RenderSurfaceBase* surface, GLFormatIndex format);

    void InitUploadDevice();
    // The prepare of a draw whose inputs may have changed since the last one.
    void PrepareChangedDraw();
    void SendBuiltinMatrix(int slot, const Matrix4x4f& matrix);
    void ForgetBoundProgram();
    // The built-in matrices of the bound program whose dirty condition the bits meet.
    void SendDirtyBuiltinMatrices(uint32_t dirty);
    // The model-view-projection of a program that reads it alone, outside a block.
    void SendPlainModelViewProjection();
    // Device projection x model-view, the model-view rebuilt first when world or view changed.
    void ComputeModelViewProjection(Matrix4x4f& matrix);
    // The random-write targets with the bound program's buffer bindings, then the barrier flush.
    void BindDrawRandomWriteTargets();
    void CreateDefaultStates(GLRenderStateBlock& block);
    // The record of an id, made with the start values when absent; a GL name is generated for the
    // dimension unless the caller brings one. Null when memory runs out.
    GLTextureRecord* GetOrCreateTextureRecord(TextureID texture, int dimension, bool generateName);
    // The copy checks: both records with GL names and rows of one block size, else the error.
    bool CheckCopyFormats(const GLTextureRecord* source, const GLTextureRecord* destination) const;
    // Device destruction, with the device's context current: empties the texture map, deletes the
    // GL textures the device made (adopted ones stay) and frees every record.
    void ReleaseTextureRecords();
    // Before an upload or a copy into the texture: the barrier of the kind (texture update unless
    // said), at once, when a shader wrote the texture as an image since the last one.
    void WaitForImageWrites(const GLTextureRecord& record, int kind = kGLBarrierTextureUpdate);

    GLContextDataMap* m_ContextDataMap = nullptr;
    GLStateCache m_StateCache;
    GLRenderStateBlock m_RenderState = {};
    GLDeviceCaps m_GLCaps = {};
    GLDetectionOptions m_Options = {};
    // Compute buffers, counters, kernel uniform buffers and the barrier decisions over the block.
    GLComputeState m_Compute;

    // The bound GLSL program and its parameters (both null when none), the constant buffers its
    // values go to, the scratch buffer property sheets are prepared into, and the upload's view of
    // this device.
    GLSLGpuProgram* m_BoundProgram = nullptr;
    const GpuProgramParameters* m_BoundParameters = nullptr;
    // Bit n: the bound program reads built-in matrix slot n; the matrix dirty bits any of them
    // depends on. Both 0 without a program.
    uint32_t m_BuiltinSlots = 0;
    uint32_t m_BuiltinDirtyBits = 0;
    // The location of the model-view-projection when the bound program reads it alone and outside
    // a block, else -1, and whether it is declared as four vectors.
    int32_t m_PlainMVPLocation = -1;
    bool m_PlainMVPAsVectors = false;
    // The word of dirty and pending bits for which BeforeDrawCall sends the model-view-projection
    // and nothing else: the world bit alone while such a program is bound, else a word the flags
    // never hold.
    uint32_t m_WorldOnlyPrepareWord = kNoWorldOnlyPrepare;
    static constexpr uint32_t kNoWorldOnlyPrepare = ~0u;
    // The model-view-projection sent last to such a program.
    Matrix4x4f m_SentModelViewProjection;
    ConstantBufferState m_ConstantBuffers;
    dynamic_array<uint8_t> m_ScratchValues{kMemGfxDevice};
    GLSLUploadDevice m_UploadDevice = {};
    bool m_Initialized = false;
    // The context the device's per-context state describes; the hand-over makes it current.
    GLContext* m_ActiveContext = nullptr;
    dynamic_array<GLDisplayWindow> m_Displays{kMemGfxDevice};

public:
    // Textures, continued (GfxDeviceGLESTextures.cpp). Sparse textures are 2D only; without them
    // (or for a size that is not a tile multiple) the tile size comes back 1 x 1 and no storage is
    // made. A tile upload without data releases the tile's pages.
    void CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int colorSpace,
                             int* outTileWidth, int* outTileHeight) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int rowPitch) override;
    // The same with the GL format row; false when refused.
    bool CreateSparseTexture(TextureID texture, int width, int height, GLFormatIndex format, int mipCount,
                             int& tileWidth, int& tileHeight);
    // Data of an uncompressed row must hold the whole tile (dataSize bytes), else nothing is
    // uploaded; a compressed one hands dataSize to GL as the image size.
    void UpdateSparseTexture(TextureID texture, int tileX, int tileY, int level, const uint8_t* data, int64_t dataSize);
    void ForgetSparseTexture(TextureID texture);
    const SparseTextureMap& GetSparseTextures() const { return m_SparseTextures; }

    // Binds a GL name of the dimension to the unit with a built-in sampler (0-3, made on first
    // use) or none (kGLNoBuiltinSampler: sampler 0 where the device has sampler objects); the
    // state cache skips what the unit already holds. Units outside the table bind nothing.
    void BindTextureToUnit(uint32_t name, int dimension, int unit, int samplerIndex);
    // Forgets every unit (the device's state reset calls it when GL's state is invalidated).
    void ResetTextureUnits();
    const GLTextureUnitTable& GetTextureUnits() const { return m_TextureUnits; }

    // Generates the mip maps of a texture id's GL texture (nothing without a record or a name); the
    // slot takes the surface's texture.
    void GenerateMips(TextureID texture);
    void GenerateMips(RenderSurfaceHandle surface) override;
    // Surfaces whose mips are generated once they stop being render targets: the framebuffer
    // manager adds a bound surface that generates mips (once) and removes a destroyed one;
    // processing, when the render targets or the context change, generates each listed texture's
    // mips with the surface's dimension and empties the list.
    void AddAutoMipSurface(RenderSurfaceBase* surface);
    void RemoveAutoMipSurface(RenderSurfaceBase* surface);
    void ProcessAutoMipSurfaces();
    size_t GetAutoMipSurfaceCount() const { return m_AutoMipSurfaces.size(); }

    // The debug label of a texture id's GL texture, where the device has labels.
    void SetTextureName(TextureID texture, const char* name) override;
    // A render texture's colour surface carries the texture's name; its depth stays unnamed, so a
    // name stands for one picture.
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;

private:
    SparseTextureMap m_SparseTextures;
    GLTextureUnitTable m_TextureUnits = MakeTextureUnitTable();
    dynamic_array<RenderSurfaceBase*> m_AutoMipSurfaces{kMemDynamicArray};

    // --- Render state objects, geometry buffers and draws (GfxDeviceGLESDraw.cpp) ---
public:
    void RenderTargetBarrier() override;
    // The handles are the device's GL state objects (GLRenderState.h), one per distinct description.
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    // The global depth-bias offsets are added here.
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    // The user's winding inversion and the per-object one (odd negative scale) decide the front face.
    void SetUserBackfaceMode(bool enable) override;
    void SetBackfaceMode(bool mirrored) override;
    void SetForceCullMode(int cullMode) override;
    void SetViewport(const GfxRectInt& rect) override;
    GfxRectInt GetViewport() const override;
    void SetScissorRect(const GfxRectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    GfxRectInt GetScissorRect() const override;
    virtual void SetLineSmooth(bool on);
    // The bound GLSL program's vertex-input byte of the channel: 1 when its attributes read it, 0
    // when not, without a bound program or for a channel outside the table.
    uint8_t IsVertexInputUsed(int channel) const;
    // Answers from the vertex-input table.
    bool IsShaderActive(int channel) const override;
    GLRenderState& GetStateObjects() { return m_StateObjects; }
    // The framebuffer manager answers for the current target (null: the back buffer's answers).
    void SetRenderTargetQueries(GLRenderTargetQueries* queries) { m_StateObjects.SetTargetQueries(queries); }

    // Buffers are GeometryBufferGLES (GLDraw.h) registered in the device layer's lists.
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    // usage: 0 static, 1 dynamic, 2 stream, 3 written by the GPU; mode is the caller's value.
    void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, int size, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    // One declaration per distinct 32-byte channel layout, kept until the device ends.
    VertexDeclaration* GetVertexDeclaration(const void* channelLayout) override;
    // channelAssigns: the pass's channel mask word (null: the bound program's channels).
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const void* channelAssigns) override;
    void DrawProcedural(int topology, int vertexCount, int instanceCount) override;
    void DrawProceduralIndirect(int topology, ComputeBufferID arguments, uint32_t offset) override;
    void DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount) override;
    void DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID arguments,
                                       uint32_t offset) override;
    DynamicGeometry* CreateDynamicGeometry() override;
    // Immediate mode is the base class's, drawn through the transient geometry (the null device
    // this class derives from draws none).
    void ImmediateVertex(float x, float y, float z) override { GfxDevice::ImmediateVertex(x, y, z); }
    void ImmediateNormal(float x, float y, float z) override { GfxDevice::ImmediateNormal(x, y, z); }
    void ImmediateColor(float r, float g, float b, float a) override { GfxDevice::ImmediateColor(r, g, b, a); }
    void ImmediateTexCoordAll(float x, float y, float z) override { GfxDevice::ImmediateTexCoordAll(x, y, z); }
    void ImmediateTexCoord(int unit, float x, float y, float z) override
    {
        GfxDevice::ImmediateTexCoord(unit, x, y, z);
    }
    void ImmediateBegin(int type, const void* channelAssigns) override { GfxDevice::ImmediateBegin(type, channelAssigns); }
    void ImmediateEnd() override { GfxDevice::ImmediateEnd(); }
    intptr_t GetNativeVertexBufferPointer(GfxBuffer* buffer) override;
    intptr_t GetNativeIndexBufferPointer(GfxBuffer* buffer) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void Flush() override;
    void FinishRendering() override;
    // The capabilities' default render-texture format; the HDR one is format 2 where supported.
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override;

    // Init (after the state cache), InvalidateState (after the state cache's reset) and the
    // destructor (before the buffer pool goes) call these; tests on a driver double call them
    // around a state cache they initialised themselves.
    void InitDrawState(const GraphicsCaps& caps);
    void ResetDrawState();
    void ReleaseDrawState();

private:
    // The channels a draw binds: the pass's word, else the bound program's.
    uint32_t DrawChannelMask(const void* channelAssigns) const;
    // After a draw: the buffers it read are in use this frame.
    void MarkDrawBuffersUsed(const GfxBuffer* indexBuffer, const GfxBuffer* const* streamBuffers, int streamCount);
    // A draw that repeats no remembered one: its vertex input bound (again for each base vertex
    // where the driver has no base-vertex draws), its buffers recorded as used and remembered.
    [[gnu::noinline]] void BindAndDrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int streamCount,
                                              const DrawBuffersRange* ranges, int rangeCount,
                                              VertexDeclaration* declaration, const void* channelAssigns);
    // A draw that is not a repeated prepared draw of one stream and one range, or one that
    // submits: the memo compared in full, then DrawRepeatedRanges or BindAndDrawBuffers.
    [[gnu::noinline]] void DrawBuffersAgain(GfxBuffer* indexBuffer, const VertexStream* streams, int streamCount,
                                            const DrawBuffersRange* ranges, int rangeCount,
                                            VertexDeclaration* declaration, const void* channelAssigns);
    // Whether the streams are the memo's (count: the memo's stream count).
    bool RepeatsMemoStreams(const VertexStream* streams, int count) const;
    // A draw that repeats the memo's: the preparation, its buffers' use once a frame and its ranges.
    [[gnu::noinline]] void DrawRepeatedRanges(const DrawBuffersRange* ranges, int rangeCount);
    // After a draw that made or repeated the memo: kGLDirtyVertexInput lowered while the attribute
    // shadow is as the memo saw it (the draw bound the memo's index buffer last).
    void ClearVertexInputBitIfMemo();
    // A buffer's storage or name may have changed, or the bindings are unknown: the next draw binds.
    // No draw's stream count is negative, so that a draw without a declaration (which binds
    // nothing) never matches the memo it left.
    void ForgetDrawMemo()
    {
        m_DrawMemo.declaration = nullptr;
        m_DrawMemo.streamCount = -1;
        m_DrawMemo.repeatDeclaration = NoRepeatDeclaration();
    }
    // What a draw without base-vertex draws binds again for each base vertex of its ranges.
    struct DrawRebind
    {
        uint32_t channelMask;
        const VertexChannelLayout* layout;
        const GLVertexStream* streams;
        int streamCount;
    };
    // The ranges' draw calls with the vertex input bound (rebind: null where the driver draws with
    // base vertices).
    [[gnu::noinline]] void DrawRanges(bool indexed, uint32_t indexName, const DrawBuffersRange* ranges,
                                      int rangeCount, const DrawRebind* rebind);
    // One range's draw call with the topology check and the statistics.
    void DrawRange(bool indexed, uint32_t indexName, const DrawBuffersRange& range, int baseVertex, bool firstRange);
    // One range's draw call, primitives and vertices (and the batch, for the first range) in the
    // frame statistics.
    void CountDrawStatistics(const DrawBuffersRange& range, bool indexed, bool firstRange);
    static GLVertexStream DefaultVertexBufferHook(void* device, int kind, uint32_t vertexCount);
    // An indirect draw's argument buffer (null: no draw), with its barrier made pending.
    const ComputeBufferGLES* PrepareIndirectArguments(ComputeBufferID arguments);

    // The last draw whose vertex input the state cache remembered (GLVertexInput.h), by the
    // device's own handles: a draw with the same declaration, channels, streams and index buffer,
    // while no buffer was written, re-created or deleted and the attribute shadow was not written
    // since, would bind nothing, and its buffers were recorded as used in useFrame of their pool.
    // The draw that made or repeated it lowers kGLDirtyVertexInput when it left the shadows as the
    // memo has them, so that the bit's absence answers for both shadows.
    // The declaration is null, the stream count -1 and the repeat declaration no draw's while
    // nothing is remembered.
    struct DrawMemo
    {
        const VertexDeclaration* declaration;
        const GfxBuffer* indexBuffer;
        const GfxBuffer* streamBuffers[kGLVertexInputMemoStreams];
        uint32_t strides[kGLVertexInputMemoStreams];
        int32_t streamCount;
        // The declaration again where the draw had one stream and an index buffer, its pool's
        // frame step raises kGLDirtyNewBufferFrame in the device's word and the state cache raises
        // kGLDirtyVertexInput there, else NoRepeatDeclaration(): the repeated indexed draw's test
        // of all five.
        const VertexDeclaration* repeatDeclaration;
        uint32_t channelMask;
        uint32_t attributeWrites;
        uint32_t indexName;
        // The frame of the pool the draw's buffers came from (the memo's own useFrame when it read
        // no pool buffer), and the frame that recorded their use.
        const uint32_t* frame;
        uint32_t useFrame;
    };

    // What no draw passes as its declaration, null included: the memo's own address.
    const VertexDeclaration* NoRepeatDeclaration() const
    {
        return reinterpret_cast<const VertexDeclaration*>(&m_DrawMemo);
    }

    GLRenderState m_StateObjects;
    GLVertexDeclarationCache* m_Declarations = nullptr;
    DrawMemo m_DrawMemo = {nullptr, nullptr, {}, {}, -1, NoRepeatDeclaration(), 0, 0, 0, nullptr, 0};
    // The geometry-shader topology mismatch is reported once: until then the bound program's
    // geometry input topology is checked, -1 while there is none to check.
    bool m_TopologyMismatchReported = false;
    int32_t m_CheckedTopology = -1;
    // The back-buffer records before the first context record exists and after the last goes;
    // the surfaces whose mip chain is built at the next bind.
    GLRenderSurface m_OwnBackBufferColor = {};
    GLRenderSurface m_OwnBackBufferDepth = {};
};

// The factory of the device layer for types 8, 11 and 17: maps the type to a context level (a
// forced level replaces it), makes the device (label GfxDevice, alignment 16) and initialises it;
// null, with nothing left behind, when Init fails. The options are those of the command line.
GfxDevice* CreateGfxDeviceGLES(int deviceType);
// The same with the detection options given (tests).
GfxDevice* CreateGfxDeviceGLES(int deviceType, const GLDetectionOptions& options);
// The context level the factory asks for a device type before a forced level applies: 1 for 8, 4
// for 11, 12 for 17, 0 for any other type.
int GetContextLevelForDeviceType(int deviceType);
// The device type Init sets for a level: 8 for 1, 11 for 2 to 4, 17 for 5 to 12; the null device's
// type for 0 and levels outside 0 to 12.
int GetDeviceTypeForContextLevel(int contextLevel);

// " <OpenGL 4.5>" and so on; the "(no extensions)" forms when clamped. " <OpenGL>" for level 0 and
// for levels outside 1 to 12.
const char* GetContextLevelName(int contextLevel, bool forceClamped);
// The same with the command line's "force-clamped" switch.
const char* GetContextLevelName(int contextLevel);

// The device Init published and its render-state block; null before Init and after destruction.
GfxDeviceGLES* GetGLESDevice();
GLRenderStateBlock* GetGLRenderStateBlock();

// The plug-in layer lies above the device: it installs the function that tells native plug-ins
// about the device (event 0 after Init, 1 at destruction, with the device type). Null removes it.
typedef void (*GLDeviceEventFunction)(void* device, int deviceType, int event);
void SetGLDeviceEventFunction(GLDeviceEventFunction function);

// The screen lies above the device: it installs the function that answers the window's size, which
// the back-buffer records take. Null removes it; without one the records keep their size.
typedef bool (*GLScreenSizeFunction)(int* width, int* height);
void SetGLScreenSizeFunction(GLScreenSizeFunction function);
GLScreenSizeFunction GetGLScreenSizeFunction();

#pragma once
// The device of runs without graphics (batch mode, "nographics"): every operation succeeds and
// nothing is drawn, so scenes, scripts and rendering code run unchanged. Device type 4; never
// wrapped in a client. Its capabilities are a fixed set.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/GpuProgram.h"

// The null device's program: made for every request, allocated with label GfxDevice.
class NullGpuProgram : public GpuProgram
{
public:
    NullGpuProgram() : GpuProgram(kMemGfxDevice) {}
    // The device program's own operation; nothing to apply.
    virtual void ApplyGpuProgram() {}
};

class NullGfxDevice : public ThreadableGfxDevice
{
public:
    NullGfxDevice();
    ~NullGfxDevice() override;

    void Clear(uint32_t, const float*, float, int) override {}
    void SetInvertProjectionMatrix(bool) override {}

    DeviceBlendState* CreateBlendState(const GfxBlendState&) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState&) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState&) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState&) override;
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool) override {}
    bool GetSRGBWrite() override { return false; }
    void SetUserBackfaceMode(bool enable) override { m_UserBackfaceMode = enable; }
    void SetForceCullMode(int) override {}
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }

    // The matrix setters do nothing; the getters answer identity.
    void SetWorldMatrix(const Matrix4x4f&) override {}
    void SetViewMatrix(const Matrix4x4f&) override {}
    void SetProjectionMatrix(const Matrix4x4f&) override {}
    const Matrix4x4f& GetWorldViewMatrix() const override { return m_IdentityWorldView; }
    const Matrix4x4f& GetWorldMatrix() const override { return m_IdentityWorld; }
    const Matrix4x4f& GetViewMatrix() const override { return m_IdentityView; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_IdentityProjection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return GetProjectionMatrix(); }
    void SetBackfaceMode(bool) override {}

    // The viewport and scissor are always (0, 0, 1, 1).
    void SetViewport(const GfxRectInt&) override {}
    GfxRectInt GetViewport() const override { return GfxRectInt{0, 0, 1, 1}; }
    void SetScissorRect(const GfxRectInt&) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() const override { return false; }
    GfxRectInt GetScissorRect() const override { return GfxRectInt{0, 0, 1, 1}; }

    void SetTextures(int, int, const GfxTextureBinding*) override {}
    void SetTextureParams(TextureID, int, int, int, int, float, bool, int, int) override {}
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override {}
    // Nothing to bind, and no error: programs reach the null device on this path (its threadable
    // flag is clear).
    void SetShadersMainThread(const GfxPassPrograms&, const ShaderPropertySheet*, const ShaderPropertySheet*) override {}
    // Never fails: a new null program whatever the type.
    GpuProgram* CreateGpuProgram(int, const uint8_t*, size_t, GpuProgramCreateOutput&) override;
    bool IsShaderActive(int) const override { return false; }
    void DestroySubProgram(ShaderSubProgram* subProgram) override;

    // One kind of buffer for both uses: the common part only, kind 1.
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer*, int, int, int, const void*, uint32_t) override {}
    void* BeginBufferWrite(GfxBuffer*, size_t, size_t) override { return nullptr; }
    void EndBufferWrite(GfxBuffer*, size_t) override {}
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const void*) override { return nullptr; }

    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void DiscardContents(RenderSurfaceHandle&) override {}
    // The bound surface, or the back buffer's when none is bound.
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override { return m_BoundColorCount; }
    int RenderSurfaceStructSize(bool) const override { return static_cast<int>(sizeof(RenderSurfaceBase)); }
    bool CreateColorSurfacePlatform(RenderSurfaceBase*, int) override { return true; }
    bool CreateDepthSurfacePlatform(RenderSurfaceBase*, int) override { return true; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override {}
    void SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) override {}

    void UploadTexture2D(TextureID, int, const uint8_t*, int, int, int, int, int, uint32_t, int, int) override {}
    void UploadTextureSubData2D(TextureID, const uint8_t*, int, int, int, int, int, int, int, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, int, int, int, int, int, uint32_t, int) override {}
    void UploadTexture3D(TextureID, const uint8_t*, int, int, int, int, int, int, uint32_t) override {}
    void DeleteTexture(TextureID) override {}

    int IsThreadedDevice() const override { return 0; }
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    void PresentFrame() override {}
    bool IsValidState() override { return true; }
    void FinishRendering() override {}

    // Immediate mode draws nothing here.
    void ImmediateVertex(float, float, float) override {}
    void ImmediateNormal(float, float, float) override {}
    void ImmediateColor(float, float, float, float) override {}
    void ImmediateTexCoordAll(float, float, float) override {}
    void ImmediateTexCoord(int, float, float, float) override {}
    void ImmediateBegin(int, const void*) override {}
    void ImmediateEnd() override {}

    // Nothing is read back; the destination is left as it was.
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return true; }
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return true; }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) override {}
    void BeforeDrawCall() override {}

    // The chunked dynamic geometry in exact mode, without minimum sizes.
    DynamicGeometry* CreateDynamicGeometry() override;
    // Stores the setup's colour handles (clearing the unused ones), count and depth handle.
    void SetRenderTargetsPlatform(const RenderTargetSetup& setup) override;

    // The null device's own operation; nothing to initialise.
    virtual void Init() {}

private:
    Matrix4x4f m_IdentityWorld;
    Matrix4x4f m_IdentityView;
    Matrix4x4f m_IdentityProjection;
    Matrix4x4f m_IdentityWorldView;

    // The back buffer's records, one per device so that two devices never share them.
    RenderSurfaceBase m_BackBufferColorRecord = {};
    RenderSurfaceBase m_BackBufferDepthRecord = {};

    RenderSurfaceHandle m_BoundColor[kMaxSupportedRenderTargets] = {};
    RenderSurfaceHandle m_BoundDepth = nullptr;
    int m_BoundColorCount = 1;
};

// Fills GraphicsCaps with the null device's set, prints it to the console and creates the device
// (label GfxDevice). Destroy it with DestroyGfxDevice (as the main device) or its destructor and
// FreeWithLabel.
NullGfxDevice* CreateNullGfxDevice();

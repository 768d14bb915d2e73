// A camera's render into the six faces of a cubemap: each selected face is one whole render from
// the camera's position into a square temporary, then copied into the face.
#include "Runtime/Camera/Rendering/Blit.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
const char* const kCubemapNotReadableMessage = "Unable to render to cubemap, make sure it's marked as'Readable'";
const char* const kCubemapFormatMessage = "Unsupported cubemap format - needs to be RGBA32, ARGB32 or RGB24";
const char* const kRenderTextureNotCubeMessage = "Render texture must be a cubemap";
const char* const kNoCubemapDestinationMessage = "A valid Cubemap texture or render texture must be provided";
const char* const kNoCubemapTemporaryMessage = "Error while rendering to cubemap - failed to get temporary render texture";
const char* const kCubemapRecursiveCullingMessage = "Recursive culling with the same camera is not possible.";

constexpr int kCubeTextureDimension = 4;
constexpr int kRenderPathForwardOnly = 1;
constexpr int kSRGBColorSpace = 1;

// The rows of each face's rotation; the view looks along the negated third row.
constexpr float kCubeFaceViewRows[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}},
    {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

void LogCubemapError(const char* message, int instanceID)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, instanceID, 0, 0);
}

bool IsAcceptedCubemapFormat(int format)
{
    return format == 3 || format == 4 || format == 5;
}

// R(face) x T: the face's rotation after the translation by the negated position.
Matrix4x4f CubeFaceView(int face, const Vector3f& position)
{
    Matrix4x4f view = Matrix4x4f::kIdentity;
    for (int row = 0; row < 3; ++row)
    {
        const float* r = kCubeFaceViewRows[face][row];
        for (int column = 0; column < 3; ++column)
            view.Get(row, column) = r[column];
        view.Get(row, 3) = -(r[0] * position.x + r[1] * position.y + r[2] * position.z);
    }
    return view;
}
} // namespace

bool Camera::RenderToCubemap(Texture* texture, int faceMask, CubemapRenderCallback callback, void* userData)
{
    GfxDevice* device = GetGfxDevice();
    int format = device != nullptr ? device->GetDefaultRTFormat() : 0;
    int samples = 1;
    Cubemap* cubemap = nullptr;
    RenderTexture* cubeTarget = nullptr;
    if (texture != nullptr && texture->IsDerivedFrom(g_CubemapClassRecord))
    {
        cubemap = static_cast<Cubemap*>(texture);
        if (!cubemap->IsReadable())
        {
            LogCubemapError(kCubemapNotReadableMessage, 0);
            return false;
        }
        if (!IsAcceptedCubemapFormat(cubemap->GetTextureFormat()))
        {
            LogCubemapError(kCubemapFormatMessage, GetInstanceID());
            return false;
        }
    }
    else if (texture != nullptr && texture->IsDerivedFrom(g_RenderTextureClassRecord))
    {
        cubeTarget = static_cast<RenderTexture*>(texture);
        if (cubeTarget->GetDimension() != kCubeTextureDimension)
        {
            LogCubemapError(kRenderTextureNotCubeMessage, GetInstanceID());
            return false;
        }
        format = cubeTarget->GetColorFormat();
        samples = cubeTarget->GetAntiAliasing();
    }
    else
    {
        LogCubemapError(kNoCubemapDestinationMessage, GetInstanceID());
        return false;
    }
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (device == nullptr || caps == nullptr || !caps->hasRenderToCubemap)
        return false;
    bool beganFrame = false;
    if (!device->IsInsideFrame())
    {
        device->BeginFrame();
        if (!device->IsValidState())
        {
            device->EndFrame();
            return false;
        }
        beganFrame = true;
    }

    const int size = texture->GetDataWidth();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* temporary = pool != nullptr ? pool->Get(size, size, 2, format, 0, 0, 0, samples) : nullptr;
    if (temporary == nullptr)
    {
        LogCubemapError(kNoCubemapTemporaryMessage, GetInstanceID());
        if (beganFrame)
            device->EndFrame();
        return false;
    }

    ShaderPassContext* passContext = GetDefaultShaderPassContext();
    CameraRenderState renderState;
    renderState.Save(passContext);
    if (RenderManager* cameras = GetCameraManager())
        cameras->SetCurrentCamera(this);

    const CameraState saved = m_State;
    m_State.m_TargetTexture = temporary->GetInstanceID();
    m_State.m_FieldOfView = 90.0f;
    m_State.m_Aspect = 1.0f;
    m_State.m_ImplicitAspect = false;
    m_State.m_ImplicitFieldOfView = false;
    if (CalculateRenderingPath() > kRenderPathForwardOnly)
        m_State.m_RenderingPath = kRenderPathForwardOnly;
    m_State.m_DirtyProjectionMatrix = true;
    m_State.m_DirtySkyboxProjectionMatrix = true;
    m_State.m_DirtyWorldToClipMatrix = true;

    const Vector3f position = GetComponentWorldPosition(*this);
    device->SetUserBackfaceMode(true);
    for (int face = 0; face < 6; ++face)
    {
        if ((faceMask & (1 << face)) == 0)
            continue;
        RenderTexture::ActivateTarget(temporary, 0, -1, 0, 0);
        m_State.m_WorldToCameraMatrix = CubeFaceView(face, position);
        m_State.m_ImplicitWorldToCameraMatrix = false;
        m_State.m_DirtyWorldToClipMatrix = true;

        CameraCullData cull = {};
        cull.Init();
        CullingRequest request = {this, nullptr, -1, kCullOnDemand | kCullShadowData, 0, 0};
        if (m_State.m_OcclusionCulling)
            request.cullingFlags |= kCullUseOcclusion;
        if (m_IsCulling)
            LogCubemapError(kCubemapRecursiveCullingMessage, GetInstanceID());
        else if (IsValidToRender())
        {
            PerformCulling(request, cull);
            if (callback != nullptr)
                callback(userData, &cull, this);
        }
        UpdateVelocity();
        RenderWithParams(cull, passContext, nullptr, kRenderOnDemand | kRenderBindTarget);
        ClearIntermediateRenderers(0);

        if (cubemap != nullptr)
            cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, device->GetInvertProjectionMatrix(), false);
        else if (passContext != nullptr)
        {
            RenderTexture::ActivateTarget(cubeTarget, 0, face, 0, 0);
            if (Material* copy = GetBlitCopyMaterial())
            {
                const float scale[2] = {1.0f, 1.0f};
                const float offset[2] = {0.0f, 0.0f};
                Graphics::BlitMaterial(*passContext, temporary, cubeTarget, *copy, -1, 0, face, scale, offset);
            }
        }
        cull.Release();
    }

    m_State.m_RenderingPath = saved.m_RenderingPath;
    m_State.m_FieldOfView = saved.m_FieldOfView;
    m_State.m_ImplicitAspect = saved.m_ImplicitAspect;
    m_State.m_ImplicitFieldOfView = saved.m_ImplicitFieldOfView;
    m_State.m_Aspect = saved.m_Aspect;
    m_State.m_TargetTexture = saved.m_TargetTexture;
    m_State.m_ImplicitWorldToCameraMatrix = true;
    m_State.m_DirtyWorldToCameraMatrix = true;
    m_State.m_DirtyProjectionMatrix = true;
    m_State.m_DirtyWorldToClipMatrix = true;
    m_State.m_DirtySkyboxProjectionMatrix = true;

    renderState.Restore(passContext);
    device->SetUserBackfaceMode(false);
    pool->Release(temporary);
    if (cubemap != nullptr)
    {
        cubemap->SetStoredColorSpace(kSRGBColorSpace);
        cubemap->Apply(true, false);
    }
    if (beganFrame)
        device->EndFrame();
    return true;
}

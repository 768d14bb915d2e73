#include "Runtime/Camera/Rendering/CameraState.h"

namespace
{
const ColorRGBA kDefaultBackground(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
}

CameraState::CameraState()
    : m_WorldToCameraMatrix(Matrix4x4f::kIdentity), m_ProjectionMatrix(Matrix4x4f::kIdentity),
      m_WorldToClipMatrix(Matrix4x4f::kIdentity), m_SkyboxProjectionMatrix(Matrix4x4f::kIdentity),
      // Not set by construction in the original layout; given a defined value so that nothing reads
      // garbage before the first reset or load.
      m_FieldOfView(60.0f), m_StereoViewMatrices{Matrix4x4f::kIdentity, Matrix4x4f::kIdentity},
      m_StereoProjectionMatrices{Matrix4x4f::kIdentity, Matrix4x4f::kIdentity},
      m_StereoWorldToClipMatrices{Matrix4x4f::kIdentity, Matrix4x4f::kIdentity},
      m_CullingMatrix(Matrix4x4f::kIdentity), m_TargetTexture(0), m_TargetColorBuffers{}, m_TargetColorBufferCount(1),
      m_TargetDepthBuffer(nullptr), m_TargetColorTextures{}, m_TargetDisplay(0), m_TargetEye(3),
      m_ReplacementShader(0), m_ClearFlags(kCameraClearSkybox), m_BackGroundColor(kDefaultBackground),
      m_NormalizedViewPortRect(0.0f, 0.0f, 0.0f, 0.0f), m_CullingMask(0xFFFFFFFFu), m_EventMask(0xFFFFFFFFu),
      m_Depth(0.0f), m_Velocity(0.0f, 0.0f, 0.0f), m_LastPosition(0.0f, 0.0f, 0.0f), m_OrthographicSize(5.0f),
      m_NearClip(0.3f), m_FarClip(1000.0f), m_RenderingPath(-1), m_LayerCullDistances{}, m_Aspect(1.0f),
      m_OpaqueSortMode(0), m_TransparencySortMode(0), m_DepthTextureMode(0), m_DirtyWorldToCameraMatrix(true),
      m_DirtyProjectionMatrix(true), m_DirtyWorldToClipMatrix(true), m_DirtySkyboxProjectionMatrix(true),
      m_ImplicitWorldToCameraMatrix(true), m_ImplicitProjectionMatrix(true), m_ImplicitSkyboxProjectionMatrix(true),
      m_ImplicitStereoViewMatrices(true), m_ImplicitStereoProjectionMatrices(true), m_ImplicitCullingMatrix(true),
      m_ImplicitAspect(true), m_ImplicitFieldOfView(true), m_Orthographic(false), m_OcclusionCulling(true),
      m_LayerCullSpherical(false), m_HDR(false), m_UsingHDR(false), m_ClearStencilAfterLightingPass(false),
      m_StereoSeparation(0.022f), m_StereoConvergence(10.0f), m_CameraType(1), m_StereoMirrorMode(false)
{
}

void CameraState::Reset()
{
    m_FieldOfView = 60.0f;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_ClearFlags = kCameraClearSkybox;
    m_BackGroundColor = kDefaultBackground;
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_Depth = 0.0f;
    m_OrthographicSize = 5.0f;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = -1;
    m_Aspect = 1.0f;
    m_OpaqueSortMode = 0;
    m_TransparencySortMode = 0;
    m_DirtyWorldToCameraMatrix = true;
    m_DirtyProjectionMatrix = true;
    m_DirtyWorldToClipMatrix = true;
    m_DirtySkyboxProjectionMatrix = true;
    m_Orthographic = false;
    m_HDR = false;
}

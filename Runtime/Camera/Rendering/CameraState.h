#pragma once
// Every setting of a camera, with the matrices derived from them and their flags, in one plain
// record: the camera's copy from another camera assigns it whole, and the render loops save and
// restore it around their changes. The constructor gives what a camera has before its first reset
// or load; Reset stores the reset values and leaves the rest (matrices, masks, ownership of
// targets, stereo settings) alone.
//
// Matrices are column-major (element 4 * column + row). A dirty flag asks for a rebuild at the next
// read while the matching implicit flag is set; an explicit matrix (implicit flag clear) is kept as
// it was given.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/InlineString.h"

#include <cstdint>

class RenderTexture;
struct RenderSurfaceBase;

enum
{
    kCameraMaxTargetBuffers = 8,
    kCameraLayerCount = 32,
};

// Clear flags: what a camera clears before rendering.
enum CameraClearFlags : uint32_t
{
    kCameraClearSkybox = 1,
    kCameraClearSolidColor = 2,
    kCameraClearDepthOnly = 3,
    kCameraClearNothing = 4,
};

struct CameraState
{
    CameraState();
    void Reset();

    Matrix4x4f m_WorldToCameraMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldToClipMatrix;
    Matrix4x4f m_SkyboxProjectionMatrix;
    float m_FieldOfView;
    Matrix4x4f m_StereoViewMatrices[2];
    Matrix4x4f m_StereoProjectionMatrices[2];
    Matrix4x4f m_StereoWorldToClipMatrices[2];
    Matrix4x4f m_CullingMatrix;
    // Instance ids; 0 none.
    int32_t m_TargetTexture;
    // Null entries stand for the back buffer's surfaces.
    RenderSurfaceBase* m_TargetColorBuffers[kCameraMaxTargetBuffers];
    int32_t m_TargetColorBufferCount;
    RenderSurfaceBase* m_TargetDepthBuffer;
    // Not owned: the render texture owning each colour buffer, or null.
    RenderTexture* m_TargetColorTextures[kCameraMaxTargetBuffers];
    int32_t m_TargetDisplay;
    // Bit 0 the left eye, bit 1 the right; 0 keeps the camera out of stereo.
    int32_t m_TargetEye;
    int32_t m_ReplacementShader;
    InlineString m_ReplacementTag;
    uint32_t m_ClearFlags;
    ColorRGBA m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    uint32_t m_CullingMask;
    uint32_t m_EventMask;
    float m_Depth;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_OrthographicSize;
    float m_NearClip;
    float m_FarClip;
    // -1: the active graphics tier's path.
    int32_t m_RenderingPath;
    float m_LayerCullDistances[kCameraLayerCount];
    float m_Aspect;
    int32_t m_OpaqueSortMode;
    int32_t m_TransparencySortMode;
    // Bits: 1 depth, 2 depth and normals, 4 motion vectors.
    int32_t m_DepthTextureMode;
    bool m_DirtyWorldToCameraMatrix;
    bool m_DirtyProjectionMatrix;
    bool m_DirtyWorldToClipMatrix;
    bool m_DirtySkyboxProjectionMatrix;
    bool m_ImplicitWorldToCameraMatrix;
    bool m_ImplicitProjectionMatrix;
    bool m_ImplicitSkyboxProjectionMatrix;
    bool m_ImplicitStereoViewMatrices;
    bool m_ImplicitStereoProjectionMatrices;
    bool m_ImplicitCullingMatrix;
    bool m_ImplicitAspect;
    bool m_ImplicitFieldOfView;
    bool m_Orthographic;
    bool m_OcclusionCulling;
    bool m_LayerCullSpherical;
    bool m_HDR;
    bool m_UsingHDR;
    bool m_ClearStencilAfterLightingPass;
    float m_StereoSeparation;
    float m_StereoConvergence;
    // Types 1 and 8 take the headset's field of view; type 8 may render stereo into a texture.
    int32_t m_CameraType;
    bool m_StereoMirrorMode;
};

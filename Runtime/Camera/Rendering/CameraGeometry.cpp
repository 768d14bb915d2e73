// The camera's view, projection, world-to-clip, culling and skybox matrices, the stereo per-eye
// matrices and the parameter setters that invalidate them.
#include "Runtime/Camera/Rendering/Camera.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <cmath>
#include <cstring>

namespace
{
// An oblique, skewed or off-centre projection carries terms outside the symmetric frustum's.
bool HasOffAxisTerms(const Matrix4x4f& m)
{
    // Element != 0 is true for NaN, which counts as not zero.
    return m[4] != 0.0f || m[8] != 0.0f || m[1] != 0.0f || m[9] != 0.0f || m[2] != 0.0f || m[6] != 0.0f;
}

float Length3(float x, float y, float z)
{
    return std::sqrt(x * x + y * y + z * z);
}

Transform* FindTransform(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord))
                                 : nullptr;
}
} // namespace

Vector3f GetComponentWorldPosition(const Component& component)
{
    const Transform* transform = FindTransform(component);
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

// --- View ---

void Camera::RefreshView()
{
    if (m_State.m_DirtyWorldToCameraMatrix && m_State.m_ImplicitWorldToCameraMatrix)
    {
        CalculateWorldToCameraMatrix(m_State.m_WorldToCameraMatrix);
        m_State.m_DirtyWorldToCameraMatrix = false;
    }
}

void Camera::CalculateWorldToCameraMatrix(Matrix4x4f& out) const
{
    // The camera looks along its transform's +z, which is -z in camera space; scale never reaches
    // the view.
    out.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
    if (const Transform* transform = FindTransform(*this))
        out.MultiplyInPlace(transform->GetWorldToLocalMatrixNoScale());
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix()
{
    RefreshView();
    return m_State.m_WorldToCameraMatrix;
}

Matrix4x4f Camera::GetCameraToWorldMatrix()
{
    RefreshView();
    Matrix4x4f out;
    Matrix4x4f::InvertFull(m_State.m_WorldToCameraMatrix, out);
    return out;
}

const Matrix4x4f& Camera::GetCameraToWorldForConversions()
{
    RefreshView();
    const Matrix4x4f& view = m_State.m_WorldToCameraMatrix;
    if (!m_HasConversionCameraToWorld || std::memcmp(&view, &m_ConversionView, sizeof(Matrix4x4f)) != 0)
    {
        m_ConversionView = view;
        Matrix4x4f::InvertFull(view, m_ConversionCameraToWorld);
        m_HasConversionCameraToWorld = true;
    }
    return m_ConversionCameraToWorld;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_State.m_WorldToCameraMatrix = matrix;
    m_State.m_ImplicitWorldToCameraMatrix = false;
    m_State.m_DirtyWorldToClipMatrix = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_State.m_ImplicitWorldToCameraMatrix = true;
    m_State.m_DirtyWorldToCameraMatrix = true;
    m_State.m_DirtyWorldToClipMatrix = true;
}

void Camera::OnTransformChanged()
{
    m_State.m_DirtyWorldToCameraMatrix = true;
    m_State.m_DirtyWorldToClipMatrix = true;
}

// --- Projection ---

void Camera::InvalidateProjection()
{
    m_State.m_DirtyProjectionMatrix = true;
    m_State.m_DirtySkyboxProjectionMatrix = true;
    m_State.m_DirtyWorldToClipMatrix = true;
}

void Camera::BuildImplicitProjection(Matrix4x4f& out)
{
    if (m_State.m_Orthographic)
    {
        const float s = m_State.m_OrthographicSize;
        const float a = m_State.m_Aspect;
        out.MakeOrtho(-s * a, s * a, -s, s, m_State.m_NearClip, m_State.m_FarClip);
    }
    else
        out.MakePerspective(GetFov(), m_State.m_Aspect, m_State.m_NearClip, m_State.m_FarClip);
}

const Matrix4x4f& Camera::GetProjectionMatrix()
{
    if (m_State.m_DirtyProjectionMatrix && m_State.m_ImplicitProjectionMatrix)
    {
        BuildImplicitProjection(m_State.m_ProjectionMatrix);
        m_State.m_DirtyProjectionMatrix = false;
    }
    return m_State.m_ProjectionMatrix;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_State.m_ProjectionMatrix = matrix;
    m_State.m_ImplicitProjectionMatrix = false;
    m_State.m_DirtyWorldToClipMatrix = true;
    // Only a projection without an oblique near plane reaches the skybox (NaN counts as not 0).
    if (matrix[2] == 0.0f && matrix[6] == 0.0f)
    {
        m_State.m_SkyboxProjectionMatrix = matrix;
        m_State.m_ImplicitSkyboxProjectionMatrix = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_State.m_ImplicitProjectionMatrix = true;
    m_State.m_ImplicitSkyboxProjectionMatrix = true;
    InvalidateProjection();
}

float Camera::GetProjectionNear()
{
    if (m_State.m_ImplicitProjectionMatrix)
        return m_State.m_NearClip;
    const Matrix4x4f& p = GetProjectionMatrix();
    if (HasOffAxisTerms(p))
        return m_State.m_NearClip;
    return -(p[14] + p[15]) / Length3(p[2] + p[3], p[6] + p[7], p[10] + p[11]);
}

float Camera::GetProjectionFar()
{
    if (m_State.m_ImplicitProjectionMatrix)
        return m_State.m_FarClip;
    const Matrix4x4f& p = GetProjectionMatrix();
    if (HasOffAxisTerms(p))
        return m_State.m_FarClip;
    return (p[15] - p[14]) / Length3(p[3] - p[2], p[7] - p[6], p[11] - p[10]);
}

const Matrix4x4f& Camera::GetNonJitteredProjectionMatrix()
{
    return m_HasNonJitteredProjectionMatrix ? m_NonJitteredProjectionMatrix : GetProjectionMatrix();
}

void Camera::SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix)
{
    m_NonJitteredProjectionMatrix = matrix;
    m_HasNonJitteredProjectionMatrix = true;
}

void Camera::RefreshWorldToClip()
{
    if (m_State.m_DirtyWorldToClipMatrix)
    {
        RefreshView();
        const Matrix4x4f& projection = GetProjectionMatrix();
        MultiplyMatrices4x4(projection, m_State.m_WorldToCameraMatrix, m_State.m_WorldToClipMatrix);
        m_State.m_DirtyWorldToClipMatrix = false;
    }
}

const Matrix4x4f& Camera::GetWorldToClipMatrix()
{
    RefreshWorldToClip();
    return m_State.m_WorldToClipMatrix;
}

bool Camera::GetClipToWorldMatrix(Matrix4x4f& out)
{
    RefreshWorldToClip();
    return Matrix4x4f::InvertFull(m_State.m_WorldToClipMatrix, out);
}

const Matrix4x4f& Camera::GetCullingMatrix()
{
    if (m_State.m_ImplicitCullingMatrix)
    {
        RefreshWorldToClip();
        m_State.m_CullingMatrix = m_State.m_WorldToClipMatrix;
    }
    return m_State.m_CullingMatrix;
}

void Camera::SetCullingMatrix(const Matrix4x4f& matrix)
{
    m_State.m_CullingMatrix = matrix;
    m_State.m_ImplicitCullingMatrix = false;
}

void Camera::ResetCullingMatrix()
{
    m_State.m_ImplicitCullingMatrix = true;
}

void Camera::GetSkyboxProjectionMatrix(float zNear, Matrix4x4f& out)
{
    if (m_State.m_ImplicitSkyboxProjectionMatrix && m_State.m_DirtySkyboxProjectionMatrix)
    {
        BuildImplicitProjection(m_State.m_SkyboxProjectionMatrix);
        m_State.m_DirtySkyboxProjectionMatrix = false;
    }
    out = m_State.m_SkyboxProjectionMatrix;
    out.AdjustDepthRange(m_State.m_NearClip, zNear, m_State.m_FarClip);
}

void Camera::CalculateProjectionMatrix(float zNear, float zFar, float fieldOfView, float aspect, Matrix4x4f& out) const
{
    if (m_State.m_Orthographic)
    {
        const float s = m_State.m_OrthographicSize;
        out.MakeOrtho(-s * m_State.m_Aspect, s * m_State.m_Aspect, -s, s, zNear, zFar);
    }
    else
        out.MakePerspective(fieldOfView, aspect, zNear, zFar);
}

void Camera::UpdatePreviousViewProjection()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool glConventions = caps != nullptr && caps->usesOpenGLTextureCoords;
    Matrix4x4f projection = GetProjectionMatrix();
    if (const GfxDevice* device = GetRealGfxDeviceOrMain())
        device->CalculateDeviceProjectionMatrix(projection, glConventions, !glConventions);
    RefreshView();
    MultiplyMatrices4x4(projection, m_State.m_WorldToCameraMatrix, m_PreviousViewProjectionMatrix);
    m_HasNonJitteredProjectionMatrix = false;
}

CameraRenderingParams Camera::GetRenderingParams()
{
    CameraRenderingParams params;
    RefreshView();
    params.worldToCamera = m_State.m_WorldToCameraMatrix;
    params.projection = GetProjectionMatrix();
    // The inverse kept for conversions has the same bits and is inverted again only after the view changed.
    const Matrix4x4f& cameraToWorld = GetCameraToWorldForConversions();
    params.worldPosition = cameraToWorld.GetPosition();
    return params;
}

void Camera::CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& cullingMatrix, float farDistance,
                                    float& outFarOffset, bool force)
{
    PlanesFromMatrix(cullingMatrix, planes);
    if (!m_State.m_ImplicitWorldToCameraMatrix && !force)
    {
        outFarOffset = planes[5].distance - farDistance;
        return;
    }
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    Vector3f axis = cameraToWorld.GetAxisZ();
    const float length = Length3(axis.x, axis.y, axis.z);
    axis = length > 0.00001f ? axis * (1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f position = cameraToWorld.GetPosition();
    planes[4] = Plane(-axis, Dot(axis, position) - m_State.m_NearClip);
    const float baseOffset = -Dot(axis, position);
    outFarOffset = baseOffset;
    planes[5] = Plane(axis, baseOffset + farDistance);
}

Vector3f Camera::ViewportToCameraQuadPoint(const Vector3f& point)
{
    Matrix4x4f inverse;
    Matrix4x4f::InvertFull(GetProjectionMatrix(), inverse);
    const float d = (point.z - m_State.m_NearClip) / m_State.m_FarClip;
    const float cx = 2.0f * point.x - 1.0f;
    const float cy = 2.0f * point.y - 1.0f;
    const float cz = 2.0f * d - 1.0f;
    const float x = inverse.Get(0, 0) * cx + inverse.Get(0, 1) * cy + inverse.Get(0, 2) * cz + inverse.Get(0, 3);
    const float y = inverse.Get(1, 0) * cx + inverse.Get(1, 1) * cy + inverse.Get(1, 2) * cz + inverse.Get(1, 3);
    const float w = inverse.Get(3, 0) * cx + inverse.Get(3, 1) * cy + inverse.Get(3, 2) * cz + inverse.Get(3, 3);
    if (std::fabs(w) > 0.0000001f)
        return Vector3f(x / w, y / w, point.z);
    return Vector3f(0.0f, 0.0f, point.z);
}

float Camera::GetFov()
{
    if (!m_State.m_ImplicitFieldOfView)
        return m_State.m_FieldOfView;
    VRDeviceInterface* vr = GetVRInterface();
    if (vr != nullptr && vr->HasFieldOfView() && GetStereoEnabled() &&
        ((m_State.m_CameraType == 1 && GetPlayingFlag()) || m_State.m_CameraType == 8))
        m_State.m_FieldOfView = vr->GetFieldOfView();
    return m_State.m_FieldOfView;
}

bool Camera::GetStereoEnabled()
{
    VRDeviceInterface* vrInterface = GetVRInterface();
    const bool vr = vrInterface != nullptr && vrInterface->IsDeviceActive() && m_State.m_TargetEye != 0;
    if (m_State.m_CameraType != 8 && ResolveTargetTexture() != nullptr && !m_IsRenderingStereo)
        return false;
    const ScreenManager* screen = GetScreenManagerIfAny();
    return (screen != nullptr && screen->IsStereoscopic()) || vr;
}

// --- Parameters ---

void Camera::SetFov(float fieldOfView)
{
    m_State.m_FieldOfView = fieldOfView;
    m_State.m_ImplicitFieldOfView = false;
    InvalidateProjection();
}

void Camera::ResetFieldOfView()
{
    m_State.m_FieldOfView = 60.0f;
    m_State.m_ImplicitFieldOfView = true;
    InvalidateProjection();
}

void Camera::SetNear(float zNear)
{
    m_State.m_NearClip = zNear;
    InvalidateProjection();
}

void Camera::SetFar(float zFar)
{
    m_State.m_FarClip = zFar;
    InvalidateProjection();
}

void Camera::SetOrthographicSize(float size)
{
    m_State.m_OrthographicSize = size;
    InvalidateProjection();
}

void Camera::SetOrthographic(bool orthographic)
{
    m_State.m_Orthographic = orthographic;
    InvalidateProjection();
}

void Camera::SetAspect(float aspect)
{
    m_State.m_Aspect = aspect;
    m_State.m_ImplicitAspect = false;
    InvalidateProjection();
}

// --- Stereo ---

namespace
{
// Eyes the per-eye arrays hold; the device and scripts may pass others.
bool IsStoredEye(int eye)
{
    return eye == 0 || eye == 1;
}
} // namespace

void Camera::SetStereoViewMatrix(int eye, const Matrix4x4f& matrix)
{
    if (!IsStoredEye(eye))
        return;
    m_State.m_StereoViewMatrices[eye] = matrix;
    m_State.m_ImplicitStereoViewMatrices = false;
}

void Camera::ResetStereoViewMatrices()
{
    m_State.m_ImplicitStereoViewMatrices = true;
}

void Camera::SetStereoProjectionMatrix(int eye, const Matrix4x4f& matrix)
{
    if (!IsStoredEye(eye))
        return;
    m_State.m_StereoProjectionMatrices[eye] = matrix;
    m_State.m_ImplicitStereoProjectionMatrices = false;
}

void Camera::ResetStereoProjectionMatrices()
{
    m_State.m_ImplicitStereoProjectionMatrices = true;
}

const Matrix4x4f& Camera::GetStereoViewMatrix(int eye)
{
    if (!IsStoredEye(eye))
        return Matrix4x4f::kIdentity;
    if (m_State.m_ImplicitStereoViewMatrices && GetStereoEnabled())
    {
        if (VRDeviceInterface* vr = GetVRInterface())
            m_State.m_StereoViewMatrices[eye] = vr->GetEyeViewMatrix(*this, eye);
    }
    return m_State.m_StereoViewMatrices[eye];
}

const Matrix4x4f& Camera::GetStereoProjectionMatrix(int eye)
{
    if (!IsStoredEye(eye))
        return Matrix4x4f::kIdentity;
    if (m_State.m_ImplicitStereoProjectionMatrices && GetStereoEnabled())
    {
        if (VRDeviceInterface* vr = GetVRInterface())
            m_State.m_StereoProjectionMatrices[eye] = vr->GetEyeProjectionMatrix(*this, eye);
    }
    return m_State.m_StereoProjectionMatrices[eye];
}

const Matrix4x4f& Camera::GetStereoWorldToClipMatrix(int eye)
{
    if (!IsStoredEye(eye))
        return Matrix4x4f::kIdentity;
    GetStereoProjectionMatrix(eye);
    GetStereoViewMatrix(eye);
    MultiplyMatrices4x4(m_State.m_StereoProjectionMatrices[eye], m_State.m_StereoViewMatrices[eye],
                        m_State.m_StereoWorldToClipMatrices[eye]);
    return m_State.m_StereoWorldToClipMatrices[eye];
}

float Camera::GetStereoSeparation() const
{
    if (m_State.m_ImplicitStereoViewMatrices)
    {
        const VRDeviceInterface* vr = GetVRInterface();
        if (vr != nullptr && vr->HasEyeSeparation())
            return vr->GetEyeSeparation();
    }
    return m_State.m_StereoSeparation;
}

bool Camera::IsStereoMirrorActive()
{
    if (GetStereoEnabled() && m_State.m_ImplicitStereoViewMatrices && m_State.m_ImplicitStereoProjectionMatrices &&
        m_State.m_TargetEye == 3)
        return true;
    return m_State.m_StereoMirrorMode;
}

void Camera::CalculateFrustumCorners(const Rectf& rect, float z, int eye, Vector3f corners[4])
{
    // Eyes other than the two stored ones take the mono projection.
    const Matrix4x4f& projection = IsStoredEye(eye) ? GetStereoProjectionMatrix(eye) : GetProjectionMatrix();
    Matrix4x4f inverse;
    Matrix4x4f::InvertFull(projection, inverse);
    const float u[4] = {rect.x, rect.x, rect.x + rect.width, rect.x + rect.width};
    const float v[4] = {rect.y, rect.y + rect.height, rect.y + rect.height, rect.y};
    for (int i = 0; i < 4; ++i)
    {
        const float cx = 2.0f * u[i] - 1.0f;
        const float cy = 2.0f * v[i] - 1.0f;
        const float cz = 0.95f;
        const float w = inverse.Get(3, 0) * cx + inverse.Get(3, 1) * cy + inverse.Get(3, 2) * cz + inverse.Get(3, 3);
        if (!(std::fabs(w) > 0.0000001f))
        {
            // Nothing to scale: the corner stays on the view axis at the asked distance.
            corners[i] = Vector3f(0.0f, 0.0f, z);
            continue;
        }
        const float x = (inverse.Get(0, 0) * cx + inverse.Get(0, 1) * cy + inverse.Get(0, 2) * cz + inverse.Get(0, 3)) / w;
        const float y = (inverse.Get(1, 0) * cx + inverse.Get(1, 1) * cy + inverse.Get(1, 2) * cz + inverse.Get(1, 3)) / w;
        const float depth = (inverse.Get(2, 0) * cx + inverse.Get(2, 1) * cy + inverse.Get(2, 2) * cz + inverse.Get(2, 3)) / w;
        const float s = z / -depth;
        corners[i] = Vector3f(x * s, y * s, z);
    }
}

#include "Runtime/Camera/Rendering/BillboardCamera.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cmath>
#include <cstring>

namespace
{
const char* const kBillboardFaceCameraPositionKeyword = "BILLBOARD_FACE_CAMERA_POS";
const float kBillboardTwoPi = 6.2831855f;
const float kStraightUpTangentLimit = 1e-6f;

Vector3f NormalizedBillboardAxis(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vector3f(v.x / length, v.y / length, v.z / length);
}
} // namespace

namespace
{
constinit int g_BillboardKeywordIndex = -1;
// The registry the index was last found in: every camera render asks for the keyword, and the
// registry's generation answers without the name lookup's lock while the registry is the same.
constinit uint32_t g_BillboardKeywordGeneration = 0;

// The keyword's index while the registry still names it so (a fresh registry may give it another),
// else -1; registers nothing.
int FindBillboardFaceCameraPositionKeyword()
{
    if (g_BillboardKeywordIndex < 0)
        return -1;
    const uint32_t generation = GetShaderKeywordRegistryGeneration();
    if (generation == g_BillboardKeywordGeneration)
        return g_BillboardKeywordIndex;
    if (std::strcmp(GetShaderKeywordName(g_BillboardKeywordIndex), kBillboardFaceCameraPositionKeyword) != 0)
        return -1;
    g_BillboardKeywordGeneration = generation;
    return g_BillboardKeywordIndex;
}
} // namespace

// The keyword has no built-in index: it is registered when a camera first sets billboards up, so
// that start-up registers the built-in keywords alone and a game's own first keyword follows them.
int GetBillboardFaceCameraPositionKeyword()
{
    if (FindBillboardFaceCameraPositionKeyword() >= 0)
        return g_BillboardKeywordIndex;
    if (!ShaderKeyword::TryCreate(kBillboardFaceCameraPositionKeyword, &g_BillboardKeywordIndex))
        g_BillboardKeywordIndex = -1;
    g_BillboardKeywordGeneration = GetShaderKeywordRegistryGeneration();
    return g_BillboardKeywordIndex;
}

void CalculateBillboardCameraProperties(const Matrix4x4f& worldToCamera, Vector3f& tangent, Vector3f& normal,
                                        float& angle)
{
    const Vector3f up(0.0f, 1.0f, 0.0f);
    // The rows of the world-to-camera matrix are the camera's axes in world space.
    const Vector3f cameraX(worldToCamera.Get(0, 0), worldToCamera.Get(0, 1), worldToCamera.Get(0, 2));
    const Vector3f cameraZ(worldToCamera.Get(2, 0), worldToCamera.Get(2, 1), worldToCamera.Get(2, 2));
    tangent = Cross(cameraZ, up);
    const float lengthSquared = tangent.x * tangent.x + tangent.y * tangent.y + tangent.z * tangent.z;
    tangent = lengthSquared <= kStraightUpTangentLimit ? cameraX : NormalizedBillboardAxis(tangent);
    normal = NormalizedBillboardAxis(Cross(up, tangent));
    angle = std::atan2(-tangent.x, tangent.z);
    if (angle < 0.0f)
        angle += kBillboardTwoPi;
}

void SetupBillboardCamera(ShaderKeywordSet& keywords, GfxDevice& device, bool faceCameraPosition,
                          const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition)
{
    Vector3f tangent, normal;
    float angle;
    CalculateBillboardCameraProperties(worldToCamera, tangent, normal, angle);
    SetupBillboardCamera(keywords, device, faceCameraPosition, tangent, normal, angle, cameraPosition);
}

void SetupBillboardCamera(ShaderKeywordSet& keywords, GfxDevice& device, bool faceCameraPosition,
                          const Vector3f& tangent, const Vector3f& normal, float angle, const Vector3f& cameraPosition)
{
    const int keyword = GetBillboardFaceCameraPositionKeyword();
    if (keyword >= 0)
    {
        if (faceCameraPosition)
            keywords.Enable(keyword);
        else
            keywords.Disable(keyword);
    }
    device.GetBuiltinVector(kBuiltinVectorBillboardNormal) = Vector4f(normal.x, normal.y, normal.z, 0.0f);
    device.GetBuiltinVector(kBuiltinVectorBillboardTangent) = Vector4f(tangent.x, tangent.y, tangent.z, 0.0f);
    device.GetBuiltinVector(kBuiltinVectorBillboardCameraParams) =
        Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, angle);
}

BillboardCameraStateScope::BillboardCameraStateScope()
    : m_Normal(0.0f, 0.0f, 0.0f, 0.0f), m_Tangent(0.0f, 0.0f, 0.0f, 0.0f), m_CameraParams(0.0f, 0.0f, 0.0f, 0.0f),
      m_Keyword(false), m_Keywords(nullptr), m_Device(nullptr), m_Modified(false)
{
}

void BillboardCameraStateScope::Begin(ShaderKeywordSet& keywords, GfxDevice& device)
{
    m_Keywords = &keywords;
    m_Device = &device;
    // Before any camera set billboards up no set holds the keyword.
    const int keyword = FindBillboardFaceCameraPositionKeyword();
    m_Keyword = keyword >= 0 && keywords.IsEnabled(keyword);
    m_Normal = device.GetBuiltinVector(kBuiltinVectorBillboardNormal);
    m_Tangent = device.GetBuiltinVector(kBuiltinVectorBillboardTangent);
    m_CameraParams = device.GetBuiltinVector(kBuiltinVectorBillboardCameraParams);
    m_Modified = false;
}

void BillboardCameraStateScope::SetCamera(bool faceCameraPosition, const Matrix4x4f& worldToCamera,
                                          const Vector3f& cameraPosition)
{
    if (m_Keywords == nullptr || m_Device == nullptr)
        return;
    SetupBillboardCamera(*m_Keywords, *m_Device, faceCameraPosition, worldToCamera, cameraPosition);
    m_Modified = true;
}

void BillboardCameraStateScope::End()
{
    if (!m_Modified)
        return;
    const int keyword = GetBillboardFaceCameraPositionKeyword();
    if (keyword >= 0)
    {
        if (m_Keyword)
            m_Keywords->Enable(keyword);
        else
            m_Keywords->Disable(keyword);
    }
    m_Device->GetBuiltinVector(kBuiltinVectorBillboardNormal) = m_Normal;
    m_Device->GetBuiltinVector(kBuiltinVectorBillboardTangent) = m_Tangent;
    m_Device->GetBuiltinVector(kBuiltinVectorBillboardCameraParams) = m_CameraParams;
    m_Modified = false;
}

#pragma once
// The per-camera values with which billboard shaders turn billboards towards the viewer: a tangent
// and a normal in the horizontal plane, the camera position with its angle about the vertical
// axis (kept in the device's built-in vectors), and the keyword "BILLBOARD_FACE_CAMERA_POS". The
// camera set-up writes them for every render; the shadow caster pass points them at the shadow
// view inside a BillboardCameraStateScope, which puts the camera's back.
//
// The thread that renders.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class GfxDevice;
struct Matrix4x4f;
struct ShaderKeywordSet;

// The built-in vector slots of the three values.
enum
{
    kBuiltinVectorBillboardNormal = 103,
    kBuiltinVectorBillboardTangent = 104,
    kBuiltinVectorBillboardCameraParams = 105,
};

// The keyword's registered index (registered on first use); -1 when the registry is full.
int GetBillboardFaceCameraPositionKeyword();

// The camera's tangent (its z axis crossed with up, normalised; its x axis when looking straight up
// or down), normal (up crossed with the tangent) and angle about the vertical in [0, 2 pi).
void CalculateBillboardCameraProperties(const Matrix4x4f& worldToCamera, Vector3f& tangent, Vector3f& normal,
                                        float& angle);

// The keyword on or off by the flag; normal (N, 0), tangent (T, 0) and camera parameters (position,
// angle) into the device's built-in vectors.
void SetupBillboardCamera(ShaderKeywordSet& keywords, GfxDevice& device, bool faceCameraPosition,
                          const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);
// The same with the properties CalculateBillboardCameraProperties gave, for a caller that keeps
// them while its view stays.
void SetupBillboardCamera(ShaderKeywordSet& keywords, GfxDevice& device, bool faceCameraPosition,
                          const Vector3f& tangent, const Vector3f& normal, float angle, const Vector3f& cameraPosition);

class BillboardCameraStateScope
{
public:
    BillboardCameraStateScope();
    // Saves the keyword bit and the three vectors.
    void Begin(ShaderKeywordSet& keywords, GfxDevice& device);
    void SetCamera(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);
    // Puts the saved state back when SetCamera changed it.
    void End();

private:
    Vector4f m_Normal;
    Vector4f m_Tangent;
    Vector4f m_CameraParams;
    bool m_Keyword;
    ShaderKeywordSet* m_Keywords;
    GfxDevice* m_Device;
    bool m_Modified;
};

#pragma once
// The geometry deferred lights are drawn with: a sphere around a point light ("icosahedron.fbx"
// for lights small on screen, "icosphere.fbx" for larger ones), a pyramid over a spot light's cone
// ("pyramid.fbx"), and for every other light a quad just in front of the camera's near plane over
// the light's screen rectangle. The light passes set the shader pass and every render state before
// they call these; nothing here chooses one.
//
// Main thread, or the thread that owns the device. The three mesh ids are process globals, read
// and refreshed without synchronisation.

#include <cstdint>

class Camera;
class GfxDevice;
class Mesh;
struct ActiveLight;
struct Matrix4x4f;
struct Rectf;
struct Vector3f;

enum LightVolumeMesh
{
    kLightVolumeCoarseSphere = 0,
    kLightVolumeFineSphere = 1,
    kLightVolumePyramid = 2,
    kLightVolumeMeshCount = 3,
};

// Point lights whose first screen rectangle is higher than this take the fine sphere.
constexpr float kLightVolumeFineSphereHeight = 0.25f;

// Makes the three ids name live meshes: an id whose object is gone (and cannot be loaded by its id)
// is looked up again among the built-in resources, 0 when they do not hold the mesh.
void LoadLightVolumeMeshes();
// The mesh an id names now, or null; loads nothing that the object table cannot load by its id.
Mesh* GetLightVolumeMesh(LightVolumeMesh which);
// The stored id (0 = none).
int32_t GetLightVolumeMeshID(LightVolumeMesh which);

// One light's volume with the current pass. The light-to-world matrix is the light's rotation and
// position without scale; asQuad forces the near-plane quad; channels are what applying the pass
// returned. A sphere or pyramid whose mesh cannot be resolved is not drawn (no quad stands in).
void DrawLightVolume(GfxDevice& device, Camera& camera, const ActiveLight& light, const Vector3f& lightPosition,
                     const Matrix4x4f& lightToWorld, bool asQuad, const uint32_t* channels);

// A quad at the distance in front of the camera over a viewport rectangle (0..1), drawn under the
// caller's orthographic 0..1 projection and identity view: each corner's vertex is its viewport
// point, its normal the camera-space point of the corner. The eye is accepted for the stereo
// callers and does not change the drawing.
void DrawNearPlaneQuad(GfxDevice& device, Camera& camera, const uint32_t* channels, const Rectf& rect, float distance,
                       int eye = 2);

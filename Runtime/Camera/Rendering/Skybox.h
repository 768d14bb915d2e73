#pragma once
// Skybox (class 45): the component that gives the camera on its game object a skybox material of
// its own, in place of the scene's; and the sky draw itself.
//
// Main thread.

#include "Runtime/BaseClasses/Behaviour.h"

class Camera;
class GfxBuffer;
class GfxDevice;
class Material;
struct Matrix4x4f;

class Skybox : public Behaviour
{
public:
    Skybox(MemoryLabel label, ObjectCreationMode mode);
    ~Skybox() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();
    void ResetToDefaults() override { m_CustomSkybox = 0; }
    DECLARE_OBJECT_SERIALIZE();

    // The material by its instance id (loaded when not in memory); null for none, an id that names
    // nothing, or an object that is no material.
    Material* GetMaterial() const;
    void SetMaterial(const Material* material);

protected:
    // The camera looks its skybox up on the game object: no manager keeps skyboxes.
    void AddToManager() override {}
    void RemoveFromManager() override {}

private:
    int32_t m_CustomSkybox = 0;
};

// The sky of the material around the camera at unbounded distance: six faces of the sky cube for
// a six-pass shader without lit passes, else the sky sphere once per usable pass. The device's
// world, view and projection matrices are as before afterwards.
void DrawSkybox(Material& material, Camera& camera);
// The projection the sky is drawn with: the camera's with its near plane at near x 0.01 (the
// identity for an orthographic camera), then the far plane moved to infinity.
void ComputeSkyboxDrawProjection(Camera& camera, Matrix4x4f& projection);
// The sun's direction and colour (black while a probe renders) and zero ambient harmonics.
void SetupSkyLighting(GfxDevice& device);
// One face (0 +z, 1 -z, 2 +x, 3 -x, 4 +y, 5 -y) with the pass of that index; the global
// illumination runtime draws its environment with these two as well.
void DrawSixSidedSkyFace(Material& material, int face);
void DrawSkySphere(Material& material);

// The device buffers of the sky meshes, made on first use; null without a device.
GfxBuffer* GetSixSidedSkyBuffer();
GfxBuffer* GetSkySphereBuffer();
uint32_t GetSkySphereVertexCount();
// Engine cleanup: deletes the buffers when a device exists; a later draw makes them again.
void ReleaseSkyBuffers();

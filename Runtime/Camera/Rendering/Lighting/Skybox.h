#pragma once
// Skybox (class 45), in its least form: the component that gives the camera on its game object a
// skybox material of its own, in place of the scene's. Drawing the sky is the sky's own subsystem;
// until it draws, DrawSkybox leaves the target as it is.
//
// Main thread.

#include "Runtime/BaseClasses/Behaviour.h"

class Camera;
class Material;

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

// The sky of the material around the camera, with the camera's skybox projection.
void DrawSkybox(Material& material, Camera& camera);

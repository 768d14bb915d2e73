#pragma once
// Test support for the camera: cameras on game objects with transforms, loaded the way a scene
// loads them, with the render manager, a screen of a chosen size and an optional VR device that
// counts what cameras ask of it.

#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/Skybox.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CameraTestFixtures
{
inline void AddCameraClassesForTests()
{
    AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks);
    AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);
    AddCoreClassHookInstallerForTests(&Skybox::InstallClassHooks);
}

class FixedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    bool IsStereoscopic() const override { return stereoscopic; }
    int width = 1920;
    int height = 1080;
    bool stereoscopic = false;
};

class FakeVRDevice : public VRDeviceInterface
{
public:
    void InvalidateEyeTextures() override {}
    bool IsDeviceActive() const override { return active; }
    bool HasFieldOfView() const override { return fieldOfView > 0.0f; }
    float GetFieldOfView() const override { return fieldOfView; }
    Matrix4x4f GetEyeViewMatrix(const Camera&, int eye) const override
    {
        ++viewFetches;
        Matrix4x4f m;
        m.MakeTranslation(Vector3f(eye == 0 ? -1.0f : 1.0f, 0.0f, 0.0f));
        return m;
    }
    Matrix4x4f GetEyeProjectionMatrix(const Camera&, int eye) const override
    {
        ++projectionFetches;
        Matrix4x4f m;
        m.MakePerspective(eye == 0 ? 90.0f : 100.0f, 1.0f, 0.1f, 100.0f);
        return m;
    }
    bool HasEyeSeparation() const override { return separation > 0.0f; }
    float GetEyeSeparation() const override { return separation; }
    int GetEyeTextureWidth() const override { return 1200; }
    int GetEyeTextureHeight() const override { return 1000; }
    float GetEyeAspect(const Rectf&, int eye, int) const override { return eye == 0 ? 0.9f : 0.8f; }
    void GetCullingMatrices(Camera&, Matrix4x4f& view, Matrix4x4f& projection) override
    {
        calls.push_back("culling matrices");
        view.MakeTranslation(Vector3f(0.0f, 0.0f, 7.0f));
        projection.MakePerspective(120.0f, 1.0f, 0.1f, 100.0f);
    }
    void BeginStereoRender(Camera&, bool singlePass) override
    {
        calls.push_back(singlePass ? "begin single pass" : "begin per eye");
    }
    void BeginEye(Camera&, int eye, int) override { calls.push_back("begin eye " + std::to_string(eye)); }
    void EndEye(Camera&, int eye) override { calls.push_back("end eye " + std::to_string(eye)); }
    void EndStereoRender(Camera&) override { calls.push_back("end"); }

    bool active = true;
    float fieldOfView = 0.0f;
    float separation = 0.0f;
    mutable int viewFetches = 0;
    mutable int projectionFetches = 0;
    std::vector<std::string> calls;
};

class CameraTest : public LightingTestFixtures::LightingTest
{
protected:
    void SetUp() override
    {
        LightingTest::SetUp();
        CreateRenderManager();
        SetScreenManager(&screen);
    }
    void InitializeClasses() override { Camera::InitializeClass(); }
    void TearDown() override
    {
        SetVRInterface(nullptr);
        DestroyObjects();
        SetScreenManager(nullptr);
        DestroyRenderManager();
        LightingTest::TearDown();
    }

    // A camera made by the factory and reset, on a new active game object at the position, added
    // the way a fresh component is (after-load mode 0).
    Camera* NewCamera(const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f),
                      const Quaternionf& rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), bool active = true)
    {
        Transform* transform = TransformTestFixtures::NewTransform(position, rotation);
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, "Camera", active);
        Camera* camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        camera->ResetToDefaults();
        // On the game object before the transform joins its hierarchy, which then knows that the
        // game object wants transform changes.
        gameObject->AppendComponentPair(*camera);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        camera->AfterLoad(0);
        m_GameObjects.push_back(gameObject);
        return camera;
    }
    // A camera of the factory, reset, on no game object.
    Camera* NewLooseCamera()
    {
        Camera* camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        camera->ResetToDefaults();
        m_Objects.push_back(camera);
        return camera;
    }
    using LightingTest::AddComponentTo;
    // A component of the record's class made by its factory, on the camera's game object.
    Component* AddComponentTo(Camera& camera, const ClassRecord& record)
    {
        return LightingTest::AddComponentTo(*camera.GetGameObject(), record);
    }
    static Transform& TransformOf(Camera& camera)
    {
        return *static_cast<Transform*>(camera.GetGameObject()->FindComponentOfType(g_TransformClassRecord));
    }

    FixedScreen screen;
    FakeVRDevice vr;
};
} // namespace CameraTestFixtures

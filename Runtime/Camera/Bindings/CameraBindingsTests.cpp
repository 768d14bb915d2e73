#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/Camera/Rendering/CameraState.h"
#include "Runtime/Camera/RenderQueue/IntermediateRenderer.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Rendering/RenderingFrameHooks.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VR/VRDeviceInterface.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

// Defined by the bindings; called here without a managed caller.
void Camera_CUSTOM_SetTargetBuffersMRTImpl(ScriptingObject* self, ScriptingObject* colorBuffers,
                                           const RenderBuffer* depthBuffer);

namespace
{
const bool g_CameraClassForBindingTests = AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks);

// A headset that is on, supplies a field of view when asked to, and gives each eye a translation
// of its own (view) or a scale of its own (projection) so the eyes read apart.
class FakeHeadset : public VRDeviceInterface
{
public:
    void InvalidateEyeTextures() override {}
    bool IsDeviceActive() const override { return true; }
    bool HasFieldOfView() const override { return fieldOfView > 0.0f; }
    float GetFieldOfView() const override { return fieldOfView; }
    Matrix4x4f GetEyeViewMatrix(const Camera&, int eye) const override
    {
        Matrix4x4f m;
        m.MakeTranslation(Vector3f(eye == 0 ? -3.0f : 3.0f, 0.0f, 0.0f));
        return m;
    }
    Matrix4x4f GetEyeProjectionMatrix(const Camera&, int eye) const override
    {
        Matrix4x4f m;
        m.MakeScale(Vector3f(eye == 0 ? 4.0f : 5.0f, 1.0f, 1.0f));
        return m;
    }
    float fieldOfView = 0.0f;
};

bool DisplayOf1024By768(int, float& width, float& height)
{
    width = 1024.0f;
    height = 768.0f;
    return true;
}

std::string Text(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.9g", value);
    return buffer;
}

// The index-th comma-separated number of a script's answer.
float Field(const std::string& text, int index)
{
    size_t start = 0;
    for (int i = 0; i < index && start != std::string::npos; ++i)
        start = text.find(',', start) == std::string::npos ? std::string::npos : text.find(',', start) + 1;
    return start == std::string::npos ? std::nanf("") : std::strtof(text.c_str() + start, nullptr);
}

class CameraBindingsTest : public TransformBindingTest
{
protected:
    void SetUp() override
    {
        TransformBindingTest::SetUp();
        m_SavedVR = GetVRInterface();
        SetCameraDisplaySizeFunction(&DisplayOf1024By768);
        if (GetCameraManager() == nullptr)
        {
            CreateRenderManager();
            m_OwnsRenderManager = true;
        }
    }
    void TearDown() override
    {
        SetCameraDisplaySizeFunction(nullptr);
        SetVRInterface(m_SavedVR);
        TransformBindingTest::TearDown();
        if (m_OwnsRenderManager)
            DestroyRenderManager();
    }
    // A camera on display 1 (1024 x 768) at the position, looking along +z.
    Camera* MakeCamera(const char* name, const Vector3f& position = Vector3f(0.0f, 0.0f, -5.0f))
    {
        Transform* transform = MakeTransform(name);
        if (transform == nullptr)
            return nullptr;
        transform->SetPosition(position);
        m_LastTransform = transform;
        std::string error;
        Camera* camera = static_cast<Camera*>(AddComponent(*transform->GetGameObject(), g_CameraClassRecord.classID, nullptr, &error));
        EXPECT_NE(nullptr, camera) << error;
        if (camera != nullptr)
            camera->SetTargetDisplay(1);
        return camera;
    }
    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("CameraCalls", method, values...));
    }
    VRDeviceInterface* m_SavedVR = nullptr;
    Transform* m_LastTransform = nullptr;
    bool m_OwnsRenderManager = false;
};

// The registered names, in the runtime's binding order: every member of the class.
const char* const kExpectedCameraNames[] = {
    "ZanthEngine.Camera::get_fieldOfView",
    "ZanthEngine.Camera::set_fieldOfView",
    "ZanthEngine.Camera::get_nearClipPlane",
    "ZanthEngine.Camera::set_nearClipPlane",
    "ZanthEngine.Camera::get_farClipPlane",
    "ZanthEngine.Camera::set_farClipPlane",
    "ZanthEngine.Camera::get_renderingPath",
    "ZanthEngine.Camera::set_renderingPath",
    "ZanthEngine.Camera::get_actualRenderingPath",
    "ZanthEngine.Camera::get_hdr",
    "ZanthEngine.Camera::set_hdr",
    "ZanthEngine.Camera::GetHDRWarnings",
    "ZanthEngine.Camera::get_orthographicSize",
    "ZanthEngine.Camera::set_orthographicSize",
    "ZanthEngine.Camera::get_orthographic",
    "ZanthEngine.Camera::set_orthographic",
    "ZanthEngine.Camera::get_opaqueSortMode",
    "ZanthEngine.Camera::set_opaqueSortMode",
    "ZanthEngine.Camera::get_transparencySortMode",
    "ZanthEngine.Camera::set_transparencySortMode",
    "ZanthEngine.Camera::get_depth",
    "ZanthEngine.Camera::set_depth",
    "ZanthEngine.Camera::get_aspect",
    "ZanthEngine.Camera::set_aspect",
    "ZanthEngine.Camera::get_cullingMask",
    "ZanthEngine.Camera::set_cullingMask",
    "ZanthEngine.Camera::get_PreviewCullingLayer",
    "ZanthEngine.Camera::get_eventMask",
    "ZanthEngine.Camera::set_eventMask",
    "ZanthEngine.Camera::INTERNAL_get_backgroundColor",
    "ZanthEngine.Camera::INTERNAL_set_backgroundColor",
    "ZanthEngine.Camera::INTERNAL_get_rect",
    "ZanthEngine.Camera::INTERNAL_set_rect",
    "ZanthEngine.Camera::INTERNAL_get_pixelRect",
    "ZanthEngine.Camera::INTERNAL_set_pixelRect",
    "ZanthEngine.Camera::get_targetTexture",
    "ZanthEngine.Camera::set_targetTexture",
    "ZanthEngine.Camera::SetTargetBuffersImpl",
    "ZanthEngine.Camera::SetTargetBuffersMRTImpl",
    "ZanthEngine.Camera::get_pixelWidth",
    "ZanthEngine.Camera::get_pixelHeight",
    "ZanthEngine.Camera::INTERNAL_get_cameraToWorldMatrix",
    "ZanthEngine.Camera::INTERNAL_get_worldToCameraMatrix",
    "ZanthEngine.Camera::INTERNAL_set_worldToCameraMatrix",
    "ZanthEngine.Camera::INTERNAL_CALL_ResetWorldToCameraMatrix",
    "ZanthEngine.Camera::INTERNAL_get_projectionMatrix",
    "ZanthEngine.Camera::INTERNAL_set_projectionMatrix",
    "ZanthEngine.Camera::INTERNAL_get_nonJitteredProjectionMatrix",
    "ZanthEngine.Camera::INTERNAL_set_nonJitteredProjectionMatrix",
    "ZanthEngine.Camera::get_useJitteredProjectionMatrixForTransparentRendering",
    "ZanthEngine.Camera::set_useJitteredProjectionMatrixForTransparentRendering",
    "ZanthEngine.Camera::INTERNAL_CALL_ResetProjectionMatrix",
    "ZanthEngine.Camera::INTERNAL_CALL_ResetAspect",
    "ZanthEngine.Camera::INTERNAL_CALL_ResetFieldOfView",
    "ZanthEngine.Camera::INTERNAL_get_velocity",
    "ZanthEngine.Camera::get_clearFlags",
    "ZanthEngine.Camera::set_clearFlags",
    "ZanthEngine.Camera::get_stereoEnabled",
    "ZanthEngine.Camera::get_stereoSeparation",
    "ZanthEngine.Camera::set_stereoSeparation",
    "ZanthEngine.Camera::get_stereoConvergence",
    "ZanthEngine.Camera::set_stereoConvergence",
    "ZanthEngine.Camera::get_cameraType",
    "ZanthEngine.Camera::set_cameraType",
    "ZanthEngine.Camera::get_stereoMirrorMode",
    "ZanthEngine.Camera::set_stereoMirrorMode",
    "ZanthEngine.Camera::GetStereoViewMatrices",
    "ZanthEngine.Camera::INTERNAL_CALL_GetStereoViewMatrix",
    "ZanthEngine.Camera::get_stereoTargetEye",
    "ZanthEngine.Camera::set_stereoTargetEye",
    "ZanthEngine.Camera::INTERNAL_CALL_SetStereoViewMatrices",
    "ZanthEngine.Camera::INTERNAL_CALL_SetStereoViewMatrix",
    "ZanthEngine.Camera::ResetStereoViewMatrices",
    "ZanthEngine.Camera::GetStereoProjectionMatrices",
    "ZanthEngine.Camera::INTERNAL_CALL_GetStereoProjectionMatrix",
    "ZanthEngine.Camera::INTERNAL_CALL_SetStereoProjectionMatrix",
    "ZanthEngine.Camera::INTERNAL_CALL_SetStereoProjectionMatrices",
    "ZanthEngine.Camera::get_stereoActiveEye",
    "ZanthEngine.Camera::INTERNAL_CALL_CalculateFrustumCornersInternal",
    "ZanthEngine.Camera::ResetStereoProjectionMatrices",
    "ZanthEngine.Camera::get_targetDisplay",
    "ZanthEngine.Camera::set_targetDisplay",
    "ZanthEngine.Camera::INTERNAL_CALL_WorldToScreenPoint",
    "ZanthEngine.Camera::INTERNAL_CALL_WorldToViewportPoint",
    "ZanthEngine.Camera::INTERNAL_CALL_ViewportToWorldPoint",
    "ZanthEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint",
    "ZanthEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint",
    "ZanthEngine.Camera::INTERNAL_CALL_ViewportToScreenPoint",
    "ZanthEngine.Camera::INTERNAL_CALL_ViewportPointToRay",
    "ZanthEngine.Camera::INTERNAL_CALL_ScreenPointToRay",
    "ZanthEngine.Camera::get_main",
    "ZanthEngine.Camera::get_current",
    "ZanthEngine.Camera::get_allCameras",
    "ZanthEngine.Camera::get_allCamerasCount",
    "ZanthEngine.Camera::GetAllCameras",
    "ZanthEngine.Camera::Render",
    "ZanthEngine.Camera::RenderWithShader",
    "ZanthEngine.Camera::SetReplacementShader",
    "ZanthEngine.Camera::INTERNAL_CALL_ResetReplacementShader",
    "ZanthEngine.Camera::get_useOcclusionCulling",
    "ZanthEngine.Camera::set_useOcclusionCulling",
    "ZanthEngine.Camera::INTERNAL_get_cullingMatrix",
    "ZanthEngine.Camera::INTERNAL_set_cullingMatrix",
    "ZanthEngine.Camera::INTERNAL_CALL_ResetCullingMatrix",
    "ZanthEngine.Camera::RenderDontRestore",
    "ZanthEngine.Camera::SetupCurrent",
    "ZanthEngine.Camera::Internal_RenderToCubemapRT",
    "ZanthEngine.Camera::Internal_RenderToCubemapTexture",
    "ZanthEngine.Camera::get_layerCullDistances",
    "ZanthEngine.Camera::set_layerCullDistances",
    "ZanthEngine.Camera::get_layerCullSpherical",
    "ZanthEngine.Camera::set_layerCullSpherical",
    "ZanthEngine.Camera::CopyFrom",
    "ZanthEngine.Camera::get_depthTextureMode",
    "ZanthEngine.Camera::set_depthTextureMode",
    "ZanthEngine.Camera::get_clearStencilAfterLightingPass",
    "ZanthEngine.Camera::set_clearStencilAfterLightingPass",
    "ZanthEngine.Camera::IsFiltered",
    "ZanthEngine.Camera::AddCommandBuffer",
    "ZanthEngine.Camera::RemoveCommandBuffer",
    "ZanthEngine.Camera::RemoveCommandBuffers",
    "ZanthEngine.Camera::RemoveAllCommandBuffers",
    "ZanthEngine.Camera::GetCommandBuffers",
    "ZanthEngine.Camera::get_commandBufferCount",
    "ZanthEngine.Camera::INTERNAL_CALL_RaycastTry",
    "ZanthEngine.Camera::INTERNAL_CALL_RaycastTry2D",
    "ZanthEngine.Camera::INTERNAL_CALL_CalculateObliqueMatrix",
};
constexpr int kBuiltCameraBindings = sizeof(kExpectedCameraNames) / sizeof(kExpectedCameraNames[0]);

TEST_F(CameraBindingsTest, TheAreaRegistersItsNamesInOrderAndEveryExternIsBound)
{
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(24);
    ASSERT_NE(nullptr, area);
    std::vector<std::string> names;
    for (int i = 0; area->names[i] != nullptr; ++i)
    {
        names.push_back(area->names[i]);
        EXPECT_NE(nullptr, area->functions[i]) << area->names[i];
    }
    EXPECT_EQ(std::vector<std::string>(kExpectedCameraNames, kExpectedCameraNames + kBuiltCameraBindings), names);
    ASSERT_EQ(127, kBuiltCameraBindings);
    EXPECT_EQ(nullptr, area->names[127]);

    Camera* camera = MakeCamera("Live");
    ASSERT_NE(nullptr, camera);
    // A missing registration shows as MissingMethodException or a SecurityException by name; with
    // null arguments only the members that require theirs raise.
    LogCapture log;
    EXPECT_EQ("AddCommandBuffer=NullReferenceException:GetRef GetAllCameras=NullReferenceException:(null) "
              "RemoveCommandBuffer=NullReferenceException:GetRef set_layerCullDistances=NullReferenceException:(null)",
              Call("EveryInternalCallOnALiveCamera", static_cast<Object*>(camera)));
}

TEST_F(CameraBindingsTest, ANullOrDestroyedSelfRaisesTheEmptyNullReferenceAndLeavesTheOutStorage)
{
    // The static members whose camera is an ordinary argument, and the raycasts without a physics
    // module, answer without looking at it.
    EXPECT_EQ("INTERNAL_CALL_RaycastTry2D= INTERNAL_CALL_RaycastTry= SetupCurrent=",
              Call("EveryInternalCallWithANullSelf", kBuiltCameraBindings));
    Camera* camera = MakeCamera("Doomed");
    ASSERT_NE(nullptr, camera);
    ScriptingObjectPtr wrapper = GetManagedWrapper(camera);
    ASSERT_NE(nullptr, wrapper);
    camera->SetBackgroundColor(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    DestroyObjectWithRules(camera, false);
    EXPECT_EQ("NullReferenceException: 0.25,0.5,0.75,0.125", Call("DestroyedOutStorage", wrapper));
    EXPECT_EQ("NullReferenceException:", Call("Corners", wrapper, 4, 1.0f, 2).substr(0, 23));
}

TEST_F(CameraBindingsTest, BoolSettersStoreAnyNonZeroByteAsTrue)
{
    Camera* camera = MakeCamera("Bools");
    ASSERT_NE(nullptr, camera);
    struct Case
    {
        const char* property;
        int raw;
        const char* readBack;
    };
    const Case cases[] = {{"stereoMirrorMode", 2, "1"},   {"orthographic", 2, "1"},
                          {"clearStencilAfterLightingPass", 2, "1"}, {"layerCullSpherical", 7, "1"},
                          {"useOcclusionCulling", 0, "0"}, {"useOcclusionCulling", 2, "1"},
                          {"useJitteredProjectionMatrixForTransparentRendering", 0, "0"},
                          {"useJitteredProjectionMatrixForTransparentRendering", 2, "1"},
                          {"orthographic", 256, "0"},     {"stereoMirrorMode", 0, "0"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.readBack, Call("SetBoolByte", static_cast<Object*>(camera), c.property, c.raw)) << c.property << " " << c.raw;
    // The stored flags are exactly 0 or 1, whatever byte came.
    Call("SetBoolByte", static_cast<Object*>(camera), "orthographic", 2);
    Call("SetBoolByte", static_cast<Object*>(camera), "stereoMirrorMode", 5);
    EXPECT_EQ(1, static_cast<int>(*reinterpret_cast<const uint8_t*>(&camera->GetState().m_Orthographic)));
    EXPECT_EQ(1, static_cast<int>(*reinterpret_cast<const uint8_t*>(&camera->GetState().m_StereoMirrorMode)));
    EXPECT_TRUE(camera->GetUseJitteredProjectionMatrixForTransparentRendering());
    Call("SetBoolByte", static_cast<Object*>(camera), "layerCullSpherical", 9);
    EXPECT_EQ(1, static_cast<int>(*reinterpret_cast<const uint8_t*>(&camera->GetState().m_LayerCullSpherical)));
}

TEST_F(CameraBindingsTest, MainIsTheEnabledTaggedCameraAndNoneIsCurrentBeforeARender)
{
    EXPECT_EQ("31,True", Call("StaticAnswers"));
    EXPECT_EQ("null/null", Call("MainAndCurrent"));
    Camera* untagged = MakeCamera("Untagged");
    Camera* tagged = MakeCamera("Sample");
    ASSERT_NE(nullptr, tagged);
    ASSERT_NE(nullptr, untagged);
    EXPECT_EQ("null/null", Call("MainAndCurrent"));
    tagged->GetGameObject()->SetTag(5);
    EXPECT_EQ("Sample/null", Call("MainAndCurrent"));
    tagged->SetEnabled(false);
    EXPECT_EQ("null/null", Call("MainAndCurrent"));
    tagged->SetEnabled(true);
    GetCameraManager()->SetCurrentCamera(untagged);
    EXPECT_EQ("Sample/Untagged", Call("MainAndCurrent"));
    GetCameraManager()->SetCurrentCamera(nullptr);
}

TEST_F(CameraBindingsTest, AllCamerasCountCountsTheScreenAndTextureLists)
{
    const RenderManager& cameras = *GetCameraManager();
    const size_t before = cameras.GetScreenCameras().size() + cameras.GetTextureCameras().size();
    ASSERT_NE(nullptr, MakeCamera("First"));
    ASSERT_NE(nullptr, MakeCamera("Second"));
    const size_t after = cameras.GetScreenCameras().size() + cameras.GetTextureCameras().size();
    EXPECT_EQ(before + 2, after);
    EXPECT_EQ(std::to_string(after), Call("AllCamerasCount"));
}

TEST_F(CameraBindingsTest, TheObliqueMatrixOfTheNearPlaneIsTheProjectionAndChangesNothing)
{
    Camera* camera = MakeCamera("Oblique");
    ASSERT_NE(nullptr, camera);
    camera->SetNear(0.5f);
    const std::string result = Call("ObliqueNearPlane", static_cast<Object*>(camera));
    const size_t comma = result.find(',');
    ASSERT_NE(std::string::npos, comma) << result;
    EXPECT_LT(std::stof(result.substr(0, comma)), 1e-4f) << result;
    EXPECT_EQ("0", result.substr(comma + 1));
}

TEST_F(CameraBindingsTest, LayerCullDistancesAreANewArrayOnEachCall)
{
    Camera* camera = MakeCamera("Layers");
    ASSERT_NE(nullptr, camera);
    camera->GetState().m_LayerCullDistances[3] = 12.5f;
    EXPECT_EQ("32,12.5 new,12.5", Call("LayerCullDistances", static_cast<Object*>(camera)));
}

TEST_F(CameraBindingsTest, RemovingTheCommandBuffersOfAnEventPastTheListsChangesNothing)
{
    Camera* camera = MakeCamera("Buffers");
    ASSERT_NE(nullptr, camera);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    camera->GetCommandBuffers().Add(20, buffer);
    camera->GetCommandBuffers().Add(20, buffer);
    {
        LogCapture log;
        EXPECT_EQ("2", Call("RemoveCommandBuffers", static_cast<Object*>(camera), 23));
        EXPECT_EQ(1, log.Count("Invalid command buffer event 23"));
    }
    EXPECT_EQ(3, buffer->GetRefCount());
    EXPECT_EQ("0", Call("RemoveCommandBuffers", static_cast<Object*>(camera), 20));
    EXPECT_EQ(1, buffer->GetRefCount());
    buffer->Release();
}

TEST_F(CameraBindingsTest, AScreenRayStartsOnTheNearPlaneWhateverTheDepthGiven)
{
    Camera* camera = MakeCamera("Picking");
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(Call("ScreenRay", static_cast<Object*>(camera), 512.0f, 384.0f, 0.0f),
              Call("ScreenRay", static_cast<Object*>(camera), 512.0f, 384.0f, 40.0f));
}

TEST_F(CameraBindingsTest, ANewCameraReadsItsDefaults)
{
    Camera* camera = MakeCamera("Fresh");
    ASSERT_NE(nullptr, camera);
    struct Case
    {
        const char* property;
        const char* value;
    };
    const Case cases[] = {{"eventMask", "-1"},          {"cullingMask", "-1"},        {"opaqueSortMode", "0"},
                          {"transparencySortMode", "0"}, {"cameraType", "1"},          {"stereoTargetEye", "3"},
                          {"stereoSeparation", "0.022"}, {"stereoConvergence", "10"},  {"stereoMirrorMode", "0"},
                          {"stereoEnabled", "0"},        {"stereoActiveEye", "2"},
                          {"useJitteredProjectionMatrixForTransparentRendering", "1"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.value, Call("Get", static_cast<Object*>(camera), c.property)) << c.property;
}

TEST_F(CameraBindingsTest, PropertiesStoreWhatTheScriptWritesUnchecked)
{
    Camera* camera = MakeCamera("Props");
    ASSERT_NE(nullptr, camera);
    const float nan = std::nanf("");
    struct Case
    {
        const char* property;
        float value;
        const char* readBack;
    };
    const Case cases[] = {
        {"nearClipPlane", 0.0f, "0"},        {"nearClipPlane", -2.5f, "-2.5"},  {"farClipPlane", nan, "NaN"},
        {"fieldOfView", 180.0f, "180"},      {"fieldOfView", 0.0f, "0"},        {"orthographicSize", 0.0f, "0"},
        {"aspect", 0.0f, "0"},               {"depth", -7.0f, "-7"},            {"renderingPath", -1.0f, "-1"},
        {"renderingPath", 7.0f, "7"},        {"opaqueSortMode", 9.0f, "9"},     {"transparencySortMode", 5.0f, "5"},
        {"cameraType", 6.0f, "6"},           {"clearFlags", 17.0f, "17"},       {"cullingMask", 5.0f, "5"},
        {"eventMask", -8.0f, "-8"},          {"stereoSeparation", -1.0f, "-1"}, {"stereoConvergence", nan, "NaN"},
        {"stereoTargetEye", 7.0f, "7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.readBack, Call("SetAndGet", static_cast<Object*>(camera), c.property, c.value)) << c.property;
    // The values landed in the camera itself, not in some copy of the binding's.
    EXPECT_TRUE(std::isnan(camera->GetFar()));
    EXPECT_EQ(-7.0f, camera->GetDepth());
    EXPECT_EQ(7, camera->GetState().m_RenderingPath);
    EXPECT_EQ(17u, camera->GetClearFlags());
    EXPECT_EQ(7, camera->GetTargetEye());
    // Matrices built from NaN and zero inputs are read without a crash.
    Call("Projection", static_cast<Object*>(camera));
    Call("WorldToScreen", static_cast<Object*>(camera), 0.0f, 0.0f, 0.0f);

    EXPECT_EQ("2,-1,0.5,4", Call("Background", static_cast<Object*>(camera), 2.0f, -1.0f, 0.5f, 4.0f));
    EXPECT_EQ(4.0f, camera->GetBackgroundColor().a);
}

TEST_F(CameraBindingsTest, AnExplicitAspectSurvivesARectChangeUntilReset)
{
    Camera* camera = MakeCamera("Aspect");
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ("2", Call("SetAndGet", static_cast<Object*>(camera), "aspect", 2.0f));
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ("2", Call("Get", static_cast<Object*>(camera), "aspect"));
    Call("ResetAspect", static_cast<Object*>(camera));
    EXPECT_FLOAT_EQ(512.0f / 768.0f, Field(Call("Get", static_cast<Object*>(camera), "aspect"), 0));
}

TEST_F(CameraBindingsTest, AHeadsetSuppliesTheFieldOfViewOfAnImplicitStereoGameCamera)
{
    FakeHeadset headset;
    headset.fieldOfView = 110.0f;
    SetVRInterface(&headset);
    Camera* camera = MakeCamera("Eyes");
    ASSERT_NE(nullptr, camera);
    ASSERT_EQ("1", Call("Get", static_cast<Object*>(camera), "stereoEnabled"));
    EXPECT_EQ("110", Call("Get", static_cast<Object*>(camera), "fieldOfView"));
    EXPECT_EQ(110.0f, camera->GetFieldOfView());
    EXPECT_EQ("50", Call("SetAndGet", static_cast<Object*>(camera), "fieldOfView", 50.0f));
    headset.fieldOfView = 120.0f;
    EXPECT_EQ("50", Call("Get", static_cast<Object*>(camera), "fieldOfView"));

    Camera* scene = MakeCamera("SceneType");
    ASSERT_NE(nullptr, scene);
    const float stored = scene->GetFieldOfView();
    Call("SetAndGet", static_cast<Object*>(scene), "cameraType", 2.0f);
    EXPECT_EQ(Text(stored), Call("Get", static_cast<Object*>(scene), "fieldOfView"));
}

TEST_F(CameraBindingsTest, SetDepthReordersAnEnabledCameraAndDropsItsOneFrameRenderersAndVelocity)
{
    const bool ownsPools = !IntermediateRendererPoolsExist();
    if (ownsPools)
        CreateIntermediateRendererPools(nullptr);
    Camera* camera = MakeCamera("Deep");
    ASSERT_NE(nullptr, camera);
    IntermediateRendererList& queued = camera->GetIntermediateRenderers();
    auto queueOne = [&]() {
        ASSERT_NE(nullptr, CreateMeshIntermediateRenderer(Matrix4x4f::kIdentity, nullptr, 0, 0, 1, true, 0, &queued));
    };
    queueOne();
    queueOne();
    ASSERT_EQ(2u, queued.GetCount());
    camera->GetState().m_Velocity = Vector3f(3.0f, 4.0f, 5.0f);
    EXPECT_EQ("9", Call("SetAndGet", static_cast<Object*>(camera), "depth", 9.0f));
    EXPECT_EQ("0,0,0", Call("Velocity", static_cast<Object*>(camera)));
    EXPECT_EQ(0u, queued.GetCount());

    // A disabled camera only stores the depth: its queued renderers and velocity stay.
    camera->SetEnabled(false);
    queueOne();
    camera->GetState().m_Velocity = Vector3f(3.0f, 4.0f, 5.0f);
    EXPECT_EQ("2", Call("SetAndGet", static_cast<Object*>(camera), "depth", 2.0f));
    EXPECT_EQ("3,4,5", Call("Velocity", static_cast<Object*>(camera)));
    EXPECT_EQ(1u, queued.GetCount());
    camera->ClearIntermediateRenderers();
    if (ownsPools)
        DestroyIntermediateRendererPools(nullptr);
}

TEST_F(CameraBindingsTest, SetDepthPutsTheCameraBehindEveryCameraOfLowerOrEqualDepth)
{
    Camera* first = MakeCamera("First");
    Camera* second = MakeCamera("Second");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    auto order = [&]() {
        std::string names;
        for (int32_t id : GetCameraManager()->GetScreenCameras())
            names += id == first->GetInstanceID() ? "F" : id == second->GetInstanceID() ? "S" : "?";
        return names;
    };
    ASSERT_EQ("FS", order());
    struct Step
    {
        Camera* camera;
        float depth;
        const char* order;
    };
    const Step steps[] = {{first, 0.0f, "SF"}, {second, 0.0f, "FS"}, {first, -1.0f, "FS"}, {first, 3.0f, "SF"},
                          {second, 3.0f, "FS"}, {second, 2.0f, "SF"}};
    for (const Step& step : steps)
    {
        Call("SetAndGet", static_cast<Object*>(step.camera), "depth", step.depth);
        EXPECT_EQ(step.order, order()) << step.camera->GetName() << " to " << step.depth;
    }
}

// Rows: (0,0), (1,1), (2,2), (2,3), (3,2), (0,3), (1,3), (3,3).
TEST_F(CameraBindingsTest, ProjectionsFollowTheParametersAndTheirResets)
{
    Camera* camera = MakeCamera("Lens");
    ASSERT_NE(nullptr, camera);
    Call("SetAndGet", static_cast<Object*>(camera), "fieldOfView", 60.0f);
    Call("SetAndGet", static_cast<Object*>(camera), "aspect", 1.0f);
    Call("SetAndGet", static_cast<Object*>(camera), "nearClipPlane", 0.3f);
    Call("SetAndGet", static_cast<Object*>(camera), "farClipPlane", 1000.0f);
    const std::string perspective = Call("Projection", static_cast<Object*>(camera));
    EXPECT_NEAR(1.7320508f, Field(perspective, 0), 1e-6f) << perspective;
    EXPECT_NEAR(1.7320508f, Field(perspective, 1), 1e-6f) << perspective;
    EXPECT_NEAR(-1.00060f, Field(perspective, 2), 1e-5f) << perspective;
    EXPECT_NEAR(-0.60018f, Field(perspective, 3), 1e-5f) << perspective;
    EXPECT_NE(std::string::npos, perspective.find(",-1,0,0,0")) << perspective;

    Call("SetBoolByte", static_cast<Object*>(camera), "orthographic", 1);
    Call("SetAndGet", static_cast<Object*>(camera), "orthographicSize", 5.0f);
    Call("SetAndGet", static_cast<Object*>(camera), "aspect", 2.0f);
    const std::string ortho = Call("Projection", static_cast<Object*>(camera));
    EXPECT_EQ("0.1,0.2", ortho.substr(0, 7)) << ortho;
    EXPECT_NE(std::string::npos, ortho.find(",0,0,1")) << ortho;
    Call("SetBoolByte", static_cast<Object*>(camera), "orthographic", 0);

    // A reset after a read at 90 degrees rebuilds at 60 rather than keep the cached projection.
    Call("SetAndGet", static_cast<Object*>(camera), "fieldOfView", 90.0f);
    Call("SetAndGet", static_cast<Object*>(camera), "aspect", 1.0f);
    EXPECT_EQ("1,1", Call("Projection", static_cast<Object*>(camera)).substr(0, 3));
    Call("ResetFieldOfView", static_cast<Object*>(camera));
    EXPECT_EQ("60", Call("Get", static_cast<Object*>(camera), "fieldOfView"));
    EXPECT_NEAR(1.7320508f, Field(Call("Projection", static_cast<Object*>(camera)), 1), 1e-6f);

    // A script projection sticks until reset; an oblique one leaves the non-oblique projection.
    Call("SetProjection", static_cast<Object*>(camera), 3.0f, 0.0f);
    EXPECT_EQ("3,3,3", Call("Projection", static_cast<Object*>(camera)).substr(0, 5));
    EXPECT_EQ("3,3,3", Call("NonJittered", static_cast<Object*>(camera)).substr(0, 5));
    Call("ResetProjection", static_cast<Object*>(camera));
    EXPECT_NEAR(1.7320508f, Field(Call("Projection", static_cast<Object*>(camera)), 1), 1e-6f);
    EXPECT_NEAR(1.7320508f, Field(Call("NonJittered", static_cast<Object*>(camera)), 1), 1e-6f);

    // The non-jittered projection set by a script outlives a projection reset.
    Call("SetNonJittered", static_cast<Object*>(camera), 6.0f);
    Call("ResetProjection", static_cast<Object*>(camera));
    EXPECT_EQ("6,6,6", Call("NonJittered", static_cast<Object*>(camera)).substr(0, 5));
    EXPECT_NEAR(1.7320508f, Field(Call("Projection", static_cast<Object*>(camera)), 1), 1e-6f);
}

// The non-jittered projection a script sets ends at the start of a frame only when some enabled
// camera renders motion vectors; otherwise it stays from frame to frame.
TEST_F(CameraBindingsTest, TheNonJitteredProjectionEndsAtFrameStartOnlyWhileACameraWantsMotionVectors)
{
    Camera* lens = MakeCamera("Lens");
    Camera* motion = MakeCamera("Motion");
    ASSERT_NE(nullptr, lens);
    ASSERT_NE(nullptr, motion);
    Call("SetAndGet", static_cast<Object*>(lens), "fieldOfView", 60.0f);
    Call("SetAndGet", static_cast<Object*>(lens), "aspect", 1.0f);
    struct Frame
    {
        const char* what;
        int motionDepthMode;
        bool motionEnabled;
        float nonJitteredM00;
    };
    const Frame frames[] = {
        {"no camera wants motion vectors", kDepthTextureDepth, true, 6.0f},
        {"only a disabled camera wants them", kDepthTextureDepth | kDepthTextureMotionVectors, false, 6.0f},
        // Back to the projection of field of view 60 and aspect 1.
        {"an enabled camera wants them", kDepthTextureDepth | kDepthTextureMotionVectors, true, 1.7320508f},
    };
    for (const Frame& frame : frames)
    {
        motion->SetDepthTextureMode(frame.motionDepthMode);
        motion->SetEnabled(frame.motionEnabled);
        Call("SetNonJittered", static_cast<Object*>(lens), 6.0f);
        // Player-loop position 1 of the next frame.
        StorePreviousRendererTransforms();
        const std::string read = Call("NonJittered", static_cast<Object*>(lens));
        EXPECT_NEAR(frame.nonJitteredM00, Field(read, 0), 1e-6f) << frame.what << ": " << read;
    }
}

TEST_F(CameraBindingsTest, AScriptViewMatrixIgnoresTheTransformUntilReset)
{
    Camera* camera = MakeCamera("View", Vector3f(0.0f, 0.0f, 0.0f));
    ASSERT_NE(nullptr, camera);
    // At the origin: the identity with (2,2) = -1, and its own inverse.
    EXPECT_EQ("1,1,-1,0,0,0,0,1", Call("WorldToCamera", static_cast<Object*>(camera)));
    EXPECT_EQ("1,1,-1,0,0,0,0,1", Call("CameraToWorld", static_cast<Object*>(camera)));
    Call("SetWorldToCamera", static_cast<Object*>(camera), 2.0f);
    m_LastTransform->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ("2,2,2,0,0,0,0,1", Call("WorldToCamera", static_cast<Object*>(camera)));
    Call("ResetWorldToCamera", static_cast<Object*>(camera));
    EXPECT_EQ("1,1,-1,3,0,-1,-2,1", Call("WorldToCamera", static_cast<Object*>(camera)));
}

TEST_F(CameraBindingsTest, ConversionsMapThroughThePixelViewport)
{
    Camera* camera = MakeCamera("Eye");
    ASSERT_NE(nullptr, camera);
    struct Case
    {
        const char* method;
        Vector3f point;
        const char* result;
    };
    const Case cases[] = {
        {"WorldToScreen", Vector3f(0.0f, 0.0f, 0.0f), "512,384,5"},
        {"WorldToViewport", Vector3f(0.0f, 0.0f, 0.0f), "0.5,0.5,5"},
        {"ViewportToWorld", Vector3f(0.5f, 0.5f, 5.0f), "0,0,0"},
        // Behind the camera the point still lands, with a negative distance.
        {"WorldToScreen", Vector3f(0.0f, 0.0f, -10.0f), "512,384,-5"},
        // On the camera's own plane: no projection, a zero point.
        {"WorldToScreen", Vector3f(1.0f, 0.0f, -5.0f), "0,0,0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, Call(c.method, static_cast<Object*>(camera), c.point.x, c.point.y, c.point.z)) << c.method;

    // A zero-size viewport: world to viewport divides by zero, viewport to world gives the zero point.
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    const std::string degenerate = Call("WorldToViewport", static_cast<Object*>(camera), 0.0f, 0.0f, 0.0f);
    EXPECT_NE(std::string::npos, degenerate.find("NaN")) << degenerate;
    EXPECT_EQ("0,0,0", Call("ViewportToWorld", static_cast<Object*>(camera), 0.5f, 0.5f, 5.0f));
}

TEST_F(CameraBindingsTest, FrustumCornersNeedFourElementsBeforeSelf)
{
    Camera* camera = MakeCamera("Corners");
    ASSERT_NE(nullptr, camera);
    camera->SetAspect(1.0f);
    camera->SetFov(90.0f);
    struct Case
    {
        ScriptingObjectPtr self;
        int length;
        const char* result;
    };
    ScriptingObjectPtr live = GetManagedWrapper(camera);
    const Case cases[] = {
        {live, 4, "-2,-2,2;-2,2,2;2,2,2;2,-2,2"},
        {live, -1, "NullReferenceException:(null)"},
        {nullptr, -1, "NullReferenceException:(null)"},
        {live, 3, "ArgumentException:outCorners minimum size is 4"},
        {nullptr, 3, "ArgumentException:outCorners minimum size is 4"},
        {nullptr, 4, "NullReferenceException:"},
    };
    for (const Case& c : cases)
    {
        const std::string corners = Call("Corners", c.self, c.length, 2.0f, 2);
        EXPECT_EQ(c.result, corners) << c.length << (c.self == nullptr ? " null self" : "");
    }
}

TEST_F(CameraBindingsTest, EyeMatricesComeFromTheHeadsetUntilAScriptSetsThem)
{
    Camera* plain = MakeCamera("Mono");
    ASSERT_NE(nullptr, plain);
    // No stereo: stored identities, eye 5 included, and a new array at each call.
    EXPECT_EQ("2:1/0,1/0 new eye5:1/0", Call("StereoViews", static_cast<Object*>(plain)));
    EXPECT_EQ("2:1/0,1/0 new eye5:1/0", Call("StereoProjections", static_cast<Object*>(plain)));
    // Eye 5 writes nothing anywhere.
    Call("SetStereoView", static_cast<Object*>(plain), 5, 9.0f);
    Call("SetStereoProjection", static_cast<Object*>(plain), 5, 9.0f);
    EXPECT_EQ("2:1/0,1/0 new eye5:1/0", Call("StereoViews", static_cast<Object*>(plain)));
    EXPECT_EQ("2:1/0,1/0 new eye5:1/0", Call("StereoProjections", static_cast<Object*>(plain)));

    FakeHeadset headset;
    SetVRInterface(&headset);
    Camera* camera = MakeCamera("Stereo");
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ("2:1/-3,1/3 new eye5:1/0", Call("StereoViews", static_cast<Object*>(camera)));
    EXPECT_EQ("2:4/0,5/0 new eye5:1/0", Call("StereoProjections", static_cast<Object*>(camera)));
    // One eye set: both eyes stop following the headset.
    Call("SetStereoView", static_cast<Object*>(camera), 1, 8.0f);
    EXPECT_EQ("2:1/-3,1/8 new eye5:1/0", Call("StereoViews", static_cast<Object*>(camera)));
    Call("SetStereoProjections", static_cast<Object*>(camera), 6.0f, 7.0f);
    EXPECT_EQ("2:1/6,1/7 new eye5:1/0", Call("StereoProjections", static_cast<Object*>(camera)));
    Call("ResetStereoViews", static_cast<Object*>(camera));
    Call("ResetStereoProjections", static_cast<Object*>(camera));
    EXPECT_EQ("2:1/-3,1/3 new eye5:1/0", Call("StereoViews", static_cast<Object*>(camera)));
    EXPECT_EQ("2:4/0,5/0 new eye5:1/0", Call("StereoProjections", static_cast<Object*>(camera)));
    // Outside the stereo render the device's eye is the left one.
    EXPECT_EQ("0", Call("Get", static_cast<Object*>(camera), "stereoActiveEye"));
}
} // namespace

// --- Targets and rendering ---

namespace
{
// A test screen whose size the test sets: display 1, which the test cameras draw to.
float g_TestScreenWidth = 1280.0f;
float g_TestScreenHeight = 720.0f;
bool TestScreenSize(int, float& width, float& height)
{
    width = g_TestScreenWidth;
    height = g_TestScreenHeight;
    return true;
}

// A 3D physics module that records what it is asked and answers with the object it is given.
class FakePhysicsQuery : public PhysicsQueryInterface
{
public:
    void CollideParticlesWithWorld(const dynamic_array<ParticleQueryBatch>&, uint32_t, dynamic_array<ParticleWorldHit>&,
                                   uint32_t, bool, int32_t, TriggerQueryMode, bool) override
    {
    }
    void TestParticlesAgainstColliders(dynamic_array<ParticleTriggerQueryBatch>&, Collider* const*, int32_t) override {}
    void RaycastAll(const Ray&, float, uint32_t, TriggerQueryMode, dynamic_array<RaycastHit>&) override {}
    bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, TriggerQueryMode triggerMode, RaycastHit& hit) override
    {
        ++calls;
        lastRay = ray;
        lastDistance = maxDistance;
        lastMask = layerMask;
        lastTrigger = triggerMode;
        hit = {};
        return answer;
    }
    GameObject* GetHitGameObject(const RaycastHit&) override { return hitObject; }
    int calls = 0;
    Ray lastRay;
    float lastDistance = 0.0f;
    uint32_t lastMask = 0;
    int lastTrigger = -1;
    bool answer = true;
    GameObject* hitObject = nullptr;
};

class FakePhysics2D : public Physics2DInterface
{
public:
    bool GetRayIntersectionHit(const Ray& ray, float distance, uint32_t layerMask, RaycastHit2D& hit) override
    {
        ++calls;
        lastRay = ray;
        lastDistance = distance;
        lastMask = layerMask;
        hit = {};
        return true;
    }
    GameObject* GetHitGameObject(const RaycastHit2D&) override { return hitObject; }
    void Simulate() override {}
    void Interpolate() override {}
    int32_t GetCollidersFromInstanceIDs(const int32_t*, int32_t, Collider2D**) override { return 0; }
    Vector2f GetRigidbodyVelocity(const Rigidbody2D&) override { return Vector2f(0.0f, 0.0f); }
    bool IsRigidbodyKinematic(const Rigidbody2D&) override { return false; }
    int calls = 0;
    Ray lastRay;
    float lastDistance = 0.0f;
    uint32_t lastMask = 0;
    GameObject* hitObject = nullptr;
};

class CameraRenderingBindingsTest : public CameraBindingsTest
{
protected:
    void SetUp() override
    {
        CameraBindingsTest::SetUp();
        g_TestScreenWidth = 1280.0f;
        g_TestScreenHeight = 720.0f;
        SetCameraDisplaySizeFunction(&TestScreenSize);
    }
    void TearDown() override
    {
        SetPhysicsQueryInterface(nullptr);
        SetPhysics2DInterface(nullptr);
        for (RenderTexture* texture : m_Textures)
            DestroyObjectWithRules(texture, false);
        CameraBindingsTest::TearDown();
    }
    template<class... Arguments>
    static std::string Calls(const char* method, Arguments... values)
    {
        return StringOf(CallScript("CameraRenderingCalls", method, values...));
    }
    RenderTexture* MakeRenderTexture(int width, int height)
    {
        RenderTexture* texture =
            static_cast<RenderTexture*>(Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        texture->SetWidth(width);
        texture->SetHeight(height);
        m_Textures.push_back(texture);
        return texture;
    }
    // A managed CommandBuffer over the buffer, made as the runtime makes one: no constructor, the
    // record in its first field.
    static ScriptingObjectPtr WrapCommandBuffer(RenderingCommandBuffer* buffer)
    {
        ScriptingObjectPtr wrapper = ScriptingObjectNew(GetCoreManagedClasses().commandBuffer);
        SetScriptingRecordPointer(wrapper, buffer);
        return wrapper;
    }
    std::vector<RenderTexture*> m_Textures;
};

TEST_F(CameraRenderingBindingsTest, MembersThatCheckAnArgumentFirstAnswerForADestroyedCamera)
{
    Camera* camera = MakeCamera("Doomed");
    ASSERT_NE(nullptr, camera);
    ScriptingObjectPtr wrapper = GetManagedWrapper(camera);
    DestroyObjectWithRules(camera, false);
    LogCapture log;
    // The camera arguments are the destroyed camera too: the copy's source and SetupCurrent's.
    EXPECT_EQ("AddCommandBuffer=NullReferenceException:GetRef CopyFrom= INTERNAL_CALL_RaycastTry2D= "
              "INTERNAL_CALL_RaycastTry= Internal_RenderToCubemapRT= Internal_RenderToCubemapTexture= "
              "RemoveCommandBuffer=NullReferenceException:GetRef SetupCurrent= "
              "set_layerCullDistances=NullReferenceException:(null)",
              Calls("EveryInternalCallOnADestroyedCamera", wrapper));
    std::vector<int> cubemapLines;
    for (const CapturedLogEntry& entry : log.Entries())
    {
        EXPECT_EQ(1u, entry.mode) << entry.message;
        EXPECT_EQ("", entry.file) << entry.message;
        EXPECT_EQ(0, entry.instanceID) << entry.message;
        if (entry.message == "Cubemap must not be null")
            cubemapLines.push_back(entry.line);
    }
    EXPECT_EQ(3u, log.Entries().size());
    EXPECT_EQ(1, log.Count("Camera to copy from must not be null"));
    // The two cubemap members log from lines of their own.
    ASSERT_EQ(2u, cubemapLines.size());
    EXPECT_NE(cubemapLines[0], cubemapLines[1]);
}

// Target buffers without any colour buffer are refused with the count's message, and the camera
// keeps drawing where it did.
TEST_F(CameraRenderingBindingsTest, TargetBuffersWithoutAColourBufferAreRefused)
{
    Camera* camera = MakeCamera("Live");
    ASSERT_NE(nullptr, camera);
    LogCapture log;
    Camera_CUSTOM_SetTargetBuffersMRTImpl(GetManagedWrapper(camera), nullptr, nullptr);
    EXPECT_EQ(1, log.Count("Invalid color buffer count for SetTargetBuffers"));
    EXPECT_EQ(0, camera->GetTargetTextureInstanceID());
}

TEST_F(CameraRenderingBindingsTest, ViewportAndPixelSizeFollowTheTargetOfA1280By720Screen)
{
    Camera* camera = MakeCamera("Viewport");
    ASSERT_NE(nullptr, camera);
    struct Case
    {
        float x, y, w, h;
        const char* answer;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, 1.0f, "0,0,1,1|0,0,1280,720|1280x720"},
        {0.5f, 0.5f, 1.0f, 1.0f, "0.5,0.5,1,1|640,360,640,360|640x360"},
        {-0.25f, 0.0f, 1.0f, 1.0f, "-0.25,0,1,1|0,0,960,720|960x720"},
        {0.0f, 0.0f, 0.5f, 1.0f, "0,0,0.5,1|0,0,640,720|640x720"},
        {0.0f, 0.0f, 1.0f, 0.0f, "0,0,1,0|0,0,1280,0|1280x0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, Calls("Viewport", static_cast<Object*>(camera), c.x, c.y, c.w, c.h)) << c.answer;
    // The aspect followed the last rectangle: no height gives 1.
    EXPECT_EQ(1.0f, camera->GetAspect());
    Calls("Viewport", static_cast<Object*>(camera), 0.0f, 0.0f, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(640.0f / 720.0f, camera->GetAspect());

    // Edges are rounded, not the size: x 1.01 and width 50.5 make 51 pixels.
    g_TestScreenWidth = 101.0f;
    const std::string narrow = Calls("Viewport", static_cast<Object*>(camera), 0.01f, 0.0f, 0.5f, 1.0f);
    EXPECT_EQ("51x720", narrow.substr(narrow.rfind('|') + 1)) << narrow;

    g_TestScreenWidth = 1280.0f;
    EXPECT_EQ("0,0,0.5,0.5", Calls("SetPixelRect", static_cast<Object*>(camera), 0.0f, 0.0f, 640.0f, 360.0f));
    g_TestScreenWidth = 0.0f;
    EXPECT_EQ("0,0,0,0", Calls("SetPixelRect", static_cast<Object*>(camera), 0.0f, 0.0f, 640.0f, 360.0f));
    g_TestScreenWidth = 1280.0f;

    EXPECT_EQ("3", Calls("TargetDisplay", static_cast<Object*>(camera), 3));
    EXPECT_EQ("-1", Calls("TargetDisplay", static_cast<Object*>(camera), -1));
    EXPECT_EQ(-1, camera->GetTargetDisplay());
}

TEST_F(CameraRenderingBindingsTest, ATargetTextureIsMeasuredAndHandedBackAsTheSameObject)
{
    Camera* camera = MakeCamera("Target");
    ASSERT_NE(nullptr, camera);
    RenderTexture* texture = MakeRenderTexture(256, 128);
    const RenderManager& cameras = *GetCameraManager();
    auto listed = [&](const dynamic_array<int32_t>& list) {
        return std::find(list.begin(), list.end(), camera->GetInstanceID()) != list.end();
    };
    ScriptingObjectPtr wrapper = GetManagedWrapper(texture);
    EXPECT_EQ("same|0,0,256,128", Calls("TargetTexture", static_cast<Object*>(camera), wrapper));
    EXPECT_TRUE(listed(cameras.GetTextureCameras()));
    EXPECT_EQ("null|0,0,1280,720", Calls("TargetTexture", static_cast<Object*>(camera), nullptr));
    EXPECT_TRUE(listed(cameras.GetScreenCameras()));
    EXPECT_FALSE(listed(cameras.GetTextureCameras()));
}

TEST_F(CameraRenderingBindingsTest, LayerCullDistancesNeedExactly32FloatsAndCubemapsAndCopiesNeedTheirObject)
{
    Camera* camera = MakeCamera("Layers");
    ASSERT_NE(nullptr, camera);
    Transform* cameraTransform = m_LastTransform;
    const std::string kWrongCount = "ZanthException: Array needs to contain exactly 32 floats for layerCullDistances.";
    struct Case
    {
        int length;
        std::string answer;
    };
    const Case cases[] = {{31, kWrongCount}, {33, kWrongCount}, {-1, "NullReferenceException:(null)"}, {32, "-4"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, Calls("SetLayerCullDistances", static_cast<Object*>(camera), c.length, -4.0f)) << c.length;
    EXPECT_EQ(-4.0f, camera->GetState().m_LayerCullDistances[0]);

    LogCapture log;
    EXPECT_EQ("False,False", Calls("RenderToCubemaps", static_cast<Object*>(camera)));
    EXPECT_EQ(2, log.Count("Cubemap must not be null"));
    EXPECT_EQ("", Calls("CopyFrom", static_cast<Object*>(camera), nullptr));
    EXPECT_EQ(1, log.Count("Camera to copy from must not be null"));

    Camera* source = MakeCamera("Source", Vector3f(4.0f, 5.0f, 6.0f));
    ASSERT_NE(nullptr, source);
    source->GetState().m_LayerCullDistances[7] = 70.0f;
    source->GetState().m_ReplacementShader = 1234;
    source->SetEnabled(false);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    camera->GetCommandBuffers().Add(0, buffer);
    EXPECT_EQ("", Calls("CopyFrom", static_cast<Object*>(camera), static_cast<Object*>(source)));
    EXPECT_EQ(70.0f, camera->GetState().m_LayerCullDistances[7]);
    EXPECT_EQ(1234, camera->GetState().m_ReplacementShader);
    EXPECT_TRUE(camera->GetEnabled());
    EXPECT_EQ(1, camera->GetCommandBuffers().GetTotalCount());
    EXPECT_EQ(4.0f, cameraTransform->GetPosition().x);
    camera->GetCommandBuffers().ClearAll();
    buffer->Release();
}

TEST_F(CameraRenderingBindingsTest, HDRWarningsComeBackAsStringsInTheirOrder)
{
    Camera* camera = MakeCamera("HDR");
    ASSERT_NE(nullptr, camera);
    dynamic_array<const char*> warnings(kMemTempAlloc);
    camera->GetHDRWarnings(warnings);
    std::string expected = std::to_string(warnings.size());
    for (size_t i = 0; i < warnings.size(); ++i)
        expected += (i == 0 ? ":" : "|") + std::string(warnings[i]);
    EXPECT_EQ(expected, Calls("HDRWarnings", static_cast<Object*>(camera)));
    // Without a device no HDR format is supported.
    if (GetGfxDevice() == nullptr)
    {
        EXPECT_NE(std::string::npos,
                  expected.find("HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers."));
    }
}

TEST_F(CameraRenderingBindingsTest, CommandBuffersAreListedAsNewObjectsEachHoldingAReference)
{
    Camera* camera = MakeCamera("Buffers");
    ASSERT_NE(nullptr, camera);
    RenderingCommandBuffer* a = RenderingCommandBuffer::Create(kMemRenderer);
    RenderingCommandBuffer* b = RenderingCommandBuffer::Create(kMemRenderer);
    ScriptingObjectPtr wrapperA = WrapCommandBuffer(a);
    ScriptingObjectPtr wrapperB = WrapCommandBuffer(b);
    ScriptingObjectPtr released = WrapCommandBuffer(nullptr);

    EXPECT_EQ("0:distinct", StringOf(CallScript("CameraRenderingCalls", "Distinct",
                                                CallScript("CameraRenderingCalls", "GetCommandBuffers", static_cast<Object*>(camera), 4),
                                                wrapperA)));
    EXPECT_EQ("", Calls("AddCommandBuffer", static_cast<Object*>(camera), 4, wrapperA));
    EXPECT_EQ("", Calls("AddCommandBuffer", static_cast<Object*>(camera), 4, wrapperA));
    EXPECT_EQ(3, a->GetRefCount());
    ScriptingObjectPtr listed = CallScript("CameraRenderingCalls", "GetCommandBuffers", static_cast<Object*>(camera), 4);
    ASSERT_NE(nullptr, listed);
    ASSERT_EQ(2u, GetScriptingArraySize(listed));
    for (uintptr_t i = 0; i < 2; ++i)
    {
        ScriptingObjectPtr element = *static_cast<ScriptingObjectPtr*>(GetScriptingArrayElementPtr(listed, i, sizeof(ScriptingObjectPtr)));
        EXPECT_EQ(a, GetScriptingRecordPointer(element));
    }
    EXPECT_EQ(5, a->GetRefCount());
    EXPECT_EQ("2:distinct", StringOf(CallScript("CameraRenderingCalls", "Distinct", listed, wrapperA)));
    EXPECT_EQ("2,2 new", Calls("BothCalls", static_cast<Object*>(camera), 4));
    EXPECT_EQ(9, a->GetRefCount());
    // One removal takes out every entry of the buffer.
    EXPECT_EQ("", Calls("RemoveCommandBuffer", static_cast<Object*>(camera), 4, wrapperA));
    EXPECT_EQ(7, a->GetRefCount());
    EXPECT_EQ(0, camera->GetCommandBuffers().GetTotalCount());

    Calls("AddCommandBuffer", static_cast<Object*>(camera), 5, wrapperA);
    Calls("AddCommandBuffer", static_cast<Object*>(camera), 5, wrapperB);
    Calls("AddCommandBuffer", static_cast<Object*>(camera), 5, wrapperA);
    Calls("RemoveCommandBuffer", static_cast<Object*>(camera), 5, wrapperA);
    const CommandBufferEventLists::List* list = camera->GetCommandBuffers().GetList(5);
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(1u, list->size());
    EXPECT_EQ(b, (*list)[0]);

    // A managed buffer whose record is gone, and events past the lists.
    EXPECT_EQ("NullReferenceException:GetRef", Calls("AddCommandBuffer", static_cast<Object*>(camera), 4, released));
    EXPECT_EQ("NullReferenceException:GetRef", Calls("RemoveCommandBuffer", static_cast<Object*>(camera), 4, released));
    {
        LogCapture log;
        EXPECT_EQ("", Calls("AddCommandBuffer", static_cast<Object*>(camera), 23, wrapperB));
        EXPECT_EQ(1, log.Count("Invalid command buffer event 23"));
    }
    EXPECT_EQ(2, b->GetRefCount());
    EXPECT_EQ("0:distinct", StringOf(CallScript("CameraRenderingCalls", "Distinct",
                                                CallScript("CameraRenderingCalls", "GetCommandBuffers", static_cast<Object*>(camera), 23),
                                                wrapperB)));
    EXPECT_EQ("0:distinct", StringOf(CallScript("CameraRenderingCalls", "Distinct",
                                                CallScript("CameraRenderingCalls", "GetCommandBuffers", static_cast<Object*>(camera), -1),
                                                wrapperB)));

    // A buffer whose last reference is its entry goes with the removal.
    camera->GetCommandBuffers().ClearAll();
    EXPECT_EQ(1, b->GetRefCount());
    // The wrappers handed out give their references back when disposed, leaving the test's own.
    Calls("DisposeListed");
    EXPECT_EQ(1, a->GetRefCount());
    Calls("AddCommandBuffer", static_cast<Object*>(camera), 6, wrapperA);
    a->Release();
    EXPECT_EQ(1, a->GetRefCount());
    // The test's wrappers hold no reference of their own: emptied, their finalizers release nothing.
    SetScriptingRecordPointer(wrapperA, nullptr);
    SetScriptingRecordPointer(wrapperB, nullptr);
    camera->GetCommandBuffers().Remove(6, a);
    b->Release();
}

TEST_F(CameraRenderingBindingsTest, AllCamerasListsScreenCamerasBeforeTextureCamerasAndFillsTheCallersArray)
{
    ASSERT_EQ(0u, GetCameraManager()->GetScreenCameras().size() + GetCameraManager()->GetTextureCameras().size());
    EXPECT_EQ(" same", Calls("AllCameras"));
    EXPECT_EQ("0:", Calls("GetAllCameras", 0, nullptr));
    Camera* first = MakeCamera("First");
    Camera* second = MakeCamera("Second");
    Camera* third = MakeCamera("Third");
    ASSERT_TRUE(first != nullptr && second != nullptr && third != nullptr);
    second->SetDepth(-1.0f);
    second->SetTargetBuffers(MakeRenderTexture(32, 32));
    third->SetDepth(2.0f);
    EXPECT_EQ("First,Third,Second same", Calls("AllCameras"));
    ScriptingObjectPtr filler = GetManagedWrapper(first);
    EXPECT_EQ("3:First,Third,Second", Calls("GetAllCameras", 3, filler));
    EXPECT_EQ("3:First,Third,Second,null,null", Calls("GetAllCameras", 5, filler));
    EXPECT_EQ("ArgumentException:Passed in array to fill with cameras is to small to hold the number of cameras. Use "
              "Camera.allCamerasCount to get the needed size. First,First",
              Calls("GetAllCameras", 2, filler));
    EXPECT_EQ("NullReferenceException:(null)", Calls("GetAllCameras", -1, filler));
    third->SetEnabled(false);
    EXPECT_EQ("First,Second same", Calls("AllCameras"));
    EXPECT_EQ("2:First,Second,null", Calls("GetAllCameras", 3, filler));
}

TEST_F(CameraRenderingBindingsTest, EventRaycastsAskTheModulesWithTheCamerasMaskAndAUnitDirection)
{
    const float nan = std::nanf("");
    // Without the modules nothing is hit, even for a null camera.
    EXPECT_EQ("null", Calls("Raycast", nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 10.0f, 0));
    EXPECT_EQ("null", Calls("Raycast2D", nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 10.0f));

    Camera* camera = MakeCamera("Eye");
    ASSERT_NE(nullptr, camera);
    camera->SetCullingMask(0x0Fu);
    camera->SetEventMask(0x107u);
    Transform* target = MakeTransform("Target");
    ASSERT_NE(nullptr, target);
    FakePhysicsQuery physics;
    physics.hitObject = target->GetGameObject();
    FakePhysics2D physics2D;
    physics2D.hitObject = target->GetGameObject();
    SetPhysicsQueryInterface(&physics);
    SetPhysics2DInterface(&physics2D);

    EXPECT_EQ("Target", Calls("Raycast", static_cast<Object*>(camera), 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 2.0f, 10.0f, 2));
    EXPECT_EQ(1, physics.calls);
    // Layer 2 is never asked for; the direction arrives normalised, the origin unchanged.
    EXPECT_EQ(0x03u, physics.lastMask);
    EXPECT_EQ(2, physics.lastTrigger);
    EXPECT_EQ(10.0f, physics.lastDistance);
    EXPECT_EQ(1.0f, physics.lastRay.m_Direction.z);
    EXPECT_EQ(3.0f, physics.lastRay.m_Origin.z);
    EXPECT_EQ("Target", Calls("Raycast2D", static_cast<Object*>(camera), 0.0f, 0.0f, 0.0f, 3.0f, 4.0f, 0.0f, 5.0f));
    EXPECT_EQ(0x03u, physics2D.lastMask);
    EXPECT_FLOAT_EQ(0.6f, physics2D.lastRay.m_Direction.x);
    EXPECT_FLOAT_EQ(0.8f, physics2D.lastRay.m_Direction.y);

    // Rays that cannot be cast answer null before the camera is looked at, so a null camera too.
    struct Case
    {
        const char* label;
        float dx, dy, dz, distance;
    };
    const Case unusable[] = {{"distance 0", 0.0f, 0.0f, 1.0f, 0.0f},   {"negative distance", 0.0f, 0.0f, 1.0f, -1.0f},
                             {"NaN distance", 0.0f, 0.0f, 1.0f, nan},  {"zero direction", 0.0f, 0.0f, 0.0f, 10.0f},
                             {"direction of 1e-5", 0.0f, 0.0f, 1e-5f, 10.0f}, {"NaN direction", nan, 0.0f, 1.0f, 10.0f}};
    for (const Case& c : unusable)
    {
        EXPECT_EQ("null", Calls("Raycast", nullptr, 0.0f, 0.0f, 0.0f, c.dx, c.dy, c.dz, c.distance, 0)) << c.label;
        EXPECT_EQ("null", Calls("Raycast2D", nullptr, 0.0f, 0.0f, 0.0f, c.dx, c.dy, c.dz, c.distance)) << c.label;
    }
    EXPECT_EQ(1, physics.calls);
    EXPECT_EQ(1, physics2D.calls);
    // A usable ray on a null camera reaches the camera check.
    EXPECT_EQ("NullReferenceException:", Calls("Raycast", nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 10.0f, 0));
    // No hit, or a hit without a game object, answers null.
    physics.answer = false;
    EXPECT_EQ("null", Calls("Raycast", static_cast<Object*>(camera), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 10.0f, 0));
    physics.answer = true;
    physics.hitObject = nullptr;
    EXPECT_EQ("null", Calls("Raycast", static_cast<Object*>(camera), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 10.0f, 0));
}

TEST_F(CameraRenderingBindingsTest, ScriptRendersPutTheCurrentCameraBackUnlessToldNotTo)
{
    Camera* previous = MakeCamera("Previous");
    Camera* camera = MakeCamera("OnDemand");
    ASSERT_TRUE(previous != nullptr && camera != nullptr);
    camera->SetEnabled(false);
    GetCameraManager()->SetCurrentCamera(previous);
    EXPECT_EQ("Previous", Calls("RenderAndCurrent", static_cast<Object*>(camera), false));
    EXPECT_EQ("Previous", Calls("RenderWithShader", static_cast<Object*>(camera), nullptr, "RenderType"));
    EXPECT_EQ("OnDemand", Calls("RenderAndCurrent", static_cast<Object*>(camera), true));
    EXPECT_EQ("Previous", Calls("SetupCurrent", static_cast<Object*>(previous)));
    EXPECT_EQ("null", Calls("SetupCurrent", nullptr));

    // A viewport without area renders nothing and says nothing.
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    {
        LogCapture log;
        Calls("RenderAndCurrent", static_cast<Object*>(camera), false);
        EXPECT_EQ(0u, log.Entries().size());
    }

    camera->GetState().m_ReplacementShader = 99;
    Calls("SetReplacementShader", static_cast<Object*>(camera), nullptr, "RenderType");
    EXPECT_EQ(0, camera->GetState().m_ReplacementShader);
    EXPECT_STREQ("RenderType", camera->GetState().m_ReplacementTag.c_str());
}
} // namespace

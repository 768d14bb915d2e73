// The player on the sample game, windowed under a private X server, seen from inside: once the
// first scene is loaded, its "Main Camera" is the render manager's first screen camera, with its
// stored settings, and its aspect follows the window. Last in the program's files: the X server
// support brings Xlib's macros.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Player/PlayerEntry.h"
#include "Runtime/Player/PlayerWindowLinux.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Player/Testing/TestProgramChild.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
const char* const kMainCameraChildVariable = "ZANTH_PLAYER_MAIN_CAMERA_CHILD";

void ReportActiveRenderSettings(RuntimeScene*, RuntimeScene*);

void ReportFirstScreenCamera()
{
    RenderManager* cameras = GetCameraManager();
    if (cameras == nullptr || cameras->GetScreenCameras().empty())
    {
        printf("camera|no screen camera\n");
        return;
    }
    Object* object = Object::FindByInstanceID(cameras->GetScreenCameras()[0]);
    Camera* camera = object != nullptr && object->IsDerivedFrom(g_CameraClassRecord) ? static_cast<Camera*>(object) : nullptr;
    if (camera == nullptr || camera->GetGameObject() == nullptr)
    {
        printf("camera|the first screen camera is gone\n");
        return;
    }
    const GameObject& gameObject = *camera->GetGameObject();
    const Transform* transform = static_cast<const Transform*>(gameObject.FindComponentOfType(g_TransformClassRecord));
    const ColorRGBA& background = camera->GetBackgroundColor();
    printf("camera|first screen camera: \"%s\", tag %d, of %d\n", gameObject.GetName(), gameObject.GetTag(),
           static_cast<int>(cameras->GetScreenCameras().size()));
    printf("camera|clear %u, background %g %g %g %g, depth %g, path %d, z %g\n", camera->GetClearFlags(), background.r,
           background.g, background.b, background.a, camera->GetDepth(), camera->GetRenderingPath(),
           transform != nullptr ? transform->GetPosition().z : 0.0f);
    printf("camera|fov %g, near %g, far %g\n", camera->GetFieldOfView(), camera->GetNear(), camera->GetFar());
    const ScreenManager* screen = GetScreenManager();
    printf("camera|window %d %d, aspect %.6f\n", screen != nullptr ? screen->GetWidth() : 0,
           screen != nullptr ? screen->GetHeight() : 0, camera->GetAspect());
    // The scene's lights, as culling finds them: the shader record says where a directional light
    // shines, so a light whose matrices were never set would show (0, 0, 1).
    std::string lights;
    if (const LightList* list = GetLightListPointer())
        list->ForEach([&](Light& light) {
            const SharedLightData& data = light.GetLightData();
            const GameObject* owner = light.GetGameObject();
            char text[256];
            snprintf(text, sizeof(text), "\"%s\" type %d, colour %g %g %g %g, intensity %g, shadows %d, shines %.4f %.4f %.4f; ",
                     owner != nullptr ? owner->GetName() : "", data.m_Type, data.m_Color.r, data.m_Color.g,
                     data.m_Color.b, data.m_Color.a, data.m_Intensity, data.m_Shadows.m_Type,
                     data.m_GpuLight.position.x, data.m_GpuLight.position.y, data.m_GpuLight.position.z);
            lights += text;
        });
    printf("camera|lights %s\n", lights.c_str());
    GetEngineCallbackLists().activeSceneChanged.Register(&ReportActiveRenderSettings);
}

// The active scene's settings once its scene has been made active (registered after the settings'
// own activation, so it runs after them): the fog start the shaders see with fog off, the constant
// terms of the ambient probe, the light taken as the sun and the default spot cookie of the built-in
// resources.
void ReportActiveRenderSettings(RuntimeScene*, RuntimeScene*)
{
    GetEngineCallbackLists().activeSceneChanged.Unregister(&ReportActiveRenderSettings);
    const RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr)
    {
        printf("camera|settings none in slot %d\n", static_cast<int>(kRenderSettingsSlot));
        return;
    }
    const SphericalHarmonicsL2& probe = settings->GetEffectiveAmbientProbe();
    const Light* sun = settings->GetSun();
    const GameObject* sunOwner = sun != nullptr ? sun->GetGameObject() : nullptr;
    const Texture2D* cookie = settings->GetSpotCookie();
    printf("camera|settings fog start %g, ambient %.7f %.7f %.7f, sun \"%s\", spot cookie \"%s\" %d\n",
           IsGfxDeviceCreated() ? GetGfxDevice()->GetBuiltinVector(kBuiltinVectorFogStart).x : -1.0f, probe.sh[0], probe.sh[9],
           probe.sh[18], sunOwner != nullptr ? sunOwner->GetName() : "", cookie != nullptr ? cookie->GetName() : "",
           cookie != nullptr ? cookie->GetDataWidth() : 0);
    // The graphics settings as "globalgamemanagers" stored them: the path each tier gives cameras
    // that ask the settings, and the deferred setting's mode.
    if (GraphicsSettings* graphics = GetGraphicsSettingsPtr())
        printf("camera|graphics tier paths %d %d %d, deferred mode %d\n", graphics->GetTierSettings(0).renderingPath,
               graphics->GetTierSettings(1).renderingPath, graphics->GetTierSettings(2).renderingPath,
               graphics->GetBuiltinShaderSetting(kBuiltinShaderDeferred).m_Mode);
    else
        printf("camera|graphics none\n");
    // The scene's lightmap settings, read from the scene: nothing baked, no probes.
    LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    if (lightmaps == nullptr)
    {
        printf("camera|lightmaps none in slot %d\n", static_cast<int>(kLightmapSettingsSlot));
        return;
    }
    SharedLightmapData* shared = lightmaps->AcquireSharedLightmapData();
    const Vector4f decode = GetRealtimeLightmapDecodeValues();
    printf("camera|lightmaps baked %d, real-time decode %g %.8g %g %g, probes %d\n",
           shared->m_BakedCount, decode.x, decode.y, decode.z, decode.w,
           lightmaps->HasLightProbes() ? 1 : 0);
    shared->Release();
}

std::string CameraLines(const std::string& output)
{
    return LinesMarkedWith(output, "camera|");
}
} // namespace

// Runs only in the fresh test program the next test starts, as the player runs once per process.
TEST(PlayerMainCameraChild, PlayTheSampleGameAndReport)
{
    if (getenv(kMainCameraChildVariable) == nullptr)
        GTEST_SKIP() << "runs inside PlayerMainCamera.TheFirstSceneGivesItsMainCameraToTheRenderManager";
    GetEngineCallbackLists().levelWasLoaded.Register(&ReportFirstScreenCamera);
    InstallLinuxPlayerWindow();
    std::string program = ZANTH_PLAYER_PROGRAM_PATH;
    std::string logSwitch = "-logfile";
    std::string logTarget = "-";
    std::string widthSwitch = "-screen-width";
    std::string width = "400";
    std::string heightSwitch = "-screen-height";
    std::string height = "300";
    std::string fullscreenSwitch = "-screen-fullscreen";
    std::string fullscreen = "0";
    // What is read comes with the first scene's load: the sample need not play its three seconds.
    std::string framesSwitch = "-sampleFramesBeforeQuit";
    std::string frames = "30";
    char* arguments[] = {program.data(),      logSwitch.data(),  logTarget.data(),  widthSwitch.data(),
                         width.data(),        heightSwitch.data(), height.data(),   fullscreenSwitch.data(),
                         fullscreen.data(),   framesSwitch.data(), frames.data(),   nullptr};
    const int exitCode = PlayerMain(11, arguments);
    printf("camera|exit %d\n", exitCode);
    fflush(stdout);
    _exit(exitCode == 0 ? 0 : 1);
}

TEST(PlayerMainCamera, TheFirstSceneGivesItsMainCameraToTheRenderManager)
{
    if (getenv(kMainCameraChildVariable) != nullptr)
        GTEST_SKIP() << "the child itself";
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    // The player starts the object model itself.
    ChildProcessResult result = RunThisTestProgramInChild(kMainCameraChildVariable, "PlayerMainCameraChild.PlayTheSampleGameAndReport",
                                                           server.Name().c_str(), {{kChildStartsEngineVariable, "1"}});
    ASSERT_TRUE(result.exited) << result.standardOutput << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << result.standardOutput << result.standardError;
    const std::string lines = CameraLines(result.standardOutput);
    std::istringstream parts(lines);
    std::string first, settings, planes, window, lights, scene, graphics, lightmaps, exit;
    std::getline(parts, first);
    std::getline(parts, settings);
    std::getline(parts, planes);
    std::getline(parts, window);
    std::getline(parts, lights);
    std::getline(parts, scene);
    std::getline(parts, graphics);
    std::getline(parts, lightmaps);
    std::getline(parts, exit);
    EXPECT_EQ("lights \"Directional Light\" type 1, colour 1 1 1 1, intensity 1, shadows 0, shines 0.8660 0.0000 0.5000; ",
              lights)
        << lines;
    EXPECT_EQ("settings fog start 10000, ambient 0.0508761 0.0508761 0.0508761, sun \"Directional Light\", spot cookie "
              "\"Soft.psd\" 64",
              scene)
        << lines;
    EXPECT_EQ("graphics tier paths 1 1 1, deferred mode 1", graphics) << lines;
    EXPECT_EQ("lightmaps baked 0, real-time decode 5 0.45454547 0 0, probes 0", lightmaps) << lines;
    EXPECT_EQ("first screen camera: \"Main Camera\", tag 5, of 1", first) << lines;
    EXPECT_EQ("clear 2, background 0.2 0.4 0.6 1, depth -1, path 1, z -5", settings) << lines;
    EXPECT_EQ("fov 60, near 0.3, far 1000", planes) << lines;
    int windowWidth = 0, windowHeight = 0;
    float aspect = 0.0f;
    ASSERT_EQ(3, sscanf(window.c_str(), "window %d %d, aspect %f", &windowWidth, &windowHeight, &aspect)) << lines;
    EXPECT_GT(windowWidth, 0);
    EXPECT_GT(windowHeight, 0);
    EXPECT_NEAR(static_cast<float>(windowWidth) / static_cast<float>(windowHeight), aspect, 1e-5f) << lines;
    EXPECT_EQ("exit 0", exit) << lines;
}

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Platform/Linux/SystemInfo.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Mono/ObjectBindings/SystemInfoSettingsBindings.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace ObjectBindingTestSupport;

namespace
{
// Every case works on the process's record; the test puts back what it found.
class SystemInfoBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        ASSERT_NE(nullptr, GetGraphicsCaps());
        m_Saved = *GetGraphicsCaps();
    }
    void TearDown() override
    {
        *GetGraphicsCaps() = m_Saved;
        ObjectBindingTest::TearDown();
    }
    static std::string TextureFormat(int format, bool render)
    {
        return CallTestString("SystemInfoBindingChecks", "TextureFormat", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddInt(format);
            arguments.AddBoolean(render);
        });
    }

    GraphicsCaps m_Saved;
};

TEST_F(SystemInfoBindingsTest, DeviceMembersReadTheCapabilityRecordWhenAsked)
{
    GraphicsCaps& caps = *GetGraphicsCaps();
    caps.videoMemoryMB = 511.9f;
    caps.rendererString = "Test Renderer";
    caps.vendorString = "Test Vendor";
    caps.driverVersionString = "9.8 test";
    caps.rendererID = 4660;
    caps.vendorID = 22136;
    caps.shaderCaps = 45;
    caps.usesOpenGLTextureCoords = true;
    caps.usesReversedZBuffer = false;
    caps.maxTextureSize = 8192;
    caps.maxRenderTextureSize = 4096;
    caps.maxMRTs = 7;
    caps.npotSupport = 2;
    caps.copyTextureSupport = 31;
    caps.has3DTextures = true;
    caps.has2DArrayTextures = false;
    caps.hasCubeArrayTextures = true;
    caps.hasComputeShaders = false;
    caps.hasInstancing = true;
    caps.hasRenderToCubemap = false;
    caps.hasSparseTextures = 2;
    EXPECT_EQ("511|Test Renderer|Test Vendor|9.8 test|4660|22136|45|10|8192|4096|7|2|31|1010101",
              CallTestString("SystemInfoBindingChecks", "DeviceRecord", 0, [](ManagedArgumentList&) {}));

    // Nothing is kept between reads: the flipped record reads flipped.
    caps.videoMemoryMB = 0.99f;
    caps.rendererString = "";
    caps.vendorString = "Other";
    caps.driverVersionString = "1";
    caps.rendererID = -1;
    caps.vendorID = 0;
    caps.shaderCaps = 20;
    caps.usesOpenGLTextureCoords = false;
    caps.usesReversedZBuffer = true;
    caps.maxTextureSize = 1;
    caps.maxRenderTextureSize = 2;
    caps.maxMRTs = 1;
    caps.npotSupport = 0;
    caps.copyTextureSupport = 0;
    caps.has3DTextures = false;
    caps.has2DArrayTextures = true;
    caps.hasCubeArrayTextures = false;
    caps.hasComputeShaders = true;
    caps.hasInstancing = false;
    caps.hasRenderToCubemap = true;
    caps.hasSparseTextures = 0;
    EXPECT_EQ("0||Other|1|-1|0|20|01|1|2|1|0|0|0101010",
              CallTestString("SystemInfoBindingChecks", "DeviceRecord", 0, [](ManagedArgumentList&) {}));
}

// A device that reports another renderer, so that the answer is seen to come from it.
class RendererReportingDevice : public NullGfxDevice
{
public:
    explicit RendererReportingDevice(int renderer) { m_Renderer = renderer; }
};

TEST_F(SystemInfoBindingsTest, TheDeviceTypeIsTheCallingThreadsDeviceAndOnlyAThreadedClientIsMultiThreaded)
{
    const int savedMode = GetGfxThreadingMode();
    GfxDevice* savedDevice = GetGfxDevice();
    RendererReportingDevice device(kGfxRendererOpenGLCore);
    struct Step
    {
        GfxDevice* device;
        int mode;
        const char* expected;
    };
    const Step steps[] = {
        {nullptr, 0, "4|0"}, {&device, 1, "17|1"}, {&device, 2, "17|0"}, {nullptr, 1, "4|1"}, {&device, 0, "17|0"},
    };
    for (const Step& step : steps)
    {
        SetThreadGfxDevice(step.device);
        SetGfxThreadingMode(step.mode);
        EXPECT_EQ(step.expected, CallTestString("SystemInfoBindingChecks", "Device", 0, [](ManagedArgumentList&) {}))
            << "mode " << step.mode;
    }
    SetThreadGfxDevice(savedDevice);
    SetGfxThreadingMode(savedMode);
}

TEST_F(SystemInfoBindingsTest, FormatQueriesAnswerInsideTheirTablesAndRaiseOutside)
{
    GraphicsCaps& caps = *GetGraphicsCaps();
    for (uint8_t& flag : caps.supportsTextureFormat)
        flag = 1;
    for (uint8_t& flag : caps.supportsRenderTextureFormat)
        flag = 0;
    caps.supportsTextureFormat[61] = 0;
    caps.supportsRenderTextureFormat[0] = 1;
    caps.supportsRenderTextureFormat[22] = 1;

    const std::string badTexture = "ArgumentException:Failed SupportsTextureFormat; format is not a valid TextureFormat";
    const std::string badRender =
        "ArgumentException:Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat";
    struct Case
    {
        int format;
        bool render;
        std::string expected;
    };
    const Case cases[] = {
        {0, false, badTexture},  {62, false, badTexture}, {-1, false, badTexture}, {1, false, "1"},
        {61, false, "0"},        {30, false, "1"},        {-1, true, badRender},   {23, true, badRender},
        {0, true, "1"},          {22, true, "1"},         {21, true, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, TextureFormat(c.format, c.render)) << c.format << (c.render ? " render" : " texture");
}

TEST_F(SystemInfoBindingsTest, MachineMembersForwardToTheServicesAndTheFixedFacts)
{
    const std::string expected = GetOperatingSystemText() + "|3|" + GetProcessorTypeText() + "|" +
                                 std::to_string(GetProcessorFrequencyMHz()) + "|" + std::to_string(GetProcessorCount()) +
                                 "|" + std::to_string(GetPhysicalMemoryMB()) + "|3|PC|" + GetHostName() + "|" +
                                 GetMachineId() + "|11|0000";
    EXPECT_EQ(expected, CallTestString("SystemInfoBindingChecks", "Machine", 0, [](ManagedArgumentList&) {}));
}
const bool g_BuildSettingsFactoryForSystemInfoTests = AddCoreClassHookInstallerForTests(&BuildSettings::InstallClassHooks);

// An audio module that answers its output query as told.
class OutputAnsweringAudio : public AudioInterface
{
public:
    explicit OutputAnsweringAudio(bool output) : m_Output(output) {}
    void SetApplicationPause(bool) override {}
    void StopVideoTextures() override {}
    int GetOutputDriverCount() override { return m_Output ? 2 : 0; }

private:
    bool m_Output;
};

TEST_F(SystemInfoBindingsTest, ShadowsNeedTheBuildsFlagAndTheDeviceAndAudioItsModulesOutput)
{
    Object* previous = GetGlobalManagerOrNull(kBuildSettingsSlot);
    BuildSettings* settings = static_cast<BuildSettings*>(
        Object::CreateByFactory(&g_BuildSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, settings);
    AudioInterface* previousAudio = GetAudioInterface();
    OutputAnsweringAudio silent(false);
    OutputAnsweringAudio playing(true);
    GraphicsCaps& caps = *GetGraphicsCaps();
    enum BuildState
    {
        kNoSettings,
        kWithoutShadows,
        kWithShadows,
    };
    struct Case
    {
        const char* label;
        BuildState build;
        bool shadowMaps;
        bool cubemaps;
        int npotRenderTextures;
        bool rawDepth;
        AudioInterface* audio;
        const char* expected;
    };
    const Case cases[] = {
        {"everything", kWithShadows, true, true, 2, true, &playing, "1|1|1"},
        {"a build without shadows", kWithoutShadows, true, true, 2, true, nullptr, "0|0|0"},
        {"no settings loaded", kNoSettings, true, true, 2, true, &silent, "0|0|0"},
        {"no shadow maps", kWithShadows, false, true, 2, true, &playing, "0|0|1"},
        {"no cube render targets", kWithShadows, true, false, 2, true, &playing, "0|0|1"},
        {"no npot render textures", kWithShadows, true, true, 0, true, &playing, "0|0|1"},
        {"restricted npot render textures", kWithShadows, true, true, 1, false, &silent, "1|0|0"},
    };
    for (const Case& c : cases)
    {
        settings->hasShadows = c.build == kWithShadows;
        SetGlobalManager(kBuildSettingsSlot, c.build == kNoSettings ? nullptr : settings);
        caps.hasShadows = c.shadowMaps;
        caps.hasRenderToCubemap = c.cubemaps;
        caps.npotRenderTextureSupport = c.npotRenderTextures;
        caps.hasRawShadowDepthSampling = c.rawDepth;
        SetAudioInterface(c.audio);
        EXPECT_EQ(c.expected, CallTestString("SystemInfoBindingChecks", "ShadowsAndAudio", 0, [](ManagedArgumentList&) {}))
            << c.label;
    }
    SetAudioInterface(previousAudio);
    SetGlobalManager(kBuildSettingsSlot, previous);
    DestroyObjectNow(settings);
}
const bool g_GraphicsSettingsFactoryForSystemInfoTests =
    AddCoreClassHookInstallerForTests(&GraphicsSettings::InstallClassHooks);
// The image-effect checks read shaders made here.
const bool g_ShaderClassesForSystemInfoTests = AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);

// A shader read from a stored form on the recording device: with one pass it runs, without any
// the error parsed form stands in.
Shader* LoadTestShader(const char* name, bool runs)
{
    Shader* shader =
        static_cast<Shader*>(Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    SerializedShader& stored = *shader->GetStoredForm();
    stored.m_Name.assign(name);
    if (runs)
        stored.m_SubShaders.push_back(ParsedShaderTesting::StoredSubShader({ParsedShaderTesting::StoredPass("p", nullptr)}));
    shader->SetName(name);
    shader->AfterLoadThreaded();
    shader->AfterLoad(0);
    return shader;
}

TEST_F(SystemInfoBindingsTest, ImageEffectsNeedNpotRenderTexturesAndMotionVectorsASupportedShaderAndTheFormat)
{
    Object* previous = GetGlobalManagerOrNull(kGraphicsSettingsSlot);
    GraphicsSettings* settings = static_cast<GraphicsSettings*>(
        Object::CreateByFactory(&g_GraphicsSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, settings);
    GfxDevice* previousDevice = GetGfxDevice();
    ParsedShaderTesting::RecordingPassDevice device;
    SetGfxDevice(&device);
    GraphicsCaps& caps = *GetGraphicsCaps();
    caps.supportedProgramTypes[0] = 6;
    caps.supportedProgramTypeCount = 1;
    Shader* runs = LoadTestShader("Tested/Runs", true);
    Shader* doesNotRun = LoadTestShader("Tested/DoesNotRun", false);
    ASSERT_TRUE(runs->IsSupported());
    ASSERT_FALSE(doesNotRun->IsSupported());
    BuiltinShaderSettings& motion = settings->GetBuiltinShaderSetting(kBuiltinShaderMotionVectors);
    struct Case
    {
        const char* label;
        bool settingsLoaded;
        int npotRenderTextures;
        int32_t mode;
        int32_t shader;
        bool motionVectorCaps;
        const char* expected;
    };
    const Case cases[] = {
        {"everything", true, 2, 1, runs->GetInstanceID(), true, "1|1"},
        {"restricted npot render textures", true, 1, 1, runs->GetInstanceID(), true, "1|1"},
        {"no npot render textures", true, 0, 1, runs->GetInstanceID(), true, "0|1"},
        {"no graphics settings", false, 2, 1, runs->GetInstanceID(), true, "1|0"},
        {"the setting switched off", true, 2, 0, runs->GetInstanceID(), true, "1|0"},
        {"no shader", true, 2, 1, 0, true, "1|0"},
        {"a shader that is not there", true, 2, 1, 123456, true, "1|0"},
        {"a shader that does not run", true, 2, 1, doesNotRun->GetInstanceID(), true, "1|0"},
        {"a device without motion vectors", true, 2, 2, runs->GetInstanceID(), false, "1|0"},
    };
    for (const Case& c : cases)
    {
        SetGlobalManager(kGraphicsSettingsSlot, c.settingsLoaded ? settings : nullptr);
        caps.npotRenderTextureSupport = c.npotRenderTextures;
        caps.supportsMotionVectors = c.motionVectorCaps;
        motion.m_Mode = c.mode;
        motion.m_Shader = c.shader;
        EXPECT_EQ(c.expected,
                  CallTestString("SystemInfoBindingChecks", "ImageEffectsAndMotionVectors", 0, [](ManagedArgumentList&) {}))
            << c.label;
    }
    SetGlobalManager(kGraphicsSettingsSlot, previous);
    DestroyObjectNow(doesNotRun);
    DestroyObjectNow(runs);
    DestroyObjectNow(settings);
    SetGfxDevice(previousDevice);
}
} // namespace

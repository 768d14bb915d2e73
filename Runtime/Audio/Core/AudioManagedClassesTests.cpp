// The audio module's managed callback cache on the scripting tests' runtime, whose class lookup
// answers the tests' stand-ins for "ZanthEngine.AudioClip", "AudioSettings" and "WebCamDevice":
// built once with its init and cleanup pair, a missing method named in one error, and rebuilt
// through the scripting runtime's cleanup and init lists.

#include "Runtime/Audio/Core/Testing/AudioScriptingTestSupport.h"

#include "Runtime/Audio/Core/AudioManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace audio_managed_classes_tests
{
MonoImage* g_StandIns = nullptr;
// Only the cache looks the camera device up: each lookup is one build of the record.
int g_CameraDeviceLookups = 0;
ScriptingClassPtr FindAudioStandIns(const std::string& assembly, const std::string& classNamespace, const std::string& name)
{
    if (assembly == "ZanthEngine.dll" && classNamespace == "ZanthEngine")
    {
        if (name == "WebCamDevice")
            ++g_CameraDeviceLookups;
        const auto standIn = [](const char* className) {
            return GetMonoRuntimeFunctions().mono_class_from_name(g_StandIns, "ZanthAudioTests", className);
        };
        if (name == "AudioClip")
            return standIn("AudioClipStandIn");
        if (name == "AudioSettings")
            return standIn("AudioSettingsStandIn");
        if (name == "WebCamDevice")
            return standIn("WebCamDeviceStandIn");
    }
    return FindClassInLoadedAssembly(assembly, classNamespace, name);
}

class AudioManagedClassesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_StandIns = AudioScriptsImage();
        ASSERT_NE(nullptr, g_StandIns);
        SetScriptingClassFinder(&FindAudioStandIns);
    }
    void TearDown() override
    {
        DestroyAudioManagedClasses();
        SetScriptingClassFinder(nullptr);
    }
};

TEST_F(AudioManagedClassesTest, TheRecordIsBuiltOnceWithItsHandlesAndAMissingMethodIsNamedOnce)
{
    const int initBefore = GetScriptingInitCallbackCount();
    const int cleanupBefore = GetScriptingCleanupCallbackCount();
    LogCapture log;
    AudioManagedClasses* classes = GetAudioManagedClasses();
    ASSERT_NE(nullptr, classes);
    EXPECT_FALSE(classes->invokePCMReaderCallback.IsNull());
    EXPECT_TRUE(classes->invokePCMReaderCallback.isInstance);
    EXPECT_FALSE(classes->invokePCMSetPositionCallback.IsNull());
    EXPECT_TRUE(classes->invokeOnAudioConfigurationChanged.IsNull());
    EXPECT_NE(nullptr, classes->webCamDevice);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Unable to find method InvokeOnAudioConfigurationChanged in [ZanthEngine.dll]ZanthEngine.AudioSettings",
              log.Entries()[0].message);
    EXPECT_EQ(classes, GetAudioManagedClasses());
    EXPECT_EQ(1u, log.Entries().size());
    // The pair joins the lists once (by this first build, or by an earlier test's), however often
    // the record is rebuilt.
    const int initAfter = GetScriptingInitCallbackCount();
    const int cleanupAfter = GetScriptingCleanupCallbackCount();
    EXPECT_LE(initAfter, initBefore + 1);
    EXPECT_LE(cleanupAfter, cleanupBefore + 1);
    EXPECT_GE(initAfter, 1);
    DestroyAudioManagedClasses();
    GetAudioManagedClasses();
    DestroyAudioManagedClasses();
    GetAudioManagedClasses();
    EXPECT_EQ(initAfter, GetScriptingInitCallbackCount());
    EXPECT_EQ(cleanupAfter, GetScriptingCleanupCallbackCount());
}

TEST_F(AudioManagedClassesTest, TheScriptingCleanupFreesTheRecordAndTheInitBuildsAFreshOne)
{
    ASSERT_NE(nullptr, GetAudioManagedClasses());
    g_CameraDeviceLookups = 0;
    CommonScriptingClasses common = {};
    ClearCommonScriptingClasses(common);
    // The domain's classes come back with the init list, the record with them: built once there,
    // and found afterwards without another build.
    SetupCommonScriptingClasses(common);
    EXPECT_EQ(1, g_CameraDeviceLookups);
    AudioManagedClasses* rebuilt = GetAudioManagedClasses();
    ASSERT_NE(nullptr, rebuilt);
    EXPECT_EQ(1, g_CameraDeviceLookups);
    EXPECT_FALSE(rebuilt->invokePCMReaderCallback.IsNull());
    EXPECT_NE(nullptr, rebuilt->webCamDevice);
    // Without the cleanup the record stays: a request builds nothing.
    EXPECT_EQ(rebuilt, GetAudioManagedClasses());
    ClearCommonScriptingClasses(common);
    SetupCommonScriptingClasses(common);
    EXPECT_EQ(2, g_CameraDeviceLookups);
    ClearCommonScriptingClasses(common);
}
} // namespace audio_managed_classes_tests

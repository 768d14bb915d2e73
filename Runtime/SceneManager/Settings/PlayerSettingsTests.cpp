#include "Runtime/SceneManager/Settings/PlayerSettings.h"

#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Screen/Cursor.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ProjectSettingsTestFixtures;

namespace
{
// A texture class for the default cursor: the engine's Texture2D has no factory yet.
enum : int32_t
{
    kCursorTextureClassID = 90501,
};
ClassRecord g_CursorTextureClassRecord = {};

class CursorTexture : public Object
{
public:
    CursorTexture(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_CursorTextureClassRecord; }
};

void RegisterCursorTextureClass(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_Texture2DClassRecord, &ObjectFactory<CursorTexture>, "CursorTexture",
                                              "", kCursorTextureClassID, 32, kClassRecordUnnumbered, 0, false, false,
                                              false, false, false, &g_CursorTextureClassRecord, nullptr, nullptr,
                                              nullptr});
}
const bool g_CursorTextureRegistered = ObjectTestFixtures::AddTestClassRegistration(&RegisterCursorTextureClass);

class TestGfxDevice : public NullGfxDevice
{
};

// The streamed form, written out field by field, for the expected bytes.
class StreamEncoder
{
public:
    StreamEncoder& Int(int32_t value) { return Put(&value, 4); }
    StreamEncoder& UInt(uint32_t value) { return Put(&value, 4); }
    StreamEncoder& Float(float value) { return Put(&value, 4); }
    StreamEncoder& Bool(bool value)
    {
        const uint8_t byte = value ? 1 : 0;
        return Put(&byte, 1);
    }
    StreamEncoder& Bools(int count, bool value)
    {
        for (int i = 0; i < count; ++i)
            Bool(value);
        return *this;
    }
    StreamEncoder& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    StreamEncoder& String(const char* text)
    {
        Int(static_cast<int32_t>(strlen(text)));
        Put(text, strlen(text));
        return Align();
    }
    // A reference without file references: the instance id, then a 64-bit 0.
    StreamEncoder& Reference(int32_t instanceID = 0)
    {
        Int(instanceID);
        const int64_t path = 0;
        return Put(&path, 8);
    }

    std::vector<uint8_t> bytes;

private:
    StreamEncoder& Put(const void* data, size_t count)
    {
        const uint8_t* first = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), first, first + count);
        return *this;
    }
};

// The defaults of a new object after reset, in the stored order.
std::vector<uint8_t> DefaultPlayerSettingsStream()
{
    StreamEncoder e;
    e.UInt(0).UInt(0).UInt(0).UInt(0);             // productGUID
    e.Bool(false).Align();                          // AndroidProfiler
    e.Int(4).Int(2);                                // defaultScreenOrientation, targetDevice
    e.Bool(false).Align();                          // useOnDemandResources
    e.Int(60).Align();                              // accelerometerFrequency
    e.String("").String("");                        // companyName, productName
    e.Reference();                                  // defaultCursor
    e.Float(0.0f).Float(0.0f);                      // cursorHotspot
    e.Float(0.13333334f).Float(0.17254902f).Float(0.21176471f).Float(1.0f);  // splash colour
    e.Bool(true).Bool(true).Align();                // splash screen, logo
    e.Float(1.0f).Int(1).Int(1).Int(0).Align();     // opacity, animation, logo style, draw mode
    e.Float(1.0f).Float(1.0f).Float(1.0f).Float(1.0f);  // zooms, aspects
    e.Float(0).Float(0).Float(1).Float(1).Float(0).Float(0).Float(1).Float(1);  // uvs
    e.Int(0);                                       // logos
    e.Reference().Reference().Reference();          // landscape, portrait, VR splash
    e.Reference();                                  // m_HolographicTrackingLossScreen
    e.Int(1024).Int(768).Int(960).Int(600).Int(0).Int(0);
    e.Bool(true).Bool(false).Align();               // m_MTRendering, m_MobileMTRendering
    e.Int(6).Int(1).Int(1).Int(1).Int(1).Int(1).Int(1);  // m_StackTraceTypes
    e.Int(-1).Int(-1).Int(-1).Int(0).Int(1);        // activity indicators, background, dialog
    e.Bools(7, true).Bool(false).Align();           // HTTP, autorotation, OS rotation, 32 bit; depth
    e.Bool(true).Bool(true).Bools(4, false).Bool(true).Bool(true);  // full screen .. usePlayerLog
    e.Bools(12, false).Bool(true).Align();          // bake .. visibleInBackground; fullscreen switch
    e.Int(0).Int(2).Int(1).Int(1).Align();          // job mode, mac, d3d9, d3d11
    e.UInt(0);                                      // xboxSpeechDB
    e.Bool(false).Align().Bool(false).Align().Bool(false).Align();
    e.Bool(false).Bool(true).Bool(false).Bool(false).Bool(false).Align();  // 3DS, 16 bit depth, alpha clear
    e.Int(0).Int(0).Int(1).Int(0).Int(0).Bool(true).Align();  // Xbox One, vertex memory, PSP2
    e.Int(0).Int(1).Bools(5, false).Bool(true).Align();       // Wii U
    e.Int(0);                                       // wiiUControllerCount
    e.Bools(5, true).Align();                       // aspect ratios
    e.String("com.Company.ProductName").String("1.0");
    e.Int(0);                                       // preloadedAssets
    e.Int(0).Bool(true).Bool(false).Align().Bool(false).Align();
    e.String("").String("").String("");             // cloud project, project, organization
    e.Bool(false);                                  // cloudEnabled
    return e.bytes;
}

std::vector<uint8_t> AsVector(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

class PlayerSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Settings = NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
        ASSERT_NE(nullptr, m_Settings);
        m_Settings->ResetToDefaults();
        for (int logType = 0; logType < 6; ++logType)
            m_SavedStackTraceTypes[logType] = GetStackTraceLogType(logType);
    }
    void TearDown() override
    {
        SetGlobalManager(kPlayerSettingsSlot, nullptr);
        SetGfxDevice(nullptr);
        SetDefaultCursor(nullptr, Vector2f(0.0f, 0.0f));
        for (int logType = 0; logType < 6; ++logType)
            SetStackTraceLogType(logType, m_SavedStackTraceTypes[logType]);
        DestroyObjectNow(m_Settings);
        for (Object* made : m_Made)
            DestroyObjectNow(made);
    }

    PlayerSettings* Make()
    {
        PlayerSettings* made = NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
        m_Made.push_back(made);
        return made;
    }

    PlayerSettings* m_Settings = nullptr;
    std::vector<Object*> m_Made;
    int m_SavedStackTraceTypes[6] = {};
};

TEST_F(PlayerSettingsTest, AResetObjectWritesExactlyTheDefaultsTable)
{
    EXPECT_EQ(DefaultPlayerSettingsStream(), AsVector(WrittenBytesOf(*m_Settings)));
    EXPECT_EQ(6u, m_Settings->m_StackTraceTypes.size());
    EXPECT_STREQ("com.Company.ProductName", m_Settings->bundleIdentifier.c_str());
    EXPECT_STREQ("", m_Settings->companyName.c_str());
    EXPECT_TRUE(m_Settings->absoluteURL.empty());
    EXPECT_TRUE(m_Settings->srcValue.empty());

    // A second reset over values away from the defaults writes the same table again.
    m_Settings->useOnDemandResources = true;
    m_Settings->AndroidProfiler = true;
    m_Settings->targetDevice = 7;
    m_Settings->accelerometerFrequency = 15;
    m_Settings->defaultScreenWidth = 5;
    m_Settings->ResetToDefaults();
    EXPECT_EQ(DefaultPlayerSettingsStream(), AsVector(WrittenBytesOf(*m_Settings)));
}

TEST_F(PlayerSettingsTest, TheDefaultsComeBackThroughEveryKind)
{
    const std::vector<uint8_t> defaults = DefaultPlayerSettingsStream();
    for (bool swapped : {false, true})
    {
        PlayerSettings* read = Make();
        ASSERT_TRUE(RoundTripThroughMemory(*m_Settings, *read, swapped)) << swapped;
        EXPECT_EQ(defaults, AsVector(WrittenBytesOf(*read))) << swapped;
    }
    // By name against the class's own tree, over an object that holds other values.
    PlayerSettings* byName = Make();
    byName->ResetToDefaults();
    byName->defaultScreenWidth = 5;
    byName->m_StackTraceTypes.resize(2);
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    m_Settings->SerializeTypeTree(generator);
    dynamic_array<uint8_t> bytes = WrittenBytesOf(*m_Settings);
    MemoryCacheReader cache(bytes);
    ASSERT_TRUE(SafeReadObject(*byName, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()), 0));
    EXPECT_EQ(defaults, AsVector(WrittenBytesOf(*byName)));
}

TEST_F(PlayerSettingsTest, TheGeneratedTypeTreeIsTheStoredForm)
{
    ExpectedTree e;
    const char* const kTexture = "PPtr<Texture2D>";
    e.Row(0, "Base", "PlayerSettings", -1, 0x8000, 10);
    e.Row(1, "productGUID", "GUID", 16);
    for (const char* part : {"data[0]", "data[1]", "data[2]", "data[3]"})
        e.Row(2, part, "unsigned int", 4);
    e.Row(1, "AndroidProfiler", "bool", 1, 0x4000).Row(1, "defaultScreenOrientation", "int", 4);
    e.Row(1, "targetDevice", "int", 4).Row(1, "useOnDemandResources", "bool", 1, 0x4000);
    e.Row(1, "accelerometerFrequency", "int", 4, 0x4000).String(1, "companyName").String(1, "productName");
    e.Reference(1, "defaultCursor", kTexture).Row(1, "cursorHotspot", "Vector2f", 8, 0x200000);
    e.Row(2, "x", "float", 4, 0x200000).Row(2, "y", "float", 4, 0x200000);
    // The splash screen's fields, inline.
    e.Row(1, "m_SplashScreenBackgroundColor", "ColorRGBA", 16, 0x200000);
    for (const char* part : {"r", "g", "b", "a"})
        e.Row(2, part, "float", 4, 0x200000);
    e.Row(1, "m_ShowZanthSplashScreen", "bool", 1).Row(1, "m_ShowZanthSplashLogo", "bool", 1, 0x4000);
    e.Row(1, "m_SplashScreenOverlayOpacity", "float", 4).Row(1, "m_SplashScreenAnimation", "int", 4);
    e.Row(1, "m_SplashScreenLogoStyle", "int", 4).Row(1, "m_SplashScreenDrawMode", "int", 4, 0x4000);
    for (const char* name : {"m_SplashScreenBackgroundAnimationZoom", "m_SplashScreenLogoAnimationZoom",
                             "m_SplashScreenBackgroundLandscapeAspect", "m_SplashScreenBackgroundPortraitAspect"})
        e.Row(1, name, "float", 4);
    for (const char* name : {"m_SplashScreenBackgroundLandscapeUvs", "m_SplashScreenBackgroundPortraitUvs"})
    {
        e.Row(1, name, "Rectf", 16, 0, 2);
        for (const char* part : {"x", "y", "width", "height"})
            e.Row(2, part, "float", 4);
    }
    e.Row(1, "m_SplashScreenLogos", "vector", -1, 0x8000).ArrayOf(2, 0x8000);
    e.Row(3, "data", "SplashScreenLogo", 16, 0x8000).Reference(4, "logo", "PPtr<Sprite>");
    e.Row(4, "duration", "float", 4, 0x4000);
    e.Reference(1, "m_SplashScreenBackgroundLandscape", kTexture);
    e.Reference(1, "m_SplashScreenBackgroundPortrait", kTexture);
    e.Reference(1, "m_VirtualRealitySplashScreen", kTexture);
    e.Reference(1, "m_HolographicTrackingLossScreen", kTexture);
    for (const char* name : {"defaultScreenWidth", "defaultScreenHeight", "defaultScreenWidthWeb",
                             "defaultScreenHeightWeb", "m_StereoRenderingPath", "m_ActiveColorSpace"})
        e.Row(1, name, "int", 4);
    e.Row(1, "m_MTRendering", "bool", 1).Row(1, "m_MobileMTRendering", "bool", 1, 0x4000);
    e.Row(1, "m_StackTraceTypes", "vector", -1).ArrayOf(2).Row(3, "data", "int", 4);
    for (const char* name : {"iosShowActivityIndicatorOnLoading", "androidShowActivityIndicatorOnLoading",
                             "tizenShowActivityIndicatorOnLoading", "iosAppInBackgroundBehavior",
                             "displayResolutionDialog"})
        e.Row(1, name, "int", 4);
    for (const char* name : {"iosAllowHTTPDownload", "allowedAutorotateToPortrait",
                             "allowedAutorotateToPortraitUpsideDown", "allowedAutorotateToLandscapeRight",
                             "allowedAutorotateToLandscapeLeft", "useOSAutorotation", "use32BitDisplayBuffer"})
        e.Row(1, name, "bool", 1);
    e.Row(1, "disableDepthAndStencilBuffers", "bool", 1, 0x4000);
    for (const char* name :
         {"defaultIsFullScreen", "defaultIsNativeResolution", "runInBackground", "captureSingleScreen",
          "muteOtherAudioSources", "Prepare IOS For Recording", "submitAnalytics", "usePlayerLog",
          "bakeCollisionMeshes", "forceSingleInstance", "resizableWindow", "reservedFlag", "gpuSkinning",
          "graphicsJobs", "xboxPIXTextureCapture", "xboxEnableAvatar", "xboxEnableKinect",
          "xboxEnableKinectAutoTracking", "xboxEnableFitness", "visibleInBackground"})
        e.Row(1, name, "bool", 1);
    e.Row(1, "allowFullscreenSwitch", "bool", 1, 0x4000);
    e.Row(1, "graphicsJobMode", "int", 4).Row(1, "macFullscreenMode", "int", 4);
    e.Row(1, "d3d9FullscreenMode", "int", 4).Row(1, "d3d11FullscreenMode", "int", 4, 0x4000);
    e.Row(1, "xboxSpeechDB", "unsigned int", 4);
    for (const char* name : {"xboxEnableHeadOrientation", "xboxEnableGuest", "xboxEnablePIXSampling"})
        e.Row(1, name, "bool", 1, 0x4000);
    for (const char* name :
         {"n3dsDisableStereoscopicView", "n3dsEnableSharedListOpt", "n3dsEnableVSync", "uiUse16BitDepthBuffer"})
        e.Row(1, name, "bool", 1);
    e.Row(1, "ignoreAlphaClear", "bool", 1, 0x4000);
    for (const char* name : {"xboxOneResolution", "xboxOneMonoLoggingLevel", "xboxOneLoggingLevel",
                             "videoMemoryForVertexBuffers", "psp2PowerMode"})
        e.Row(1, name, "int", 4);
    e.Row(1, "psp2AcquireBGM", "bool", 1, 0x4000);
    e.Row(1, "wiiUTVResolution", "int", 4).Row(1, "wiiUGamePadMSAA", "int", 4);
    for (const char* name : {"wiiUSupportsNunchuk", "wiiUSupportsClassicController", "wiiUSupportsBalanceBoard",
                             "wiiUSupportsMotionPlus", "wiiUSupportsProController"})
        e.Row(1, name, "bool", 1);
    e.Row(1, "wiiUAllowScreenCapture", "bool", 1, 0x4000).Row(1, "wiiUControllerCount", "int", 4);
    e.Row(1, "m_SupportedAspectRatios", "AspectRatios", 5, 0x8000);
    for (const char* ratio : {"4:3", "5:4", "16:10", "16:9"})
        e.Row(2, ratio, "bool", 1);
    e.Row(2, "Others", "bool", 1, 0x4000);
    e.String(1, "bundleIdentifier").String(1, "bundleVersion");
    e.Row(1, "preloadedAssets", "vector", -1).ArrayOf(2).Reference(3, "data", "PPtr<Object>");
    e.Row(1, "metroInputSource", "int", 4).Row(1, "m_HolographicPauseOnTrackingLoss", "bool", 1);
    e.Row(1, "xboxOneDisableKinectGpuReservation", "bool", 1, 0x4000);
    e.Row(1, "protectGraphicsMemory", "bool", 1, 0x4000);
    e.String(1, "cloudProjectId").String(1, "projectName").String(1, "organizationId");
    e.Row(1, "cloudEnabled", "bool", 1);
    EXPECT_EQ(e.rows, GeneratedRowsOf(*m_Settings));
}

TEST_F(PlayerSettingsTest, CaptureDisplayIsWrittenAsItStoodAndHeldAsAFullscreenWindow)
{
    m_Settings->macFullscreenMode = 0;
    const std::vector<uint8_t> written = AsVector(WrittenBytesOf(*m_Settings));
    EXPECT_EQ(1, m_Settings->macFullscreenMode);
    // The stored 0 sits where the default stream holds 2.
    const std::vector<uint8_t> expected = DefaultPlayerSettingsStream();
    ASSERT_EQ(expected.size(), written.size());
    size_t differences = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != written[i])
        {
            ++differences;
            EXPECT_EQ(2, expected[i]);
            EXPECT_EQ(0, written[i]);
        }
    EXPECT_EQ(1u, differences);

    // Read back in every reading kind, a stored 0 is held as 1.
    for (bool swapped : {false, true})
    {
        m_Settings->macFullscreenMode = 0;
        PlayerSettings* read = Make();
        ASSERT_TRUE(RoundTripThroughMemory(*m_Settings, *read, swapped));
        EXPECT_EQ(1, read->macFullscreenMode);
    }
    // The reference walk applies the same rule.
    m_Settings->macFullscreenMode = 0;
    PPtrRemapper walk(0, false);
    m_Settings->SerializeRemap(walk);
    EXPECT_EQ(1, m_Settings->macFullscreenMode);
    m_Settings->SetMacFullscreenMode(2);
    EXPECT_EQ(2, m_Settings->macFullscreenMode);
}

// Records the references a walk offers, in order.
class RecordingRemap : public RemapFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        seen.push_back(instanceID);
        return instanceID + 1000;
    }
    std::vector<int32_t> seen;
};

TEST_F(PlayerSettingsTest, TheReferenceWalkVisitsTheCursorTheSplashImagesTheTrackingImageAndThePreloadedAssets)
{
    m_Settings->defaultCursor.instanceID = 2;
    SplashScreenLogo logo;
    logo.logo.instanceID = 4;
    m_Settings->m_SplashScreen.m_SplashScreenLogos.push_back(logo);
    logo.logo.instanceID = 6;
    m_Settings->m_SplashScreen.m_SplashScreenLogos.push_back(logo);
    m_Settings->m_SplashScreen.m_SplashScreenBackgroundLandscape.instanceID = 8;
    m_Settings->m_SplashScreen.m_SplashScreenBackgroundPortrait.instanceID = 10;
    m_Settings->m_SplashScreen.m_VirtualRealitySplashScreen.instanceID = 12;
    m_Settings->m_HolographicTrackingLossScreen.instanceID = 14;
    m_Settings->preloadedAssets.push_back(ObjectReference{16});
    m_Settings->preloadedAssets.push_back(ObjectReference{18});
    m_Settings->m_SplashScreen.m_SplashScreenBackgroundLandscapeAspect = -1.0f;

    RecordingRemap functor;
    PPtrRemapper walk(0, true);
    walk.SetGenerateIDFunctor(&functor);
    m_Settings->SerializeRemap(walk);
    EXPECT_EQ((std::vector<int32_t>{2, 4, 6, 8, 10, 12, 14, 16, 18}), functor.seen);
    EXPECT_EQ(1002, m_Settings->defaultCursor.instanceID);
    EXPECT_EQ(1018, m_Settings->preloadedAssets[1].instanceID);
    EXPECT_EQ(1006, m_Settings->m_SplashScreen.m_SplashScreenLogos[1].logo.instanceID);
    // The walk clamps the aspect as every kind does.
    EXPECT_EQ(0.0f, m_Settings->m_SplashScreen.m_SplashScreenBackgroundLandscapeAspect);
}

// Data of the time before the renames, read by name.
struct PlayerSettingsBeforeRenames
{
    int32_t defaultWebScreenWidth = 800;
    int32_t defaultWebScreenHeight = 500;
    InlineString iPhoneBundleIdentifier{"com.Old.Game"};
    InlineString iPhoneBundleVersion{"0.9"};
    bool enableHWStatistics = false;
    bool singlePassStereoRendering = true;
    bool overrideIPodMusic = true;

    static const char* GetTypeName() { return "PlayerSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(8);
        transfer.Transfer(defaultWebScreenWidth, "defaultWebScreenWidth");
        transfer.Transfer(defaultWebScreenHeight, "defaultWebScreenHeight");
        transfer.Transfer(iPhoneBundleIdentifier, "iPhoneBundleIdentifier");
        transfer.Transfer(iPhoneBundleVersion, "iPhoneBundleVersion");
        transfer.Transfer(enableHWStatistics, "enableHWStatistics");
        transfer.Transfer(singlePassStereoRendering, "singlePassStereoRendering");
        transfer.Transfer(overrideIPodMusic, "Override IPod Music");
    }
};

TEST_F(PlayerSettingsTest, FieldsStoredUnderTheirFormerNamesAreReadByName)
{
    ConversionsScope conversions;
    PlayerSettingsBeforeRenames stored;
    for (bool swapped : {false, true})
    {
        PlayerSettings* read = Make();
        ASSERT_TRUE(ReadByNameFrom(stored, *read, swapped));
        EXPECT_EQ(800, read->defaultScreenWidthWeb);
        EXPECT_EQ(500, read->defaultScreenHeightWeb);
        EXPECT_STREQ("com.Old.Game", read->bundleIdentifier.c_str());
        EXPECT_STREQ("0.9", read->bundleVersion.c_str());
        EXPECT_FALSE(read->submitAnalytics);
        // A stored bool becomes the single-pass path.
        EXPECT_EQ(1, read->m_StereoRenderingPath);
        EXPECT_TRUE(read->muteOtherAudioSources);
        // Fields the old data lacks keep their reset values.
        EXPECT_EQ(1024, read->defaultScreenWidth);
        EXPECT_EQ(6u, read->m_StackTraceTypes.size());
    }
}

struct PlayerSettingsWithFewFields
{
    InlineString productName{"Game"};
    dynamic_array<int32_t> m_StackTraceTypes{kMemTest};
    int32_t m_ActiveColorSpace = 0;

    static const char* GetTypeName() { return "PlayerSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(10);
        transfer.Transfer(productName, "productName");
        transfer.Transfer(m_StackTraceTypes, "m_StackTraceTypes");
        transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    }
};

TEST_F(PlayerSettingsTest, MissingFieldsKeepTheResetValuesAndEveryReadRepairsTheStackTraceTypes)
{
    PlayerSettingsWithFewFields stored;
    stored.m_StackTraceTypes.push_back(2);
    stored.m_StackTraceTypes.push_back(0);
    stored.m_ActiveColorSpace = 7;
    PlayerSettings* read = Make();
    ASSERT_TRUE(ReadByNameFrom(stored, *read));
    EXPECT_STREQ("1.0", read->bundleVersion.c_str());
    EXPECT_STREQ("", read->companyName.c_str());
    EXPECT_STREQ("Game", read->productName.c_str());
    // Right after the read, before anything wakes the object.
    EXPECT_EQ((std::vector<int32_t>{2, 0, 1, 1, 1, 1}),
              std::vector<int32_t>(read->m_StackTraceTypes.begin(), read->m_StackTraceTypes.end()));
    EXPECT_EQ(1, read->m_ActiveColorSpace);

    // The plain path too: a stored array of eight entries keeps six.
    PlayerSettings* source = Make();
    source->ResetToDefaults();
    source->m_StackTraceTypes.resize(8, 2);
    PlayerSettings* plain = Make();
    ASSERT_TRUE(RoundTripThroughMemory(*source, *plain, false));
    EXPECT_EQ((std::vector<int32_t>{1, 1, 1, 1, 1, 1}),
              std::vector<int32_t>(plain->m_StackTraceTypes.begin(), plain->m_StackTraceTypes.end()));
}

TEST_F(PlayerSettingsTest, StoredCountsBeyondTheDataReadAsEmptyArraysAndSixStackTraceTypes)
{
    struct Case
    {
        const char* what;
        void (*fill)(PlayerSettings&);
        // The words that follow the count in the written bytes.
        std::vector<int32_t> following;
        // The length of the array read, for the arrays the data may leave empty.
        size_t (*readCount)(const PlayerSettings&);
        // The six types after the read, where the data named others.
        std::vector<int32_t> stackTraceTypes;
    };
    const Case cases[] = {
        {"stack-trace types",
         [](PlayerSettings& s) {
             const int32_t types[] = {2, 0, 2, 0, 2, 2};
             for (int i = 0; i < 6; ++i)
                 s.m_StackTraceTypes[i] = types[i];
         },
         {2, 0, 2, 0, 2, 2}, nullptr, {1, 1, 1, 1, 1, 1}},
        // A reference of memory data: the instance id, then a path id of 0.
        {"preloaded assets", [](PlayerSettings& s) { s.preloadedAssets.push_back(ObjectReference{0x13572468}); },
         {0x13572468, 0, 0}, [](const PlayerSettings& s) { return s.preloadedAssets.size(); }, {}},
        {"splash-screen logos",
         [](PlayerSettings& s) { s.m_SplashScreen.m_SplashScreenLogos.push_back(SplashScreenLogo{{0x2468ACE0}, 0.0f}); },
         {0x2468ACE0, 0, 0}, [](const PlayerSettings& s) { return s.m_SplashScreen.m_SplashScreenLogos.size(); },
         {}},
    };
    for (const Case& c : cases)
    {
        m_Settings->ResetToDefaults();
        c.fill(*m_Settings);
        dynamic_array<uint8_t> bytes = WrittenBytesOf(*m_Settings);
        ASSERT_TRUE(OverstateCountBefore(bytes, c.following)) << c.what;
        PlayerSettings* read = NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
        {
            LogCapture log;
            ObjectTestFixtures::SilencedConsole quiet;
            ReadStreamedFrom(*read, bytes);
            EXPECT_FALSE(log.Entries().empty()) << c.what;
        }
        if (c.readCount != nullptr)
        {
            EXPECT_EQ(0u, c.readCount(*read)) << c.what;
        }
        // Whatever the data did, the log gets six types when the object wakes.
        ASSERT_EQ(6u, read->m_StackTraceTypes.size()) << c.what;
        if (!c.stackTraceTypes.empty())
        {
            EXPECT_EQ(c.stackTraceTypes,
                      std::vector<int32_t>(read->m_StackTraceTypes.begin(), read->m_StackTraceTypes.end()));
        }
        DestroyObjectNow(read);
    }
}

TEST_F(PlayerSettingsTest, TheConsistencyCheckClampsTheColorSpaceAndResizesTheStackTraceTypes)
{
    struct Case
    {
        int32_t stored;
        int32_t kept;
    };
    for (Case c : {Case{7, 1}, Case{-3, 0}, Case{1, 1}, Case{0, 0}})
    {
        m_Settings->m_ActiveColorSpace = c.stored;
        m_Settings->CheckConsistency();
        EXPECT_EQ(c.kept, m_Settings->m_ActiveColorSpace) << c.stored;
    }
    m_Settings->m_StackTraceTypes.clear();
    m_Settings->m_StackTraceTypes.push_back(0);
    m_Settings->m_StackTraceTypes.push_back(2);
    m_Settings->m_StackTraceTypes.push_back(0);
    m_Settings->CheckConsistency();
    EXPECT_EQ((std::vector<int32_t>{0, 2, 0, 1, 1, 1}),
              std::vector<int32_t>(m_Settings->m_StackTraceTypes.begin(), m_Settings->m_StackTraceTypes.end()));
    m_Settings->m_StackTraceTypes.resize(9, 2);
    m_Settings->CheckConsistency();
    EXPECT_EQ(6u, m_Settings->m_StackTraceTypes.size());
    EXPECT_EQ(2, m_Settings->m_StackTraceTypes[1]);
}

TEST_F(PlayerSettingsTest, AfterLoadHandsTheStackTraceTypesToTheLogAndTheCursorOnlyWithADevice)
{
    for (int logType = 0; logType < 6; ++logType)
        m_Settings->m_StackTraceTypes[logType] = logType % 3;
    CursorTexture* texture = static_cast<CursorTexture*>(
        Object::CreateByFactory(&g_CursorTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, texture);
    m_Made.push_back(texture);
    m_Settings->defaultCursor.instanceID = texture->GetInstanceID();
    m_Settings->cursorHotspot = Vector2f(3.0f, 4.0f);

    // Mode 3 (from a file), and mode 1 without a device: only the stack-trace types.
    for (int32_t mode : {3, 1})
    {
        SetAllStackTraceLogTypes(2);
        m_Settings->AfterLoad(mode);
        for (int logType = 0; logType < 6; ++logType)
            EXPECT_EQ(logType % 3, GetStackTraceLogType(logType)) << logType;
        EXPECT_EQ(nullptr, GetDefaultCursor().texture);
    }
    TestGfxDevice device;
    SetGfxDevice(&device);
    m_Settings->AfterLoad(3);
    EXPECT_EQ(nullptr, GetDefaultCursor().texture);
    m_Settings->AfterLoad(2);
    EXPECT_EQ(texture, GetDefaultCursor().texture);
    EXPECT_EQ(3.0f, GetDefaultCursor().hotspot.x);
    EXPECT_EQ(4.0f, GetDefaultCursor().hotspot.y);

    // A null reference, or an object that is no texture, restores the system cursor.
    m_Settings->defaultCursor.instanceID = 0;
    m_Settings->AfterLoad(1);
    EXPECT_EQ(nullptr, GetDefaultCursor().texture);
    ObjectTestFixtures::TestObject* notATexture = ObjectTestFixtures::NewTestObject();
    m_Made.push_back(notATexture);
    SetDefaultCursor(texture, Vector2f(0.0f, 0.0f));
    m_Settings->defaultCursor.instanceID = notATexture->GetInstanceID();
    m_Settings->ApplyDefaultCursor();
    EXPECT_EQ(nullptr, GetDefaultCursor().texture);
}

TEST_F(PlayerSettingsTest, AfterLoadOfAnObjectNeverReadOrResetAppliesSixDefaultTypes)
{
    PlayerSettings* fresh = Make();
    EXPECT_TRUE(fresh->m_StackTraceTypes.empty());
    SetAllStackTraceLogTypes(0);
    fresh->AfterLoad(kAfterLoadFromSerializedFile);
    for (int logType = 0; logType < 6; ++logType)
        EXPECT_EQ(1, GetStackTraceLogType(logType)) << logType;
}

TEST_F(PlayerSettingsTest, TheGraphicsReadyCallbackAppliesTheCursorOfTheLoadedSettings)
{
    CursorTexture* texture = static_cast<CursorTexture*>(
        Object::CreateByFactory(&g_CursorTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    m_Made.push_back(texture);
    m_Settings->defaultCursor.instanceID = texture->GetInstanceID();
    // Without loaded settings there is nothing to apply.
    PlayerSettings::OnGraphicsReady();
    EXPECT_EQ(nullptr, GetDefaultCursor().texture);
    SetGlobalManager(kPlayerSettingsSlot, m_Settings);
    PlayerSettings::OnGraphicsReady();
    EXPECT_EQ(texture, GetDefaultCursor().texture);
}

// Device creation reads and writes the choice through the installed queries: the loaded settings'
// own value, either way, and false with no settings loaded.
TEST_F(PlayerSettingsTest, TheDeviceReadsTheGraphicsJobsChoiceOfTheLoadedSettingsOnly)
{
    m_Settings->graphicsJobs = true;
    EXPECT_FALSE(GetGraphicsJobsSetting());
    SetGlobalManager(kPlayerSettingsSlot, m_Settings);
    EXPECT_TRUE(GetGraphicsJobsSetting());
    m_Settings->graphicsJobs = false;
    EXPECT_FALSE(GetGraphicsJobsSetting());
    SetGlobalManager(kPlayerSettingsSlot, nullptr);
}

TEST_F(PlayerSettingsTest, TheActiveColorSpaceIsMinusOneUntilTheSettingsAreLoadedAndNeverCached)
{
    EXPECT_EQ(nullptr, GetPlayerSettingsPtr());
    EXPECT_EQ(-1, GetActiveColorSpace());
    SetGlobalManager(kPlayerSettingsSlot, m_Settings);
    EXPECT_EQ(m_Settings, GetPlayerSettingsPtr());
    EXPECT_EQ(0, GetActiveColorSpace());
    m_Settings->SetColorSpace(1);
    EXPECT_EQ(1, GetActiveColorSpace());
    m_Settings->m_ActiveColorSpace = 0;
    EXPECT_EQ(0, GetActiveColorSpace());
    SetGlobalManager(kPlayerSettingsSlot, nullptr);
    EXPECT_EQ(-1, GetActiveColorSpace());
}
}

#include "Runtime/VR/Module/VRDeviceRegistry.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/VR/Module/Testing/VRTestFixtures.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Plug-ins built for the 32-bit player and for this one share every field before the first entry
// point: a reordered or resized field moves one of these.
TEST(VRPluginInterface, FieldsBeforeTheEntryPointsKeepTheirOffsets)
{
    struct Case
    {
        size_t actual;
        size_t expected;
        const char* field;
    };
    const Case cases[] = {
        {offsetof(EyeTextureDesc, eyeWidth), 4, "eyeWidth"},
        {offsetof(EyeTextureDesc, ringSize), 16, "ringSize"},
        {offsetof(EyeTextureDesc, alwaysCopy), 20, "alwaysCopy"},
        {offsetof(EyeTextureDesc, noWidthAlignment), 23, "noWidthAlignment"},
        {offsetof(VRDeviceInfo, fieldOfView), 64, "fieldOfView"},
        {offsetof(VRDeviceInfo, eyeAspect), 68, "eyeAspect"},
        {offsetof(VRDeviceInfo, viewportRect), 72, "viewportRect"},
        {offsetof(VRDeviceInfo, mirrorRect), 88, "mirrorRect"},
        {offsetof(VRDeviceInfo, value104), 104, "value104"},
        {offsetof(VRDeviceInfo, eyeTextureDesc) + offsetof(EyeTextureDesc, eyeWidth), 112, "eye width"},
        {offsetof(VRDeviceInfo, eyeTextureDesc) + offsetof(EyeTextureDesc, ringSize), 124, "ring size"},
        {offsetof(VRDeviceInfo, mirrorMode), 132, "mirrorMode"},
        {offsetof(VRDeviceInfo, flag136), 136, "flag136"},
        {offsetof(VRDeviceInfo, syncMode), 140, "syncMode"},
        {offsetof(VRDeviceInfo, noHeadsetCulling), 148, "noHeadsetCulling"},
        {offsetof(VRDeviceInfo, tracksNodes), 150, "tracksNodes"},
        {offsetof(VRDeviceInfo, hasMirrorRect), 155, "hasMirrorRect"},
        {offsetof(VRDeviceInfo, pauseInBackground), 156, "pauseInBackground"},
        {offsetof(VRDeviceInfo, value160), 160, "value160"},
        {offsetof(VRDeviceDescriptor, description), 64, "description"},
        {offsetof(VRDeviceDescriptor, flag260), 260, "flag260"},
        {offsetof(VRDeviceDescriptor, flag261), 261, "flag261"},
        {offsetof(VRDeviceDescriptor, stereoBackBuffer), 262, "stereoBackBuffer"},
        {offsetof(VRDeviceDescriptor, initialize), 264, "initialize"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.actual) << c.field;
    // Past the entry points the sizes follow the word size: 256 and 668 bytes with 32-bit entries.
    const size_t entry = sizeof(void (*)());
    EXPECT_EQ(offsetof(VRDeviceInfo, restartQuery) + entry, sizeof(VRDeviceInfo));
    EXPECT_EQ(offsetof(VRDeviceDescriptor, getAudioInputId) + entry + 384, sizeof(VRDeviceDescriptor));
}

class VRDeviceInterfaceCounter : public VRDeviceInterface
{
public:
    void InvalidateEyeTextures() override { ++invalidations; }
    int invalidations = 0;
};

// A device that keeps the interface's own eye aspect over eye textures of the given size.
class SizedEyesDevice : public VRDeviceInterface
{
public:
    SizedEyesDevice(int width, int height) : m_Width(width), m_Height(height) {}
    void InvalidateEyeTextures() override {}
    int GetEyeTextureWidth() const override { return m_Width; }
    int GetEyeTextureHeight() const override { return m_Height; }

private:
    int m_Width;
    int m_Height;
};

// The interface's eye aspect is the viewport's part of the eye texture, width over height; 1 where
// that part has no height.
TEST(VRDeviceInterface, TheEyeAspectIsTheViewportsPartOfTheEyeTextureAndOneWithoutAHeight)
{
    const struct
    {
        int width, height;
        Rectf viewport;
        float aspect;
    } cases[] = {
        {40, 20, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 2.0f},
        {40, 20, Rectf(0.5f, 0.0f, 0.5f, 0.25f), 4.0f},
        {40, 0, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f},
        {40, 20, Rectf(0.0f, 0.0f, 1.0f, 0.0f), 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.aspect, SizedEyesDevice(c.width, c.height).GetEyeAspect(c.viewport, 0, 0))
            << c.width << "x" << c.height << " " << c.viewport.height;
}

class VRDeviceRegistryTest : public testing::Test
{
protected:
    void TearDown() override { SetVRInterface(nullptr); }

    void Enable(const std::vector<const char*>& names) { m_Settings.Enable(names); }

    static VRDeviceDescriptor Named(const char* name, const char* description = "")
    {
        VRDeviceDescriptor descriptor;
        std::memset(&descriptor, 0, sizeof(descriptor));
        std::strncpy(descriptor.name, name, sizeof(descriptor.name));
        std::strncpy(descriptor.description, description, sizeof(descriptor.description) - 1);
        return descriptor;
    }

    static std::vector<std::string> RegisteredNames()
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < GetVRDeviceCount(); ++i)
            names.emplace_back(VRDeviceDescriptorName(*GetVRDevice(i)));
        return names;
    }

    VRTestFixtures::ScopedBuildSettings m_Settings;
    BuildSettings* m_Build = m_Settings.build;
};

TEST_F(VRDeviceRegistryTest, InterfaceIsPublishedUnderItsFourWordsAtRuntimeInitialisation)
{
    const uint32_t words[4] = {0x22f14e65u, 0x3c1feeffu, 0x19682df3u, 0x80ccba4fu};
    PluginInterfaceGUID guid;
    std::memcpy(&guid, words, sizeof(guid));
    const VRPluginInterface* plugin =
        static_cast<const VRPluginInterface*>(GetPluginInterfaceTable()->GetInterface(&guid));
    ASSERT_NE(nullptr, plugin);
    EXPECT_EQ(plugin, FindVRPluginInterface());
    ASSERT_NE(nullptr, plugin->RegisterVRDevice);

    Enable({"testhmd"});
    plugin->RegisterVRDevice(Named("testhmd", "through the table"));
    ASSERT_NE(nullptr, FindVRDevice("testhmd"));
    EXPECT_STREQ("through the table", FindVRDevice("testhmd")->description);
}

TEST_F(VRDeviceRegistryTest, BuiltinRegistrationKeepsOnlyTheEnabledNames)
{
    struct Case
    {
        std::vector<const char*> enabled;
        std::vector<std::string> registered;
    };
    const Case cases[] = {
        {{}, {}},
        {{"STEREO"}, {"stereo"}},
        {{"stereo", "None"}, {"stereo", "None"}},
        {{"split", "stereo"}, {"stereo", "split"}},
        {{"sp lit", "Split"}, {"split"}},
    };
    for (const Case& c : cases)
    {
        ClearVRDeviceRegistry();
        m_Build->enabledVRDevices.clear();
        for (const char* name : c.enabled)
            m_Build->enabledVRDevices.push_back(InlineString(name));
        RegisterBuiltinVRDevices();
        EXPECT_EQ(c.registered, RegisteredNames()) << c.enabled.size() << " enabled";
    }
}

TEST_F(VRDeviceRegistryTest, LookUpComparesNamesIgnoringOnlyASCIICase)
{
    Enable({"split", "caf\xC3\xA9", "stereo"});
    RegisterBuiltinVRDevices();
    RegisterVRDevice(Named("caf\xC3\xA9"));

    EXPECT_EQ(FindVRDevice("split"), FindVRDevice("Split"));
    EXPECT_NE(nullptr, FindVRDevice("SPLIT"));
    EXPECT_EQ(nullptr, FindVRDevice("split "));
    EXPECT_EQ(nullptr, FindVRDevice(""));
    EXPECT_NE(nullptr, FindVRDevice("CAF\xC3\xA9"));
    // Bytes above 127 are not letters to lower: É (C3 89) is not é (C3 A9).
    EXPECT_EQ(nullptr, FindVRDevice("CAF\xC3\x89"));
}

TEST_F(VRDeviceRegistryTest, RegisteringANameAgainReplacesItAtTheEnd)
{
    Enable({"stereo", "split"});
    RegisterBuiltinVRDevices();
    RegisterVRDevice(Named("Stereo", "second"));

    EXPECT_EQ((std::vector<std::string>{"split", "Stereo"}), RegisteredNames());
    EXPECT_STREQ("second", FindVRDevice("stereo")->description);
    EXPECT_EQ(nullptr, FindVRDevice("stereo")->initialize);
    // The list by position: the last entry, and nothing one past it.
    ASSERT_EQ(2u, GetVRDeviceCount());
    EXPECT_EQ("Stereo", VRDeviceDescriptorName(*GetVRDevice(1)));
    EXPECT_EQ(nullptr, GetVRDevice(2));
}

TEST_F(VRDeviceRegistryTest, NameWithoutTerminatorIsReadAsItsSixtyFourBytes)
{
    const std::string full(64, 'n');
    Enable({full.c_str(), std::string(63, 'n').c_str()});
    VRDeviceDescriptor unterminated = Named("");
    std::memset(unterminated.name, 'n', sizeof(unterminated.name));
    std::strcpy(unterminated.description, "tail");
    RegisterVRDevice(unterminated);
    RegisterVRDevice(Named(std::string(63, 'n').c_str()));

    EXPECT_EQ((std::vector<std::string>{full, std::string(63, 'n')}), RegisteredNames());
    EXPECT_NE(nullptr, FindVRDevice(full));
    EXPECT_EQ(nullptr, FindVRDevice(full + "tail"));
}

TEST_F(VRDeviceRegistryTest, BuiltinDevicesFillTheirInformationBlocks)
{
    Enable({"stereo", "split", "None"});
    RegisterBuiltinVRDevices();

    const VRDeviceDescriptor* stereo = FindVRDevice("stereo");
    ASSERT_NE(nullptr, stereo);
    EXPECT_STREQ("Stereo Display (non head-mounted)", stereo->description);
    EXPECT_EQ(1, stereo->stereoBackBuffer);
    ASSERT_NE(nullptr, stereo->initialize);
    ASSERT_NE(nullptr, stereo->isPresent);
    EXPECT_TRUE(stereo->isPresent());
    VRDeviceInfo info;
    std::memset(&info, 0, sizeof(info));
    EXPECT_TRUE(stereo->initialize(&info));
    EXPECT_EQ(1, info.noHeadsetCulling);
    EXPECT_EQ(1, info.negateEyeOffsets);
    EXPECT_EQ(0, info.eyeTextureDesc.ringSize);

    const VRDeviceDescriptor* split = FindVRDevice("split");
    ASSERT_NE(nullptr, split);
    EXPECT_STREQ("Split Stereo Display (non head-mounted)", split->description);
    EXPECT_EQ(1, split->flag260);
    EXPECT_EQ(0, split->stereoBackBuffer);
    std::memset(&info, 0, sizeof(info));
    ASSERT_NE(nullptr, split->initialize);
    EXPECT_TRUE(split->initialize(&info));
    EXPECT_EQ(kVREyeTextureSeparate | kVREyeTextureDoubleWide, info.eyeTextureDesc.supportedLayouts);
    EXPECT_EQ(1, info.eyeTextureDesc.ringSize);
    EXPECT_EQ(1, info.eyeTextureDesc.noWidthAlignment);
    EXPECT_EQ(3, info.mirrorMode);
    EXPECT_EQ(0u, info.eyeTextureDesc.eyeWidth);
    EXPECT_EQ(0u, info.eyeTextureDesc.eyeHeight);
    EXPECT_EQ(0, info.noHeadsetCulling);

    const VRDeviceDescriptor* none = FindVRDevice("none");
    ASSERT_NE(nullptr, none);
    EXPECT_STREQ("None", none->name);
    EXPECT_STREQ("None", none->description);
    EXPECT_EQ(nullptr, none->initialize);
    EXPECT_EQ(nullptr, none->isPresent);
}

TEST_F(VRDeviceRegistryTest, ReallocationRequestReachesTheCurrentDeviceOnly)
{
    const VRPluginInterface* plugin = FindVRPluginInterface();
    ASSERT_NE(nullptr, plugin);
    plugin->RequestEyeTextureReallocation();

    VRDeviceInterfaceCounter device;
    SetVRInterface(&device);
    plugin->RequestEyeTextureReallocation();
    plugin->RequestEyeTextureReallocation();
    EXPECT_EQ(2, device.invalidations);
}
} // namespace

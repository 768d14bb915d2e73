// The mixer asset's objects over the kit's buffer output: which mixer a group or a snapshot names,
// and the runtime data of a mixer that outlives the mixer it outputs into.

#include "Runtime/Audio/Mixer/AudioMixer.h"

#include "Runtime/Audio/Core/AudioMixerHooks.h"
#include "Runtime/Audio/Mixer/AudioMixerGroup.h"
#include "Runtime/Audio/Mixer/Testing/AudioMixerTestSupport.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

// This program's asset tests make the mixer's objects.
const bool g_AudioMixerClassesForTests = ObjectTestFixtures::AddTestClassRegistration(&RegisterAudioMixerClasses);

namespace
{
const char kNotInitialized[] = "Mixer is not initialized";

class AudioMixerAssetTest : public StartedAudioManagerFixture
{
protected:
    void TearDown() override
    {
        m_Assets.DestroyAll();
        AudioManagerFixture::TearDown();
    }
    void Destroy(Object* asset)
    {
        m_Assets.Forget(asset);
        DestroyObjectNow(asset);
    }
    // The kit group that the mixer's master output hangs under.
    SoundKit::ChannelGroup* OutputOf(AudioMixer* mixer)
    {
        SoundKit::ChannelGroup* master = mixer->GetGroupChannelGroup(m_Assets.GroupOf(mixer, 0)->m_GroupID);
        SoundKit::ChannelGroup* parent = nullptr;
        if (master != nullptr)
            master->getParentGroup(&parent);
        return parent;
    }

    TestMixerAssets m_Assets;
};

TEST_F(AudioMixerAssetTest, AGroupOrSnapshotAnswersItsMixerOnlyWhereItsReferenceNamesALoadedMixer)
{
    AudioMixer* mixer = m_Assets.NewMixer("Mixer", AudioMixerWriter::ThreeGroupMixer());
    AudioMixer* gone = m_Assets.NewMixer("Gone", AudioMixerWriter::ThreeGroupMixer());
    const int32_t goneID = gone->GetInstanceID();
    Destroy(gone);
    AudioMixerGroup* group = m_Assets.GroupOf(mixer, 1);
    AudioMixerGroup* otherGroup = m_Assets.GroupOf(mixer, 2);
    AudioMixerSnapshot* snapshot =
        static_cast<AudioMixerSnapshot*>(Object::FindByInstanceID(mixer->GetSnapshots()[0].instanceID));
    ASSERT_NE(nullptr, snapshot);
    struct Case
    {
        const char* what;
        int32_t instanceID;
        AudioMixer* expected;
    };
    const Case cases[] = {
        {"a loaded mixer", mixer->GetInstanceID(), mixer},
        {"nothing", 0, nullptr},
        {"a destroyed mixer", goneID, nullptr},
        {"a group", otherGroup->GetInstanceID(), nullptr},
        {"a snapshot", snapshot->GetInstanceID(), nullptr},
    };
    for (const Case& c : cases)
    {
        group->m_AudioMixer.instanceID = c.instanceID;
        snapshot->m_AudioMixer.instanceID = c.instanceID;
        EXPECT_EQ(c.expected, group->GetAudioMixer()) << c.what;
        EXPECT_EQ(c.expected, snapshot->GetAudioMixer()) << c.what;
        // The sources reach the group's mixer through the hooks the mixer installs.
        EXPECT_EQ(c.expected, GetAudioMixerHooks().mixerOfGroup(group->GetInstanceID())) << c.what;
    }
}

// A group that names no mixer sends a mixer routed into it to the device; once the group names
// its mixer again the same routing reaches that mixer's group.
TEST_F(AudioMixerAssetTest, AnOutputGroupWithoutAMixerRoutesIntoTheDeviceAndWithOneIntoItsGroup)
{
    AudioMixer* target = m_Assets.NewMixer("Target", AudioMixerWriter::ThreeGroupMixer());
    AudioMixer* routed = m_Assets.NewMixer("Routed", AudioMixerWriter::ThreeGroupMixer());
    AudioMixerGroup* music = m_Assets.GroupOf(target, 1);
    music->m_AudioMixer.instanceID = 0;
    LogCapture log;
    routed->SetOutputGroup(TestMixerAssets::Reference(music));
    EXPECT_EQ(nullptr, routed->GetOutputMixer());
    EXPECT_EQ(m_Manager->GetChannelGroup_FX_UseVolume(), OutputOf(routed));

    music->m_AudioMixer.instanceID = target->GetInstanceID();
    routed->ApplyOutputRouting();
    EXPECT_EQ(target, routed->GetOutputMixer());
    EXPECT_EQ(target->GetGroupChannelGroup(music->m_GroupID), OutputOf(routed));
    EXPECT_EQ(0, log.Count(kNotInitialized));
}

// Destroying the mixer a mixer outputs into frees the routed one's runtime and constant; it stays
// not initialized, however often it is asked or unloaded, until it is given a constant again, and
// then it plays into the device. A mixer routed elsewhere keeps both, and letting go of a runtime
// alone keeps the constant for the next start.
TEST_F(AudioMixerAssetTest, AMixerUnloadedWithItsOutputMixerStaysUnloadedUntilItIsGivenAConstantAgain)
{
    const AudioMixerWriter::Mixer description = AudioMixerWriter::ThreeGroupMixer();
    AudioMixer* target = m_Assets.NewMixer("Target", description);
    AudioMixer* routed = m_Assets.NewMixer("Routed", description);
    AudioMixer* bystander = m_Assets.NewMixer("Bystander", description);
    routed->SetOutputGroup(TestMixerAssets::Reference(m_Assets.GroupOf(target, 1)));
    ASSERT_TRUE(routed->HasRuntime());
    ASSERT_TRUE(bystander->EnsureInitialized());
    const AudioMixerConstant* bystanderConstant = bystander->GetMixerConstant();

    Destroy(target);
    EXPECT_EQ(nullptr, routed->GetMixerConstant());
    EXPECT_FALSE(routed->HasRuntime());
    EXPECT_EQ(bystanderConstant, bystander->GetMixerConstant());
    EXPECT_TRUE(bystander->HasRuntime());

    LogCapture log;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_FALSE(routed->EnsureInitialized()) << attempt;
        EXPECT_EQ(attempt + 1, log.Count(kNotInitialized));
        routed->UnloadRuntimeData();
        EXPECT_EQ(nullptr, routed->GetMixerConstant()) << attempt;
    }

    routed->SetMixerConstant(TestMixerAssets::NewConstant(*routed, description));
    log.Clear();
    ASSERT_TRUE(routed->EnsureInitialized());
    EXPECT_EQ(m_Manager->GetChannelGroup_FX_UseVolume(), OutputOf(routed)) << "its output mixer is gone";
    m_Manager->Update();
    EXPECT_EQ(0, log.Count(kNotInitialized));

    // Unloaded again after the restart, it is as it was after the first unload.
    routed->UnloadRuntimeData();
    EXPECT_EQ(nullptr, routed->GetMixerConstant());
    EXPECT_FALSE(routed->EnsureInitialized());
    EXPECT_EQ(1, log.Count(kNotInitialized));

    bystander->ReleaseRuntime();
    EXPECT_FALSE(bystander->HasRuntime());
    EXPECT_EQ(bystanderConstant, bystander->GetMixerConstant());
    EXPECT_TRUE(bystander->EnsureInitialized());
}
// A group search needs the sound system and the mixer's constant: without either it finds
// nothing, builds nothing and says nothing, and with both again it readies the mixer and finds.
TEST_F(AudioMixerAssetTest, AGroupSearchFindsNothingSilentlyWithoutAConstantOrWithAudioDisabled)
{
    const AudioMixerWriter::Mixer description = AudioMixerWriter::ThreeGroupMixer();
    AudioMixer* mixer = m_Assets.NewMixer("Mixer", description);
    dynamic_array<AudioMixerGroupReference> found(kMemTest);
    mixer->FindMatchingGroups("", found);
    EXPECT_EQ(3u, found.size());

    LogCapture log;
    mixer->UnloadRuntimeData();
    mixer->FindMatchingGroups("", found);
    EXPECT_TRUE(found.empty()) << "without a constant";
    EXPECT_FALSE(mixer->HasRuntime());

    mixer->SetMixerConstant(TestMixerAssets::NewConstant(*mixer, description));
    found.push_back(TestMixerAssets::Reference(m_Assets.GroupOf(mixer, 0)));
    m_Manager->SetDisableAudio(true);
    mixer->FindMatchingGroups("", found);
    EXPECT_TRUE(found.empty()) << "with audio disabled";
    EXPECT_FALSE(mixer->HasRuntime());
    EXPECT_TRUE(log.Entries().empty());

    m_Manager->SetDisableAudio(false);
    mixer->FindMatchingGroups("Music", found);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(m_Assets.GroupOf(mixer, 1)->GetInstanceID(), found[0].instanceID);
    EXPECT_TRUE(mixer->HasRuntime());
}
} // namespace

// The AudioMixer asset over the kit's buffer output: readiness, routing into the device or another
// mixer and the refusal of loops, group mute and solo, suspension, snapshots, exposed parameters,
// group search, its stored form, and sources routed into its groups.

#include "Runtime/Audio/Mixer/AudioMixer.h"

#include "Runtime/Audio/Bindings/Testing/AudioBindingTestSupport.h"
#include "Runtime/Audio/Mixer/Testing/AudioMixerTestSupport.h"
#include "Runtime/Audio/Core/Testing/AudioSourceTestSupport.h"
#include "Runtime/Audio/Mixer/AudioMixerGroup.h"
#include "Runtime/Audio/Mixer/AudioMixerLookups.h"
#include "Runtime/Audio/Mixer/AudioMixerRuntime.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Serialize/FileReference.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// This program's tests make the mixer's objects, and the class table's test finds its classes.
const bool g_AudioMixerClassesForTests = ObjectTestFixtures::AddTestClassRegistration(&RegisterAudioMixerClasses);

namespace
{
const char kNotInitialized[] = "Mixer is not initialized";
} // namespace

class AudioMixerTest : public AudioSourceTest
{
protected:
    void TearDown() override
    {
        m_MixerAssets.DestroyAll();
        AudioSourceTest::TearDown();
    }
    template<class T>
    T* NewAsset(ClassRecord& record, const char* name)
    {
        return m_MixerAssets.NewAsset<T>(record, name);
    }
    AudioMixer* NewMixer(const char* name, const AudioMixerWriter::Mixer& description)
    {
        return m_MixerAssets.NewMixer(name, description);
    }
    AudioMixerGroup* GroupOf(AudioMixer* mixer, size_t index) { return m_MixerAssets.GroupOf(mixer, index); }
    static AudioMixerGroupReference Reference(AudioMixerGroup* group) { return TestMixerAssets::Reference(group); }
    SoundKit::ChannelGroup* MasterOf(AudioMixer* mixer) { return mixer->GetGroupChannelGroup(GroupOf(mixer, 0)->m_GroupID); }
    // A stereo clip of constant 0.5 long enough for the test.
    SoundTestClip* HalfClip() { return BankClip("Half", 2, 44100, [](unsigned int, int) { return 0.5f; }, OutputRate()); }
    // The mean of the left channel over a block that starts well after the sound does.
    float SteadyLeft(const std::vector<float>& out)
    {
        const size_t first = FirstNonZeroFrame(out);
        if (first + 2048 >= out.size() / 2)
            return 0.0f;
        return out[2 * (first + 1024)];
    }

    TestMixerAssets m_MixerAssets;
};

namespace
{
AudioMixerWriter::Mixer MasterAt(float decibels)
{
    AudioMixerWriter::Mixer mixer = AudioMixerWriter::ThreeGroupMixer();
    mixer.snapshots[0].values[0] = decibels;
    mixer.groups[2].mute = false;
    return mixer;
}
} // namespace

TEST_F(AudioMixerTest, ASourceIntoAMasterAtMinusSixDecibelsMixesAtHalf)
{
    AudioMixer* mixer = NewMixer("Mixer", MasterAt(-6.0206f));
    SoundTestClip* clip = HalfClip();
    // The reference level through the device.
    AudioSource* direct = NewSource(clip);
    direct->Play();
    const float unity = SteadyLeft(Mix(6));
    direct->Stop(true);
    Mix(2);
    ASSERT_EQ(0.5f, unity);

    AudioSource* source = NewSource(clip);
    source->SetOutputAudioMixerGroupInstanceID(GroupOf(mixer, 0)->GetInstanceID());
    source->Play();
    EXPECT_TRUE(mixer->HasRuntime());
    // -6.0206 dB through the mixer's fast power is half to within 1e-4.
    EXPECT_NEAR(0.5f * unity, SteadyLeft(Mix(6)), 1e-4f);
    // The master output goes into the device group when no output group is set.
    SoundKit::ChannelGroup* parent = nullptr;
    MasterOf(mixer)->getParentGroup(&parent);
    EXPECT_EQ(m_Manager->GetChannelGroup_FX_UseVolume(), parent);
}

TEST_F(AudioMixerTest, ALinearSnapshotTransitionIsHalfwayAtHalfItsTime)
{
    AudioMixer* mixer = NewMixer("Mixer", MasterAt(0.0f));
    ASSERT_TRUE(mixer->EnsureInitialized());
    mixer->TransitionToSnapshot(mixer->FindSnapshot("Quiet"), 1.0f);
    for (int i = 0; i < 5; ++i)
        mixer->Update(0.1f);
    float music = 0.0f;
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &music));
    // Music volume moves smoothly: s(0.5) = 0.5.
    EXPECT_NEAR(-6.0206f + (-80.0f + 6.0206f) * 0.5f, music, 1e-4f);
}

TEST_F(AudioMixerTest, AResetDropsTheOverridesAndGoesBackToTheStartSnapshotAtOnce)
{
    // The music stands at -6.0206 dB in "Snapshot" and at -80 in "Quiet".
    struct Case
    {
        const char* start;
        const char* other;
        float music;
    };
    for (const Case& c : {Case{"Snapshot", "Quiet", -6.0206f}, Case{"Quiet", "Snapshot", -80.0f}})
    {
        SCOPED_TRACE(c.start);
        AudioMixer* mixer = NewMixer("Mixer", MasterAt(0.0f));
        AudioMixerSnapshotReference start;
        start.instanceID = mixer->FindSnapshot(c.start)->GetInstanceID();
        mixer->SetStartSnapshot(start);
        ASSERT_TRUE(mixer->EnsureInitialized());
        // Away from the start: part way into a slow transition, and an override on top.
        mixer->TransitionToSnapshot(mixer->FindSnapshot(c.other), 10.0f);
        mixer->Update(1.0f);
        ASSERT_TRUE(mixer->SetFloat("MusicVolume", -3.0f));
        mixer->Update(0.0f);

        mixer->ResetToStartSnapshot();
        mixer->Update(0.0f);
        float music = 0.0f;
        ASSERT_TRUE(mixer->GetFloat("MusicVolume", &music));
        EXPECT_NEAR(c.music, music, 1e-4f);
    }
}

TEST_F(AudioMixerTest, ASoloMutesEveryGroupButItsOwnBranch)
{
    AudioMixerWriter::Mixer description = AudioMixerWriter::ThreeGroupMixer();
    description.groups[2].mute = false;
    description.groups[1].solo = true;
    AudioMixer* mixer = NewMixer("Mixer", description);
    SoundTestClip* clip = HalfClip();
    AudioSource* music = NewSource(clip);
    music->SetOutputAudioMixerGroupInstanceID(GroupOf(mixer, 1)->GetInstanceID());
    AudioSource* effects = NewSource(clip);
    effects->SetOutputAudioMixerGroupInstanceID(GroupOf(mixer, 2)->GetInstanceID());
    effects->Play();
    EXPECT_EQ(0.0f, SteadyLeft(Mix(6)));
    effects->Stop(true);
    Mix(2);
    music->Play();
    // Music is at -6.0206 dB in the start snapshot.
    EXPECT_NEAR(0.25f, SteadyLeft(Mix(6)), 1e-4f);

    // Without a solo, mute follows the ancestors: a muted master silences everything.
    AudioMixerWriter::Mixer muted = AudioMixerWriter::ThreeGroupMixer();
    muted.groups[0].mute = true;
    AudioMixer* second = NewMixer("Muted", muted);
    ASSERT_TRUE(second->EnsureInitialized());
    for (size_t g = 0; g < 3; ++g)
    {
        SoundKit::ChannelGroup* channel = second->GetGroupChannelGroup(GroupOf(second, g)->m_GroupID);
        bool mute = false;
        channel->getMute(&mute);
        EXPECT_TRUE(mute) << g;
    }
}

TEST_F(AudioMixerTest, AQuietMixerSuspendsAndASourceStartingInItWakesIt)
{
    EXPECT_EQ(0.0f, AudioMixerSuspendThreshold(-80.0f, false));
    EXPECT_NEAR(1e-8f, AudioMixerSuspendThreshold(-80.0f, true), 1e-10f);
    // Far below the fast power's range the threshold is 0: such a mixer never suspends.
    EXPECT_EQ(0.0f, AudioMixerSuspendThreshold(-3000.0f, true));

    AudioMixer* mixer = NewMixer("Mixer", MasterAt(0.0f));
    ASSERT_TRUE(mixer->EnsureInitialized());
    Mix(3);
    EXPECT_TRUE(mixer->IsSuspended());
    AudioSource* source = NewSource(HalfClip());
    source->SetOutputAudioMixerGroupInstanceID(GroupOf(mixer, 1)->GetInstanceID());
    source->Play();
    EXPECT_FALSE(mixer->IsSuspended());
    EXPECT_NEAR(0.25f, SteadyLeft(Mix(6)), 1e-4f);
    EXPECT_FALSE(mixer->IsSuspended());

    mixer->SetEnableSuspend(false);
    source->Stop(true);
    Mix(4);
    EXPECT_FALSE(mixer->IsSuspended());
}

TEST_F(AudioMixerTest, OutputRoutingTakesAnotherMixersGroupAndRefusesLoops)
{
    AudioMixer* first = NewMixer("First", MasterAt(0.0f));
    AudioMixer* second = NewMixer("Second", MasterAt(0.0f));
    first->SetOutputGroup(Reference(GroupOf(second, 1)));
    ASSERT_TRUE(first->HasRuntime());
    SoundKit::ChannelGroup* parent = nullptr;
    MasterOf(first)->getParentGroup(&parent);
    EXPECT_EQ(MasterOf(second) != nullptr ? second->GetGroupChannelGroup(GroupOf(second, 1)->m_GroupID) : nullptr, parent);

    LogCapture log;
    const std::string circularSecond = "Cannot set Output Mixer for AudioMixer: Second, creates curcular routing.";
    second->SetOutputGroup(Reference(GroupOf(first, 2)));
    EXPECT_TRUE(log.Contains(circularSecond));
    EXPECT_EQ(0, second->GetOutputGroup().instanceID);
    first->SetOutputGroup(Reference(GroupOf(first, 1)));
    EXPECT_TRUE(log.Contains("Cannot set Output Mixer for AudioMixer: First, creates curcular routing."));
    EXPECT_EQ(GroupOf(second, 1)->GetInstanceID(), first->GetOutputGroup().instanceID);

    // Waking the first wakes the mixer it outputs into.
    Mix(3);
    EXPECT_TRUE(second->IsSuspended());
    first->WakeUp();
    EXPECT_FALSE(first->IsSuspended());
    EXPECT_FALSE(second->IsSuspended());
}

namespace
{
void WriteMixer(StreamedBinaryWriter& writer, void* object)
{
    static_cast<Object*>(object)->SerializeWrite(writer);
}

void ReadMixer(StreamedBinaryReader& reader, void* object)
{
    static_cast<Object*>(object)->SerializeRead(reader);
}
} // namespace

TEST_F(AudioMixerTest, StoredMixersRoutedIntoEachOtherTakeTheDeviceWithoutHanging)
{
    AudioMixer* first = NewMixer("First", MasterAt(0.0f));
    AudioMixer* second = NewMixer("Second", MasterAt(0.0f));
    AudioMixer* third = NewMixer("Third", MasterAt(0.0f));
    first->SetOutputGroup(Reference(GroupOf(second, 1)));
    third->SetOutputGroup(Reference(GroupOf(first, 1)));
    first->ReleaseRuntime();
    second->ReleaseRuntime();
    // Stored data closes the loop the setter refuses: the second is read from the third's bytes,
    // which route into the first.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteSerializedDataToVector(third, &WriteMixer, bytes, kTransferFlagCopyInMemory));
    ASSERT_TRUE(ReadSerializedDataFromVector(second, &ReadMixer, bytes, kTransferFlagCopyInMemory, kMemTest));
    ASSERT_EQ(GroupOf(first, 1)->GetInstanceID(), second->GetOutputGroup().instanceID);
    second->SetName("Second");

    LogCapture log;
    ASSERT_TRUE(second->EnsureInitialized());
    EXPECT_TRUE(log.Contains("Cannot set Output Mixer for AudioMixer: Second, creates curcular routing."));
    SoundKit::ChannelGroup* parent = nullptr;
    MasterOf(second)->getParentGroup(&parent);
    EXPECT_EQ(m_Manager->GetChannelGroup_FX_UseVolume(), parent);
    first->WakeUp();
    second->WakeUp();
    m_Manager->Update();
    // Destroying one unloads the other once, and the walk ends.
    m_MixerAssets.Forget(first);
    DestroyObjectNow(first);
    EXPECT_EQ(nullptr, second->GetMixerConstant());
}

TEST_F(AudioMixerTest, TheStoredFormKeepsItsConstantAndItsDefaults)
{
    LogCapture log;
    AudioMixer* fresh = NewAsset<AudioMixer>(g_AudioMixerClassRecord, "Fresh");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteSerializedDataToVector(fresh, &WriteMixer, bytes, kTransferFlagCopyInMemory));
    EXPECT_EQ(1, log.Count("Unable to generate valid runtime data for serialization of AudioMixer: Fresh."));
    ASSERT_NE(nullptr, fresh->GetMixerConstant());
    // The empty constant closes the stored form: 48 zero bytes.
    ASSERT_GE(bytes.size(), 48u);
    EXPECT_EQ(std::vector<uint8_t>(48, 0), std::vector<uint8_t>(bytes.end() - 48, bytes.end()));
    const AudioMixerConstant* kept = fresh->GetMixerConstant();
    ASSERT_TRUE(WriteSerializedDataToVector(fresh, &WriteMixer, bytes, kTransferFlagCopyInMemory));
    EXPECT_EQ(1, log.Count("Unable to generate valid runtime data for serialization of AudioMixer: Fresh."));
    EXPECT_EQ(kept, fresh->GetMixerConstant());

    // A stored mixer reads its fields and its constant; reading again reads into the same constant.
    AudioMixer* stored = NewMixer("Stored", MasterAt(-6.0206f));
    stored->SetSuspendThreshold(-40.0f);
    stored->SetEnableSuspend(false);
    stored->SetUpdateMode(1);
    ASSERT_TRUE(WriteSerializedDataToVector(stored, &WriteMixer, bytes, kTransferFlagCopyInMemory));
    AudioMixer* read = NewAsset<AudioMixer>(g_AudioMixerClassRecord, "Read");
    ASSERT_TRUE(ReadSerializedDataFromVector(read, &ReadMixer, bytes, kTransferFlagCopyInMemory, kMemTest));
    EXPECT_STREQ("Stored", read->GetName());
    EXPECT_EQ(-40.0f, read->GetSuspendThreshold());
    EXPECT_FALSE(read->GetEnableSuspend());
    EXPECT_EQ(1, read->GetUpdateMode());
    EXPECT_EQ(2u, read->GetSnapshots().size());
    const AudioMixerConstant* constant = read->GetMixerConstant();
    ASSERT_NE(nullptr, constant);
    EXPECT_EQ(3u, constant->numGroups);
    ASSERT_TRUE(ReadSerializedDataFromVector(read, &ReadMixer, bytes, kTransferFlagCopyInMemory, kMemTest));
    EXPECT_EQ(constant, read->GetMixerConstant());

    // The checked reader keeps the defaults of fields the stored tree lacks, and still ends with a
    // constant when the stored data has none.
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*stored, tree, kTransferFlagCopyInMemory);
    for (const char* field : {"m_SuspendThreshold", "m_EnableSuspend", "m_UpdateMode", "m_MixerConstant"})
    {
        TypeTreeIterator node = tree.Root().FindChildByPath(field);
        ASSERT_FALSE(node.IsNull()) << field;
        tree.SetName(node.GetPosition(), (std::string("gone") + field).c_str());
    }
    AudioMixer* checked = NewAsset<AudioMixer>(g_AudioMixerClassRecord, "Checked");
    {
        MemoryCacheReader cache(bytes);
        ASSERT_TRUE(SafeReadObject(*checked, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()),
                                   kTransferFlagCopyInMemory));
    }
    EXPECT_STREQ("Stored", checked->GetName());
    EXPECT_EQ(-80.0f, checked->GetSuspendThreshold());
    EXPECT_TRUE(checked->GetEnableSuspend());
    EXPECT_EQ(0, checked->GetUpdateMode());
    ASSERT_NE(nullptr, checked->GetMixerConstant());
    EXPECT_EQ(0u, checked->GetMixerConstant()->numGroups);

    // A snapshot made at run time draws an identifier; one read from a file keeps its own.
    AudioMixerSnapshot* snapshot = NewAsset<AudioMixerSnapshot>(g_AudioMixerSnapshotClassRecord, "New");
    snapshot->m_SnapshotID = GUID(1, 2, 3, 4);
    snapshot->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(GUID(1, 2, 3, 4), snapshot->m_SnapshotID);
    snapshot->AfterLoad(kAfterLoadCreatedByCode);
    EXPECT_NE(GUID(1, 2, 3, 4), snapshot->m_SnapshotID);
    EXPECT_TRUE(snapshot->m_SnapshotID.IsValid());
}

TEST_F(AudioMixerTest, ResettingAMixerBringsBackTheSuspensionDefaultsEveryTime)
{
    AudioMixer* mixer = NewAsset<AudioMixer>(g_AudioMixerClassRecord, "Reset");
    for (int reset = 0; reset < 2; ++reset)
    {
        mixer->SetSuspendThreshold(-30.0f);
        mixer->SetEnableSuspend(false);
        ASSERT_EQ(-30.0f, mixer->GetSuspendThreshold());
        ASSERT_FALSE(mixer->GetEnableSuspend());
        mixer->ResetToDefaults();
        EXPECT_EQ(-80.0f, mixer->GetSuspendThreshold()) << reset;
        EXPECT_TRUE(mixer->GetEnableSuspend()) << reset;
    }
}

TEST_F(AudioMixerTest, DestroyingAMixerUnloadsTheMixersRoutedIntoIt)
{
    AudioMixer* target = NewMixer("Target", MasterAt(0.0f));
    AudioMixer* routed = NewMixer("Routed", MasterAt(0.0f));
    AudioMixer* chained = NewMixer("Chained", MasterAt(0.0f));
    routed->SetOutputGroup(Reference(GroupOf(target, 0)));
    chained->SetOutputGroup(Reference(GroupOf(routed, 0)));
    ASSERT_TRUE(chained->HasRuntime());
    m_MixerAssets.Forget(target);
    DestroyObjectNow(target);
    EXPECT_EQ(nullptr, routed->GetMixerConstant());
    EXPECT_EQ(nullptr, chained->GetMixerConstant());
    LogCapture log;
    m_Manager->Update();
    EXPECT_EQ(2, log.Count(kNotInitialized));
}

TEST_F(AudioMixerTest, SnapshotsAndExposedParametersFollowTheirNames)
{
    AudioMixerWriter::Mixer description = MasterAt(0.0f);
    description.snapshots.push_back(description.snapshots[1]);
    AudioMixer* mixer = NewMixer("Mixer", description);
    // Two snapshots named "Quiet": the first in m_Snapshots order.
    AudioMixerSnapshot* quiet = mixer->FindSnapshot("Quiet");
    ASSERT_NE(nullptr, quiet);
    EXPECT_EQ(mixer->GetSnapshots()[1].instanceID, quiet->GetInstanceID());
    EXPECT_EQ(nullptr, mixer->FindSnapshot("quiet"));

    LogCapture log;
    AudioMixerSnapshot* stranger = NewAsset<AudioMixerSnapshot>(g_AudioMixerSnapshotClassRecord, "Stranger");
    AudioMixerSnapshot* full = mixer->FindSnapshot("Snapshot");
    AudioMixerSnapshot* pair[] = {full, stranger};
    const float weights[] = {1.0f, 1.0f};
    ASSERT_TRUE(mixer->EnsureInitialized());
    mixer->TransitionToSnapshot(quiet, 0.0f);
    mixer->Update(0.0f);
    mixer->TransitionToSnapshots(pair, weights, 2, 0.0f);
    mixer->Update(0.0f);
    EXPECT_TRUE(log.Contains("Snapshot name does not exist: Stranger"));
    float music = 0.0f;
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &music));
    EXPECT_EQ(-80.0f, music);

    EXPECT_TRUE(mixer->SetFloat("MusicVolume", -3.0f));
    mixer->Update(0.0f);
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &music));
    EXPECT_EQ(-3.0f, music);
    EXPECT_TRUE(mixer->ClearFloat("MusicVolume"));
    mixer->Update(0.0f);
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &music));
    EXPECT_EQ(-80.0f, music);
    EXPECT_FALSE(mixer->SetFloat("Nothing", 1.0f));
    EXPECT_TRUE(log.Contains("Exposed name does not exist: Nothing"));
    // "MusicVolume" is the first exposed parameter, found without a word.
    EXPECT_EQ(0, FindExposedParameterIndex(*mixer->GetMixerConstant(), "MusicVolume"));
    EXPECT_EQ(0, log.Count("Exposed name does not exist: MusicVolume"));

    dynamic_array<AudioMixerGroupReference> found(kMemTest);
    mixer->FindMatchingGroups("Master", found);
    ASSERT_EQ(3u, found.size());
    EXPECT_EQ(GroupOf(mixer, 0)->GetInstanceID(), found[0].instanceID);
    EXPECT_EQ("/Master/Music", mixer->GetGroupPath(GroupOf(mixer, 1)->m_GroupID));

    // With audio disabled every call is silent and answers false.
    log.Clear();
    m_Manager->SetDisableAudio(true);
    EXPECT_FALSE(mixer->SetFloat("MusicVolume", 1.0f));
    EXPECT_FALSE(mixer->GetFloat("MusicVolume", &music));
    EXPECT_FALSE(mixer->ClearFloat("Nothing"));
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(quiet, mixer->FindSnapshot("Quiet"));
    m_Manager->SetDisableAudio(false);
}

TEST_F(AudioMixerTest, AGroupSearchReadiesAMixerOnceAndKeepsTheStateOfAReadyOne)
{
    AudioMixer* mixer = NewMixer("Mixer", MasterAt(0.0f));
    ASSERT_FALSE(mixer->HasRuntime());
    dynamic_array<AudioMixerGroupReference> found(kMemTest);
    mixer->FindMatchingGroups("Music", found);
    ASSERT_TRUE(mixer->HasRuntime()) << "the search readies the mixer";
    EXPECT_EQ(1u, found.size());

    SoundKit::ChannelGroup* master = MasterOf(mixer);
    ASSERT_TRUE(mixer->SetFloat("MusicVolume", -3.0f));
    mixer->Update(0.0f);
    mixer->FindMatchingGroups("Music", found);
    EXPECT_EQ(1u, found.size());
    EXPECT_EQ(master, MasterOf(mixer)) << "the same groups";
    float music = 0.0f;
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &music));
    EXPECT_EQ(-3.0f, music) << "the exposed value set before the search";
}

TEST_F(AudioMixerTest, AMixerWithoutAConstantIsNotInitialized)
{
    AudioMixer* mixer = NewAsset<AudioMixer>(g_AudioMixerClassRecord, "Empty");
    LogCapture log;
    EXPECT_FALSE(mixer->EnsureInitialized());
    EXPECT_TRUE(log.Contains(kNotInitialized));
    // A constant the validation refuses builds nothing either.
    AudioMixerWriter::Mixer loop = AudioMixerWriter::ThreeGroupMixer();
    loop.groups[1].parent = 2;
    loop.groups[2].parent = 1;
    AudioMixer* refused = NewMixer("Refused", loop);
    log.Clear();
    refused->Update(0.02f);
    EXPECT_TRUE(log.Contains(kNotInitialized));
    EXPECT_FALSE(refused->HasRuntime());
}

namespace
{
uint32_t WordAt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    memcpy(&word, bytes.data() + offset, sizeof(word));
    return word;
}
} // namespace

TEST_F(AudioMixerTest, InMemoryCopiesOfSnapshotsAndGroupsStoreBareInstanceIDs)
{
    AudioMixer* mixer = NewMixer("Mixer", AudioMixerWriter::ThreeGroupMixer());
    AudioMixerSnapshot* snapshot = NewAsset<AudioMixerSnapshot>(g_AudioMixerSnapshotClassRecord, "Shot");
    snapshot->m_AudioMixer.instanceID = mixer->GetInstanceID();
    snapshot->m_SnapshotID = GUID(1, 2, 3, 4);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteSerializedDataToVector(snapshot, &WriteMixer, bytes, kTransferFlagCopyInMemory));
    // After the name: the mixer's instance id, eight zero bytes, the four identifier words.
    ASSERT_GE(bytes.size(), 28u);
    const size_t own = bytes.size() - 28;
    EXPECT_EQ(static_cast<uint32_t>(mixer->GetInstanceID()), WordAt(bytes, own));
    EXPECT_EQ(0u, WordAt(bytes, own + 4));
    EXPECT_EQ(0u, WordAt(bytes, own + 8));
    EXPECT_EQ(3u, WordAt(bytes, own + 20));
    AudioMixerSnapshot* copy = NewAsset<AudioMixerSnapshot>(g_AudioMixerSnapshotClassRecord, "Copy");
    ASSERT_TRUE(ReadSerializedDataFromVector(copy, &ReadMixer, bytes, kTransferFlagCopyInMemory, kMemTest));
    EXPECT_EQ(mixer->GetInstanceID(), copy->m_AudioMixer.instanceID);
    EXPECT_EQ(GUID(1, 2, 3, 4), copy->m_SnapshotID);

    // A group of three children: mixer, identifier, the count 3 and 36 bytes of references.
    AudioMixerGroup* group = NewAsset<AudioMixerGroup>(g_AudioMixerGroupClassRecord, "Parent");
    group->m_AudioMixer.instanceID = mixer->GetInstanceID();
    for (int32_t id : {101, 102, 103})
    {
        AudioMixerGroupReference child;
        child.instanceID = id;
        group->m_Children.push_back(child);
    }
    ASSERT_TRUE(WriteSerializedDataToVector(group, &WriteMixer, bytes, kTransferFlagCopyInMemory));
    ASSERT_GE(bytes.size(), 32u + 36u);
    const size_t count = bytes.size() - 36 - 4;
    EXPECT_EQ(3u, WordAt(bytes, count));
    for (uint32_t c = 0; c < 3; ++c)
    {
        EXPECT_EQ(101u + c, WordAt(bytes, count + 4 + 12 * c));
        EXPECT_EQ(0u, WordAt(bytes, count + 8 + 12 * c));
        EXPECT_EQ(0u, WordAt(bytes, count + 12 + 12 * c));
    }
    // A stored count of 0 read into a group with children leaves it with none.
    AudioMixerGroup* empty = NewAsset<AudioMixerGroup>(g_AudioMixerGroupClassRecord, "Empty");
    ASSERT_TRUE(WriteSerializedDataToVector(empty, &WriteMixer, bytes, kTransferFlagCopyInMemory));
    ASSERT_TRUE(ReadSerializedDataFromVector(group, &ReadMixer, bytes, kTransferFlagCopyInMemory, kMemTest));
    EXPECT_TRUE(group->m_Children.empty());
}

namespace
{
// Every object is stored as local id 0x0102030405060708 of file 2, and that reference is instance id 77.
class FixedFileReferenceTranslator : public FileReferenceTranslator
{
public:
    static constexpr int64_t kLocalID = 0x0102030405060708ll;
    FileReference InstanceIDToFileReference(int32_t) override { return FileReference{2, kLocalID}; }
    int32_t FileReferenceToInstanceID(const FileReference& reference) override
    {
        read = reference;
        return 77;
    }
    FileReference read = {0, 0};
};
} // namespace

TEST(AudioMixerReference, AByteSwappedFileReferenceReversesAllEightBytesOfTheLocalID)
{
    FixedFileReferenceTranslator translator;
    FileReferenceTranslator* previous = GetFileReferenceTranslator();
    SetFileReferenceTranslator(&translator);
    AudioMixerGroupReference reference;
    reference.instanceID = 5;
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriterSwapped writer(kTransferFlagFileReferences);
    writer.GetCachedWriter().InitWrite(cache);
    SerializeTraits<AudioMixerGroupReference>::Transfer(reference, writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    const std::vector<uint8_t> stored(bytes.begin(), bytes.end());
    EXPECT_EQ(std::vector<uint8_t>({0, 0, 0, 2, 1, 2, 3, 4, 5, 6, 7, 8}), stored);

    AudioMixerGroupReference read;
    MemoryCacheReader source(bytes);
    StreamedBinaryReaderSwapped reader(kTransferFlagFileReferences, kMemTest);
    reader.GetCachedReader().InitRead(source, 0, static_cast<uint32_t>(bytes.size()));
    SerializeTraits<AudioMixerGroupReference>::Transfer(read, reader);
    reader.GetCachedReader().End();
    SetFileReferenceTranslator(previous);
    EXPECT_EQ(2, translator.read.fileID);
    EXPECT_EQ(FixedFileReferenceTranslator::kLocalID, translator.read.localID);
    EXPECT_EQ(77, read.instanceID);
}

// A snapshot's stored tree names the mixer but neither "m_GroupID" nor "m_Children": a group read
// through it takes the name and the mixer and keeps its identifier and its children.
TEST_F(AudioMixerTest, ACheckedReadWithoutTheChildrenOrIdentifierKeepsThem)
{
    AudioMixer* mixer = NewMixer("Mixer", AudioMixerWriter::ThreeGroupMixer());
    AudioMixerSnapshot* snapshot = NewAsset<AudioMixerSnapshot>(g_AudioMixerSnapshotClassRecord, "Stored");
    snapshot->m_AudioMixer.instanceID = mixer->GetInstanceID();
    snapshot->m_SnapshotID = GUID(9, 9, 9, 9);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*snapshot, tree, kTransferFlagCopyInMemory);
    ASSERT_TRUE(tree.Root().FindChildByPath("m_Children").IsNull());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteSerializedDataToVector(snapshot, &WriteMixer, bytes, kTransferFlagCopyInMemory));

    AudioMixerGroup* group = NewAsset<AudioMixerGroup>(g_AudioMixerGroupClassRecord, "Group");
    group->m_GroupID = GUID(1, 2, 3, 4);
    for (int32_t id : {101, 102})
    {
        AudioMixerGroupReference child;
        child.instanceID = id;
        group->m_Children.push_back(child);
    }
    MemoryCacheReader cache(bytes);
    EXPECT_TRUE(SafeReadObject(*group, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()),
                               kTransferFlagCopyInMemory));
    EXPECT_STREQ("Stored", group->GetName());
    EXPECT_EQ(mixer->GetInstanceID(), group->m_AudioMixer.instanceID);
    EXPECT_EQ(GUID(1, 2, 3, 4), group->m_GroupID);
    ASSERT_EQ(2u, group->m_Children.size());
    EXPECT_EQ(101, group->m_Children[0].instanceID);
    EXPECT_EQ(102, group->m_Children[1].instanceID);
}

TEST_F(AudioMixerTest, ObjectsMadeAtRunTimeDrawAFreshIdentifierAndLoadedOnesKeepTheirs)
{
    AudioMixerGroup* group = NewAsset<AudioMixerGroup>(g_AudioMixerGroupClassRecord, "Group");
    AudioMixerSnapshot* snapshot = NewAsset<AudioMixerSnapshot>(g_AudioMixerSnapshotClassRecord, "Shot");
    const GUID stored(0x11, 0x22, 0x33, 0x44);
    group->m_GroupID = stored;
    snapshot->m_SnapshotID = stored;
    group->AfterLoad(0);
    snapshot->AfterLoad(0);
    EXPECT_EQ(stored, group->m_GroupID);
    EXPECT_EQ(stored, snapshot->m_SnapshotID);
    group->AfterLoad(kAfterLoadCreatedByCode);
    snapshot->AfterLoad(kAfterLoadCreatedByCode);
    for (const GUID& fresh : {group->m_GroupID, snapshot->m_SnapshotID})
    {
        EXPECT_NE(stored, fresh);
        // Version 4 sits in the high nibble of byte 6, the third byte of word 1.
        EXPECT_EQ(4u, (fresh.data[1] >> 20) & 0xFu);
    }
    EXPECT_NE(group->m_GroupID, snapshot->m_SnapshotID);
}

TEST_F(AudioMixerTest, TheGroupWalkFollowsChildListsOnceEvenWhenTheyLoop)
{
    AudioMixerGroup* master = NewAsset<AudioMixerGroup>(g_AudioMixerGroupClassRecord, "Master");
    AudioMixerGroup* child = NewAsset<AudioMixerGroup>(g_AudioMixerGroupClassRecord, "Child");
    AudioMixerGroup* grandchild = NewAsset<AudioMixerGroup>(g_AudioMixerGroupClassRecord, "Grandchild");
    master->m_GroupID = GUID(1, 0, 0, 0);
    child->m_GroupID = GUID(2, 0, 0, 0);
    grandchild->m_GroupID = GUID(3, 0, 0, 0);
    const auto link = [](AudioMixerGroup* parent, int32_t id) {
        AudioMixerGroupReference reference;
        reference.instanceID = id;
        parent->m_Children.push_back(reference);
    };
    link(master, 0);
    link(master, child->GetInstanceID());
    link(child, grandchild->GetInstanceID());
    // A stored loop: the grandchild names the master again.
    link(grandchild, master->GetInstanceID());
    dynamic_array<AudioMixerGroupReference> found(kMemTempAlloc);
    master->CollectMatchingGroups({}, found);
    EXPECT_TRUE(found.empty());
    master->CollectMatchingGroups({GUID(3, 0, 0, 0), GUID(1, 0, 0, 0), GUID(2, 0, 0, 0)}, found);
    ASSERT_EQ(3u, found.size());
    EXPECT_EQ(master->GetInstanceID(), found[0].instanceID);
    EXPECT_EQ(child->GetInstanceID(), found[1].instanceID);
    EXPECT_EQ(grandchild->GetInstanceID(), found[2].instanceID);
    found.clear();
    master->CollectMatchingGroups({GUID(3, 0, 0, 0), GUID(3, 0, 0, 0)}, found);
    EXPECT_EQ(2u, found.size());
}

// ---- The mixer assets as scripts call them --------------------------------------------------------

class AudioMixerScriptTest : public AudioMixerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PrepareAudioBindingScripts());
        AudioMixerTest::SetUp();
    }
    static std::string Call(const char* method, std::initializer_list<ScriptingObjectPtr> objects,
                            std::initializer_list<float> numbers = {})
    {
        return CallTestScriptForText("AudioScripts.dll", "AudioMixerCalls", method, objects, numbers);
    }
    static ScriptingObjectPtr Wrap(Object* object) { return GetManagedWrapper(object); }
    AudioMixerSnapshot* SnapshotOf(AudioMixer* mixer, size_t index)
    {
        return static_cast<AudioMixerSnapshot*>(Object::FindByInstanceID(mixer->GetSnapshots()[index].instanceID));
    }
};

TEST_F(AudioMixerScriptTest, WeightedTransitionsCheckTheirSnapshotsBeforeTheirCounts)
{
    AudioMixer* mixer = NewMixer("Mixer", AudioMixerWriter::ThreeGroupMixer());
    AudioMixer* other = NewMixer("Other", AudioMixerWriter::ThreeGroupMixer());
    ScriptingObjectPtr own = Wrap(SnapshotOf(mixer, 0));
    ScriptingObjectPtr quiet = Wrap(SnapshotOf(mixer, 1));
    ScriptingObjectPtr foreign = Wrap(SnapshotOf(other, 0));
    EXPECT_EQ("ArgumentException:Number of items in name and weight lists don't match!",
              Call("Transition", {Wrap(mixer), own, quiet, own}, {2}));
    EXPECT_EQ("ArgumentException:Snapshot 'Snapshot' passed to AudioMixer.TransitionToSnapshots is not a snapshot from "
              "AudioMixer 'Mixer'",
              Call("Transition", {Wrap(mixer), own, foreign, quiet}, {2}));
    EXPECT_EQ("ArgumentException:Snapshot 'Snapshot' passed to AudioMixer.TransitionToSnapshots is not a snapshot from "
              "AudioMixer 'Mixer'",
              Call("TransitionPair", {Wrap(mixer), foreign, nullptr}));
    EXPECT_EQ("ArgumentException:null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer 'Mixer'",
              Call("TransitionPair", {Wrap(mixer), nullptr, foreign}));
    EXPECT_EQ("ArgumentException:Number of items in name and weight lists don't match!",
              Call("TransitionNothing", {Wrap(mixer)}));
    EXPECT_EQ("done", Call("Transition", {Wrap(mixer), own, quiet, quiet}, {3}));
}

TEST_F(AudioMixerScriptTest, OutputGroupsThatCloseALoopLeaveThePropertyUnchanged)
{
    AudioMixer* mixer = NewMixer("Mixer", AudioMixerWriter::ThreeGroupMixer());
    AudioMixer* other = NewMixer("Other", AudioMixerWriter::ThreeGroupMixer());
    EXPECT_EQ("set", Call("SetOutput", {Wrap(mixer), Wrap(GroupOf(other, 1))}));
    LogCapture log;
    EXPECT_EQ("kept", Call("SetOutput", {Wrap(mixer), Wrap(GroupOf(mixer, 2))}));
    EXPECT_EQ(1, log.Count("Cannot set Output Mixer for AudioMixer: Mixer, creates curcular routing."));
    // Other into Mixer would close the loop through Mixer's output.
    EXPECT_EQ("none", Call("SetOutput", {Wrap(other), Wrap(GroupOf(mixer, 0))}));
    EXPECT_EQ(1, log.Count("Cannot set Output Mixer for AudioMixer: Other, creates curcular routing."));
    EXPECT_EQ("none", Call("SetOutput", {Wrap(mixer), nullptr}));
}

TEST_F(AudioMixerScriptTest, GroupSearchExposedParametersAndSnapshotsAnswerScripts)
{
    AudioMixerWriter::Mixer description = AudioMixerWriter::ThreeGroupMixer();
    AudioMixerWriter::Group drums = description.groups[1];
    drums.name = "Drums";
    drums.parent = 1;
    drums.guid[0] = 0x1004;
    description.groups.push_back(drums);
    AudioMixer* mixer = NewMixer("Mixer", description);
    // Music, then Drums below it; every group master first, depth first.
    EXPECT_EQ("2 1 3 | 4 0 1 3 2 | 0",
              Call("Matching", {Wrap(mixer), Wrap(GroupOf(mixer, 0)), Wrap(GroupOf(mixer, 1)), Wrap(GroupOf(mixer, 2)),
                                Wrap(GroupOf(mixer, 3))}));
    LogCapture log;
    // The set value answers before any update; an unknown name warns and leaves the out value.
    EXPECT_EQ("False 7 True True -3.5 True 7", Call("Floats", {Wrap(mixer)}));
    EXPECT_EQ(1, log.Count("Exposed name does not exist: Nothing"));
    EXPECT_EQ(7, mixer->GetUpdateMode());
    EXPECT_EQ("Quiet none none True True", Call("Snapshots", {Wrap(mixer), Wrap(GroupOf(mixer, 1)), Wrap(SnapshotOf(mixer, 1))}));
}

TEST_F(AudioMixerScriptTest, EveryCallOnADestroyedObjectRaisesAnEmptyNullReference)
{
    AudioMixer* mixer = NewMixer("Mixer", AudioMixerWriter::ThreeGroupMixer());
    ScriptingObjectPtr snapshot = Wrap(SnapshotOf(mixer, 0));
    ScriptingObjectPtr group = Wrap(GroupOf(mixer, 0));
    ScriptingObjectPtr wrapper = Wrap(mixer);
    const auto forget = [this](Object* object) {
        m_MixerAssets.Forget(object);
        DestroyObjectNow(object);
    };
    forget(SnapshotOf(mixer, 0));
    forget(GroupOf(mixer, 0));
    forget(mixer);
    std::string expected;
    for (int i = 0; i < 13; ++i)
        expected += "NullReferenceException:empty;";
    EXPECT_EQ(expected, Call("DeadCalls", {wrapper, snapshot, group}));
}

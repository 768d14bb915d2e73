#pragma once
// Test support for the mixer: constants read by the engine from the fixture writer's stored bytes.
// Including it starts and registers nothing: a program whose tests make the mixer's objects asks
// for its classes in the test registry from one of its test files, with
//   const bool g_AudioMixerClassesForTests = ObjectTestFixtures::AddTestClassRegistration(&RegisterAudioMixerClasses);

#include "Runtime/Audio/Core/Testing/AudioTestSupport.h"
#include "Runtime/Audio/Mixer/AudioMixer.h"
#include "Runtime/Audio/Mixer/AudioMixerClasses.h"
#include "Runtime/Audio/Mixer/AudioMixerConstant.h"
#include "Runtime/Audio/Mixer/AudioMixerGroup.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Tools/AudioMixerWriter/AudioMixerWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

// The mixer's class rows alone; the player registers every audio table at once.
inline void RegisterAudioMixerClasses(TypeRegistry& registry)
{
    RegisterAudioClassRows(registry, GetAudioMixerClassTable(), kAudioMixerClassRowCount);
}

// Reads stored bytes into the constant with the streamed reader of the byte order; false when the
// reader reported the data as corrupted.
inline bool ReadMixerConstantBytes(AudioMixerConstant& constant, const std::vector<uint8_t>& stored, bool swapped,
                                   RuntimeAllocator& allocator)
{
    dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    if (swapped)
    {
        StreamedBinaryReaderSwapped reader(0, kMemTest);
        reader.SetTransferAllocator(&allocator);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
        constant.Transfer(reader);
        reader.GetCachedReader().End();
        return !reader.GetCachedReader().IsOutOfBounds();
    }
    StreamedBinaryReader reader(0, kMemTest);
    reader.SetTransferAllocator(&allocator);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    constant.Transfer(reader);
    const uint32_t end = reader.GetCachedReader().End();
    const bool inBounds = !reader.GetCachedReader().IsOutOfBounds();
    if (inBounds)
    {
        EXPECT_EQ(bytes.size(), end);
    }
    return inBounds;
}

// A constant read from the description's bytes, freed with its allocator at the end of the scope.
struct TestMixerConstant
{
    RecordingRuntimeAllocator allocator;
    AudioMixerConstant* constant = nullptr;
    TestMixerConstant() { constant = CreateEmptyMixerConstant(allocator); }
    explicit TestMixerConstant(const AudioMixerWriter::Mixer& mixer) : TestMixerConstant()
    {
        EXPECT_TRUE(ReadMixerConstantBytes(*constant, AudioMixerWriter::WriteConstant(mixer), false, allocator));
    }
    ~TestMixerConstant() { FreeMixerConstant(constant, allocator); }
    TestMixerConstant(const TestMixerConstant&) = delete;
    TestMixerConstant& operator=(const TestMixerConstant&) = delete;
};

// The audio manager with its sound system started on the kit's buffer output.
class StartedAudioManagerFixture : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        m_Manager->AfterLoad(0);
        ASSERT_NE(nullptr, Kit());
    }
};

// The mixer assets a test makes, destroyed last made first (before the audio manager goes): each
// mixer is loaded from a description, with a group object per group (children linked as the
// parents say) and a snapshot object per snapshot.
class TestMixerAssets
{
public:
    TestMixerAssets() = default;
    ~TestMixerAssets() { DestroyAll(); }
    TestMixerAssets(const TestMixerAssets&) = delete;
    TestMixerAssets& operator=(const TestMixerAssets&) = delete;

    void DestroyAll()
    {
        for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
            DestroyObjectNow(*it);
        m_Assets.clear();
        m_Groups.clear();
    }
    // For an asset the test destroys itself.
    void Forget(Object* asset) { m_Assets.erase(std::find(m_Assets.begin(), m_Assets.end(), asset)); }

    template<class T>
    T* NewAsset(ClassRecord& record, const char* name)
    {
        T* asset = static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
        asset->ResetToDefaults();
        asset->SetName(name);
        m_Assets.push_back(asset);
        return asset;
    }
    AudioMixer* NewMixer(const char* name, const AudioMixerWriter::Mixer& description)
    {
        AudioMixer* mixer = NewAsset<AudioMixer>(g_AudioMixerClassRecord, name);
        mixer->SetMixerConstant(NewConstant(*mixer, description));
        std::vector<AudioMixerGroup*> groups;
        for (const AudioMixerWriter::Group& stored : description.groups)
        {
            AudioMixerGroup* group = NewAsset<AudioMixerGroup>(g_AudioMixerGroupClassRecord, stored.name.c_str());
            group->m_AudioMixer.instanceID = mixer->GetInstanceID();
            group->m_GroupID = GUID(stored.guid[0], stored.guid[1], stored.guid[2], stored.guid[3]);
            groups.push_back(group);
        }
        for (size_t g = 0; g < groups.size(); ++g)
        {
            const int32_t parent = description.groups[g].parent;
            if (parent >= 0 && static_cast<size_t>(parent) < groups.size())
                groups[parent]->m_Children.push_back(Reference(groups[g]));
        }
        m_Groups[mixer] = groups;
        if (!groups.empty())
            mixer->SetMasterGroup(Reference(groups[0]));
        for (const AudioMixerWriter::Snapshot& stored : description.snapshots)
        {
            AudioMixerSnapshot* snapshot = NewAsset<AudioMixerSnapshot>(g_AudioMixerSnapshotClassRecord, stored.name.c_str());
            snapshot->m_AudioMixer.instanceID = mixer->GetInstanceID();
            AudioMixerSnapshotReference reference;
            reference.instanceID = snapshot->GetInstanceID();
            mixer->GetSnapshots().push_back(reference);
        }
        mixer->CheckConsistency();
        mixer->AfterLoad(kAfterLoadFromSerializedFile);
        return mixer;
    }
    // A constant of the description made with the mixer's allocator, for SetMixerConstant.
    static AudioMixerConstant* NewConstant(AudioMixer& mixer, const AudioMixerWriter::Mixer& description)
    {
        AudioMixerConstant* constant = CreateEmptyMixerConstant(mixer.GetAllocator());
        EXPECT_TRUE(ReadMixerConstantBytes(*constant, AudioMixerWriter::WriteConstant(description), false,
                                           mixer.GetAllocator()));
        return constant;
    }
    AudioMixerGroup* GroupOf(AudioMixer* mixer, size_t index) { return m_Groups[mixer][index]; }
    static AudioMixerGroupReference Reference(AudioMixerGroup* group)
    {
        AudioMixerGroupReference reference;
        reference.instanceID = group != nullptr ? group->GetInstanceID() : 0;
        return reference;
    }

private:
    std::vector<Object*> m_Assets;
    std::map<AudioMixer*, std::vector<AudioMixerGroup*>> m_Groups;
};

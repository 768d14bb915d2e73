// The clip classes as registered, and the clip's stored form: the wire order (which differs from the
// fields' own), its alignments, the byte-swapped read and the type tree.

#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/Testing/AudioTestSupport.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
AudioClip* NewClip()
{
    return static_cast<AudioClip*>(Object::CreateByFactory(&g_AudioClipClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

TEST(AudioClasses, EachClassIsRegisteredUnderItsIDWithItsBaseAndMakesItsOwnObjects)
{
    struct Row
    {
        int32_t classID;
        const char* name;
        const ClassRecord* record;
        const ClassRecord* base;
    };
    const Row rows[] = {
        {11, "AudioManager", &g_AudioManagerClassRecord, &g_GlobalGameManagerClassRecord},
        {83, "AudioClip", &g_AudioClipClassRecord, &g_SampleClipClassRecord},
        {271, "SampleClip", &g_SampleClipClassRecord, &g_NamedObjectClassRecord},
    };
    for (const Row& row : rows)
    {
        const ClassRecord* found = FindClassByID(row.classID);
        ASSERT_EQ(row.record, found) << row.name;
        EXPECT_STREQ(row.name, found->className);
        EXPECT_EQ(row.base, found->base) << row.name;
        EXPECT_FALSE(found->isAbstract) << row.name;
        Object* object = Object::CreateByFactory(found, 0, kMemBaseObject, kCreateAndRegister);
        ASSERT_NE(nullptr, object) << row.name;
        EXPECT_EQ(row.record, object->GetClassRecord()) << row.name;
        EXPECT_STREQ(row.name, object->GetClassName());
        EXPECT_TRUE(object->IsDerivedFrom(*row.base)) << row.name;
        DestroyObjectNow(object);
    }
}

void Put32(std::vector<uint8_t>& bytes, uint32_t value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (bigEndian ? 24 - 8 * i : 8 * i)));
}

void Put64(std::vector<uint8_t>& bytes, uint64_t value, bool bigEndian)
{
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (bigEndian ? 56 - 8 * i : 8 * i)));
}

// Strings: length, bytes, zero padding to 4.
void PutText(std::vector<uint8_t>& bytes, const char* text, bool bigEndian)
{
    const uint32_t length = static_cast<uint32_t>(strlen(text));
    Put32(bytes, length, bigEndian);
    bytes.insert(bytes.end(), text, text + length);
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The stored clip of the tests: every field a value of its own, so that a field read in the place of
// another shows.
std::vector<uint8_t> StoredClip(bool bigEndian)
{
    std::vector<uint8_t> bytes;
    PutText(bytes, "Hit", bigEndian);
    Put32(bytes, kCompressedInMemory, bigEndian);
    Put32(bytes, 2, bigEndian);
    Put32(bytes, 44100, bigEndian);
    Put32(bytes, 16, bigEndian);
    Put32(bytes, FloatBits(1.5f), bigEndian);
    bytes.insert(bytes.end(), {1, 0, 0, 0});
    Put32(bytes, 3, bigEndian);
    bytes.insert(bytes.end(), {0, 1, 1, 0});
    PutText(bytes, "sharedassets0.resource", bigEndian);
    Put64(bytes, 0x1000, bigEndian);
    Put64(bytes, 0x2345, bigEndian);
    Put32(bytes, 5, bigEndian);
    return bytes;
}

void ExpectStoredClipValues(const AudioClip& clip)
{
    EXPECT_STREQ("Hit", clip.GetName());
    EXPECT_EQ(kCompressedInMemory, clip.GetLoadType());
    EXPECT_EQ(2, clip.GetChannelCount());
    EXPECT_EQ(44100, clip.GetFrequency());
    EXPECT_EQ(16, clip.GetBitsPerSample());
    EXPECT_EQ(1.5f, clip.GetLength());
    EXPECT_TRUE(clip.IsTrackerFormat());
    EXPECT_EQ(3, clip.GetSubsoundIndex());
    EXPECT_FALSE(clip.GetPreloadAudioData());
    EXPECT_TRUE(clip.GetLoadInBackground());
    EXPECT_TRUE(clip.GetLegacy3D());
    EXPECT_STREQ("sharedassets0.resource", clip.GetResource().m_Source.c_str());
    EXPECT_EQ(0x1000u, clip.GetResource().m_Offset);
    EXPECT_EQ(0x2345u, clip.GetResource().m_Size);
    EXPECT_EQ(5, clip.GetCompressionFormat());
}

std::vector<uint8_t> Written(AudioClip& clip)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    EXPECT_TRUE(WriteSerializedDataToVector(
        &clip, [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); },
        data, 0));
    return std::vector<uint8_t>(data.begin(), data.end());
}

TEST(AudioClip, ANewClipHasNoSoundAndStoresItsDefaults)
{
    AudioClip* clip = NewClip();
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(0, clip->GetLoadState());
    EXPECT_TRUE(clip->GetSound().IsNull());
    EXPECT_EQ(nullptr, clip->GetLegacyData());
    EXPECT_EQ(nullptr, clip->GetPendingSoundInstance());
    // Only preloading is on by default.
    std::vector<uint8_t> expected;
    PutText(expected, "", false);
    for (int i = 0; i < 5; ++i)
        Put32(expected, 0, false);
    expected.insert(expected.end(), {0, 0, 0, 0});
    Put32(expected, 0, false);
    expected.insert(expected.end(), {1, 0, 0, 0});
    PutText(expected, "", false);
    Put64(expected, 0, false);
    Put64(expected, 0, false);
    Put32(expected, 0, false);
    EXPECT_EQ(expected, Written(*clip));
    DestroyObjectNow(clip);
}

TEST(AudioClip, TheStoredFieldsAreReadInWireOrderAndWrittenBackTheSame)
{
    const std::vector<uint8_t> stored = StoredClip(false);
    AudioClip* clip = NewClip();
    ASSERT_NE(nullptr, clip);
    dynamic_array<uint8_t> data(stored.begin(), stored.end(), kMemTempAlloc);
    ASSERT_TRUE(ReadSerializedDataFromVector(
        clip, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); }, data, 0,
        kMemBaseObject));
    ExpectStoredClipValues(*clip);
    EXPECT_EQ(stored, Written(*clip));
    DestroyObjectNow(clip);
}

TEST(AudioClip, AByteSwappedFileSwapsEveryNumberButNotTheFlags)
{
    const std::vector<uint8_t> stored = StoredClip(true);
    AudioClip* clip = NewClip();
    ASSERT_NE(nullptr, clip);
    dynamic_array<uint8_t> data(stored.begin(), stored.end(), kMemTempAlloc);
    MemoryCacheReader cache(data);
    StreamedBinaryReaderSwapped reader(0, kMemBaseObject);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(data.size()));
    clip->SerializeReadSwapped(reader);
    EXPECT_EQ(stored.size(), reader.GetCachedReader().End());
    ExpectStoredClipValues(*clip);
    DestroyObjectNow(clip);
}

TEST(AudioClip, TheTypeTreeNamesTheFieldsInWireOrderUnderBase)
{
    InitializeCommonStringIndex(nullptr);
    AudioClip* clip = NewClip();
    ASSERT_NE(nullptr, clip);
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0, clip, sizeof(AudioClip));
    clip->SerializeTypeTree(generator);
    // The children of the root, in order, with their types.
    std::vector<std::string> fields;
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        if (node.GetNode().m_Depth <= 1)
            fields.push_back(std::string(node.Type()) + " " + node.Name());
    }
    const std::vector<std::string> expected = {
        "AudioClip Base",          "string m_Name",          "int m_LoadType",         "int m_Channels",
        "int m_Frequency",         "int m_BitsPerSample",    "float m_Length",         "bool m_IsTrackerFormat",
        "int m_SubsoundIndex",     "bool m_PreloadAudioData", "bool m_LoadInBackground", "bool m_Legacy3D",
        "StreamedResource m_Resource", "int m_CompressionFormat",
    };
    EXPECT_EQ(expected, fields);
    DestroyObjectNow(clip);
}

// The base class keeps the fields but stores only the name.
TEST(SampleClip, StoresOnlyItsName)
{
    SampleClip* clip =
        static_cast<SampleClip*>(Object::CreateByFactory(&g_SampleClipClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, clip);
    clip->SetName("Base");
    dynamic_array<uint8_t> data(kMemTempAlloc);
    EXPECT_TRUE(WriteSerializedDataToVector(
        clip, [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); },
        data, 0));
    EXPECT_EQ((std::vector<uint8_t>{4, 0, 0, 0, 'B', 'a', 's', 'e'}), std::vector<uint8_t>(data.begin(), data.end()));
    EXPECT_TRUE(clip->GetPreloadAudioData());
    DestroyObjectNow(clip);
}
} // namespace

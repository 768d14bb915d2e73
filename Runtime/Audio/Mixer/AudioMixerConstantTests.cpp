// The mixer constant: its stored bytes beside the fixture writer's, every transfer kind over a mixer
// of three groups, shared counts, name lookups, the validation that guards the runtime, and corrupt
// stored data.

#include "Runtime/Audio/Mixer/AudioMixerConstant.h"

#include "Runtime/Audio/Mixer/Testing/AudioMixerTestSupport.h"

#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
// The engine's stored bytes of the constant in either byte order.
std::vector<uint8_t> WriteWithEngine(AudioMixerConstant& constant, bool swapped)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    if (swapped)
    {
        StreamedBinaryWriterSwapped writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        constant.Transfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    else
    {
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        constant.Transfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool ReadWithEngine(AudioMixerConstant& constant, const std::vector<uint8_t>& stored, bool swapped,
                    RuntimeAllocator& allocator)
{
    return ReadMixerConstantBytes(constant, stored, swapped, allocator);
}

std::vector<uint8_t> Hex(std::initializer_list<uint8_t> bytes)
{
    return std::vector<uint8_t>(bytes);
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

typedef TestMixerConstant ReadConstant;

void ExpectThreeGroupMixer(const AudioMixerConstant& c)
{
    ASSERT_EQ(3u, c.numGroups);
    EXPECT_EQ(-1, c.groups[0].parentConstantIndex);
    EXPECT_EQ(0, c.groups[2].parentConstantIndex);
    EXPECT_EQ(4u, c.groups[2].volumeIndex);
    EXPECT_TRUE(c.groups[2].mute);
    EXPECT_FALSE(c.groups[1].mute);
    EXPECT_EQ(0x1003u, c.groupGUIDs[2].data[0]);
    ASSERT_EQ(3u, c.numEffects);
    EXPECT_EQ(kMixerEffectFader, c.effects[1].type);
    EXPECT_EQ(1u, c.effects[1].groupConstantIndex);
    EXPECT_EQ(kMixerNoIndex, c.effects[1].prevEffectIndex);
    EXPECT_EQ(0x2002u, c.effectGUIDs[2].data[1]);
    ASSERT_EQ(2u, c.numSnapshots);
    EXPECT_EQ(AudioMixerWriter::NameHash("Quiet"), c.snapshots[1].nameHash);
    ASSERT_EQ(5u, c.snapshots[1].numValues);
    EXPECT_EQ(-20.0f, c.snapshots[1].values[4]);
    EXPECT_EQ(-6.0206f, c.snapshots[0].values[2]);
    ASSERT_EQ(1u, c.snapshots[1].numTransitions);
    EXPECT_EQ(1u, c.snapshots[1].transitionTypes[0]);
    EXPECT_EQ(2u, c.snapshots[1].transitionIndices[0]);
    EXPECT_EQ(0u, c.snapshots[1].defaultTransitionType);
    EXPECT_EQ(0x3002u, c.snapshotGUIDs[1].data[2]);
    EXPECT_STREQ("Effects", MixerBufferName(c.groupNameBuffer.Get(), c.groupNameBufferSize, 2));
    EXPECT_STREQ("Quiet", MixerBufferName(c.snapshotNameBuffer.Get(), c.snapshotNameBufferSize, 1));
    ASSERT_EQ(2u, c.numExposedParameters);
    EXPECT_EQ(AudioMixerWriter::NameHash("MasterPitch"), c.exposedParameterNames[1]);
    EXPECT_EQ(2u, c.exposedParameterIndices[0]);
}
} // namespace

TEST(AudioMixerConstant, TheEmptyConstantIsFortyEightZeroBytesAndReadsBackAllocatingNothing)
{
    RecordingRuntimeAllocator allocator;
    AudioMixerConstant* empty = CreateEmptyMixerConstant(allocator);
    ASSERT_NE(nullptr, empty);
    const std::vector<uint8_t> bytes = WriteWithEngine(*empty, false);
    EXPECT_EQ(std::vector<uint8_t>(48, 0), bytes);
    EXPECT_EQ(bytes, AudioMixerWriter::WriteConstant(AudioMixerWriter::Mixer()));

    const size_t before = allocator.Requests().size();
    EXPECT_TRUE(ReadWithEngine(*empty, bytes, false, allocator));
    EXPECT_EQ(before, allocator.Requests().size());
    EXPECT_EQ(0u, empty->numGroups);
    EXPECT_TRUE(empty->groups.IsNull());
    EXPECT_EQ("", ValidateMixerConstant(*empty));
    FreeMixerConstant(empty, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(AudioMixerConstant, OneRootGroupAndOneSnapshotWriteTheListedBytes)
{
    AudioMixerWriter::Mixer mixer;
    AudioMixerWriter::Group root;
    root.name = "Master";
    root.pitchIndex = 1;
    root.guid[0] = 0xAABBCCDD;
    mixer.groups = {root};
    AudioMixerWriter::Snapshot snapshot;
    snapshot.name = "Snapshot";
    snapshot.values = {0.0f, 1.0f};
    mixer.snapshots = {snapshot};

    std::vector<uint8_t> expected;
    Append(expected, Hex({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    Append(expected, Hex({1, 0, 0, 0, 0xDD, 0xCC, 0xBB, 0xAA}));
    expected.insert(expected.end(), 12, 0);
    // No effects, no side-chain buffers.
    expected.insert(expected.end(), 12, 0);
    Append(expected, Hex({1, 0, 0, 0}));
    const uint32_t hash = AudioMixerWriter::NameHash("Snapshot");
    Append(expected, Hex({uint8_t(hash), uint8_t(hash >> 8), uint8_t(hash >> 16), uint8_t(hash >> 24)}));
    Append(expected, Hex({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}));
    expected.insert(expected.end(), 8, 0);
    Append(expected, Hex({1, 0, 0, 0}));
    expected.insert(expected.end(), 16, 0);
    // "Master\0" (7 bytes, one padding byte), "Snapshot\0" (9, three), no plug-in names.
    Append(expected, Hex({7, 0, 0, 0, 'M', 'a', 's', 't', 'e', 'r', 0, 0}));
    Append(expected, Hex({9, 0, 0, 0, 'S', 'n', 'a', 'p', 's', 'h', 'o', 't', 0, 0, 0, 0}));
    expected.insert(expected.end(), 4 + 8, 0);
    ASSERT_EQ(expected, AudioMixerWriter::WriteConstant(mixer));

    // The engine reads the same bytes and writes them back unchanged.
    ReadConstant read;
    ASSERT_TRUE(ReadWithEngine(*read.constant, expected, false, read.allocator));
    EXPECT_EQ(1u, read.constant->groups[0].pitchIndex);
    EXPECT_EQ(1.0f, read.constant->snapshots[0].values[1]);
    EXPECT_EQ(expected, WriteWithEngine(*read.constant, false));
}

TEST(AudioMixerConstant, GroupNamesArePaddedToFourAndFoundByTheirTerminators)
{
    AudioMixerWriter::Mixer mixer;
    AudioMixerWriter::Group master, music;
    master.name = "Master";
    music.name = "Music";
    music.parent = 0;
    mixer.groups = {master, music};
    const std::vector<uint8_t> bytes = AudioMixerWriter::WriteConstant(mixer);
    ReadConstant read;
    ASSERT_TRUE(ReadWithEngine(*read.constant, bytes, false, read.allocator));
    ASSERT_EQ(13u, read.constant->groupNameBufferSize);
    const char* names = read.constant->groupNameBuffer.Get();
    EXPECT_STREQ("Music", MixerBufferName(names, 13, 1));
    EXPECT_EQ(nullptr, MixerBufferName(names, 13, 2));
    // The name buffer's count, its 13 bytes and 3 padding bytes, then the empty snapshot names.
    const std::vector<uint8_t> engine = WriteWithEngine(*read.constant, false);
    EXPECT_EQ(bytes, engine);
    const size_t namesAt = 4 + 2 * 16 + 4 + 2 * 16 + 4 + 4 + 4 + 4 + 4;
    ASSERT_GT(engine.size(), namesAt + 4 + 16);
    EXPECT_EQ(13u, engine[namesAt]);
    EXPECT_EQ(std::vector<uint8_t>(3, 0), std::vector<uint8_t>(engine.begin() + namesAt + 4 + 13, engine.begin() + namesAt + 4 + 16));
    // A name without its terminator is none.
    const char unterminated[] = {'M', 'a', 's'};
    EXPECT_EQ(nullptr, MixerBufferName(unterminated, 3, 0));
    // A later name must end inside the buffer too: the byte past it is a terminator the buffer does
    // not own.
    const char later[] = {'a', 'b', '\0', 'c', 'd', '\0'};
    struct Case
    {
        uint32_t size;
        uint32_t index;
        const char* name;
    };
    const Case cases[] = {{6, 1, "cd"}, {5, 1, nullptr}, {3, 1, nullptr}, {6, 0, "ab"}, {2, 0, nullptr}};
    for (const Case& c : cases)
    {
        const char* found = MixerBufferName(later, c.size, c.index);
        if (c.name == nullptr)
            EXPECT_EQ(nullptr, found) << c.size << " " << c.index;
        else
            EXPECT_STREQ(c.name, found) << c.size << " " << c.index;
    }
}

TEST(AudioMixerConstant, EveryTransferKindCarriesTheThreeGroupMixer)
{
    const AudioMixerWriter::Mixer mixer = AudioMixerWriter::ThreeGroupMixer();
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        const std::vector<uint8_t> stored = AudioMixerWriter::WriteConstant(mixer, swapped);
        ReadConstant read;
        ASSERT_TRUE(ReadWithEngine(*read.constant, stored, swapped, read.allocator));
        ExpectThreeGroupMixer(*read.constant);
        EXPECT_EQ("", ValidateMixerConstant(*read.constant));
        EXPECT_EQ(stored, WriteWithEngine(*read.constant, swapped));

        // Checked reading by name, from the engine's tree of the constant.
        StoredObject file = StoreLikeAFile(*read.constant, swapped);
        ReadConstant checked;
        ASSERT_TRUE(SafeReadStoredWithAllocator(*checked.constant, file, &checked.allocator,
                                                swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        ExpectThreeGroupMixer(*checked.constant);
    }

    // The type tree names the twelve stored fields in order, the char arrays aligned after.
    ReadConstant described;
    TypeTree tree(kMemTest);
    GenerateValueTypeTree(*described.constant, tree, 0);
    const char* const fields[] = {"groups",          "groupGUIDs",          "effects",
                                  "effectGUIDs",     "numSideChainBuffers", "snapshots",
                                  "snapshotGUIDs",   "groupNameBuffer",     "snapshotNameBuffer",
                                  "pluginEffectNameBuffer", "exposedParameterNames", "exposedParameterIndices"};
    TypeTreeIterator child = tree.Root().FirstChild();
    for (const char* field : fields)
    {
        ASSERT_FALSE(child.IsNull()) << field;
        EXPECT_STREQ(field, child.Name());
        child = child.NextSibling();
    }
    EXPECT_TRUE(child.IsNull());
    EXPECT_STREQ("EffectConstant", tree.Root().FindChildByPath("effects.Array.data").Type());
    EXPECT_STREQ("unsigned int", tree.Root().FindChildByPath("numSideChainBuffers").Type());
    EXPECT_NE(0u, tree.Root().FindChildByPath("groupNameBuffer").GetNode().m_MetaFlag & kMetaFlagAlignAfter);

    // The blob writer packs it into one relocatable block that reads the same.
    const std::vector<uint8_t> stored = AudioMixerWriter::WriteConstant(mixer, false);
    ReadConstant source;
    ASSERT_TRUE(ReadWithEngine(*source.constant, stored, false, source.allocator));
    dynamic_array<uint8_t> image(kMemTest);
    BlobWriter writer(image, 0);
    writer.Transfer(*source.constant, "Base");
    std::vector<uint64_t> moved((image.size() + 7) / 8);
    memcpy(moved.data(), image.data(), image.size());
    ExpectThreeGroupMixer(*reinterpret_cast<const AudioMixerConstant*>(moved.data()));
}

TEST(AudioMixerConstant, CheckedReadingWithoutTheEffectsNodeKeepsTheEffects)
{
    const std::vector<uint8_t> stored = AudioMixerWriter::WriteConstant(AudioMixerWriter::ThreeGroupMixer());
    ReadConstant read;
    ASSERT_TRUE(ReadWithEngine(*read.constant, stored, false, read.allocator));
    StoredObject file = StoreLikeAFile(*read.constant);
    // The stored tree loses its "effects" node: the reader finds no such field.
    TypeTreeIterator effects = file.tree.Root().FindChildByPath("effects");
    ASSERT_FALSE(effects.IsNull());
    file.tree.SetName(effects.GetPosition(), "renamedEffects");

    ReadConstant target;
    ASSERT_TRUE(ReadWithEngine(*target.constant, stored, false, target.allocator));
    const EffectConstant* heldEffects = target.constant->effects.Get();
    target.constant->effects[0].type = 5;
    ASSERT_TRUE(SafeReadStoredWithAllocator(*target.constant, file, &target.allocator));
    EXPECT_EQ(3u, target.constant->numEffects);
    EXPECT_EQ(heldEffects, target.constant->effects.Get());
    EXPECT_EQ(5, target.constant->effects[0].type);
    EXPECT_EQ(3u, target.constant->numGroups);
}

TEST(AudioMixerConstant, SharedCountsThatDifferLeaveBothArraysTheSmallerCount)
{
    AudioMixerWriter::Mixer mixer = AudioMixerWriter::ThreeGroupMixer();
    std::vector<uint8_t> stored = AudioMixerWriter::WriteConstant(mixer);
    // The identifiers' count says 2 and only two identifiers follow.
    const size_t guidCountAt = 4 + 3 * 16;
    ASSERT_EQ(3u, stored[guidCountAt]);
    stored[guidCountAt] = 2;
    stored.erase(stored.begin() + guidCountAt + 4 + 2 * 16, stored.begin() + guidCountAt + 4 + 3 * 16);
    ReadConstant read;
    ASSERT_TRUE(ReadWithEngine(*read.constant, stored, false, read.allocator));
    EXPECT_EQ(2u, read.constant->numGroups);
    EXPECT_EQ(0x1002u, read.constant->groupGUIDs[1].data[0]);
    EXPECT_EQ(3u, read.constant->numEffects);
}

// Effects and snapshots past a shorter identifier array are read with arrays of their own, which
// the smaller shared count would leave unreachable: they go as the count is cut, and freeing the
// constant returns every block.
TEST(AudioMixerConstant, ElementsPastAShorterIdentifierArrayGiveTheirArraysBack)
{
    AudioMixerWriter::Mixer mixer = AudioMixerWriter::ThreeGroupMixer();
    for (AudioMixerWriter::Effect& effect : mixer.effects)
        effect.parameters = {0, 1};
    std::vector<uint8_t> stored = AudioMixerWriter::WriteConstant(mixer);
    // Groups and their identifiers, then three effects of 28 bytes and two parameters each.
    const size_t effectGUIDCountAt = 4 + 3 * 16 + 4 + 3 * 16 + 4 + 3 * (28 + 2 * 4);
    // The side-chain count and the snapshot count, then "Snapshot" (a hash and five values, no
    // transitions) and "Quiet" (one transition in two arrays).
    const size_t snapshotGUIDCountAt = effectGUIDCountAt + 4 + 3 * 16 + 4 + 4 + (4 + 4 + 5 * 4 + 4 + 4) +
                                       (4 + 4 + 5 * 4 + 4 + 4 + 4 + 4);
    ASSERT_EQ(3u, stored[effectGUIDCountAt]);
    ASSERT_EQ(0x2000u, stored[effectGUIDCountAt + 4 + 4] | stored[effectGUIDCountAt + 4 + 5] << 8);
    ASSERT_EQ(2u, stored[snapshotGUIDCountAt]);
    ASSERT_EQ(0x3001u, stored[snapshotGUIDCountAt + 4 + 8] | stored[snapshotGUIDCountAt + 4 + 9] << 8);
    // One identifier of each is left: the later cut first, so that the earlier offset holds.
    stored[snapshotGUIDCountAt] = 1;
    stored.erase(stored.begin() + snapshotGUIDCountAt + 4 + 16, stored.begin() + snapshotGUIDCountAt + 4 + 2 * 16);
    stored[effectGUIDCountAt] = 1;
    stored.erase(stored.begin() + effectGUIDCountAt + 4 + 16, stored.begin() + effectGUIDCountAt + 4 + 3 * 16);

    ReadConstant read;
    ASSERT_TRUE(ReadWithEngine(*read.constant, stored, false, read.allocator));
    EXPECT_EQ(1u, read.constant->numEffects);
    EXPECT_EQ(2u, read.constant->effects[0].numParameters);
    EXPECT_EQ(1u, read.constant->numSnapshots);
    EXPECT_EQ(5u, read.constant->snapshots[0].numValues);
    FreeMixerConstant(read.constant, read.allocator);
    read.constant = nullptr;
    EXPECT_EQ(0u, read.allocator.LiveBlocks());
    EXPECT_EQ(0u, read.allocator.ForeignFrees());
}

TEST(AudioMixerConstant, CorruptStoredCountsAllocateNothingPastTheData)
{
    const std::vector<uint8_t> whole = AudioMixerWriter::WriteConstant(AudioMixerWriter::ThreeGroupMixer());
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"truncated", [](std::vector<uint8_t>& bytes) { bytes.resize(bytes.size() / 2); }},
        {"a group count of 2^31", [](std::vector<uint8_t>& bytes) { bytes[3] = 0x80; bytes[0] = 0; }},
        {"a value count of 2^31",
         [](std::vector<uint8_t>& bytes) {
             // The first snapshot's value count sits after its name hash.
             const size_t at = 4 + 3 * 16 + 4 + 3 * 16 + 4 + 3 * 28 + 4 + 3 * 16 + 4 + 4 + 4;
             bytes[at] = 0;
             bytes[at + 3] = 0x80;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = whole;
        c.damage(bytes);
        ReadConstant read;
        EXPECT_FALSE(ReadWithEngine(*read.constant, bytes, false, read.allocator));
        EXPECT_LE(read.allocator.LargestRequest(), whole.size());
    }
}

TEST(AudioMixerConstant, ValidationRefusesWhatTheRuntimeWouldWalkPast)
{
    struct Case
    {
        const char* name;
        std::function<void(AudioMixerWriter::Mixer&)> change;
    };
    const Case cases[] = {
        {"the root has a parent", [](AudioMixerWriter::Mixer& m) { m.groups[0].parent = 1; }},
        {"parents in a loop", [](AudioMixerWriter::Mixer& m) { m.groups[1].parent = 2; m.groups[2].parent = 1; }},
        {"a parent past the groups", [](AudioMixerWriter::Mixer& m) { m.groups[1].parent = 7; }},
        {"a volume past the values", [](AudioMixerWriter::Mixer& m) { m.groups[1].volumeIndex = 5; }},
        {"snapshots of different counts", [](AudioMixerWriter::Mixer& m) { m.snapshots[1].values.pop_back(); }},
        {"an exposed parameter past the values", [](AudioMixerWriter::Mixer& m) { m.exposed[0].parameter = 9; }},
        {"a transition past the values", [](AudioMixerWriter::Mixer& m) { m.snapshots[1].transitions[0].first = 5; }},
        {"an effect's group out of range", [](AudioMixerWriter::Mixer& m) { m.effects[0].group = 3; }},
        {"a send target out of range", [](AudioMixerWriter::Mixer& m) { m.effects[0].sendTarget = 3; }},
        {"a previous effect out of range", [](AudioMixerWriter::Mixer& m) { m.effects[2].previous = 8; }},
        {"a plug-in without a name", [](AudioMixerWriter::Mixer& m) { m.effects[0].type = 1000; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioMixerWriter::Mixer mixer = AudioMixerWriter::ThreeGroupMixer();
        c.change(mixer);
        ReadConstant read;
        ASSERT_TRUE(ReadWithEngine(*read.constant, AudioMixerWriter::WriteConstant(mixer), false, read.allocator));
        EXPECT_NE("", ValidateMixerConstant(*read.constant));
    }
    // Name buffers short of their terminators.
    ReadConstant read;
    ASSERT_TRUE(ReadWithEngine(*read.constant, AudioMixerWriter::WriteConstant(AudioMixerWriter::ThreeGroupMixer()),
                               false, read.allocator));
    EXPECT_EQ("", ValidateMixerConstant(*read.constant));
    read.constant->groupNameBuffer[read.constant->groupNameBufferSize - 1] = 'x';
    EXPECT_NE("", ValidateMixerConstant(*read.constant));
    // Fewer names than groups, the buffer still ending in a terminator: "MasterxMusic", "Effects".
    ReadConstant joined;
    ASSERT_TRUE(ReadWithEngine(*joined.constant, AudioMixerWriter::WriteConstant(AudioMixerWriter::ThreeGroupMixer()),
                               false, joined.allocator));
    char* names = joined.constant->groupNameBuffer.Get();
    ASSERT_EQ('\0', names[6]);
    names[6] = 'x';
    ASSERT_EQ('\0', names[joined.constant->groupNameBufferSize - 1]);
    EXPECT_NE("", ValidateMixerConstant(*joined.constant));
    // All-ones indices name nothing and pass; a named plug-in passes.
    AudioMixerWriter::Mixer plugin = AudioMixerWriter::ThreeGroupMixer();
    plugin.effects[0].type = 1000;
    plugin.pluginNames = {"Test Plugin"};
    ReadConstant withPlugin;
    ASSERT_TRUE(ReadWithEngine(*withPlugin.constant, AudioMixerWriter::WriteConstant(plugin), false, withPlugin.allocator));
    EXPECT_EQ("", ValidateMixerConstant(*withPlugin.constant));
}

TEST(AudioMixerConstant, FreeingReturnsEveryArrayToTheAllocator)
{
    ReadConstant read;
    ASSERT_TRUE(ReadWithEngine(*read.constant, AudioMixerWriter::WriteConstant(AudioMixerWriter::ThreeGroupMixer()),
                               false, read.allocator));
    EXPECT_GT(read.allocator.LiveBlocks(), 10u);
    FreeMixerConstant(read.constant, read.allocator);
    read.constant = nullptr;
    EXPECT_EQ(0u, read.allocator.LiveBlocks());
    EXPECT_EQ(0u, read.allocator.ForeignFrees());
}

TEST(AudioMixerConstant, NamesHashWithTheStandardCrc)
{
    // The standard check value of CRC-32.
    EXPECT_EQ(0xCBF43926u, MixerNameHash("123456789"));
    EXPECT_EQ(AudioMixerWriter::NameHash("Quiet"), MixerNameHash("Quiet"));
}

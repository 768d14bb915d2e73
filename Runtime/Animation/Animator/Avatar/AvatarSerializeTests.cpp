// The avatar's stored form: a human avatar with its path table round trips in both byte orders and
// through the checked reader over its generated tree, an avatar without data reads as an empty
// generic one, a repeated stored key keeps its first path, a damaged stored size only guides the
// first block, and a constant that fails validation leaves the avatar without data.
#include "Runtime/Animation/Animator/Avatar/Avatar.h"

#include "Runtime/Animation/Animator/Avatar/AvatarQueries.h"
#include "Runtime/Animation/ClipBlockAllocator.h"
#include "Runtime/Animation/Runtime/Constants/Testing/AvatarConstantFixtures.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using namespace AvatarFixtures;

const bool g_AvatarClassForSerializeTests = ObjectTestFixtures::AddTestClassRegistration(&RegisterAvatarClass);

class AvatarSerializeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        (void)g_AvatarClassForSerializeTests;
        BuildCrcTable();
    }
    void TearDown() override
    {
        for (Avatar* avatar : m_Avatars)
            DestroyObjectNow(avatar);
    }
    Avatar* NewAvatar()
    {
        Avatar* avatar = static_cast<Avatar*>(
            Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Avatars.push_back(avatar);
        return avatar;
    }
    // The human sample with a path table, as the builder hands it over.
    Avatar* NewHumanAvatar(bool damaged = false)
    {
        Avatar* avatar = NewAvatar();
        avatar->SetName("Rig");
        SampleAvatar sample(m_Source);
        BuildHumanSample(sample);
        if (damaged)
            sample.human->m_HumanBoneIndex[kHead] = 500;
        AvatarTableOfStrings table;
        HashAndStoreName(table, "");
        HashAndStoreName(table, "Hips");
        HashAndStoreName(table, "Hips/Spine/Chest");
        EXPECT_TRUE(AvatarSetAvatarConstant(*avatar, *sample.constant, table));
        return avatar;
    }
    static void ExpectSameTables(const AvatarTableOfStrings& expected, const AvatarTableOfStrings& actual)
    {
        ASSERT_EQ(expected.size(), actual.size());
        for (const auto& [key, path] : expected)
            EXPECT_EQ(std::string(path.c_str()), FindNameByHash(actual, key)) << key;
    }

    ClipBlockAllocator m_Source;
    std::vector<Avatar*> m_Avatars;
};

TEST_F(AvatarSerializeTest, AHumanAvatarRoundTripsInBothByteOrdersToTheSameBytes)
{
    Avatar* source = NewHumanAvatar();
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));
        Avatar* read = NewAvatar();
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*read, swapped, bytes, kMemTest));
        ASSERT_NE(nullptr, read->GetAvatarConstant());
        ExpectAvatarConstantsEqual(*source->GetAvatarConstant(), *read->GetAvatarConstant(), false);
        ExpectSameTables(source->GetTableOfStrings(), read->GetTableOfStrings());
        EXPECT_EQ(source->GetAvatarConstantSize(), read->GetAvatarConstantSize());
        EXPECT_STREQ("Rig", read->GetName());
        EXPECT_TRUE(AvatarIsHuman(*read));

        dynamic_array<uint8_t> again(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*read, swapped, again));
        ASSERT_EQ(bytes.size(), again.size());
        EXPECT_EQ(0, std::memcmp(bytes.data(), again.data(), bytes.size()));
    }
}

TEST_F(AvatarSerializeTest, CheckedReadOverTheGeneratedTreeMatchesInBothByteOrders)
{
    Avatar* source = NewHumanAvatar();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*source, tree, 0);
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));
        Avatar* read = NewAvatar();
        MemoryCacheReader cache(bytes);
        ASSERT_TRUE(SafeReadObject(*read, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()),
                                   swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        ASSERT_NE(nullptr, read->GetAvatarConstant());
        ExpectAvatarConstantsEqual(*source->GetAvatarConstant(), *read->GetAvatarConstant(), false);
        ExpectSameTables(source->GetTableOfStrings(), read->GetTableOfStrings());
    }
}

TEST_F(AvatarSerializeTest, AnAvatarWithoutDataReadsAsAnEmptyGenericConstant)
{
    Avatar* empty = NewAvatar();
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*empty, false, bytes));
    Avatar* read = NewAvatar();
    EXPECT_EQ(bytes.size(), ReadInByteOrder(*read, false, bytes, kMemTest));
    EXPECT_EQ(0u, read->GetAvatarConstantSize());
    EXPECT_TRUE(AvatarIsValid(*read));
    EXPECT_FALSE(AvatarIsHuman(*read));
    EXPECT_FALSE(AvatarHasRootMotion(*read));
}

TEST_F(AvatarSerializeTest, ARepeatedStoredKeyKeepsItsFirstPath)
{
    Avatar* source = NewAvatar();
    AvatarTableOfStrings table;
    table.emplace(1u, LabelledString("A"));
    table.emplace(2u, LabelledString("B"));
    source->GetTableOfStrings() = table;
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*source, false, bytes));
    // The table closes the stream: count, then per entry its key, its length and "A" or "B" padded.
    uint32_t key = 0;
    std::memcpy(&key, bytes.data() + bytes.size() - 12, 4);
    ASSERT_EQ(2u, key);
    key = 1u;
    std::memcpy(bytes.data() + bytes.size() - 12, &key, 4);
    Avatar* read = NewAvatar();
    EXPECT_EQ(bytes.size(), ReadInByteOrder(*read, false, bytes, kMemTest));
    ASSERT_EQ(1u, read->GetTableOfStrings().size());
    EXPECT_EQ("A", FindNameByHash(read->GetTableOfStrings(), 1u));
    EXPECT_EQ(0u, HashAndStoreName(read->GetTableOfStrings(), ""));
}

TEST_F(AvatarSerializeTest, AHugeStoredSizeReservesNoMoreThanTheStreamHolds)
{
    Avatar* source = NewHumanAvatar();
    source->SetAvatarConstant(source->GetAvatarConstant(), 0xFFFFFFFFu);
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*source, false, bytes));
    Avatar* read = NewAvatar();
    EXPECT_EQ(bytes.size(), ReadInByteOrder(*read, false, bytes, kMemTest));
    ASSERT_TRUE(AvatarIsHuman(*read));
    const ClipBlockAllocator::Block* block = read->GetAllocator().GetFirstBlock();
    ASSERT_NE(nullptr, block);
    EXPECT_LE(block->usableSize, bytes.size());
}

TEST_F(AvatarSerializeTest, AConstantThatFailsValidationIsLoggedAndDropped)
{
    Avatar* source = NewHumanAvatar(true);
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*source, false, bytes));
    LogCapture log;
    Avatar* read = NewAvatar();
    ReadInByteOrder(*read, false, bytes, kMemTest);
    EXPECT_FALSE(AvatarIsValid(*read));
    EXPECT_EQ(-1, AvatarGetHumanBoneSkeletonIndex(*read, kHead));
    bool named = false;
    for (const CapturedLogEntry& entry : log.Entries())
        named = named || entry.message.rfind("Avatar 'Rig' is not valid and holds no data: ", 0) == 0;
    EXPECT_TRUE(named);
    // Its path table still reads: only the constant is refused.
    EXPECT_EQ(3u, read->GetTableOfStrings().size());
}
} // namespace

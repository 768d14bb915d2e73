#include "Runtime/Utilities/InternedString.h"

#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/SerializedFileCommonStrings.h"
#include "Runtime/Utilities/Testing/PathAndStringProbes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A heap copy keeps its reference count 8 bytes and its label 4 bytes before the text.
int32_t InternedReferenceCountOf(const InternedString& handle)
{
    int32_t count;
    memcpy(&count, handle.c_str() - 8, sizeof(count));
    return count;
}

MemoryLabel InternedLabelOf(const InternedString& handle)
{
    MemoryLabel label;
    memcpy(&label, handle.c_str() - 4, sizeof(label));
    return label;
}

const char* CommonStringAt(int offset)
{
    return GetSerializedFileCommonStringsBegin() + offset;
}

class InternedStringTest : public testing::Test
{
protected:
    void SetUp() override { InitializeCommonStringIndex(nullptr); }
};

TEST_F(InternedStringTest, CommonNamesAreReferencedInPlace)
{
    std::string first = "m_";
    first += "Name";
    char second[] = "m_Name";

    InternedString a;
    InternedString b;
    a.Set(first.c_str());
    b.Set(second, kMemUtility);
    EXPECT_EQ(CommonStringAt(427), a.c_str());
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_TRUE(IsBuiltInInternedString(a));

    // Releasing a built-in name frees nothing; the other handle still reads it.
    a.Release();
    EXPECT_TRUE(a.IsNull());
    EXPECT_STREQ("m_Name", b.c_str());
}

TEST_F(InternedStringTest, EmptyTextAndDefaultHandlesAreTheBuiltInEmptyString)
{
    InternedString defaulted;
    EXPECT_FALSE(defaulted.IsNull());
    EXPECT_EQ(CommonStringAt(1051), defaulted.c_str());

    InternedString empty;
    empty.Set("some heap text");
    empty.Set("");
    EXPECT_EQ(CommonStringAt(1051), empty.c_str());
    EXPECT_TRUE(IsBuiltInInternedString(empty));
}

TEST_F(InternedStringTest, OtherNamesGetAHeapCopyWithCountAndLabel)
{
    const char* const notCommon[] = {"m_Nam", "M_NAME", "m_Name ", "PPtr<gameObject>"};
    for (const char* text : notCommon)
    {
        InternedString handle;
        handle.Set(text, kMemUtility);
        EXPECT_FALSE(IsBuiltInInternedString(handle)) << text;
        EXPECT_NE(text, handle.c_str());
        EXPECT_STREQ(text, handle.c_str());
        EXPECT_EQ(1, InternedReferenceCountOf(handle));
        EXPECT_EQ(kMemUtility, InternedLabelOf(handle));
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(handle.c_str() - 8) % 16) << "the block is 16-byte aligned";
    }

    InternedString defaultLabel;
    defaultLabel.Set("custom name");
    EXPECT_EQ(kMemString, InternedLabelOf(defaultLabel));

    // Equal text does not imply equal pointers outside the common strings.
    InternedString again;
    again.Set("custom name");
    EXPECT_NE(defaultLabel.c_str(), again.c_str());
}

TEST_F(InternedStringTest, AssignedHandlesShareOneCountedCopy)
{
    InternedString first;
    first.Set("shared name", kMemUtility);
    {
        InternedString second;
        second.Assign(first);
        EXPECT_EQ(first.c_str(), second.c_str());
        EXPECT_EQ(2, InternedReferenceCountOf(first));

        InternedString third(second);
        InternedString fourth;
        fourth = third;
        EXPECT_EQ(4, InternedReferenceCountOf(first));
    }
    EXPECT_EQ(1, InternedReferenceCountOf(first));
    EXPECT_STREQ("shared name", first.c_str());

    // Replacing the value releases the old copy.
    InternedString holder(first);
    EXPECT_EQ(2, InternedReferenceCountOf(first));
    holder.Set("m_Script");
    EXPECT_EQ(1, InternedReferenceCountOf(first));
}

TEST_F(InternedStringTest, ReleaseAndClearOfNullAndBuiltInHandles)
{
    InternedString handle;
    handle.Release();
    EXPECT_TRUE(handle.IsNull());
    EXPECT_STREQ("", handle.c_str());
    handle.Release();
    EXPECT_TRUE(handle.IsNull());
    handle.Clear();
    EXPECT_EQ(CommonStringAt(1051), handle.c_str());

    handle.Set("GameObject");
    handle.Clear();
    EXPECT_EQ(CommonStringAt(1051), handle.c_str());

    handle.Set("heap");
    handle.Release();
    EXPECT_TRUE(handle.IsNull());

    // Assigning a null handle makes a null handle.
    InternedString null;
    null.Release();
    InternedString target;
    target.Set("will go");
    target = null;
    EXPECT_TRUE(target.IsNull());
}

TEST_F(InternedStringTest, SelfAssignmentAndSettingFromOwnTextKeepTheCopy)
{
    InternedString handle;
    handle.Set("my own text");
    InternedString& alias = handle;
    handle = alias;
    EXPECT_STREQ("my own text", handle.c_str());
    EXPECT_EQ(1, InternedReferenceCountOf(handle));

    const char* before = handle.c_str();
    handle.Set(handle.c_str());
    EXPECT_EQ(before, handle.c_str());
    EXPECT_STREQ("my own text", handle.c_str());
    EXPECT_EQ(1, InternedReferenceCountOf(handle));

    InternedString shared(handle);
    handle.Set(shared.c_str());
    EXPECT_EQ(2, InternedReferenceCountOf(handle));
}

TEST_F(InternedStringTest, HandlesSharingACopyMayBeCopiedOnManyThreads)
{
    InternedString origin;
    origin.Set("threaded name");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&origin]() {
            for (int i = 0; i < 20000; ++i)
            {
                InternedString copy(origin);
                InternedString other;
                other = copy;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1, InternedReferenceCountOf(origin));
}

TEST_F(InternedStringTest, FindCommonStringReturnsTheBlocksOwnPointers)
{
    const CommonStringIndex* index = GetCommonStringIndex();
    ASSERT_NE(nullptr, index);

    // Every string of the block, the final empty one included, is found from a copy of its text.
    int found = 0;
    const char* end = GetSerializedFileCommonStringsEnd();
    for (const char* p = GetSerializedFileCommonStringsBegin(); p < end; p += strlen(p) + 1)
    {
        std::string copy = p;
        EXPECT_EQ(p, FindCommonString(*index, copy.c_str())) << copy;
        EXPECT_EQ(p, FindCommonString(copy.c_str())) << copy;
        ++found;
    }
    EXPECT_EQ(101, found);

    const char* const absent[] = {"m_Nam", "M_NAME", "aabb", "Vector5f", "m_Name\n"};
    for (const char* text : absent)
        EXPECT_EQ(nullptr, FindCommonString(*index, text)) << text;

    // A pointer into the block comes back unchanged, even from the middle of a name.
    EXPECT_EQ(CommonStringAt(1), FindCommonString(*index, CommonStringAt(1)));
    EXPECT_EQ(nullptr, FindCommonString(*index, nullptr));
}

TEST(CommonStringHash, IsTheElfHashOfSignExtendedBytes)
{
    struct HashCase
    {
        const char* text;
        uint32_t expected;
    };
    const HashCase cases[] = {
        {"", 0u},
        {"a", 0x61u},
        {"ab", 0x672u},
        {"m_Name", 0x7344835u},
        {"PPtr<GameObject>", 0x3988e4eu},
        {"m_ScriptingClassIdentifier", 0x3761a22u},
        // A byte of 128 or more enters as a negative value.
        {"\xFF", 0x0FFFFF0Fu},
        {"abc\xE9xyz", 0x782106au},
        // Six bytes of 127 stay below the top nibble; a seventh is the first to fold.
        {"\x7F\x7F\x7F\x7F\x7F\x7F", 0x877776fu},
        {"\x7F\x7F\x7F\x7F\x7F\x7F\x7F", 0x77777efu},
        {"zzzzzz", 0x822221au},
        {"zzzzzzz", 0x222229au},
        // Negative bytes before, at and after the sixth position.
        {"\x80" "bcdefgh", 0x7654b48u},
        {"abcde\x80gh", 0x899d0a8u},
        {"abcdef\xFFgh", 0x9ab4258u},
        // The sign-extended byte wraps the sum to zero.
        {"\x01\xF0", 0u},
    };
    for (const HashCase& c : cases)
        EXPECT_EQ(c.expected, CommonStringHash(c.text)) << "'" << c.text << "'";
}

TEST(CommonStringHash, MatchesTheStepwiseElfHashForEveryLengthAndByte)
{
    // One step per byte, exactly as the hash is defined, to hold every shortcut of the real one.
    auto stepwiseElfHash = [](const std::string& text) {
        uint32_t hash = 0;
        for (char byte : text)
        {
            hash = (hash << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(byte)));
            uint32_t high = hash & 0xF0000000u;
            hash = hash ^ high ^ (high >> 24);
        }
        return hash;
    };
    const char bytes[] = {'\x01', '\x0F', '\x10', 'A', 'z', '\x7F', '\x80', '\xE9', '\xFF'};
    int compared = 0;
    for (size_t length = 0; length <= 14; ++length)
        for (size_t position = 0; position < length; ++position)
            for (char base : {'z', '\x7F', '\x90'})
                for (char byte : bytes)
                {
                    std::string text(length, base);
                    text[position] = byte;
                    EXPECT_EQ(stepwiseElfHash(text), CommonStringHash(text.c_str())) << length << " " << position;
                    ++compared;
                }
    EXPECT_EQ(105 * 3 * 9, compared);
}

TEST_F(InternedStringTest, FindCommonStringRejectsOtherTextsWithTheSameHash)
{
    const CommonStringIndex* index = GetCommonStringIndex();
    ASSERT_NE(nullptr, index);
    const char* end = GetSerializedFileCommonStringsEnd();
    auto linearSearch = [end](const std::string& text) -> const char* {
        for (const char* p = GetSerializedFileCommonStringsBegin(); p < end; p += strlen(p) + 1)
            if (text == p)
                return p;
        return nullptr;
    };

    // Raising one byte by 1 and lowering the next by 16 keeps the hash when the raised byte's low
    // nibble is not 15; a leading byte c becomes the pair 1, c - 16 and the text grows by one.
    // "\x01\xF0" shares the empty string's hash and is longer than what the block has left there.
    std::vector<std::string> variants = {std::string("\x01\xF0"), std::string("\x01\xF0\x01\xF0")};
    for (const char* p = GetSerializedFileCommonStringsBegin(); p < end; p += strlen(p) + 1)
    {
        std::string name = p;
        if (!name.empty() && name[0] > 16)
            variants.push_back(std::string(1, '\x01') + static_cast<char>(name[0] - 16) + name.substr(1));
        for (size_t i = 0; i + 1 < name.size(); ++i)
        {
            if ((name[i] & 0xF) == 0xF || name[i] == '\x7F' || name[i + 1] <= 16)
                continue;
            std::string variant = name;
            ++variant[i];
            variant[i + 1] = static_cast<char>(variant[i + 1] - 16);
            variants.push_back(variant);
        }
    }
    ASSERT_GT(variants.size(), 800u);

    int sameHash = 0;
    for (const std::string& variant : variants)
    {
        const char* expected = linearSearch(variant);
        EXPECT_EQ(expected, FindCommonString(*index, variant.c_str())) << variant;
        for (const char* p = GetSerializedFileCommonStringsBegin(); p < end; p += strlen(p) + 1)
            if (CommonStringHash(p) == CommonStringHash(variant.c_str()) && p != expected)
                ++sameHash;
    }
    // Nearly every variant collides with its name, so the text comparison is what rejects them.
    EXPECT_GT(sameHash, 800);
}

TEST(CommonStringIndex, IsARuntimeEntryOfOrderZeroWithoutUserData)
{
    const RuntimeInitCleanupTable& table = GetRuntimeInitCleanupTable();
    int matches = 0;
    for (int32_t i = 0; i < table.count; ++i)
    {
        const RuntimeInitCleanupEntry& entry = table.entries[i];
        if (entry.init != &InitializeCommonStringIndex)
            continue;
        ++matches;
        EXPECT_EQ(&CleanupCommonStringIndex, entry.cleanup);
        EXPECT_EQ(0, entry.order);
        EXPECT_EQ(nullptr, entry.userData);
    }
    EXPECT_EQ(1, matches);
}

TEST(CommonStringIndex, CleanupUnpublishesAndABuildStartsAfresh)
{
    InitializeCommonStringIndex(nullptr);
    const CommonStringIndex* built = GetCommonStringIndex();
    ASSERT_NE(nullptr, built);
    InitializeCommonStringIndex(nullptr);
    EXPECT_EQ(built, GetCommonStringIndex()) << "a second build keeps the published index";

    CleanupCommonStringIndex(nullptr);
    EXPECT_EQ(nullptr, GetCommonStringIndex());
    EXPECT_EQ(nullptr, FindCommonString("m_Name"));
    CleanupCommonStringIndex(nullptr);

    // Without an index a common name is simply copied.
    InternedString handle;
    handle.Set("m_Name");
    EXPECT_FALSE(IsBuiltInInternedString(handle));
    EXPECT_STREQ("m_Name", handle.c_str());

    InitializeCommonStringIndex(nullptr);
    ASSERT_NE(nullptr, GetCommonStringIndex());
    EXPECT_EQ(CommonStringAt(427), FindCommonString("m_Name"));
}
} // namespace

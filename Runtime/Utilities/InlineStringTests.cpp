#include "Runtime/Utilities/InlineString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
std::string Text(const InlineString& s)
{
    return std::string(s.c_str(), s.size());
}
}

TEST(InlineString, LayoutIsPointerAreaLengthAndLabel)
{
    // 28 bytes where a pointer is 4 bytes wide.
    EXPECT_EQ(sizeof(char*) + 16 + sizeof(uint32_t) + sizeof(MemoryLabel), sizeof(InlineString));
}

TEST(InlineString, FifteenCharactersStayInlineAndLongerTextTakesAnExactBlock)
{
    InlineString empty;
    EXPECT_TRUE(empty.is_inline());
    EXPECT_STREQ("", empty.c_str());
    EXPECT_EQ(kMemString, empty.get_memory_label());

    InlineString fifteen("123456789012345");
    EXPECT_TRUE(fifteen.is_inline());
    EXPECT_EQ(15u, fifteen.capacity());

    InlineString sixteen("1234567890123456");
    EXPECT_FALSE(sixteen.is_inline());
    EXPECT_FALSE(sixteen.is_borrowed());
    EXPECT_EQ(16u, sixteen.capacity());
    EXPECT_EQ("1234567890123456", Text(sixteen));

    InlineString fromNull(static_cast<const char*>(nullptr));
    EXPECT_TRUE(fromNull.empty());
}

TEST(InlineString, AssignmentReusesStorageThatIsLargeEnoughAndOtherwiseTakesExactly)
{
    InlineString s;
    s = "a text of twenty chr";
    ASSERT_EQ(20u, s.size());
    EXPECT_EQ(20u, s.capacity());

    s = "short";
    EXPECT_FALSE(s.is_inline()) << "a heap block that is large enough is kept";
    EXPECT_EQ(20u, s.capacity());
    EXPECT_EQ("short", Text(s));

    s = "a longer text of thirty chars!";
    ASSERT_EQ(30u, s.size());
    EXPECT_EQ(30u, s.capacity());
    EXPECT_EQ("a longer text of thirty chars!", Text(s));
}

TEST(InlineString, BorrowedTextIsSharedByCopiesAndNeverWrittenThrough)
{
    char external[] = "external text that is long";
    InlineString borrowed;
    borrowed.assign_external(external);
    EXPECT_TRUE(borrowed.is_borrowed());
    EXPECT_EQ(external, borrowed.c_str());
    EXPECT_EQ(15u, borrowed.capacity());

    InlineString copy(borrowed);
    EXPECT_TRUE(copy.is_borrowed());
    EXPECT_EQ(external, copy.c_str());

    InlineString assigned("some owned heap text here");
    assigned = borrowed;
    EXPECT_TRUE(assigned.is_borrowed());
    EXPECT_EQ(external, assigned.c_str());

    // Copying text into a borrowing string gives it storage of its own.
    copy = "tiny";
    EXPECT_TRUE(copy.is_inline());
    EXPECT_EQ("tiny", Text(copy));
    assigned.assign("a replacement that is long enough for the heap");
    EXPECT_FALSE(assigned.is_borrowed());
    EXPECT_EQ("a replacement that is long enough for the heap", Text(assigned));

    // Changing a borrowing string copies first.
    borrowed[0] = 'E';
    borrowed.append("!");
    EXPECT_FALSE(borrowed.is_borrowed());
    EXPECT_EQ("External text that is long!", Text(borrowed));
    EXPECT_STREQ("external text that is long", external);
}

TEST(InlineString, AssigningFromItsOwnTextMovesItCutToTheCurrentLength)
{
    InlineString heap("hello world, this is long");
    heap.assign(heap.c_str() + 6, 100);
    EXPECT_EQ("world, this is long", Text(heap));

    InlineString inlineText("abcdef");
    inlineText.assign(inlineText.c_str() + 2, 2);
    EXPECT_EQ("cd", Text(inlineText));

    InlineString whole("self");
    const InlineString& sameString = whole;
    whole = sameString;
    EXPECT_EQ("self", Text(whole));
}

TEST(InlineString, AppendGrowsToTwiceTheCapacityOrTheNeededSize)
{
    InlineString s("0123456789");
    s.append("0123456789");
    EXPECT_EQ(20u, s.size());
    EXPECT_EQ(30u, s.capacity());

    s.append(std::string(11, 'x').c_str());
    EXPECT_EQ(31u, s.size());
    EXPECT_EQ(60u, s.capacity());

    s.append(std::string(100, 'y').c_str());
    EXPECT_EQ(131u, s.size());
    EXPECT_EQ(131u, s.capacity());
    EXPECT_EQ(std::string("01234567890123456789") + std::string(11, 'x') + std::string(100, 'y'), Text(s));

    InlineString chars;
    chars += 'a';
    chars.push_back('b');
    chars.append(3, 'c');
    chars += InlineString("de");
    EXPECT_EQ("abcccde", Text(chars));
}

TEST(InlineString, AppendingItselfSurvivesTheReallocation)
{
    InlineString s("0123456789abcd");
    s.append(s);
    EXPECT_EQ("0123456789abcd0123456789abcd", Text(s));
    EXPECT_EQ(30u, s.capacity());
    // 36 characters do not fit the 30 of the block the source lies in.
    s.append(s.c_str() + 20, 8);
    EXPECT_EQ("0123456789abcd0123456789abcd6789abcd", Text(s));
    EXPECT_EQ(60u, s.capacity());
}

TEST(InlineString, ComparesBytesUnsignedThenShorterFirst)
{
    EXPECT_LT(InlineString("ab"), InlineString("abc"));
    EXPECT_LT(InlineString("a"), InlineString("\x80"));
    EXPECT_GT(InlineString("b"), InlineString("abc"));
    EXPECT_EQ(0, InlineString("same").compare("same"));
    EXPECT_TRUE(InlineString("text") == "text");
    EXPECT_TRUE("text" == InlineString("text"));
    EXPECT_TRUE(InlineString("text") != "texts");
    EXPECT_TRUE(InlineString("a long text on the heap") == InlineString("a long text on the heap"));
    EXPECT_LT("abc", InlineString("abd"));
    EXPECT_FALSE(InlineString("") < InlineString(""));
}

TEST(InlineString, FindAndSubstrFollowTheStandardString)
{
    const char* haystacks[] = {"", "a", "hello world hello", "aaaa", "path/to/file.txt"};
    const char* needles[] = {"", "a", "hello", "o", "aa", "/", "txt", "zz"};
    const size_t positions[] = {0, 1, 3, 6, 16, 17, 100, InlineString::npos};
    for (const char* haystack : haystacks)
    {
        InlineString s(haystack);
        std::string reference(haystack);
        for (const char* needle : needles)
        {
            for (size_t pos : positions)
            {
                if (pos != InlineString::npos)
                {
                    EXPECT_EQ(reference.find(needle, pos), s.find(needle, pos)) << haystack << " " << needle << " " << pos;
                }
                EXPECT_EQ(reference.rfind(needle, pos), s.rfind(needle, pos)) << haystack << " " << needle << " " << pos;
                if (needle[0] != '\0')
                {
                    if (pos != InlineString::npos)
                    {
                        EXPECT_EQ(reference.find(needle[0], pos), s.find(needle[0], pos));
                    }
                    EXPECT_EQ(reference.rfind(needle[0], pos), s.rfind(needle[0], pos));
                }
            }
        }
        for (size_t pos : positions)
        {
            for (size_t count : {size_t(0), size_t(2), InlineString::npos})
            {
                std::string expected = pos <= reference.size() ? reference.substr(pos, count) : std::string();
                EXPECT_EQ(expected, Text(s.substr(pos, count))) << haystack << " " << pos << " " << count;
            }
        }
    }
}

TEST(InlineString, ResizeClearAndReserve)
{
    InlineString s("abc");
    s.resize(5, 'z');
    EXPECT_EQ("abczz", Text(s));
    s.resize(2);
    EXPECT_EQ("ab", Text(s));
    // Growing again over the cut-off bytes must end the text where its length says: C callers
    // read c_str() up to the terminator, and "zz" still lies in the buffer behind it.
    s.resize(3, 'y');
    EXPECT_STREQ("aby", s.c_str());
    s.resize(2);
    s.push_back('x');
    EXPECT_STREQ("abx", s.c_str());
    s.resize(2);
    s.resize(20, '-');
    EXPECT_EQ("ab------------------", Text(s));
    size_t heapCapacity = s.capacity();
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_STREQ("", s.c_str());
    EXPECT_EQ(heapCapacity, s.capacity()) << "clear keeps the heap block";

    InlineString reserved;
    reserved.reserve(100);
    EXPECT_EQ(100u, reserved.capacity());
    reserved = "kept";
    reserved.reserve(10);
    EXPECT_EQ(100u, reserved.capacity());
    EXPECT_EQ("kept", Text(reserved));

    char external[] = "borrowed";
    InlineString view;
    view.assign_external(external);
    view.resize(3);
    EXPECT_EQ("bor", Text(view));
    EXPECT_STREQ("borrowed", external);
}

TEST(InlineString, LabelsFollowCopiesAndStayWithAssignments)
{
    InlineString temp("a text long enough for a heap block", kMemTempAlloc);
    InlineString copy(temp);
    EXPECT_EQ(kMemTempAlloc, copy.get_memory_label());

    InlineString stringLabelled;
    stringLabelled = temp;
    EXPECT_EQ(kMemString, stringLabelled.get_memory_label());
    EXPECT_EQ(Text(temp), Text(stringLabelled));

    // A block moves only between strings of one label; otherwise the move copies.
    InlineString moved;
    moved = std::move(copy);
    EXPECT_EQ(kMemString, moved.get_memory_label());
    EXPECT_EQ(Text(temp), Text(moved));

    InlineString sameLabel(kMemTempAlloc);
    const char* block = temp.c_str();
    sameLabel = std::move(temp);
    EXPECT_EQ(block, sameLabel.c_str());
    EXPECT_TRUE(temp.empty());

    InlineString relabelled("another text long enough for the heap");
    relabelled.set_memory_label(kMemUtility);
    EXPECT_EQ(kMemUtility, relabelled.get_memory_label());
    EXPECT_EQ("another text long enough for the heap", Text(relabelled));

    InlineString constructed(std::move(sameLabel));
    EXPECT_EQ(kMemTempAlloc, constructed.get_memory_label());
    EXPECT_EQ(block, constructed.c_str());
    EXPECT_TRUE(sameLabel.empty());
}

TEST(InlineString, ConcatenationKeepsTheLeftLabel)
{
    InlineString left("left ", kMemTempAlloc);
    InlineString joined = left + "and right side of it";
    EXPECT_EQ("left and right side of it", Text(joined));
    EXPECT_EQ(kMemTempAlloc, joined.get_memory_label());
    EXPECT_EQ("xy", Text("x" + InlineString("y")));
    EXPECT_EQ("xy", Text(InlineString("x") + InlineString("y")));
}

TEST(InlineString, CountedTextMayHoldNulBytes)
{
    InlineString s("a\0b", 3, kMemString);
    EXPECT_EQ(3u, s.size());
    EXPECT_EQ('b', s[2]);
    EXPECT_EQ(2u, s.find('b'));
}

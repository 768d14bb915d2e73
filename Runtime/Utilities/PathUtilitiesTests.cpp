#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/Testing/PathAndStringProbes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct PathPairCase
{
    const char* a;
    const char* b;
    const char* expected;
};

struct PathCase
{
    const char* input;
    const char* expected;
};

TEST(PathUtilities, JoinPathAddsExactlyOneSeparatorAtTheSeam)
{
    const PathPairCase cases[] = {
        {"", "b", "b"},      {"a", "", "a"},        {"a", "b", "a/b"},    {"a/", "/b", "a/b"},
        {"a/", "b", "a/b"},  {"a", "/b", "a/b"},    {"a/", "//b", "a//b"}, {"", "", ""},
        {"/", "/", "/"},     {"/root", "x/y", "/root/x/y"},
    };
    for (const PathPairCase& c : cases)
        EXPECT_EQ(c.expected, JoinPath(c.a, c.b)) << "'" << c.a << "' + '" << c.b << "'";
}

TEST(PathUtilities, GetParentPathIgnoresTrailingAndDoubledSeparators)
{
    const PathCase cases[] = {
        {"a/b/c", "a/b"}, {"a/b/c/", "a/b"}, {"a//b", "a"}, {"/a", "/"}, {"a", ""},
        {"/", ""},        {"", ""},          {"///", ""},   {"//a//", "/"}, {"a/b//c//", "a/b"},
    };
    for (const PathCase& c : cases)
    {
        EXPECT_EQ(c.expected, GetParentPath(c.input)) << "'" << c.input << "'";
        EXPECT_EQ(c.expected, GetParentPathAnySeparator(c.input)) << "'" << c.input << "'";
    }
}

TEST(PathUtilities, ExtensionIsTextAfterTheLastDotOfTheLastComponent)
{
    const PathCase extensions[] = {
        {"a.txt", "txt"}, {"a.", ""}, {"dir.x/file", ""}, {".bashrc", "bashrc"}, {"a.b.c", "c"},
        {"dir/", ""},     {"", ""},   {"dir/.hidden", "hidden"}, {"a.tar/", ""},
    };
    for (const PathCase& c : extensions)
    {
        EXPECT_EQ(c.expected, GetPathExtension(std::string(c.input))) << "'" << c.input << "'";
        EXPECT_STREQ(c.expected, GetPathExtension(c.input, std::strlen(c.input))) << "'" << c.input << "'";
    }

    const PathCase stripped[] = {
        {"a/b.txt", "a/b"}, {"a.b/c", "a.b/c"}, {".bashrc", ""}, {"a.", "a"}, {"noext", "noext"}, {"x.y.z", "x.y"},
    };
    for (const PathCase& c : stripped)
        EXPECT_EQ(c.expected, StripPathExtension(c.input)) << "'" << c.input << "'";

    EXPECT_EQ("a", AddPathExtension("a", ""));
    EXPECT_EQ("a.png", AddPathExtension("a", "png"));
}

TEST(PathUtilities, ExtensionPointerFormPointsIntoTheTextAndHonoursTheLength)
{
    const char text[] = "dir/name.tga.meta";
    // Only "dir/name.tga" lies within the length.
    const char* extension = GetPathExtension(text, 12);
    EXPECT_EQ(text + 9, extension);
    const char* last = GetPathLastComponent(text, 12);
    EXPECT_EQ(text + 4, last);
    EXPECT_EQ(text, GetPathLastComponent(text, 3));
}

TEST(PathUtilities, ComponentAccessors)
{
    EXPECT_EQ("", GetPathLastComponent("a/b/"));
    EXPECT_EQ("abc", GetPathLastComponent("abc"));
    EXPECT_EQ("c", GetPathLastComponent("/a/b/c"));

    EXPECT_EQ("b/c", GetPathAfterFirstComponent("a/b/c"));
    EXPECT_EQ("a/b", GetPathAfterFirstComponent("/a/b"));
    EXPECT_EQ("", GetPathAfterFirstComponent("abc"));

    const PathCase slashes[] = {{"/a", "a"}, {"/", "/"}, {"//x", "//x"}, {"x/", "x/"}, {"", ""}, {"/ab/c", "ab/c"}};
    for (const PathCase& c : slashes)
        EXPECT_EQ(c.expected, StripLeadingSlash(c.input)) << "'" << c.input << "'";
}

TEST(PathUtilities, HiddenComponentsAreThoseStartingWithADot)
{
    EXPECT_FALSE(HasNoHiddenComponent(""));
    EXPECT_FALSE(HasNoHiddenComponent(".git"));
    EXPECT_FALSE(HasNoHiddenComponent("a/.b/c"));
    EXPECT_FALSE(HasNoHiddenComponent("a/b/.c"));
    EXPECT_FALSE(HasNoHiddenComponent("./a"));
    EXPECT_TRUE(HasNoHiddenComponent("a/b.c/d"));
    EXPECT_TRUE(HasNoHiddenComponent("/a/b/"));
}

TEST(PathUtilities, ConvertSeparatorsToSlashWorksInPlaceAndReturnsTheEnd)
{
    char text[] = "C:\\dir\\sub/file";
    char* end = ConvertSeparatorsToSlash(text);
    EXPECT_STREQ("C:/dir/sub/file", text);
    EXPECT_EQ(text + std::strlen(text), end);

    std::string path = "a\\b";
    ConvertToPlatformPath(path);
    EXPECT_EQ("a\\b", path);
}

TEST(PathUtilities, SkipPathPrefixStepsOverThePrefixAndFollowingSlashes)
{
    const char* atStart = "/data//x";
    EXPECT_STREQ("x", SkipPathPrefix(atStart, "/data", 5, true));
    const char* inside = "x/data/y";
    EXPECT_STREQ("y", SkipPathPrefix(inside, "/data", 5, false));
    // A prefix not at the start with the flag set leaves the text alone, slashes included.
    const char* noMatch = "/other/x";
    EXPECT_EQ(noMatch, SkipPathPrefix(noMatch, "/data", 5, true));
    // Not found anywhere: the slashes at the beginning are still skipped.
    EXPECT_STREQ("other/x", SkipPathPrefix(noMatch, "/data", 5, false));
    // Only the given length of the prefix counts.
    EXPECT_STREQ("x", SkipPathPrefix(atStart, "/dataXYZ", 5, true));
}

TEST(PathUtilities, SplitPathKeepsOnlyNonEmptyComponents)
{
    const char text[] = "//a/bc///d/";
    std::vector<std::string> components = SplitPath(text, sizeof(text) - 1);
    ASSERT_EQ(3u, components.size());
    EXPECT_EQ("a", components[0]);
    EXPECT_EQ("bc", components[1]);
    EXPECT_EQ("d", components[2]);
    EXPECT_TRUE(SplitPath("///", 3).empty());
    // The length bounds the text: "a/b" only.
    EXPECT_EQ(2u, SplitPath("a/bcd", 3).size());
}

TEST(PathUtilities, PathHasComponentFoldsAsciiCaseOnly)
{
    EXPECT_TRUE(PathHasComponent("Assets/Editor/x.cs", "editor"));
    EXPECT_TRUE(PathHasComponent("editor", "EDITOR"));
    EXPECT_TRUE(PathHasComponent("/a/Editor", "editor"));
    EXPECT_FALSE(PathHasComponent("Assets/Editors/x.cs", "editor"));
    EXPECT_FALSE(PathHasComponent("Assets/MyEditor", "editor"));
    EXPECT_FALSE(PathHasComponent("\xC3\x89/x", "\xC3\xA9"));
}

TEST(PathUtilities, RebasePathCutsTheOldRootsLengthWithoutTestingIt)
{
    EXPECT_EQ("new/x/y", RebasePath("old/x/y", "old", "new"));
    EXPECT_EQ("new/x/y", RebasePath("old\\x\\y", "old", "new\\"));
    // The path does not begin with the old root; its first three bytes go anyway.
    EXPECT_EQ("new/er/z", RebasePath("other/z", "abc", "new"));
    // An old root longer than the path removes the whole path.
    EXPECT_EQ("new", RebasePath("ab", "abcdef", "new"));
}

TEST(PathUtilities, NormalizePathRemovesDotsAndDoubledSeparators)
{
    struct NormalizeCase
    {
        const char* input;
        bool relative;
        const char* expected;
    };
    const NormalizeCase cases[] = {
        {"a/./b/../c", false, "a/c"},
        {"/x//y/", false, "/x/y/"},
        {"a/..", false, ""},
        {"/../a", false, "/../a"},
        {"/../a", true, "a"},
        {"a\\b\\\\c", false, "a/b/c"},
        {"", false, ""},
        {"/", false, ""},
        {"/a/b", true, "a/b"},
        {"a/b/c/../../d/", false, "a/d/"},
        {"./a/.", false, "a"},
        {"..", true, ""},
        {"../x", false, "../x"},
        // A ".." after a kept leading ".." removes both.
        {"../../a", false, "a"},
        {"a/../../b", false, "../b"},
    };
    for (const NormalizeCase& c : cases)
        EXPECT_EQ(c.expected, NormalizePath(c.input, c.relative)) << "'" << c.input << "' relative " << c.relative;
}

TEST(PathUtilities, StripPathRootRemovesDriveAndNetworkRoots)
{
    const PathCase cases[] = {
        {"C:\\dir\\file", "/dir/file"},
        {"//server/share/dir", "/dir"},
        {"//?/UNC/server/share/dir", "/dir"},
        {"//?/C:/dir/file", "/dir/file"},
        {"\\\\server\\share\\dir\\f", "/dir/f"},
        {"//./device/x", "/x"},
        {"//./dev", "dev"},
        {"//server/share", "/share"},
        {"//server", "server"},
        {"//?/Volume/guid/dir", "/dir"},
        {"//?/UNC/server", ""},
        {"/already/rooted", "/already/rooted"},
        {"relative/path", "relative/path"},
        {"a:b:c", "b:c"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(c.expected, StripPathRoot(c.input)) << "'" << c.input << "'";

    EXPECT_EQ("/dir/file", NormalizePathWithoutRoot("C:\\dir\\.\\x\\..\\file", false));
    EXPECT_EQ("dir", NormalizePathWithoutRoot("//server/share/dir", true));
}

TEST(PathUtilities, InvalidFileNameCharsAreTheNineBytesInOrder)
{
    const char* invalid = GetInvalidFileNameChars();
    ASSERT_EQ(9u, std::strlen(invalid));
    EXPECT_EQ(std::string("/?<>\\:*|\""), invalid);
    for (int c = 1; c < 256; ++c)
    {
        bool listed = std::strchr("/?<>\\:*|\"", c) != nullptr;
        EXPECT_EQ(!listed, IsValidFileNameChar(static_cast<char>(c))) << c;
    }
}

TEST(PathUtilities, CheckFileNameClassifiesNames)
{
    struct CheckCase
    {
        const char* name;
        int expected;
    };
    const CheckCase cases[] = {
        {"con.txt", kFileNameInvalid}, {"lpt1.log", kFileNameInvalid}, {"com9.x", kFileNameInvalid},
        {"nul.a.b", kFileNameInvalid}, {"prn.", kFileNameInvalid},     {"CON.txt", kFileNameValid},
        {"con", kFileNameValid},       {"comX.txt", kFileNameValid},    {"console.txt", kFileNameValid},
        {"name.", kFileNameInvalid},   {"name ", kFileNameInvalid},     {" name", kFileNameRepairable},
        {"a*b", kFileNameRepairable},  {"a:b", kFileNameRepairable},    {"a\"b", kFileNameRepairable},
        {"a/b", kFileNameInvalid},     {"a\\b", kFileNameInvalid},      {"report", kFileNameValid},
        {"", kFileNameValid},
    };
    for (const CheckCase& c : cases)
    {
        EXPECT_EQ(c.expected, CheckFileName(c.name)) << "'" << c.name << "'";
        EXPECT_EQ(c.expected == kFileNameValid, IsValidFileName(c.name)) << "'" << c.name << "'";
    }
}

TEST(PathUtilities, MakeValidFileNameRepairsOrGivesUp)
{
    const PathCase cases[] = {
        {"  my:file.", "my_file_"}, {"con.txt", ""},   {"", ""},     {"   ", ""},
        {"a/b\\c", "a_b_c"},        {"ok.txt", "ok.txt"}, {"x ", "x_"}, {"a?<>|*\"", "a______"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(c.expected, MakeValidFileName(c.input)) << "'" << c.input << "'";
}
} // namespace

#include "Runtime/Platform/Linux/PrefsStore.h"

#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
const char kPrefsTestHeader[] = "<zanth_prefs version_major=\"1\" version_minor=\"1\">\n";
const char kPrefsTestFooter[] = "</zanth_prefs>";

std::string PrefsTestLine(const std::string& escapedName, const char* type, const std::string& valueText)
{
    return "\t<pref name=\"" + escapedName + "\" type=\"" + type + "\">" + valueText + "</pref>\n";
}

std::string ReadPrefsTestFile(const std::string& path)
{
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return text;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, got);
    fclose(file);
    return text;
}

void WritePrefsTestFile(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// A fresh folder under the system's temporary folder, removed with its files at the end.
// The names in the folder, sorted, one a line.
std::string FolderListing(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* folder = opendir(path.c_str()))
    {
        while (const dirent* entry = readdir(folder))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names)
        listing += name + "\n";
    return listing;
}

class PrefsTestFolder
{
public:
    PrefsTestFolder()
    {
        char pattern[] = "/tmp/zanth-prefs-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_Path = made != nullptr ? made : "";
    }
    ~PrefsTestFolder()
    {
        if (!m_Path.empty())
            std::system(("rm -rf '" + m_Path + "'").c_str());
    }
    std::string File(const char* name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

TEST(PrefsStoreTest, ToXmlWritesHeaderEntriesInKeyOrderAndClosingTagWithoutLineFeed)
{
    PrefsStore store;
    store.SetString("c", "hi");
    store.SetInt("a", 5);
    store.SetFloat("b", 0.5f);
    const std::string expected = std::string(kPrefsTestHeader) + "\t<pref name=\"a\" type=\"int\">5</pref>\n" +
                                 "\t<pref name=\"b\" type=\"float\">0.5</pref>\n" +
                                 "\t<pref name=\"c\" type=\"string\">aGk=</pref>\n" + "</zanth_prefs>";
    EXPECT_EQ(store.ToXml(), expected);
}

TEST(PrefsStoreTest, EmptyStoreWritesOnlyHeaderAndClosingTag)
{
    PrefsStore store;
    EXPECT_EQ(store.ToXml(), std::string(kPrefsTestHeader) + kPrefsTestFooter);
}

TEST(PrefsStoreTest, KeysAreOrderedAsUnsignedBytesWithPrefixFirst)
{
    PrefsStore store;
    const char* const keys[] = {"\xC3\xA9", "ab", "a", "B", "", "b"};
    for (const char* key : keys)
        store.SetInt(key, 1);
    const std::string expected = std::string(kPrefsTestHeader) + PrefsTestLine("", "int", "1") + PrefsTestLine("B", "int", "1") +
                                 PrefsTestLine("a", "int", "1") + PrefsTestLine("ab", "int", "1") + PrefsTestLine("b", "int", "1") +
                                 PrefsTestLine("\xC3\xA9", "int", "1") + kPrefsTestFooter;
    EXPECT_EQ(store.ToXml(), expected);
}

TEST(PrefsStoreTest, ValueTextsFollowDecimalAndGeneralNumberFormats)
{
    struct FloatCase
    {
        float value;
        const char* text;
    };
    const FloatCase floatCases[] = {
        {0.5f, "0.5"},       {1000000.0f, "1e+06"},       {1.5e-05f, "1.5e-05"}, {-2.25f, "-2.25"},
        {100.0f, "100"},     {123456789.0f, "1.23457e+08"}, {0.0f, "0"},         {0.1f, "0.1"},
        {0.0001f, "0.0001"}, {999999.0f, "999999"},
    };
    for (const FloatCase& c : floatCases)
    {
        PrefsStore store;
        store.SetFloat("f", c.value);
        EXPECT_EQ(store.ToXml(), std::string(kPrefsTestHeader) + PrefsTestLine("f", "float", c.text) + kPrefsTestFooter) << c.text;
    }

    struct IntCase
    {
        int32_t value;
        const char* text;
    };
    const IntCase intCases[] = {{0, "0"}, {-7, "-7"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const IntCase& c : intCases)
    {
        PrefsStore store;
        store.SetInt("i", c.value);
        EXPECT_EQ(store.ToXml(), std::string(kPrefsTestHeader) + PrefsTestLine("i", "int", c.text) + kPrefsTestFooter) << c.text;
    }
}

TEST(PrefsStoreTest, KeysAreEscapedAndReadBackUnchanged)
{
    struct EscapeCase
    {
        std::string key;
        std::string written;
    };
    const EscapeCase cases[] = {
        {"a<b", "a&lt;b"},
        {"a&b", "a&amp;b"},
        {"x>y", "x&gt;y"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"it's", "it&apos;s"},
        {"tab\there", "tab&#x09;here"},
        {std::string("\x01\x1F", 2), "&#x01;&#x1F;"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        // A character reference in a key is text, not markup: it must read back as written.
        {"&#x41;", "&amp;#x41;"},
        {"", ""},
    };
    for (const EscapeCase& c : cases)
    {
        PrefsStore store;
        store.SetInt(c.key, 3);
        ASSERT_EQ(store.ToXml(), std::string(kPrefsTestHeader) + PrefsTestLine(c.written, "int", "3") + kPrefsTestFooter) << c.written;

        PrefsStore reread;
        ASSERT_TRUE(reread.ReadXmlText(store.ToXml())) << c.written;
        EXPECT_TRUE(reread.HasKey(c.key)) << c.written;
        EXPECT_EQ(reread.GetInt(c.key, -1), 3) << c.written;
    }
}

// Keys are bytes, not necessarily UTF-8. A lead byte followed by an escaped character, by the
// closing quote or by nothing at all must come back as written from the text reader and from the
// file reader alike, however often the store goes round.
TEST(PrefsStoreTest, KeysThatAreNotUtf8SurviveRepeatedRoundTripsThroughTextAndFile)
{
    const std::string keys[] = {
        "\xC3<x",        // two-byte lead, then an escaped character
        "a\xE2&b",       // three-byte lead, then an ampersand
        "\xF0\"q\"",     // four-byte lead, then a quote
        "end\xC3",       // a lead byte just before the closing quote
        "\xC3\xA9\xC3>", // a valid character, then a lead before an escape
        "\x80\xBF&\x01", // continuation bytes alone, then escapes
    };
    PrefsTestFolder folder;
    const std::string path = folder.File("prefs");
    for (const std::string& key : keys)
    {
        SCOPED_TRACE(key);
        PrefsStore original;
        original.SetInt(key, 7);
        original.SetString("next", "after");
        const std::string written = original.ToXml();

        PrefsStore throughText = original;
        PrefsStore throughFile = original;
        for (int round = 1; round <= 3; ++round)
        {
            SCOPED_TRACE(round);
            PrefsStore textCopy;
            ASSERT_TRUE(textCopy.ReadXmlText(throughText.ToXml()));
            throughFile.WriteFile(path.c_str());
            PrefsStore fileCopy;
            ASSERT_TRUE(fileCopy.ReadFile(path.c_str()));

            EXPECT_EQ(textCopy.GetInt(key, -1), 7);
            EXPECT_EQ(fileCopy.GetInt(key, -1), 7);
            EXPECT_EQ(textCopy.GetString("next", ""), "after");
            EXPECT_EQ(textCopy.ToXml(), written);
            EXPECT_EQ(fileCopy.ToXml(), written);
            throughText = textCopy;
            throughFile = fileCopy;
        }
    }
}

TEST(PrefsStoreTest, WriteFileThenReadFileRestoresEveryType)
{
    PrefsTestFolder folder;
    const std::string path = folder.File("prefs");
    PrefsStore store;
    store.SetInt("Screenmanager Resolution Width", 1280);
    store.SetFloat("volume", 0.75f);
    store.SetString("name", "Zo\xC3\xAB <&> \"quoted\"");
    store.SetString("binary", std::string("\x00\x01\xFF", 3));
    store.WriteFile(path.c_str());
    EXPECT_EQ(ReadPrefsTestFile(path), store.ToXml());

    PrefsStore reread;
    ASSERT_TRUE(reread.ReadFile(path.c_str()));
    EXPECT_EQ(reread.GetInt("Screenmanager Resolution Width", 0), 1280);
    EXPECT_EQ(reread.GetFloat("volume", 0.0f), 0.75f);
    EXPECT_EQ(reread.GetString("name", ""), "Zo\xC3\xAB <&> \"quoted\"");
    EXPECT_EQ(reread.GetString("binary", ""), std::string("\x00\x01\xFF", 3));
    EXPECT_EQ(reread.ToXml(), store.ToXml());
}

TEST(PrefsStoreTest, WriteFileTruncatesLongerOldContent)
{
    PrefsTestFolder folder;
    const std::string path = folder.File("prefs");
    WritePrefsTestFile(path, std::string(10000, 'x'));
    PrefsStore store;
    store.SetInt("k", 1);
    store.WriteFile(path.c_str());
    EXPECT_EQ(ReadPrefsTestFile(path), store.ToXml());
}

TEST(PrefsStoreTest, SavesThatCannotReplaceTheFileReportThePathAndTheReasonAndKeepWhatWasThere)
{
    PrefsTestFolder folder;
    ASSERT_EQ(0, mkdir(folder.File("folder").c_str(), 0700));
    ASSERT_EQ(0, symlink("/dev/full", folder.File("full").c_str()));
    ASSERT_EQ(0, mkfifo(folder.File("fifo").c_str(), 0600));
    WritePrefsTestFile(folder.File("file"), "old");
    struct Case
    {
        std::string path;
        std::string reported;
        const char* reason;
    };
    const Case cases[] = {
        {folder.File("missing/prefs"), folder.File("missing/prefs"), "No such file or directory"},
        {folder.File("folder"), folder.File("folder"), "Is a directory"},
        {folder.File("full"), "/dev/full", "not a regular file"},
        // A reader-less pipe would block an open for writing for ever.
        {folder.File("fifo"), folder.File("fifo"), "not a regular file"},
        {folder.File("file/prefs"), folder.File("file/prefs"), "Not a directory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        PrefsStore store;
        store.SetInt("k", 1);
        LogCapture capture;
        EXPECT_FALSE(store.WriteFile(c.path.c_str()));
        ASSERT_EQ(1u, capture.Entries().size());
        EXPECT_EQ("Unable to save preferences to " + c.reported + ": " + c.reason, capture.Entries()[0].message);
        EXPECT_TRUE(store.IsDirty());
    }
    struct stat status;
    EXPECT_TRUE(stat(folder.File("folder").c_str(), &status) == 0 && S_ISDIR(status.st_mode));
    EXPECT_TRUE(lstat(folder.File("full").c_str(), &status) == 0 && S_ISLNK(status.st_mode));
    EXPECT_TRUE(lstat(folder.File("fifo").c_str(), &status) == 0 && S_ISFIFO(status.st_mode));
    EXPECT_EQ("old", ReadPrefsTestFile(folder.File("file")));
    EXPECT_NE(0, access(folder.File("missing").c_str(), F_OK));
}

TEST(PrefsStoreTest, ASaveThroughALinkReplacesTheLinkedFileKeepingTheLinkAndTheMode)
{
    PrefsTestFolder folder;
    WritePrefsTestFile(folder.File("real"), "old");
    ASSERT_EQ(0, chmod(folder.File("real").c_str(), 0600));
    ASSERT_EQ(0, symlink(folder.File("real").c_str(), folder.File("prefs").c_str()));
    PrefsStore store;
    store.SetInt("k", 1);
    EXPECT_TRUE(store.WriteFile(folder.File("prefs").c_str()));
    struct stat status;
    EXPECT_TRUE(lstat(folder.File("prefs").c_str(), &status) == 0 && S_ISLNK(status.st_mode));
    ASSERT_EQ(0, stat(folder.File("real").c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 07777);
    EXPECT_EQ(store.ToXml(), ReadPrefsTestFile(folder.File("real")));
}

// The file size limit makes the write fail part way, as a full disk would; with its signal left
// at the default the process dies inside the write, as a save cut short by a crash or a kill.
TEST(PrefsStoreTest, ASaveThatFailsOrIsCutShortLeavesTheOldFileWhole)
{
    PrefsTestFolder folder;
    const std::string path = folder.File("prefs");
    const std::string old = "<zanth_prefs version_major=\"1\" version_minor=\"1\"></zanth_prefs>";
    for (bool killed : {false, true})
    {
        SCOPED_TRACE(killed);
        WritePrefsTestFile(path, old);
        ChildProcessResult result = RunInChildProcess([&] {
            PrefsStore store;
            store.SetString("big", std::string(1 << 16, 'x'));
            signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
            const rlimit limit = {4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            LogCapture capture;
            const bool saved = store.WriteFile(path.c_str());
            printf("%d %s\n", saved ? 1 : 0, capture.Entries().empty() ? "" : capture.Entries()[0].message.c_str());
        });
        EXPECT_EQ(old, ReadPrefsTestFile(path));
        if (killed)
        {
            EXPECT_FALSE(result.exited);
            continue;
        }
        EXPECT_EQ("0 Unable to save preferences to " + path + ": File too large\n", result.standardOutput);
        // The partial copy went with the failure.
        EXPECT_EQ("prefs\n", FolderListing(folder.File("")));
    }
}

TEST(PrefsStoreTest, StringTextsAreBase64OnlyWhenBothVersionsArePositive)
{
    struct VersionCase
    {
        const char* rootAttributes;
        const char* expected;
    };
    const VersionCase cases[] = {
        {" version_major=\"1\" version_minor=\"1\"", "hi"},
        {" version_major=\"2\" version_minor=\"7\"", "hi"},
        {" version_major=\"0\" version_minor=\"1\"", "aGk="},
        {" version_major=\"1\" version_minor=\"0\"", "aGk="},
        {" version_major=\"-1\" version_minor=\"1\"", "aGk="},
        {"", "aGk="},
    };
    for (const VersionCase& c : cases)
    {
        PrefsStore store;
        const std::string text = std::string("<prefs") + c.rootAttributes +
                                 "><pref name=\"s\" type=\"string\">aGk=</pref></prefs>";
        ASSERT_TRUE(store.ReadXmlText(text)) << text;
        EXPECT_EQ(store.GetString("s", "default"), c.expected) << text;
    }
}

TEST(PrefsStoreTest, TypeNamesAreAcceptedInAnyAsciiCase)
{
    PrefsStore store;
    ASSERT_TRUE(store.ReadXmlText(std::string(kPrefsTestHeader) + PrefsTestLine("i", "INT", "42") + PrefsTestLine("f", "Float", "2.5") +
                                  PrefsTestLine("s", "sTrInG", "aGk=") + kPrefsTestFooter));
    EXPECT_EQ(store.GetInt("i", 0), 42);
    EXPECT_EQ(store.GetFloat("f", 0.0f), 2.5f);
    EXPECT_EQ(store.GetString("s", ""), "hi");
}

TEST(PrefsStoreTest, EmptyStringIsWrittenAsEmptyElementAndNotRestored)
{
    PrefsStore store;
    store.SetString("empty", "");
    const std::string xml = store.ToXml();
    EXPECT_EQ(xml, std::string(kPrefsTestHeader) + PrefsTestLine("empty", "string", "") + kPrefsTestFooter);

    PrefsStore reread;
    ASSERT_TRUE(reread.ReadXmlText(xml));
    EXPECT_FALSE(reread.HasKey("empty"));
}

TEST(PrefsStoreTest, ReadingMergesKeepsOtherKeysAndLaterDuplicateWins)
{
    PrefsStore store;
    store.SetInt("kept", 9);
    store.SetString("replaced", "old");
    ASSERT_TRUE(store.ReadXmlText(std::string(kPrefsTestHeader) + PrefsTestLine("replaced", "int", "1") +
                                  PrefsTestLine("dup", "int", "1") + PrefsTestLine("dup", "float", "2") + kPrefsTestFooter));
    EXPECT_EQ(store.GetInt("kept", 0), 9);
    EXPECT_EQ(store.GetInt("replaced", 0), 1);
    EXPECT_EQ(store.GetString("replaced", "none"), "none");
    EXPECT_EQ(store.GetInt("dup", -1), -1);
    EXPECT_EQ(store.GetFloat("dup", 0.0f), 2.0f);
}

TEST(PrefsStoreTest, ReaderSkipsWhatItCannotStore)
{
    const std::string text = std::string(kPrefsTestHeader) +
                             "\t<pref type=\"int\">1</pref>\n"                 // no name
                             "\t<pref name=\"notype\">1</pref>\n"              // no type
                             "\t<pref name=\"bool\" type=\"bool\">1</pref>\n" // unknown type
                             "\t<pref name=\"noint\" type=\"int\"></pref>\n"  // no text
                             "\t<pref name=\"nofloat\" type=\"float\"/>\n"
                             "\t<other name=\"o\" type=\"int\">1</other>\n"   // not a pref element
                             "\t<pref name=\"inner\" type=\"int\"><!-- c -->7</pref>\n" +
                             PrefsTestLine("good", "int", "5") + kPrefsTestFooter;
    PrefsStore store;
    ASSERT_TRUE(store.ReadXmlText(text));
    EXPECT_FALSE(store.HasKey("notype"));
    EXPECT_FALSE(store.HasKey("bool"));
    EXPECT_FALSE(store.HasKey("noint"));
    EXPECT_FALSE(store.HasKey("nofloat"));
    EXPECT_FALSE(store.HasKey("o"));
    EXPECT_EQ(store.GetInt("inner", 0), 7);
    EXPECT_EQ(store.GetInt("good", 0), 5);
    EXPECT_EQ(store.ToXml(), std::string(kPrefsTestHeader) + PrefsTestLine("good", "int", "5") + PrefsTestLine("inner", "int", "7") +
                                 kPrefsTestFooter);
}

TEST(PrefsStoreTest, NumberTextsConvertLikeTheCLibrary)
{
    struct IntText
    {
        const char* text;
        int32_t expected;
    };
    // A 32-bit long saturates; digits stop at the first other character.
    const IntText intTexts[] = {{"12abc", 12}, {"abc", 0}, {"-0042", -42}, {"+8", 8},
                                {"99999999999", 2147483647}, {"-99999999999", INT32_MIN}};
    for (const IntText& c : intTexts)
    {
        PrefsStore store;
        ASSERT_TRUE(store.ReadXmlText(std::string(kPrefsTestHeader) + PrefsTestLine("k", "int", c.text) + kPrefsTestFooter));
        EXPECT_EQ(store.GetInt("k", 1234), c.expected) << c.text;
    }

    struct FloatText
    {
        const char* text;
        float expected;
    };
    const FloatText floatTexts[] = {{"1e+06", 1000000.0f}, {"1.5e-05", 1.5e-05f}, {"-2.25", -2.25f},
                                    {"+3", 3.0f},          {"7.5xyz", 7.5f},      {"xyz", 0.0f}};
    for (const FloatText& c : floatTexts)
    {
        PrefsStore store;
        ASSERT_TRUE(store.ReadXmlText(std::string(kPrefsTestHeader) + PrefsTestLine("k", "float", c.text) + kPrefsTestFooter));
        EXPECT_EQ(store.GetFloat("k", 1234.0f), c.expected) << c.text;
    }

    PrefsStore overflow;
    ASSERT_TRUE(overflow.ReadXmlText(std::string(kPrefsTestHeader) + PrefsTestLine("k", "float", "1e99") + kPrefsTestFooter));
    EXPECT_TRUE(std::isinf(overflow.GetFloat("k", 0.0f)));
}

TEST(PrefsStoreTest, DirtyIsSetByChangesOnly)
{
    PrefsStore store;
    EXPECT_FALSE(store.IsDirty());
    store.DeleteKey("missing");
    store.DeleteAll();
    EXPECT_EQ(store.GetInt("x", 3), 3);
    EXPECT_FALSE(store.HasKey("x"));
    EXPECT_FALSE(store.IsDirty());

    ASSERT_TRUE(store.ReadXmlText(std::string(kPrefsTestHeader) + PrefsTestLine("loaded", "int", "1") + kPrefsTestFooter));
    EXPECT_TRUE(store.HasKey("loaded"));
    EXPECT_FALSE(store.IsDirty());

    store.DeleteKey("loaded");
    EXPECT_TRUE(store.IsDirty());
    EXPECT_FALSE(store.HasKey("loaded"));

    PrefsStore other;
    other.SetInt("a", 1);
    EXPECT_TRUE(other.IsDirty());
    other.DeleteAll();
    EXPECT_TRUE(other.IsDirty());
    EXPECT_FALSE(other.HasKey("a"));
    LogCapture quiet;
    other.WriteFile("/nonexistent-folder/prefs");
    EXPECT_TRUE(other.IsDirty());
}

TEST(PrefsStoreTest, SettingAKeyReplacesItsTypeAndValue)
{
    PrefsStore store;
    store.SetString("k", "text");
    store.SetInt("k", 4);
    EXPECT_EQ(store.GetString("k", "default"), "default");
    EXPECT_EQ(store.GetFloat("k", 1.5f), 1.5f);
    EXPECT_EQ(store.GetInt("k", 0), 4);
    store.SetFloat("k", 2.5f);
    EXPECT_EQ(store.GetInt("k", 0), 0);
    EXPECT_EQ(store.GetFloat("k", 0.0f), 2.5f);
    EXPECT_EQ(store.ToXml(), std::string(kPrefsTestHeader) + PrefsTestLine("k", "float", "2.5") + kPrefsTestFooter);
}

TEST(PrefsStoreTest, ReadFileRefusesBadFilesAndLeavesTheStoreUnchanged)
{
    PrefsTestFolder folder;
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string empty = folder.File("empty");
    WritePrefsTestFile(empty, "");
    const std::string broken = folder.File("broken");
    WritePrefsTestFile(broken, "<zanth_prefs><pref name=\"a\" type=\"int\">1</pref>");
    const std::string commentOnly = folder.File("comment");
    WritePrefsTestFile(commentOnly, "<!-- nothing -->");
    const std::string binary = folder.File("binary");
    WritePrefsTestFile(binary, std::string("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16));
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    const std::string deepFile = folder.File("deep");
    WritePrefsTestFile(deepFile, deep);

    const std::string paths[] = {folder.File("missing"), folder.File(""), fifo, empty, broken, commentOnly, binary,
                                 deepFile};
    LogCapture capture;
    for (const std::string& path : paths)
    {
        PrefsStore store;
        store.SetInt("kept", 1);
        EXPECT_FALSE(store.ReadFile(path.c_str())) << path;
        EXPECT_EQ(store.ToXml(), std::string(kPrefsTestHeader) + PrefsTestLine("kept", "int", "1") + kPrefsTestFooter) << path;
    }
    EXPECT_TRUE(capture.Entries().empty());
}

TEST(PrefsStoreTest, ReadFileNormalisesLineEndsAndDetectsTheEncoding)
{
    PrefsTestFolder folder;
    const std::string path = folder.File("prefs");
    // A byte-order mark, CR LF line ends and a CR inside a key, as the library's file loader reads
    // them: the CR becomes a line feed.
    WritePrefsTestFile(path, "\xEF\xBB\xBF<zanth_prefs version_major=\"1\" version_minor=\"1\">\r\n"
                         "\t<pref name=\"caf\xC3\xA9\" type=\"int\">1</pref>\r\n"
                         "\t<pref name=\"a\rb\" type=\"int\">2</pref>\r\n"
                         "</zanth_prefs>");
    PrefsStore store;
    ASSERT_TRUE(store.ReadFile(path.c_str()));
    EXPECT_EQ(store.GetInt("caf\xC3\xA9", 0), 1);
    EXPECT_EQ(store.GetInt("a\nb", 0), 2);
    EXPECT_FALSE(store.HasKey("a\rb"));
}

TEST(PrefsStoreTest, NestingIsRefusedOnlyWhenDeep)
{
    struct NestingCase
    {
        int depth;
        bool accepted;
    };
    const NestingCase cases[] = {{3, true}, {200, true}, {300, false}, {200000, false}};
    // Each level opens one element and holds markup that must not count: a quoted "/>" would hide
    // the opening tag, a quoted ">" would make the self-closing sibling look open.
    const char* const levels[] = {
        "<a x=\"</a>\"><!-- </a> --><![CDATA[</a>]]><b/>",
        "<a y='/>'><b z=\">\"/><b z='>'/>",
    };
    for (const char* level : levels)
        for (const NestingCase& c : cases)
        {
            std::string text = "<zanth_prefs><pref name=\"k\" type=\"int\">1</pref>";
            for (int i = 1; i < c.depth; ++i)
                text += level;
            for (int i = 1; i < c.depth; ++i)
                text += "</a>";
            text += "</zanth_prefs>";
            PrefsStore store;
            EXPECT_EQ(store.ReadXmlText(text), c.accepted) << c.depth << " levels of " << level;
            EXPECT_EQ(store.HasKey("k"), c.accepted) << c.depth << " levels of " << level;
        }
}

TEST(PrefsStoreTest, MalformedTextIsRefusedWithoutReadingPastIt)
{
    const std::string texts[] = {
        "",
        "<zanth_prefs><pref name=\"\xE2",
        "<zanth_prefs><pref name=\"a\" type=\"string\">\xF0\x9F",
        "<zanth_prefs",
        "<",
        std::string("<zanth_prefs>\0</zanth_prefs>", 28),
        "just text",
    };
    for (const std::string& text : texts)
    {
        PrefsStore store;
        EXPECT_FALSE(store.ReadXmlText(text)) << text;
        EXPECT_FALSE(store.IsDirty());
        EXPECT_EQ(store.ToXml(), std::string(kPrefsTestHeader) + kPrefsTestFooter);
    }
}

TEST(PrefsStoreTest, Base64EncodesStandardAlphabetWithPadding)
{
    struct Base64Case
    {
        std::string bytes;
        const char* text;
    };
    const Base64Case cases[] = {
        {"", ""},
        {"h", "aA=="},
        {"hi", "aGk="},
        {"hi!", "aGkh"},
        {"Man is", "TWFuIGlz"},
        {std::string("\xFF\xFE", 2), "//4="},
        {std::string("\xFB\xEF\xBE", 3), "++++"},
        {std::string("\x00\x00\x00\x00", 4), "AAAAAA=="},
    };
    for (const Base64Case& c : cases)
    {
        EXPECT_EQ(Base64Encode(c.bytes), c.text) << c.text;
        EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
    }
}

TEST(PrefsStoreTest, Base64DecodeStopsAtPaddingOrForeignCharacter)
{
    struct DecodeCase
    {
        const char* text;
        const char* bytes;
    };
    const DecodeCase cases[] = {
        {"aGk", "hi"}, {"aGk=xyz", "hi"}, {"aGkh", "hi!"}, {"aG", "h"},   {"a", ""},
        {"aG!k", "h"}, {"aGkhaGk", "hi!hi"}, {"aGkha", "hi!"}, {"=aGk", ""}, {" aGk", ""},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}

TEST(PrefsStoreTest, FoundationNamesLoadGetSetAndSave)
{
    PrefsTestFolder folder;
    const std::string path = folder.File("global.prefs");
    PrefsDocument missing;
    EXPECT_FALSE(missing.Load(path.c_str()));
    EXPECT_EQ(missing.GetString("StandaloneStatsDone", ""), "");

    PrefsDocument document;
    document.SetString("StandaloneStatsDone", "yes");
    document.Save(path.c_str());
    EXPECT_EQ(ReadPrefsTestFile(path),
              std::string(kPrefsTestHeader) + PrefsTestLine("StandaloneStatsDone", "string", "eWVz") + kPrefsTestFooter);

    PrefsDocument reloaded;
    ASSERT_TRUE(reloaded.Load(path.c_str()));
    EXPECT_EQ(reloaded.GetString("StandaloneStatsDone", ""), "yes");
}
} // namespace

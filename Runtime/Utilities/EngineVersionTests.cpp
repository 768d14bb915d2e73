#include "Runtime/Utilities/EngineVersion.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct VersionCase
{
    const char* text;
    EngineVersion expected;
};

void ExpectVersion(const EngineVersion& expected, const EngineVersion& actual, const std::string& text)
{
    EXPECT_EQ(expected.major, actual.major) << text;
    EXPECT_EQ(expected.minor, actual.minor) << text;
    EXPECT_EQ(expected.patch, actual.patch) << text;
    EXPECT_EQ(expected.releaseType, actual.releaseType) << text;
    EXPECT_EQ(expected.releaseNumber, actual.releaseNumber) << text;
}

TEST(EngineVersion, ParsesWellFormedVersions)
{
    const VersionCase cases[] = {
        {"5.5.2xf1Linux", {5, 5, 2, 4, 0}},
        {"5.0.0a1", {5, 0, 0, 0, 1}},
        {"5", {5, 0, 0, 2, 0}},
        {"2017.1.0F3", {2017, 1, 0, 2, 3}},
        {"5.0.0f1Linux", {5, 0, 0, 2, 1}},
        {"4.6.3b12", {4, 6, 3, 1, 12}},
        {"5.6.1p4", {5, 6, 1, 3, 4}},
        {"5.6.1P4", {5, 6, 1, 3, 4}},
        {"5.", {5, 0, 0, 2, 0}},
        {"5.1.", {5, 1, 0, 2, 0}},
        {"5.1.2f", {5, 1, 2, 2, 0}},
        {"", {0, 0, 0, 2, 0}},
        {"99999999999.1", {2147483647, 1, 0, 2, 0}},
    };
    LogCapture capture;
    for (const VersionCase& c : cases)
    {
        EngineVersion version(7, 7, 7, 7, 7);
        EXPECT_TRUE(version.Parse(c.text)) << c.text;
        ExpectVersion(c.expected, version, c.text);
    }
    EXPECT_TRUE(capture.Entries().empty());
}

TEST(EngineVersion, RefusesJunkWithTheExpectationAndTheOffendingCharacter)
{
    struct JunkCase
    {
        const char* text;
        EngineVersion kept;
        const char* message;
    };
    const JunkCase cases[] = {
        {"5,0", {5, 0, 0, 0, 0}, "Invalid version provided - separator (.) or end of string expected, got ,"},
        {"5.0.0z1", {5, 0, 0, 0, 0}, "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got z"},
        {"v5", {0, 0, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got v"},
        {"5.x", {5, 0, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got x"},
        {"5.4.3fLinux", {5, 4, 3, 2, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got L"},
        {"5.4 ", {5, 4, 0, 0, 0}, "Invalid version provided - separator (.) or end of string expected, got  "},
        {"5a1", {5, 0, 0, 0, 0}, "Invalid version provided - separator (.) or end of string expected, got a"},
    };
    for (const JunkCase& c : cases)
    {
        LogCapture capture;
        EngineVersion version(7, 7, 7, 7, 7);
        EXPECT_FALSE(version.Parse(c.text)) << c.text;
        ExpectVersion(c.kept, version, c.text);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(1u, entries.size()) << c.text;
        EXPECT_EQ(c.message, entries[0].message);
        EXPECT_EQ(kLogTypeError, LogTypeForMode(entries[0].mode));
    }
}

TEST(EngineVersion, StopsAtTheEndOfTheGivenLength)
{
    LogCapture capture;
    const char text[] = "5.1.2b3JUNK";
    EngineVersion version;
    EXPECT_TRUE(version.Parse(text, 5));
    ExpectVersion(EngineVersion(5, 1, 2, 2, 0), version, "5.1.2");
    EXPECT_TRUE(version.Parse(text, 2));
    ExpectVersion(EngineVersion(5, 0, 0, 2, 0), version, "5.");
    EXPECT_TRUE(capture.Entries().empty());
}

TEST(EngineVersion, ComparesFieldByFieldInDeclarationOrder)
{
    EXPECT_TRUE(EngineVersion(5, 0, 0, 0, 1) < EngineVersion(5, 0, 0, 2, 0));
    EXPECT_TRUE(EngineVersion(4, 9, 9, 4, 9) < EngineVersion(5, 0, 0, 0, 0));
    EXPECT_TRUE(EngineVersion(5, 0, 0, 2, 0) > EngineVersion(5, 0, 0, 0, 1));
    EXPECT_FALSE(EngineVersion(5, 0, 0, 2, 1) < EngineVersion(5, 0, 0, 2, 1));
    EXPECT_TRUE(EngineVersion(5, 0, 0, 2, 1) == EngineVersion(5, 0, 0, 2, 1));
    EXPECT_TRUE(EngineVersion(5, 0, 0, 2, 1) != EngineVersion(5, 0, 0, 2, 2));

    // Alpha < beta < final < patch < experimental, then the release number; parsed texts likewise.
    const char* ascending[] = {"5.0.0a1", "5.0.0a2", "5.0.0b1", "5.0.0f1", "5.0.0p1", "5.0.0x", "5.0.1a1", "5.1", "2017.1"};
    for (size_t i = 0; i + 1 < sizeof(ascending) / sizeof(ascending[0]); ++i)
    {
        EngineVersion lower, higher;
        lower.Parse(ascending[i]);
        higher.Parse(ascending[i + 1]);
        EXPECT_TRUE(lower < higher) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_FALSE(higher < lower) << ascending[i + 1] << " < " << ascending[i];
    }
}
}

// The header rules of web requests: names that fold ASCII case into one entry, the validation of a
// script's names and values, the names the system owns, the parse of received header lines, and the
// redirect limit and counting.

#include "Runtime/Web/Requests/HeaderMap.h"
#include "Runtime/Web/Requests/WebRequestTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Names(const HeaderMap& map)
{
    std::vector<std::string> names;
    for (const auto& entry : map.GetEntries())
        names.push_back(entry.first);
    return names;
}

TEST(HeaderMap, NamesDifferingOnlyInCaseAreOneEntryThatKeepsTheFirstName)
{
    HeaderMap map;
    EXPECT_EQ(0, map.SetChecked("content-type", "text/plain"));
    EXPECT_EQ(0, map.SetChecked("Content-Type", "application/json"));
    ASSERT_EQ(1u, map.GetCount());
    EXPECT_EQ("content-type", map.GetEntries().begin()->first);
    EXPECT_EQ("application/json", *map.Find("CONTENT-TYPE"));
    // Without replace a repeated name gathers its values with a comma and no blank.
    map.Set("X-List", "a", false);
    map.Set("x-list", "b", false);
    EXPECT_EQ("a,b", *map.Find("X-List"));
    EXPECT_EQ(nullptr, map.Find("X-Lis"));
    // The order folds letters and puts a prefix first: "_" (0x5F) sorts before letters once folded.
    map.Set("Accept", "1", true);
    map.Set("accept-language", "2", true);
    map.Set("_Z", "3", true);
    EXPECT_EQ((std::vector<std::string>{"_Z", "Accept", "accept-language", "content-type", "X-List"}), Names(map));
}

TEST(HeaderMap, ScriptHeadersAreCheckedByNameValueAndTheSystemsOwnNames)
{
    struct Row
    {
        std::string name;
        std::string value;
        int32_t expected;
    };
    const Row rows[] = {
        {"X-Custom", "value", 0},
        {"", "value", 32},
        {"Bad Name", "v", 32},
        {"Bad:Name", "v", 32},
        {"Bad(Name", "v", 32},
        {"Tab\tName", "v", 32},
        {std::string("Caf\xC3\xA9", 5), "v", 32},
        {"X-Empty", "", 0},
        // Quoted strings may hold parentheses and escaped quotes; outside quotes they are refused.
        {"X-Q", "a \"(b) \\\" c\" d", 0},
        {"X-Q", "a (b)", 33},
        {"X-Q", "\"open", 33},
        {"X-Q", "a\\b", 33},
        {"X-Q", "tab\there", 33},
        {"X-Q", "line\nbreak", 33},
        {"X-Q", "fold\r\n continued", 0},
        {"X-Q", "fold\r\n\tcontinued", 0},
        {"X-Q", "bad\r\nfold", 33},
        {"X-Q", "end\r\n", 33},
        {"X-Q", std::string("high\x80", 5), 33},
        // The reserved names compare exactly: other letter cases pass.
        {"User-Agent", "x", 34},
        {"user-agent", "x", 0},
        {"Content-Length", "10", 34},
        {"X-Zanth-Version", "1", 34},
        {"DNT", "1", 34},
        {"TE", "trailers", 34},
        {"Host", "h", 34},
    };
    for (const Row& row : rows)
    {
        HeaderMap map;
        EXPECT_EQ(row.expected, map.SetChecked(row.name, row.value)) << row.name << ": " << row.value;
        EXPECT_EQ(row.expected == 0 ? 1u : 0u, map.GetCount()) << row.name;
    }
}

TEST(HeaderMap, HeaderBytesAreCheckedAtBothEndsOfTheirRanges)
{
    // Names take the visible bytes 0x21 to 0x7E, values the bytes 0x20 to 0x7E (besides folds).
    struct Row
    {
        std::string name;
        std::string value;
        int32_t expected;
    };
    const Row rows[] = {
        {"X~!", "v", 0},
        {std::string("X\x7f", 2), "v", 32},
        {std::string("X\x20", 2), "v", 32},
        {"X-Q", " ~", 0},
        {"X-Q", std::string("del\x7f", 4), 33},
        {"X-Q", std::string("unit\x1f", 5), 33},
    };
    for (const Row& row : rows)
    {
        HeaderMap map;
        EXPECT_EQ(row.expected, map.SetChecked(row.name, row.value)) << row.name << ": " << row.value;
    }
}

TEST(HeaderMap, ReceivedLinesAddTheirHeadersRepeatsGatherAndAnEmptyValueClears)
{
    HeaderMap map;
    const char* lines[] = {
        "HTTP/1.1 200 OK\r\n", "Set-Cookie: a=1\r\n", "Set-Cookie:   b=2\r\n", "X-Trail: kept  \r\n",
        "Not a header\r\n",    "\r\n",                "   \r\n",
    };
    for (const char* line : lines)
        ParseHeaderLine(map, line, strlen(line));
    EXPECT_EQ("a=1,b=2", *map.Find("set-cookie"));
    EXPECT_EQ("kept  ", *map.Find("X-Trail"));
    EXPECT_EQ(2u, map.GetCount());
    const char* clearing = "Set-Cookie:\r\n";
    ParseHeaderLine(map, clearing, strlen(clearing));
    ASSERT_NE(nullptr, map.Find("Set-Cookie"));
    EXPECT_EQ("", *map.Find("Set-Cookie"));
    // Several lines at once, any run of line ends between them.
    const char* block = "A: 1\r\n\r\nB: 2\nC:3";
    ParseHeaderLine(map, block, strlen(block));
    EXPECT_EQ("1", *map.Find("A"));
    EXPECT_EQ("2", *map.Find("B"));
    EXPECT_EQ("3", *map.Find("C"));
}

TEST(RedirectRules, TheLimitAndTheCountFollowTheirBounds)
{
    RedirectState state;
    EXPECT_EQ(32, state.limit);
    EXPECT_EQ(29, SetRedirectLimit(state, 129));
    EXPECT_EQ(0, SetRedirectLimit(state, 128));
    EXPECT_EQ(0, SetRedirectLimit(state, -7));
    EXPECT_EQ(-1, state.limit);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(0, CountRedirect(state, 302));
    // Statuses that are no redirect are not counted.
    EXPECT_EQ(0, CountRedirect(state, 304));
    EXPECT_EQ(6u, state.count);
    EXPECT_EQ(29, SetRedirectLimit(state, 5));
    EXPECT_EQ(0, SetRedirectLimit(state, 6));
    EXPECT_EQ(18, CountRedirect(state, 307));

    RedirectState none;
    EXPECT_EQ(0, SetRedirectLimit(none, 0));
    EXPECT_EQ(18, CountRedirect(none, 301));

    RedirectState standard;
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(0, CountRedirect(standard, 308));
    EXPECT_EQ(18, CountRedirect(standard, 308));
}

TEST(RedirectRules, WhichStatusesRedirectEndAHopForceAGetOrAreErrors)
{
    struct Row
    {
        int32_t status;
        bool redirect;
        bool final;
        bool forcesGet;
        bool error;
    };
    const Row rows[] = {
        {100, false, false, false, false}, {101, false, false, false, false}, {200, false, true, false, false},
        {300, true, false, false, false},  {301, true, false, false, false},  {302, true, false, true, false},
        {303, true, false, true, false},   {304, false, true, false, false},  {305, true, false, false, false},
        {306, false, true, false, false},  {307, true, false, false, false},  {308, true, false, false, false},
        {399, false, true, false, false},  {400, false, true, false, true},   {404, false, true, false, true},
    };
    for (const Row& row : rows)
    {
        WebResponse response;
        response.SetStatus(row.status);
        EXPECT_EQ(row.redirect, response.IsRedirect()) << row.status;
        EXPECT_EQ(row.final, response.IsFinal()) << row.status;
        EXPECT_EQ(row.forcesGet, RedirectForcesGet(row.status)) << row.status;
        EXPECT_EQ(row.error, response.IsErrorStatus()) << row.status;
    }
}
} // namespace

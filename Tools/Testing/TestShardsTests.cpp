#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/TestShards.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using testshards::AssignTestShards;
using testshards::ReadTestCosts;

namespace
{
std::string WriteCostsFile(const std::string& text)
{
    const std::string path = MakeTemporaryFolderForTest() + "/costs.txt";
    FILE* file = fopen(path.c_str(), "w");
    fputs(text.c_str(), file);
    fclose(file);
    return path;
}
} // namespace

TEST(TestShards, WithoutCostsTheTestsAreDealtOutInTurn)
{
    const std::vector<std::string> names = {"A.a", "A.b", "B.a", "B.b", "B.c"};
    EXPECT_EQ((std::vector<int>{0, 1, 0, 1, 0}), AssignTestShards(names, {}, 2));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), AssignTestShards(names, {}, 5));
    // More shards than tests: the last ones run nothing.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), AssignTestShards(names, {}, 8));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0}), AssignTestShards(names, {}, 1));
}

TEST(TestShards, TheDearestTestsGoFirstEachToTheLightestShard)
{
    const std::vector<std::string> names = {"S.e", "S.c", "S.a", "S.d", "S.b"};
    const std::map<std::string, double> costs = {{"S.a", 10.0}, {"S.b", 6.0}, {"S.c", 5.0}, {"S.d", 4.0}, {"S.e", 1.0}};
    // a (10) to shard 0; b (6) to 1; c (5) to 1, now 11; d (4) to 0, now 14; e (1) to 1, now 12.
    EXPECT_EQ((std::vector<int>{1, 1, 0, 0, 1}), AssignTestShards(names, costs, 2));
    // Round robin would have put a, c and e together (16 against 10).
    // Three shards: a to 0; b to 1; c to 2; d (4) to 2 (5 is the least), now 9; e to 1, now 7.
    EXPECT_EQ((std::vector<int>{1, 2, 0, 2, 1}), AssignTestShards(names, costs, 3));
}

TEST(TestShards, ATestTheTableLacksCountsAsTheTablesMedian)
{
    const std::map<std::string, double> costs = {{"T.a", 9.0}, {"T.b", 1.0}, {"T.c", 3.0}, {"T.gone", 40.0}};
    // A test gone from the program still counts in the median: of 1, 3, 9 and 40 the upper middle,
    // 9, so n counts as much as a. Order a (9), n (9), c (3), b (1): a to 0; n to 1; c to 0, now
    // 12; b to 1, now 10. Had n counted 3 or 1, b, c and n would all have shared shard 1.
    const std::vector<std::string> names = {"T.a", "T.b", "T.c", "T.n"};
    EXPECT_EQ((std::vector<int>{0, 1, 0, 1}), AssignTestShards(names, costs, 2));
}

TEST(TestShards, TheTableReadsNamesAndSecondsAndRefusesAnythingElse)
{
    std::map<std::string, double> costs;
    std::string error;
    ASSERT_TRUE(ReadTestCosts(WriteCostsFile("# measured\n\nSuite.One 12.5\n  Prefix/Suite.Two/1\t3 # slow\n"), costs, error))
        << error;
    EXPECT_EQ((std::map<std::string, double>{{"Suite.One", 12.5}, {"Prefix/Suite.Two/1", 3.0}}), costs);

    for (const char* text : {"Suite.One\n", "Suite.One many\n", "Suite.One 4s\n", "Suite.One -1\n", "Suite.One nan\n"})
    {
        std::map<std::string, double> refused;
        const std::string path = WriteCostsFile(std::string("Suite.Zero 1\n") + text);
        EXPECT_FALSE(ReadTestCosts(path, refused, error)) << text;
        EXPECT_EQ(path + ":2: wants a test's name and its seconds", error) << text;
    }
    EXPECT_FALSE(ReadTestCosts("/nonexistent/costs.txt", costs, error));
    EXPECT_EQ("cannot read /nonexistent/costs.txt", error);
}

TEST(TestShards, WholeSuitesGoOutDearestFirstWithTheSecondsOfAllTheirTests)
{
    // A 5 + 5 = 10, B 8, C 3 + 3 + 3 = 9; the parameterised suite P/D lacks its figures and counts
    // the median, 5, for each of its two tests: 10. Dearest first: A (10) to 0, P/D (10) to 1, C (9)
    // to 0, now 19, B (8) to 1, now 18. Each suite's tests stay together.
    const std::vector<std::string> names = {"A.a", "C.a", "A.b", "B.a", "C.b", "P/D.x/0", "C.c", "P/D.x/1"};
    const std::map<std::string, double> costs = {{"A.a", 5.0}, {"A.b", 5.0}, {"B.a", 8.0},
                                                 {"C.a", 3.0}, {"C.b", 3.0}, {"C.c", 3.0}};
    EXPECT_EQ((std::vector<int>{0, 0, 0, 1, 0, 1, 0, 1}), testshards::AssignTestSuiteShards(names, costs, 2));
    // Test by test the same table splits C and P/D: B (8) to 0, A's (5 each) to 1, now 10, the P/D
    // tests to 0, now 13, and 1, now 15, then C's to 0, 1 and 0.
    EXPECT_EQ((std::vector<int>{1, 0, 1, 0, 1, 0, 0, 1}), AssignTestShards(names, costs, 2));
    // Without a table a suite counts its tests: C (3) to 0, A (2) to 1, P/D (2) to 1, now 4, B (1)
    // to 0, now 4.
    EXPECT_EQ((std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1}), testshards::AssignTestSuiteShards(names, {}, 2));
}

namespace
{
// The tests this program lists under the switches ("Suite.Test" each), as its test main takes them.
std::vector<std::string> ListedTests(const std::string& switches)
{
    const std::string command = "'" + ThisTestProgramPath() + "' --gtest_list_tests " + switches;
    FILE* listing = popen(command.c_str(), "r");
    std::vector<std::string> tests;
    if (listing == nullptr)
        return tests;
    char line[512];
    std::string suite;
    while (fgets(line, sizeof(line), listing) != nullptr)
    {
        std::string text(line);
        text.erase(text.find_last_not_of(" \n") + 1);
        const size_t comment = text.find("  #");
        if (comment != std::string::npos)
            text.erase(comment);
        if (text.empty() || text.rfind("Note:", 0) == 0)
            continue;
        if (text[0] != ' ')
            suite = text;
        else
            tests.push_back(suite + text.substr(text.find_first_not_of(' ')));
    }
    pclose(listing);
    return tests;
}
} // namespace

// This program's own shards under its test main: each lists the tests the dealing gives it, test
// by test or, with the suite switch, suite by suite; this suite of one test is dealt apart from
// the larger one above only by suites.
TEST(TestShardSwitches, EachShardOfThisProgramRunsTheTestsItsDealingGivesIt)
{
    const std::vector<std::string> all = ListedTests("");
    ASSERT_GT(all.size(), 2u);
    for (bool bySuite : {false, true})
    {
        SCOPED_TRACE(bySuite ? "by suite" : "test by test");
        const std::vector<int> dealt =
            bySuite ? testshards::AssignTestSuiteShards(all, {}, 2) : AssignTestShards(all, {}, 2);
        for (int shard = 0; shard < 2; ++shard)
        {
            std::vector<std::string> expected;
            for (size_t i = 0; i < all.size(); ++i)
                if (dealt[i] == shard)
                    expected.push_back(all[i]);
            EXPECT_EQ(expected, ListedTests("--test-shard=" + std::to_string(shard) + "/2" +
                                            (bySuite ? " --test-shard-by-suite" : "")));
        }
    }
    EXPECT_NE(ListedTests("--test-shard=1/2"), ListedTests("--test-shard=1/2 --test-shard-by-suite"));
}

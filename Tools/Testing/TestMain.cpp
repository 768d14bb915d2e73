// Test programs start the way the player does: the main thread is recorded and gets its
// allocators before anything else runs, and programs of libraries that build on the log connect
// it first (ZANTH_START_LOG).
//
// "--test-shard=K/N" runs the Kth (0-based) of N shards of the program's tests, so that CTest can
// run a long program as N processes at once; "--test-costs=FILE" beside it names a table of each
// test's measured seconds, by which the shards are balanced (TestShards.h), and
// "--test-shard-by-suite" has the shards share whole test suites. It is a switch rather
// than Google Test's shard variables because the tests that rerun this program in a child process
// pass the child its own filter, and an inherited shard variable would filter the child's one test
// away.
//
// The program's global environments are registered here, before its tests run: those its line in
// Tools/Testing/TestEnvironments.cmake asks for, then its test files' own (TestEnvironments.h). A
// program in which something registered with GoogleTest before main runs no test.
//
// A case in which a wait ran out the tree's answer time (a C++ wait of AnswerWait.h, or a test
// script's AnswerWait.cs, which marks the process's environment) fails, and the program skips its
// later cases: each that meets the same fault would wait out an answer time of its own, until the
// test runner's limit ended the program with no case named.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/TestEnvironments.h"
#include "Tools/Testing/TestShards.h"
#if ZANTH_START_LOG
#include "Runtime/Logging/Log.h"
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <map>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace
{
const char kShardSwitch[] = "--test-shard=";
const char kCostsSwitch[] = "--test-costs=";
const char kBySuiteSwitch[] = "--test-shard-by-suite";

// Removes the switch from the arguments; whether it was there.
bool TakeFlagSwitch(int& argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], name) != 0)
            continue;
        for (int j = i; j < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        return true;
    }
    return false;
}

// Removes the switch with its value from the arguments; the value, or empty when it is not there.
std::string TakeValueSwitch(int& argc, char** argv, const char* name)
{
    const size_t length = strlen(name);
    for (int i = 1; i < argc; ++i)
    {
        if (strncmp(argv[i], name, length) != 0)
            continue;
        const std::string value = argv[i] + length;
        for (int j = i; j < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        return value;
    }
    return std::string();
}

// Removes the shard switch from the arguments; false when it is there but malformed.
bool TakeShardSwitch(int& argc, char** argv, int& index, int& count)
{
    for (int i = 1; i < argc; ++i)
    {
        if (strncmp(argv[i], kShardSwitch, sizeof(kShardSwitch) - 1) != 0)
            continue;
        char rest = '\0';
        if (sscanf(argv[i] + sizeof(kShardSwitch) - 1, "%d/%d%c", &index, &count, &rest) != 2 || count < 1 ||
            index < 0 || index >= count)
            return false;
        for (int j = i; j < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        return true;
    }
    return true;
}

// The filter naming this shard's tests; "-*" (nothing) when the shard has none.
std::string ShardFilter(int index, int count, const std::map<std::string, double>& costs, bool bySuite)
{
    const testing::UnitTest& program = *testing::UnitTest::GetInstance();
    std::vector<std::string> names;
    for (int s = 0; s < program.total_test_suite_count(); ++s)
    {
        const testing::TestSuite& suite = *program.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t)
            names.push_back(std::string(suite.name()) + "." + suite.GetTestInfo(t)->name());
    }
    const std::vector<int> shards = bySuite ? testshards::AssignTestSuiteShards(names, costs, count)
                                            : testshards::AssignTestShards(names, costs, count);
    std::string filter;
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (shards[i] != index)
            continue;
        if (!filter.empty())
            filter += ':';
        filter += names[i];
    }
    return filter.empty() ? std::string("-*") : filter;
}

// The test scripts' mark of a wait that ran out the answer time (AnswerWait.cs).
const char kScriptRanOutVariable[] = "ZANTH_ANSWER_TIME_RAN_OUT";

class AnswerTimeListener : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override
    {
        testwait::CaseRanOutItsAnswerTime() = false;
        unsetenv(kScriptRanOutVariable);
    }

    void OnTestEnd(const testing::TestInfo& test) override
    {
        if (!test.result()->Failed() ||
            (!testwait::CaseRanOutItsAnswerTime() && getenv(kScriptRanOutVariable) == nullptr))
            return;
        printf("%s.%s ran out the answer time: the program's later cases are skipped\n", test.test_suite_name(),
               test.name());
        fflush(stdout);
        GTEST_FLAG_SET(fail_fast, true);
    }
};

int RemoveTreeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    remove(path);
    return 0;
}

// The folder every temporary folder of a test goes into (ZANTH_TEST_TEMP_ROOT, which the test
// support reads). The process that made it removes it with all it holds when its tests end, so
// that runs do not leave their data folders and player copies behind; a child process or a rerun
// of this program inherits the variable and leaves the folder to its maker.
std::string MakeTestTemporaryRoot()
{
    if (getenv("ZANTH_TEST_TEMP_ROOT") != nullptr)
        return std::string();
    char pattern[] = "/tmp/zanth-tests-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return std::string();
    setenv("ZANTH_TEST_TEMP_ROOT", pattern, 1);
    // Without a runtime folder the sound library makes a new folder in /tmp for every process whose
    // configuration folder is fresh, as the players the tests start each have, and never removes
    // it; tens of thousands of them make every listing of /tmp slow. One inside the root goes with it.
    const std::string runtime = std::string(pattern) + "/runtime";
    if (getenv("XDG_RUNTIME_DIR") == nullptr && mkdir(runtime.c_str(), 0700) == 0)
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    return pattern;
}
} // namespace

int main(int argc, char** argv)
{
    SetMainThreadID();
    InitializeMainThreadAllocators();
#if ZANTH_START_LOG
    InstallLog();
#endif
    testing::InitGoogleTest(&argc, argv);
    std::vector<std::string> refusals;
    if (!testenvironments::RegisterTestEnvironments(refusals))
    {
        for (const std::string& refusal : refusals)
            fprintf(stderr, "%s\n", refusal.c_str());
        fprintf(stderr, "A test program registers its environments, and adds its test support's classes, class "
                        "hooks and binding areas, where it asks for them: in Tools/Testing/TestEnvironments.cmake, "
                        "or in its test file (ZANTH_TEST_ENVIRONMENT for an environment)\n");
        return 1;
    }
    int shardIndex = 0;
    int shardCount = 0;
    if (!TakeShardSwitch(argc, argv, shardIndex, shardCount))
    {
        fprintf(stderr, "%sK/N needs 0 <= K < N\n", kShardSwitch);
        return 2;
    }
    const std::string costsFile = TakeValueSwitch(argc, argv, kCostsSwitch);
    const bool bySuite = TakeFlagSwitch(argc, argv, kBySuiteSwitch);
    std::map<std::string, double> costs;
    std::string costsError;
    if (!costsFile.empty() && !testshards::ReadTestCosts(costsFile, costs, costsError))
    {
        fprintf(stderr, "%s%s\n", kCostsSwitch, costsError.c_str());
        return 2;
    }
    if (shardCount > 0)
    {
        if (GTEST_FLAG_GET(filter) != "*")
        {
            fprintf(stderr, "%sK/N cannot be combined with --gtest_filter\n", kShardSwitch);
            return 2;
        }
        GTEST_FLAG_SET(filter, ShardFilter(shardIndex, shardCount, costs, bySuite));
    }
    testing::UnitTest::GetInstance()->listeners().Append(new AnswerTimeListener);
    const std::string temporaryRoot = MakeTestTemporaryRoot();
    const int result = RUN_ALL_TESTS();
    if (!temporaryRoot.empty())
        nftw(temporaryRoot.c_str(), RemoveTreeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return result;
}

#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/TestEnvironments.h"
#include "Tools/Testing/TestEnvironmentsFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using testenvironmentsfixtures::SetUpOrder;

class FileEnvironment : public testenvironmentsfixtures::NotingEnvironment
{
public:
    FileEnvironment() : NotingEnvironment("this file's") {}
};

// A probe program, its header registering (or adding) what `what` names: RegistersWhenIncludedProbe.cpp,
// or the program of every test support header (cmake/Zanth.cmake) with AddsWhenIncluded.h.
ChildProcessResult RunProbe(const char* what, const char* program = ZANTH_REGISTERS_WHEN_INCLUDED_PROBE)
{
    return RunInChildProcess([what, program] {
        if (what != nullptr)
            setenv("ZANTH_TEST_ENVIRONMENTS_PROBE", what, 1);
        else
            unsetenv("ZANTH_TEST_ENVIRONMENTS_PROBE");
        execl(program, program, "--gtest_brief=1", static_cast<char*>(nullptr));
        _exit(127);
    });
}

const char kProbeTestRan[] = "the probe's test ran";
} // namespace

ZANTH_TEST_ENVIRONMENT(FileEnvironment);

// This program's line in TestEnvironments.cmake names the first, then the second.
TEST(TestEnvironments, ProgramEnvironmentsStartInTheirLinesOrderBeforeTheTestFilesOwn)
{
    EXPECT_EQ((std::vector<std::string>{"first", "second", "this file's"}), SetUpOrder());
}

TEST(TestEnvironments, ProgramWhoseHeadersRegisterNothingRunsItsTests)
{
    const ChildProcessResult probe = RunProbe(nullptr);
    ASSERT_TRUE(probe.exited);
    EXPECT_EQ(0, probe.exitStatus) << probe.standardError;
    EXPECT_NE(std::string::npos, probe.standardOutput.find(kProbeTestRan));
    EXPECT_EQ(std::string::npos, probe.standardError.find("registered before")) << probe.standardError;
}

TEST(TestEnvironments, ProgramWhoseHeaderRegistersWhenIncludedRunsNoTest)
{
    struct Case
    {
        const char* what;
        const char* refusal;
    };
    const Case cases[] = {
        {"environment", "environment registerswhenincluded::IncludedEnvironment was registered before the test "
                        "program started\n"},
        {"listener", "listener registerswhenincluded::IncludedListener was registered before the test program "
                     "started\n"},
        {"file-environment", "Tools/Testing/TestEnvironmentsProbe/RegistersWhenIncluded.h, which is not a test file\n"},
    };
    for (const Case& c : cases)
    {
        const ChildProcessResult probe = RunProbe(c.what);
        ASSERT_TRUE(probe.exited) << c.what;
        EXPECT_EQ(1, probe.exitStatus) << c.what;
        EXPECT_NE(std::string::npos, probe.standardError.find(c.refusal)) << c.what << ": " << probe.standardError;
        EXPECT_NE(std::string::npos, probe.standardError.find("Tools/Testing/TestEnvironments.cmake")) << c.what;
        EXPECT_EQ(std::string::npos, probe.standardOutput.find(kProbeTestRan)) << c.what;
    }
}

// Every test support header included, nothing asked for: nothing registers and nothing is added, so
// the program starts (it has no test to run).
TEST(TestEnvironments, ProgramThatIncludesEveryTestSupportHeaderAddsAndRegistersNothing)
{
    const ChildProcessResult probe = RunProbe(nullptr, ZANTH_TEST_SUPPORT_HEADERS_PROBE);
    ASSERT_TRUE(probe.exited);
    EXPECT_EQ(0, probe.exitStatus) << probe.standardError;
    EXPECT_EQ(std::string::npos, probe.standardError.find("before the test program started")) << probe.standardError;
}

TEST(TestEnvironments, ProgramWhoseHeaderAddsToATestSupportListWhenIncludedRunsNoTest)
{
    struct Case
    {
        const char* what;
        const char* refusal;
    };
    const Case cases[] = {
        {"class-registration", "a test class registration added by "},
        {"class-hook", "a class hook installer added by "},
        {"binding-installer", "a binding installer added by "},
        {"bench-class-registration", "a benchmark class registration added by "},
        {"scene-bench-class-registration", "a benchmark class registration added by "},
        {"persistence", "the persistence added by "},
        {"class-callbacks", "the class callbacks added by "},
    };
    const std::string header = "Tools/Testing/TestEnvironmentsProbe/AddsWhenIncluded.h before the test program started\n";
    for (const Case& c : cases)
    {
        const ChildProcessResult probe = RunProbe(c.what, ZANTH_TEST_SUPPORT_HEADERS_PROBE);
        ASSERT_TRUE(probe.exited) << c.what;
        EXPECT_EQ(1, probe.exitStatus) << c.what;
        const size_t refusal = probe.standardError.find(c.refusal);
        EXPECT_NE(std::string::npos, refusal) << c.what << ": " << probe.standardError;
        EXPECT_NE(std::string::npos, probe.standardError.find(header, refusal)) << c.what << ": " << probe.standardError;
        EXPECT_NE(std::string::npos, probe.standardError.find("Tools/Testing/TestEnvironments.cmake")) << c.what;
    }
}

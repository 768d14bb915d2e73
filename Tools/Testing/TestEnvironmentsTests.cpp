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

// The probe program (RegistersWhenIncludedProbe.cpp), its header registering what `what` names.
ChildProcessResult RunProbe(const char* what)
{
    return RunInChildProcess([what] {
        if (what != nullptr)
            setenv("ZANTH_TEST_ENVIRONMENTS_PROBE", what, 1);
        else
            unsetenv("ZANTH_TEST_ENVIRONMENTS_PROBE");
        execl(ZANTH_REGISTERS_WHEN_INCLUDED_PROBE, ZANTH_REGISTERS_WHEN_INCLUDED_PROBE, "--gtest_brief=1",
              static_cast<char*>(nullptr));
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

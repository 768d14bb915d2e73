#pragma once
// Test support: runs a piece of a test in a forked child whose standard output and standard error
// go to files of their own, so that tests of console output, redirection and process exit leave
// the test program's own streams and state untouched. The parent reads back both files and the
// child's exit status. The child checks nothing itself; it prints what the parent asserts on.
// RunChecksInChildProcess is the exception, for what happens once per process (a module's
// registration, an error reported once): the test's checks run in the child, which starts from the
// state the program's start left however often the test runs, since the parent never did it.
// RunChecksInFreshProcess does the same in a new run of this program instead of a fork, for checks
// that start threads: under the thread sanitizer a forked child of a program with threads may not
// start any.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

struct ChildProcessResult
{
    bool exited = false;
    int exitStatus = -1;
    std::string standardOutput;
    std::string standardError;
};

// Set in a child test program that starts the whole engine itself, as the player does: the
// program's environments then leave the file layer and the object model to it, so that nothing is
// started or registered twice (every core class was registered once by the environment, then again
// by the engine's start).
inline const char* const kChildStartsEngineVariable = "ZANTH_TEST_CHILD_STARTS_ENGINE";
inline bool ChildStartsEngineForTest()
{
    return getenv(kChildStartsEngineVariable) != nullptr;
}

inline std::string ReadWholeFileForTest(const std::string& path)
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

inline bool FileExistsForTest(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// A fresh empty folder in the test program's temporary root (ZANTH_TEST_TEMP_ROOT, which the test
// main makes and removes when its tests end), else below the system's temporary folder.
inline std::string MakeTemporaryFolderForTest()
{
    const char* root = getenv("ZANTH_TEST_TEMP_ROOT");
    std::string pattern = std::string(root != nullptr && root[0] != '\0' ? root : "/tmp") + "/zanth-log-test-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return made != nullptr ? std::string(made) : std::string();
}

// For a child about to run a program whose road ends with the engine's objects still in their
// table (a start that fails after the engine stage runs no engine shutdown, and the runtime's
// clean-up frees the table with them in it): the leak check at its exit would count them, so the
// child's program runs without it, its other sanitizer options kept.
inline void SkipLeakCheckAtExitForTest()
{
    const char* options = getenv("ASAN_OPTIONS");
    const std::string value = options != nullptr && options[0] != '\0' ? std::string(options) + ":detect_leaks=0" : "detect_leaks=0";
    setenv("ASAN_OPTIONS", value.c_str(), 1);
}

template<class Body>
ChildProcessResult RunInChildProcess(Body body)
{
    ChildProcessResult result;
    char outPath[] = "/tmp/zanth-child-out-XXXXXX";
    char errPath[] = "/tmp/zanth-child-err-XXXXXX";
    int outFile = mkstemp(outPath);
    int errFile = mkstemp(errPath);
    if (outFile < 0 || errFile < 0)
        return result;

    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child == 0)
    {
        dup2(outFile, STDOUT_FILENO);
        dup2(errFile, STDERR_FILENO);
        close(outFile);
        close(errFile);
        body();
        fflush(stdout);
        fflush(stderr);
        _exit(0);
    }
    close(outFile);
    close(errFile);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child)
    {
        result.exited = WIFEXITED(status);
        result.exitStatus = result.exited ? WEXITSTATUS(status) : -1;
    }
    result.standardOutput = ReadWholeFileForTest(outPath);
    result.standardError = ReadWholeFileForTest(errPath);
    unlink(outPath);
    unlink(errPath);
    return result;
}

// The body's checks run in the child: their failures are printed on its standard output and it
// exits with 1. The parent holds the exit; the checks are the body's own.
template<class Body>
void RunChecksInChildProcess(Body body)
{
    const ChildProcessResult child = RunInChildProcess([&] {
        body();
        fflush(stdout);
        fflush(stderr);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    });
    if (!child.exited)
    {
        ADD_FAILURE() << "the child ended without exiting\n" << child.standardOutput << child.standardError;
        return;
    }
    EXPECT_EQ(0, child.exitStatus) << child.standardOutput << child.standardError;
}

// The variable that marks a run of this program that RunChecksInFreshProcess started; its value is
// the key of the call whose body that run is for.
inline const char* const kFreshProcessCaseVariable = "ZANTH_TEST_FRESH_PROCESS_CASE";

// This test program's own path; empty when it cannot be read.
inline std::string ThisTestProgramPath()
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    return length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string();
}

// True in a run of this program that RunInFreshProcess or RunChecksInFreshProcess started.
inline bool IsFreshProcessRunForTest()
{
    return getenv(kFreshProcessCaseVariable) != nullptr;
}

// Runs the body in a new run of this program that runs only the calling test, and answers that
// run's output and exit for the parent to assert on. There the call whose key matches runs its
// body in place and every call answers an empty result, which the test leaves unread in that run
// (IsFreshProcessRunForTest). The key tells apart the calls of one test (a table's rows); the code
// of the test around the calls runs in both processes. The environment pairs are set in the new
// run only.
template<class Body>
ChildProcessResult RunInFreshProcess(const char* key, Body body,
                                     const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    if (const char* running = getenv(kFreshProcessCaseVariable))
    {
        if (strcmp(running, key) == 0)
            body();
        return ChildProcessResult();
    }
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string program = ThisTestProgramPath();
    if (program.empty())
        return ChildProcessResult();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    return RunInChildProcess([&] {
        setenv(kFreshProcessCaseVariable, key, 1);
        for (const std::pair<std::string, std::string>& variable : environment)
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        execl(program.c_str(), program.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        _exit(91);
    });
}

// Runs the body's checks in a new run of this program (as RunInFreshProcess), whose exit status,
// which the parent holds, carries the checks; the code of the test around the calls only sets up.
template<class Body>
void RunChecksInFreshProcess(const char* key, Body body,
                             const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    const ChildProcessResult child = RunInFreshProcess(key, body, environment);
    if (IsFreshProcessRunForTest())
        return;
    if (!child.exited)
    {
        ADD_FAILURE() << "the run for \"" << key << "\" ended without exiting\n" << child.standardOutput
                      << child.standardError;
        return;
    }
    EXPECT_EQ(0, child.exitStatus) << "the run for \"" << key << "\"\n" << child.standardOutput << child.standardError;
}

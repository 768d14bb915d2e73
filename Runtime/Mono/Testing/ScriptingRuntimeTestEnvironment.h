#pragma once
// Test support for programs that run managed code: one GoogleTest environment per program loads
// the engine's runtime build from the test data folder the build writes (Tools/MonoTestData),
// loads ZanthEngine.dll and the tests' ScriptingTests.dll, binds the engine assembly and registers
// the tests' bindings. The runtime stays loaded until the process ends.
//
// Cases that need a process of their own (loader failures, start-up output, crashes, shutdown)
// run the test program again with a filter and ZANTH_MONO_TEST_CHILD set; the environment then
// loads nothing and the child case does its own start. A child case skips itself when the
// variable is not set.
//
// A program asks for the environment ("ScriptingRuntime" in Tools/Testing/TestEnvironments.cmake);
// programs above the script class tables ask for ScriptClassTestSupport's instead.

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/MonoRuntimeLoader.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/MonoTestDataFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The tests' own binding area (generated from Runtime/Mono/Testing/ScriptingTests.bindings).
int GetTestScriptingBindingAreaCount();
const ScriptingBindingArea& GetTestScriptingBindingArea(int index);

namespace ScriptingTestData
{
constexpr const char* kChildVariable = "ZANTH_MONO_TEST_CHILD";

inline std::string DataFolder()
{
    return MonoTestDataFolder();
}
inline std::string ManagedFolder()
{
    return DataFolder() + "/Managed";
}
inline std::string RuntimeFolder()
{
    return DataFolder() + "/Mono";
}
inline std::string ConfigurationFolder()
{
    return DataFolder() + "/Mono/etc";
}

inline bool IsChildProcess()
{
    return getenv(kChildVariable) != nullptr;
}

// Loads the runtime from a data folder laid out like the player's: search paths "Managed" and
// "Mono", configuration "Mono/etc", runtime folder "Mono".
inline bool LoadRuntime(const std::string& managedFolder, const std::string& runtimeFolder,
                        const std::string& configurationFolder)
{
    const char* arguments[] = {"ZanthTests"};
    return LoadMonoRuntimeLibrary({managedFolder, runtimeFolder}, configurationFolder, runtimeFolder, 1, arguments);
}

inline MonoImage* OpenAssembly(const std::string& fileName)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    MonoAssembly* assembly = runtime.mono_domain_assembly_open(runtime.mono_domain_get(), (ManagedFolder() + "/" + fileName).c_str());
    return assembly != nullptr ? runtime.mono_assembly_get_image(assembly) : nullptr;
}

// For a test program's own scripts: the runtime loaded, the engine assembly bound, `install` run
// (the program's binding areas, when it has any) and `fileName` opened. Null when a step fails.
inline MonoImage* LoadRuntimeWithScripts(const char* fileName, void (*install)() = nullptr)
{
    if (!HasFileSystem())
        CreateFileSystem();
    QuietConsole quiet;
    if (!LoadRuntime(ManagedFolder(), RuntimeFolder(), ConfigurationFolder()))
        return nullptr;
    MonoImage* engine = OpenAssembly("ZanthEngine.dll");
    if (engine == nullptr || !BindScriptingEngineAssembly(engine))
        return nullptr;
    if (install != nullptr)
        install();
    return OpenAssembly(fileName);
}

// The engine assembly bound, the tests' assembly opened and its bindings registered.
inline MonoImage* PrepareAssemblies()
{
    MonoImage* engine = OpenAssembly("ZanthEngine.dll");
    if (engine == nullptr || !BindScriptingEngineAssembly(engine))
        return nullptr;
    for (int i = 0; i < GetTestScriptingBindingAreaCount(); ++i)
        GetTestScriptingBindingArea(i).registerArea();
    return OpenAssembly("ScriptingTests.dll");
}

// The tests' image; null in a child process until the child loads it.
inline MonoImage*& TestImage()
{
    static MonoImage* image = nullptr;
    return image;
}

inline ScriptingClassPtr TestClass(const char* name, const char* classNamespace = "ZanthTests")
{
    return GetMonoRuntimeFunctions().mono_class_from_name(TestImage(), classNamespace, name);
}

inline ScriptingMethod TestMethod(const char* className, const char* methodName, int parameterCount = -1)
{
    return ScriptingFindMethod(TestClass(className), methodName, parameterCount);
}

// A static method of a test script's class, its `count` arguments added by `addArguments` (given
// the call's argument list); a missing method or a managed exception fails the calling test with
// the method's name and the message. The method's result, or null.
template<class AddArguments>
ScriptingObjectPtr CallScriptCheck(MonoImage* image, const char* classNamespace, const char* className,
                                   const char* method, int count, AddArguments addArguments)
{
    ScriptingClassPtr klass =
        image != nullptr ? GetMonoRuntimeFunctions().mono_class_from_name(image, classNamespace, className) : nullptr;
    EXPECT_NE(nullptr, klass) << classNamespace << "." << className;
    if (klass == nullptr)
        return nullptr;
    ManagedMethodCall call;
    call.Init(ScriptingFindMethod(klass, method, count));
    addArguments(call.arguments);
    EXPECT_TRUE(call.Check()) << method;
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(exception);
    if (exception != nullptr)
    {
        ManagedExceptionInfo info;
        ExtractExceptionInfo(exception, info);
        ADD_FAILURE() << method << ": " << info.message;
    }
    return result;
}

struct ChildResult
{
    // The case the child was started for.
    std::string testName;
    bool exited = false;
    int exitStatus = -1;
    bool signaled = false;
    int signal = 0;
    // Still running when the parent stopped waiting for it (the tree's answer time, or the parent's
    // sign to give up): the parent ended it.
    bool timedOut = false;
    // The cases the child started, and whether the named one passed or skipped, as its own lines tell.
    int casesStarted = 0;
    bool ranTheCase = false;
    bool passed = false;
    bool skipped = false;
    std::string output;
    std::string errors;
};

// Whether a line of the child's output is the test runner's, of the given kind, for the case.
inline bool HasRunnerLine(const std::string& output, const char* kind, const std::string& testName)
{
    const std::string line = std::string("\n") + kind + testName;
    const std::string text = "\n" + output;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
    {
        const size_t after = at + line.size();
        if (after == text.size() || text[after] == '\n' || text[after] == ' ')
            return true;
    }
    return false;
}

inline void ReadChildRunnerLines(ChildResult& result)
{
    const std::string text = "\n" + result.output;
    const std::string started = "\n[ RUN      ] ";
    for (size_t at = text.find(started); at != std::string::npos; at = text.find(started, at + 1))
        ++result.casesStarted;
    result.ranTheCase = HasRunnerLine(result.output, "[ RUN      ] ", result.testName);
    result.passed = HasRunnerLine(result.output, "[       OK ] ", result.testName);
    result.skipped = HasRunnerLine(result.output, "[  SKIPPED ] ", result.testName);
}

// The child started exactly the named case (one that ends the process its own way: a crash, an
// exit of its own) and ended within the answer time. A filter that matches nothing after a rename
// would otherwise pass for the process's end.
inline testing::AssertionResult ChildRanTheCase(const ChildResult& child)
{
    if (child.timedOut)
        return testing::AssertionFailure() << "the child for " << child.testName
                                           << " still ran when its parent stopped waiting (at most the answer time, "
                                           << testwait::kAnswerMs << " ms) and was ended\n" << child.output << child.errors;
    if (child.casesStarted != 1 || !child.ranTheCase)
        return testing::AssertionFailure() << "the child for " << child.testName << " started " << child.casesStarted
                                           << " cases" << (child.ranTheCase ? "" : ", not that one") << "\n"
                                           << child.output << child.errors;
    return testing::AssertionSuccess();
}

// The child ran exactly the named case and passed it: it neither skipped it nor ran another, and
// exited with status 0 within the answer time.
inline testing::AssertionResult ChildPassed(const ChildResult& child)
{
    testing::AssertionResult ran = ChildRanTheCase(child);
    if (!ran)
        return ran;
    if (child.skipped)
        return testing::AssertionFailure() << "the child for " << child.testName << " skipped it\n" << child.output;
    if (!child.passed || !child.exited || child.exitStatus != 0)
        return testing::AssertionFailure() << "the child for " << child.testName << " did not pass it (status "
                                           << child.exitStatus << ", signal " << child.signal << ")\n"
                                           << child.output << child.errors;
    return testing::AssertionSuccess();
}

// What ends a parent's wait for a child that has not ended before the tree's answer time does,
// given what the child has printed so far: a case that holds what becomes of a child that never
// ends gives up once the child says it blocks, rather than after two minutes.
using ChildGivesUp = std::function<bool(const std::string& outputSoFar)>;

// Runs one test case of this program in a fresh process, with ZANTH_MONO_TEST_CHILD set to `value`
// and, in the thread-sanitizer flavour, `threadSanitizerOptions` added to the sanitizer's options.
// A child still running after the tree's answer time, or once `givesUp` holds, is ended
// (timedOut). The parent asserts with ChildPassed or ChildRanTheCase, and on what the child printed.
inline ChildResult RunChildCase(const std::string& testName, const char* value = "1",
                                const char* threadSanitizerOptions = nullptr, const ChildGivesUp& givesUp = nullptr)
{
    ChildResult result;
    result.testName = testName;
    char outPath[] = "/tmp/zanth-mono-child-out-XXXXXX";
    char errPath[] = "/tmp/zanth-mono-child-err-XXXXXX";
    int outFile = mkstemp(outPath);
    int errFile = mkstemp(errPath);
    if (outFile < 0 || errFile < 0)
        return result;
    const std::string filter = "--gtest_filter=" + testName;
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child == 0)
    {
        dup2(outFile, STDOUT_FILENO);
        dup2(errFile, STDERR_FILENO);
        setenv(kChildVariable, value, 1);
        if (threadSanitizerOptions != nullptr)
        {
            const char* inherited = getenv("TSAN_OPTIONS");
            const std::string options = std::string(inherited != nullptr ? inherited : "") + ":" + threadSanitizerOptions;
            setenv("TSAN_OPTIONS", options.c_str(), 1);
        }
        // An orphan, whose parent no longer waits, still ends.
        alarm(480);
        execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(outFile);
    close(errFile);
    int status = 0;
    if (child > 0)
    {
        bool reaped = false;
        // A case under test may cancel the child's alarm: the wait is the parent's own.
        testwait::Until([&] {
            reaped = waitpid(child, &status, WNOHANG) == child;
            return reaped || (givesUp && givesUp(ReadWholeFileForTest(outPath)));
        });
        if (!reaped)
        {
            result.timedOut = true;
            kill(child, SIGKILL);
            reaped = waitpid(child, &status, 0) == child;
        }
        if (reaped)
        {
            result.exited = WIFEXITED(status);
            result.exitStatus = result.exited ? WEXITSTATUS(status) : -1;
            result.signaled = WIFSIGNALED(status);
            result.signal = result.signaled ? WTERMSIG(status) : 0;
        }
    }
    result.output = ReadWholeFileForTest(outPath);
    result.errors = ReadWholeFileForTest(errPath);
    unlink(outPath);
    unlink(errPath);
    ReadChildRunnerLines(result);
    return result;
}
} // namespace ScriptingTestData

class ScriptingRuntimeTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!HasFileSystem())
            CreateFileSystem();
        if (ScriptingTestData::IsChildProcess())
            return;
        QuietConsole quiet;
        ASSERT_TRUE(ScriptingTestData::LoadRuntime(ScriptingTestData::ManagedFolder(), ScriptingTestData::RuntimeFolder(),
                                                   ScriptingTestData::ConfigurationFolder()));
        ScriptingTestData::TestImage() = ScriptingTestData::PrepareAssemblies();
        ASSERT_NE(nullptr, ScriptingTestData::TestImage());
    }
};

inline void AddScriptingRuntimeTestEnvironment()
{
    testing::AddGlobalTestEnvironment(new ScriptingRuntimeTestEnvironment());
}

// Skips a child case unless this process was started for it.
#define SKIP_UNLESS_SCRIPTING_CHILD()                                                                          \
    do                                                                                                         \
    {                                                                                                          \
        if (!ScriptingTestData::IsChildProcess())                                                              \
            GTEST_SKIP() << "runs in a process of its own";                                                    \
    } while (false)

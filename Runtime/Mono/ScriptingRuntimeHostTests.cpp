#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ScriptingRuntimeHost.h"

#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Tools/Testing/AddressSpaceLimit.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ScriptingTestData;

namespace
{
class PlatformFolders : public testing::Test
{
protected:
    void SetUp() override { m_Saved = GetPlatformAssemblyFolders(); }
    void TearDown() override { SetPlatformAssemblyFolders(m_Saved); }

    std::vector<std::string> m_Saved;
};

TEST_F(PlatformFolders, FoldersAreComparedByIdentityAndTheAnswerIsPrinted)
{
    const std::string root = MakeTemporaryFolderForTest();
    const std::string managed = root + "/Managed";
    const std::string other = root + "/Other";
    mkdir(managed.c_str(), 0755);
    mkdir(other.c_str(), 0755);
    symlink(managed.c_str(), (root + "/Linked").c_str());
    SetPlatformAssemblyFolders({root + "/Missing"});
    AddPlatformAssemblyFolder(managed);
    EXPECT_EQ(2u, GetPlatformAssemblyFolders().size());

    struct Case
    {
        std::string path;
        bool platform;
    };
    const Case cases[] = {
        {managed + "/Game.dll", true},
        {root + "/Linked/Game.dll", true},  // a link to the folder is the folder
        {"\\" + managed.substr(1) + "\\Game.dll", true}, // backslashes are turned into slashes first
        {other + "/Game.dll", false},
        {root + "/Nowhere/Game.dll", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        ConsoleCapture console;
        EXPECT_EQ(c.platform, IsPlatformAssembly(c.path.c_str()));
        const std::string expected = (c.platform ? "Platform assembly: " : "Non platform assembly: ") + c.path +
                                     " (this message is harmless)\n";
        EXPECT_EQ(expected, console.Output());
    }
}

TEST(ScriptingHostHooks, TheLibraryFallbackLooksOnlyInTheRuntimeLibraryFolder)
{
    const std::string folder = MakeTemporaryFolderForTest();
    symlink((RuntimeFolder() + "/libmono.so").c_str(), (folder + "/libfound.so").c_str());
    SetScriptingRuntimeLibraryFolder(folder.c_str());
    char* error = nullptr;
    {
        ConsoleCapture console;
        EXPECT_EQ(nullptr, FallbackLoadLibrary((folder + "/libfound.so").c_str(), 0, &error, nullptr));
        EXPECT_EQ("", console.Output());
    }
    void* handle = FallbackLoadLibrary("libfound.so", 0, &error, nullptr);
    ASSERT_NE(nullptr, handle);
    EXPECT_NE(nullptr, FallbackLoadSymbol(handle, "mono_zanth_class_is_abstract", &error, nullptr));
    {
        ConsoleCapture console;
        EXPECT_EQ(nullptr, FallbackLoadSymbol(handle, "no_such_symbol", &error, nullptr));
        EXPECT_EQ("Fallback handler could not load symbol no_such_symbol\n", console.Output());
    }
    EXPECT_EQ(nullptr, FallbackCloseLibrary(handle, nullptr));
    {
        ConsoleCapture console;
        EXPECT_EQ(nullptr, FallbackLoadLibrary("libmissing.so", 0, &error, nullptr));
        EXPECT_EQ("Fallback handler could not load library " + folder + "/libmissing.so\n", console.Output());
    }
    ConsoleCapture console;
    EXPECT_EQ(nullptr, FallbackLoadLibrary("libmissing.so", 0, nullptr, nullptr));
    EXPECT_EQ("", console.Output());
}

std::string FoundPlugin(const char* name)
{
    return std::string("/plugins/") + name;
}

std::string PlayerMonoFolder()
{
    return "/data/Mono";
}

TEST(ScriptingHostHooks, PluginsAndTheRuntimeFolderComeFromThePlayer)
{
    EXPECT_STREQ("Plain", FindPluginCallback("Plain"));
    SetScriptingHostPlayerFunctions({&PlayerMonoFolder, &FoundPlugin});
    // The answer is the runtime's to keep; here the test is the runtime.
    const char* found = FindPluginCallback("Native");
    EXPECT_STREQ("/plugins/Native", found);
    ZANTH_FREE(kMemMono, const_cast<char*>(found));
    RegisterScriptingHostHooks();
    ConsoleCapture console;
    char* error = nullptr;
    EXPECT_EQ(nullptr, FallbackLoadLibrary("libnone.so", 0, &error, nullptr));
    EXPECT_EQ("Fallback handler could not load library /data/Mono/libnone.so\n", console.Output());
    SetScriptingHostPlayerFunctions({nullptr, nullptr});
}

TEST(ScriptingHost, SecurityIsConfiguredAndTheDomainRuns)
{
    EXPECT_TRUE(IsScriptingDomainInitialized());
    ConfigureRuntimeSecurity();
    EXPECT_NE(nullptr, ScriptingDomainGet());
    EXPECT_EQ(ScriptingDomainGet(), GetMonoRuntimeFunctions().mono_get_root_domain());
    EXPECT_NE(nullptr, ScriptingThreadCurrent());
}

TEST(ScriptingHostChild, TheDebuggerRequestIsRead)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    setenv("ZANTH_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "", 1);
    QuietConsole quiet;
    ASSERT_TRUE(LoadRuntime(ManagedFolder(), RuntimeFolder(), ConfigurationFolder()));
    EXPECT_TRUE(GetScriptingDebuggerAttachRequested());
}

TEST(ScriptingHost, TheDebuggerRequestComesFromTheEnvironment)
{
    EXPECT_FALSE(GetScriptingDebuggerAttachRequested());
    ChildResult child = RunChildCase("ScriptingHostChild.TheDebuggerRequestIsRead");
    EXPECT_TRUE(ChildPassed(child));
}

// The runtime's own logging and allocation, as its code calls them.
enum
{
    kRuntimeLogLevelError = 1 << 2,
    kRuntimeLogLevelWarning = 1 << 4,
};
void RuntimeLog(const char* domain, int level, const char* text)
{
    void* address = dlsym(GetMonoRuntimeFunctions().libraryHandle, "monoeg_g_log");
    ASSERT_NE(nullptr, address);
    void (*log)(const char*, int, const char*, ...) = nullptr;
    memcpy(&log, &address, sizeof(address));
    log(domain, level, "%s", text);
}

void* RuntimeMalloc(size_t size)
{
    void* address = dlsym(GetMonoRuntimeFunctions().libraryHandle, "monoeg_malloc");
    if (address == nullptr)
        return nullptr;
    void* (*allocate)(size_t) = nullptr;
    memcpy(&allocate, &address, sizeof(address));
    return allocate(size);
}

TEST(ScriptingHostRuntimeLog, TheRuntimesLinesGoToTheConsoleAsItsOwnLoggerWordsThem)
{
    ConsoleCapture console;
    RuntimeLog("Mono", kRuntimeLogLevelWarning, "a warning of the runtime");
    RuntimeLog(nullptr, kRuntimeLogLevelWarning, "a line without a domain");
    EXPECT_EQ("Mono: a warning of the runtime\na line without a domain\n", console.Output());
}

// Ends the child with a status of its own once told, so that its parent sees the handler ran.
constexpr int kHandledStatus = 3;
void EndWhenTold(const char* message)
{
    const std::string line = std::string("handled: ") + message + "\n";
    (void)!write(STDOUT_FILENO, line.data(), line.size());
    _exit(kHandledStatus);
}

TEST(ScriptingHostChild, AFatalRuntimeError)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    ASSERT_TRUE(LoadRuntime(ManagedFolder(), RuntimeFolder(), ConfigurationFolder()));
    if (strcmp(getenv("ZANTH_MONO_TEST_CHILD"), "handled") == 0)
        SetScriptingRuntimeFatalErrorHandler(&EndWhenTold);
    fflush(stdout);
    RuntimeLog(nullptr, kRuntimeLogLevelError, "the runtime gives up");
    // The runtime itself would spin here, or go on.
    printf("went on after the error\n");
}

// No address space is left at all, and the C heap has none to give: the runtime's refused ask is
// still told, in words, which need the heap again.
TEST(ScriptingHostChild, ARuntimeAllocationRefusedWithNothingLeft)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    ASSERT_TRUE(LoadRuntime(ManagedFolder(), RuntimeFolder(), ConfigurationFolder()));
    SetScriptingRuntimeFatalErrorHandler(&EndWhenTold);
    fflush(stdout);
    ASSERT_TRUE(LimitAddressSpaceToMappedPlus(64 << 20));
    for (size_t chunk = size_t(1) << 24; chunk >= 4096; chunk /= 2)
    {
        while (mmap(nullptr, chunk, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0) != MAP_FAILED)
            ;
    }
    // Every size of the heap's small bins too, so that no free chunk is left to any ask.
    for (size_t block = 1 << 20; block > 4096; block /= 2)
    {
        while (malloc(block) != nullptr)
            ;
    }
    for (size_t block = 4096; block >= 1; --block)
    {
        while (malloc(block) != nullptr)
            ;
    }
    RuntimeMalloc(64);
    printf("went on after the refusal\n");
}

TEST(ScriptingHostRuntimeLog, AFatalRuntimeErrorIsPrintedToldToTheHandlerAndEndsTheProcess)
{
    struct Case
    {
        const char* child;
        const char* mode;
        bool needsACappedAddressSpace;
        // The handler's line, or null: no handler, the process aborts with the crash report.
        const char* handled;
    };
    const Case cases[] = {
        {"ScriptingHostChild.AFatalRuntimeError", "handled", false, "the runtime gives up\nhandled: the runtime gives up\n"},
        {"ScriptingHostChild.AFatalRuntimeError", "unhandled", false, nullptr},
        {"ScriptingHostChild.ARuntimeAllocationRefusedWithNothingLeft", "1", true, "handled: Could not allocate "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.child << " " << c.mode);
        if (c.needsACappedAddressSpace && !AddressSpaceCanBeLimitedForTest())
            continue;
        ChildResult child = RunChildCase(c.child, c.mode);
        EXPECT_TRUE(ChildRanTheCase(child));
        EXPECT_EQ(std::string::npos, child.output.find("went on after")) << child.output;
        if (c.handled != nullptr)
        {
            EXPECT_TRUE(child.exited) << child.output << child.errors;
            EXPECT_EQ(kHandledStatus, child.exitStatus) << child.output << child.errors;
            EXPECT_NE(std::string::npos, child.output.find(c.handled)) << child.output;
        }
        else
        {
            EXPECT_TRUE(child.signaled) << child.output << child.errors;
            EXPECT_EQ(SIGABRT, child.signal) << child.output << child.errors;
            const size_t said = child.output.find("the runtime gives up\n");
            ASSERT_NE(std::string::npos, said) << child.output;
            EXPECT_NE(std::string::npos, child.output.find("Receiving unhandled NULL exception\n", said)) << child.output;
        }
    }
}
} // namespace

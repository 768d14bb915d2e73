#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ScriptingRuntimeHost.h"

#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <string>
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
    EXPECT_TRUE(child.exited && child.exitStatus == 0) << child.output << child.errors;
}
} // namespace

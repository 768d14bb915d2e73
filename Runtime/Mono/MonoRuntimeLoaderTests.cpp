#include "Runtime/Mono/MonoRuntimeLoader.h"

#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace
{
std::string StubFolder(const char* caseName)
{
    return std::string(ZANTH_MONO_STUB_FOLDER) + "/" + caseName;
}

// A runtime folder whose libmono.so is the stub's, and optionally an "x86" folder holding another.
std::string MakeRuntimeFolder(const char* mainStub, const char* architectureStub)
{
    const std::string folder = MakeTemporaryFolderForTest();
    if (mainStub != nullptr)
        symlink((StubFolder(mainStub) + "/libmono.so").c_str(), (folder + "/libmono.so").c_str());
    if (architectureStub != nullptr)
    {
        mkdir((folder + "/x86").c_str(), 0755);
        if (architectureStub[0] != '\0')
            symlink((StubFolder(architectureStub) + "/libmono.so").c_str(), (folder + "/x86/libmono.so").c_str());
    }
    return folder;
}

int ResolvedEntryCount()
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    int resolved = 0;
    for (int i = 0; i < kMonoRuntimeFunctionCount; ++i)
        resolved += *GetMonoRuntimeFunctionEntry(runtime, i) != nullptr ? 1 : 0;
    return resolved;
}

bool LoadFrom(const std::string& runtimeFolder)
{
    const char* arguments[] = {"player"};
    return LoadMonoRuntimeLibrary({runtimeFolder + "/Managed", runtimeFolder}, runtimeFolder + "/etc", runtimeFolder, 1,
                                  arguments);
}

// --- Child cases: each runs in a fresh process started by the parent test below it -------------

TEST(MonoLoaderChild, MissingNamesAreReportedInOrderAndTheLibraryIsClosed)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    const std::string folder = MakeRuntimeFolder("missing-three", nullptr);
    EXPECT_FALSE(LoadFrom(folder));
    EXPECT_EQ(nullptr, GetMonoRuntimeFunctions().libraryHandle);
    // The resolved entries stay: only the three missing ones are null.
    EXPECT_EQ(kMonoRuntimeFunctionCount - 3, ResolvedEntryCount());
}

TEST(MonoLoaderChild, OnlyTheLastNameMissing)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    EXPECT_FALSE(LoadFrom(MakeRuntimeFolder("missing-last", nullptr)));
    EXPECT_EQ(nullptr, GetMonoRuntimeFunctions().libraryHandle);
}

TEST(MonoLoaderChild, NoLibraryLeavesTheTableUntouched)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    const std::string folder = MakeRuntimeFolder(nullptr, "");
    EXPECT_FALSE(LoadFrom(folder));
    EXPECT_EQ(nullptr, GetMonoRuntimeFunctions().libraryHandle);
    EXPECT_EQ(0, ResolvedEntryCount());
    printf("folder=%s\n", folder.c_str());
}

TEST(MonoLoaderChild, FailedInitializationClosesTheLibrary)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    EXPECT_FALSE(LoadFrom(MakeRuntimeFolder("complete", nullptr)));
    EXPECT_EQ(nullptr, GetMonoRuntimeFunctions().libraryHandle);
}

TEST(MonoLoaderChild, TheArchitectureFolderWinsAndARefusedOneFallsBackSilently)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    const std::string value = getenv(ScriptingTestData::kChildVariable);
    // "x86": the x86 library (complete) is opened, not the folder's own (missing three names).
    // "refused": the x86 file is refused and the folder's own (missing three) is opened.
    // "empty": an x86 folder without the file.
    const char* x86 = value == "x86" ? "complete" : value == "refused" ? "refused" : "";
    EXPECT_FALSE(LoadFrom(MakeRuntimeFolder("missing-three", x86)));
}

TEST(MonoLoaderChild, UnloadClearsEveryEntry)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    UnloadMonoRuntimeLibrary();
    EXPECT_EQ(nullptr, GetMonoRuntimeFunctions().libraryHandle);
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    // A stub's entries, then an unload.
    EXPECT_FALSE(LoadFrom(MakeRuntimeFolder("missing-last", nullptr)));
    EXPECT_EQ(kMonoRuntimeFunctionCount - 1, ResolvedEntryCount());
    UnloadMonoRuntimeLibrary();
    EXPECT_EQ(0, ResolvedEntryCount());
    EXPECT_EQ(nullptr, runtime.libraryHandle);
}

TEST(MonoLoaderChild, TheRealRuntimeStarts)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    ASSERT_TRUE(ScriptingTestData::LoadRuntime(ScriptingTestData::ManagedFolder(), ScriptingTestData::RuntimeFolder(),
                                               ScriptingTestData::ConfigurationFolder()));
    EXPECT_NE(nullptr, GetMonoRuntimeFunctions().libraryHandle);
    EXPECT_EQ(kMonoRuntimeFunctionCount, ResolvedEntryCount());
}

TEST(MonoLoaderChild, TheRealRuntimeFailsWithoutTheCoreLibrary)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    const std::string empty = MakeTemporaryFolderForTest();
    EXPECT_FALSE(ScriptingTestData::LoadRuntime(empty, ScriptingTestData::RuntimeFolder(),
                                                ScriptingTestData::ConfigurationFolder()));
    EXPECT_EQ(nullptr, GetMonoRuntimeFunctions().libraryHandle);
}

// --- Parents -------------------------------------------------------------------------------------

struct LoaderCase
{
    const char* test;
    const char* value;
    const char* expectedOutput; // in this order, nothing else from the loader
};

TEST(MonoLoader, FailuresPrintTheirLinesAndLeaveNoLibraryOpen)
{
    const LoaderCase cases[] = {
        {"MonoLoaderChild.MissingNamesAreReportedInOrderAndTheLibraryIsClosed", "1",
         "mono: function mono_jit_init_version not found\n"
         "mono: function mono_gchandle_new not found\n"
         "mono: function mono_trace_set_level_string not found\n"
         "mono: function lookup failed\n"},
        {"MonoLoaderChild.OnlyTheLastNameMissing", "1",
         "mono: function mono_trace_set_mask_string not found\n"
         "mono: function lookup failed\n"},
        {"MonoLoaderChild.FailedInitializationClosesTheLibrary", "1", "mono: initialization failed\n"},
        // An x86 library that opens is used alone; a refused one, or a folder without one, falls back
        // to the folder's own without a word.
        {"MonoLoaderChild.TheArchitectureFolderWinsAndARefusedOneFallsBackSilently", "x86", "mono: initialization failed\n"},
        {"MonoLoaderChild.TheArchitectureFolderWinsAndARefusedOneFallsBackSilently", "refused",
         "mono: function mono_jit_init_version not found\n"
         "mono: function mono_gchandle_new not found\n"
         "mono: function mono_trace_set_level_string not found\n"
         "mono: function lookup failed\n"},
        {"MonoLoaderChild.TheArchitectureFolderWinsAndARefusedOneFallsBackSilently", "empty",
         "mono: function mono_jit_init_version not found\n"
         "mono: function mono_gchandle_new not found\n"
         "mono: function mono_trace_set_level_string not found\n"
         "mono: function lookup failed\n"},
    };
    for (const LoaderCase& loaderCase : cases)
    {
        SCOPED_TRACE(std::string(loaderCase.test) + " " + loaderCase.value);
        ScriptingTestData::ChildResult child = ScriptingTestData::RunChildCase(loaderCase.test, loaderCase.value);
        EXPECT_TRUE(ScriptingTestData::ChildPassed(child));
        const std::string& output = child.output;
        const size_t start = output.find("mono: ");
        ASSERT_NE(std::string::npos, start) << output;
        EXPECT_EQ(0u, output.compare(start, strlen(loaderCase.expectedOutput), loaderCase.expectedOutput)) << output;
        // Nothing else from the loader: no second report, no "Unable to load".
        EXPECT_EQ(std::string::npos, output.find("mono: ", start + strlen(loaderCase.expectedOutput))) << output;
        EXPECT_EQ(std::string::npos, output.find("Unable to load mono library")) << output;
    }
}

TEST(MonoLoader, NoLibraryPrintsTheFolderAndArchitecture)
{
    ScriptingTestData::ChildResult child = ScriptingTestData::RunChildCase("MonoLoaderChild.NoLibraryLeavesTheTableUntouched");
    EXPECT_TRUE(ScriptingTestData::ChildPassed(child));
    const size_t folderAt = child.output.find("folder=");
    ASSERT_NE(std::string::npos, folderAt);
    const std::string folder = child.output.substr(folderAt + 7, child.output.find('\n', folderAt) - folderAt - 7);
    EXPECT_NE(std::string::npos, child.output.find("Unable to load mono library from " + folder + " (x86)\n")) << child.output;
    EXPECT_EQ(std::string::npos, child.output.find("mono: function")) << child.output;
}

TEST(MonoLoader, UnloadClearsTheTable)
{
    ScriptingTestData::ChildResult child = ScriptingTestData::RunChildCase("MonoLoaderChild.UnloadClearsEveryEntry");
    EXPECT_TRUE(ScriptingTestData::ChildPassed(child));
}

TEST(MonoLoader, TheRealRuntimeResolvesEveryNameAndStartsWithoutWarnings)
{
    ScriptingTestData::ChildResult child = ScriptingTestData::RunChildCase("MonoLoaderChild.TheRealRuntimeStarts");
    EXPECT_TRUE(ScriptingTestData::ChildPassed(child));
    const std::string expected = "Mono path[0] = '" + ScriptingTestData::ManagedFolder() + "'\n" + "Mono path[1] = '" +
                                 ScriptingTestData::RuntimeFolder() + "'\n" + "Mono config path = '" +
                                 ScriptingTestData::ConfigurationFolder() + "'\n";
    EXPECT_NE(std::string::npos, child.output.find(expected)) << child.output;
    EXPECT_EQ(std::string::npos, child.output.find("WARNING")) << child.output;
    EXPECT_EQ(std::string::npos, child.errors.find("WARNING")) << child.errors;
    EXPECT_EQ(std::string::npos, child.output.find("mono: ")) << child.output;
}

TEST(MonoLoader, TheRealRuntimeWithoutTheCoreLibraryFailsToInitialize)
{
    ScriptingTestData::ChildResult child =
        ScriptingTestData::RunChildCase("MonoLoaderChild.TheRealRuntimeFailsWithoutTheCoreLibrary");
    EXPECT_TRUE(ScriptingTestData::ChildPassed(child));
    EXPECT_NE(std::string::npos, child.output.find("mono: initialization failed\n")) << child.output;
    EXPECT_EQ(std::string::npos, child.output.find("mono: function")) << child.output;
}

TEST(MonoRuntimeFunctions, TheTableListsEveryNameOnceInResolutionOrder)
{
    EXPECT_STREQ("mono_thread_suspend_all_other_threads", GetMonoRuntimeFunctionName(0));
    EXPECT_STREQ("mono_jit_init_version", GetMonoRuntimeFunctionName(13));
    EXPECT_STREQ("mono_trace_set_mask_string", GetMonoRuntimeFunctionName(kMonoRuntimeFunctionCount - 1));
    EXPECT_EQ(nullptr, GetMonoRuntimeFunctionName(kMonoRuntimeFunctionCount));
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    EXPECT_EQ(reinterpret_cast<void**>(&runtime.mono_jit_init_version), GetMonoRuntimeFunctionEntry(runtime, 13));
    std::vector<std::string> names;
    for (int i = 0; i < kMonoRuntimeFunctionCount; ++i)
        names.push_back(GetMonoRuntimeFunctionName(i));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names.end(), std::adjacent_find(names.begin(), names.end()));
}
} // namespace

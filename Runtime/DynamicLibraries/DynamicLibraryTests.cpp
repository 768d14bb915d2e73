#include "Runtime/DynamicLibraries/DynamicLibrary.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <vector>

// Loading changes the process, so every scenario runs in a child of its own, where no library
// has been loaded before. The child writes a transcript on standard error (standard output also
// carries the log's console lines) and the parent compares it with the expected one.

namespace
{
const char* const kModulePath = ZANTH_TEST_MODULE_PATH;

typedef int (*AnswerFunction)();
typedef int (*TwiceFunction)(int);

template<class Body>
std::string RunLibraryScenario(Body body)
{
    ChildProcessResult result = RunInChildProcess([&body] {
        std::string transcript = body();
        fputs(transcript.c_str(), stderr);
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(0, result.exitStatus);
    return result.standardError;
}

void AddLine(std::string& transcript, const char* what, long value)
{
    transcript += what;
    transcript += " ";
    transcript += std::to_string(value);
    transcript += "\n";
}

// Asks the process itself whether the library is still mapped; the probe's own reference is
// given back at once.
bool ProcessHasLibrary(const std::string& path)
{
    void* probe = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (probe == nullptr)
        return false;
    dlclose(probe);
    return true;
}

std::string FolderOf(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

std::string FileNameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

bool CopyFileForTest(const std::string& from, const std::string& to)
{
    std::string bytes = ReadWholeFileForTest(from);
    FILE* file = fopen(to.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written && !bytes.empty();
}
}

TEST(DynamicLibrary, AppendSharedLibraryExtensionAddsSo)
{
    EXPECT_EQ("libphysics.so", AppendSharedLibraryExtension("libphysics"));
    EXPECT_EQ("Plugins/audio.so", AppendSharedLibraryExtension("Plugins/audio"));
    EXPECT_EQ(".so", AppendSharedLibraryExtension(""));
}

TEST(DynamicLibrary, LoadingOnePathTwiceOpensItOnce)
{
    std::string transcript = RunLibraryScenario([] {
        std::string t;
        void* first = LoadDynamicLibrary(kModulePath);
        void* second = LoadDynamicLibrary(kModulePath);
        AddLine(t, "loaded", first != nullptr);
        AddLine(t, "same handle", first == second);
        AnswerFunction answer = reinterpret_cast<AnswerFunction>(LookupSymbol(kModulePath, "ZanthTestModuleAnswer"));
        AddLine(t, "answer", answer != nullptr ? answer() : -1);
        // One close undoes one open: the library leaves the process only if it was opened once.
        UnloadDynamicLibrary(kModulePath);
        AddLine(t, "still in process", ProcessHasLibrary(kModulePath));
        // The path is forgotten, so the next request opens it anew.
        void* again = LoadDynamicLibrary(kModulePath);
        AddLine(t, "loaded again", again != nullptr);
        UnloadDynamicLibrary(kModulePath);
        AddLine(t, "in process at the end", ProcessHasLibrary(kModulePath));
        return t;
    });
    EXPECT_EQ("loaded 1\nsame handle 1\nanswer 42\nstill in process 0\nloaded again 1\nin process at the end 0\n",
              transcript);
}

TEST(DynamicLibrary, FindLoadedOnlyFindsLibrariesTheProcessHas)
{
    std::string transcript = RunLibraryScenario([] {
        std::string t;
        AddLine(t, "found before loading", FindLoadedDynamicLibrary(kModulePath) != nullptr);
        AddLine(t, "in process after the search", ProcessHasLibrary(kModulePath));
        void* loaded = LoadDynamicLibrary(kModulePath);
        AddLine(t, "loaded", loaded != nullptr);
        AddLine(t, "found the cached handle", FindLoadedDynamicLibrary(kModulePath) == loaded);
        UnloadDynamicLibrary(kModulePath);
        AddLine(t, "in process after one unload", ProcessHasLibrary(kModulePath));

        // A library that something else in the process opened is found and cached.
        void* opened = dlopen(kModulePath, RTLD_NOW);
        AddLine(t, "found the process's library", FindLoadedDynamicLibrary(kModulePath) == opened);
        UnloadDynamicLibrary(kModulePath);
        AddLine(t, "in process while the other opener holds it", ProcessHasLibrary(kModulePath));
        dlclose(opened);
        AddLine(t, "in process at the end", ProcessHasLibrary(kModulePath));
        return t;
    });
    EXPECT_EQ("found before loading 0\n"
              "in process after the search 0\n"
              "loaded 1\n"
              "found the cached handle 1\n"
              "in process after one unload 0\n"
              "found the process's library 1\n"
              "in process while the other opener holds it 1\n"
              "in process at the end 0\n",
              transcript);
}

TEST(DynamicLibrary, LoadSymbolsFillsSlotsUntilTheFirstMissingSymbol)
{
    std::string transcript = RunLibraryScenario([] {
        std::string t;
        void* const untouched = reinterpret_cast<void*>(0x1234);
        void* answer = untouched;
        void* missing = untouched;
        void* twice = untouched;
        LogCapture capture;
        bool all = LoadSymbols(kModulePath, "ZanthTestModuleAnswer", &answer, "ZanthTestModuleMissing", &missing,
                               "ZanthTestModuleTwice", &twice, static_cast<const char*>(nullptr));
        AddLine(t, "all found", all);
        AddLine(t, "first slot answers", answer != untouched && answer != nullptr
                                             ? reinterpret_cast<AnswerFunction>(answer)()
                                             : -1);
        AddLine(t, "second slot null", missing == nullptr);
        AddLine(t, "third slot untouched", twice == untouched);
        std::vector<CapturedLogEntry> entries = capture.Entries();
        AddLine(t, "messages", static_cast<long>(entries.size()));
        for (const CapturedLogEntry& entry : entries)
        {
            t += "[" + entry.message + "]\n";
            AddLine(t, "mode", static_cast<long>(entry.mode));
        }

        capture.Clear();
        answer = nullptr;
        twice = nullptr;
        all = LoadSymbols(kModulePath, "ZanthTestModuleAnswer", &answer, "ZanthTestModuleTwice", &twice,
                          static_cast<const char*>(nullptr));
        AddLine(t, "all found", all);
        AddLine(t, "twice 21", twice != nullptr ? reinterpret_cast<TwiceFunction>(twice)(21) : -1);
        AddLine(t, "messages", static_cast<long>(capture.Entries().size()));
        return t;
    });
    // The loader's own explanation follows the name, and the message keeps its line break.
    const std::string expected = std::string("all found 0\n"
                                             "first slot answers 42\n"
                                             "second slot null 1\n"
                                             "third slot untouched 1\n"
                                             "messages 1\n"
                                             "[Could not load symbol ZanthTestModuleMissing : ") +
                                 kModulePath +
                                 ": undefined symbol: ZanthTestModuleMissing\n]\n"
                                 "mode 1\n"
                                 "all found 1\n"
                                 "twice 21 42\n"
                                 "messages 0\n";
    EXPECT_EQ(expected, transcript);
}

TEST(DynamicLibrary, LookupInAHandleReportsAMissingSymbol)
{
    std::string transcript = RunLibraryScenario([] {
        std::string t;
        void* library = LoadDynamicLibrary(kModulePath);
        LogCapture capture;
        AddLine(t, "found", LookupSymbolInLibrary(library, "ZanthTestModuleTwice") != nullptr);
        AddLine(t, "missing found", LookupSymbolInLibrary(library, "zanthtestmoduletwice") != nullptr);
        for (const CapturedLogEntry& entry : capture.Entries())
            t += "[" + entry.message + "]\n";
        return t;
    });
    EXPECT_EQ(std::string("found 1\nmissing found 0\n[Could not load symbol zanthtestmoduletwice : ") + kModulePath +
                  ": undefined symbol: zanthtestmoduletwice\n]\n",
              transcript);
}

TEST(DynamicLibrary, MissingLibraryIsSilentAndNotRemembered)
{
    std::string folder = MakeTemporaryFolderForTest();
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/libzanthlater.so";
    std::string transcript = RunLibraryScenario([&path] {
        std::string t;
        LogCapture capture;
        AddLine(t, "loaded", LoadDynamicLibrary(path.c_str()) != nullptr);
        AddLine(t, "symbol", LookupSymbol(path.c_str(), "ZanthTestModuleAnswer") != nullptr);
        void* slot = reinterpret_cast<void*>(0x1234);
        AddLine(t, "all found", LoadSymbols(path.c_str(), "ZanthTestModuleAnswer", &slot, static_cast<const char*>(nullptr)));
        AddLine(t, "slot null", slot == nullptr);
        AddLine(t, "messages", static_cast<long>(capture.Entries().size()));
        // Once the file exists the same path loads: the failure was not cached.
        AddLine(t, "copied", CopyFileForTest(kModulePath, path));
        AddLine(t, "loaded once present", LoadDynamicLibrary(path.c_str()) != nullptr);
        UnloadDynamicLibrary(path.c_str());
        return t;
    });
    unlink(path.c_str());
    rmdir(folder.c_str());
    EXPECT_EQ("loaded 0\nsymbol 0\nall found 0\nslot null 1\nmessages 0\ncopied 1\nloaded once present 1\n", transcript);
}

TEST(DynamicLibrary, UnloadByHandleClosesOnlyTheFirstCachedPath)
{
    std::string transcript = RunLibraryScenario([] {
        std::string t;
        const std::string plainPath = kModulePath;
        // The same file under a second path text that sorts first ('.' before any file name).
        const std::string dottedPath = FolderOf(plainPath) + "/./" + FileNameOf(plainPath);
        void* plain = LoadDynamicLibrary(plainPath.c_str());
        void* dotted = LoadDynamicLibrary(dottedPath.c_str());
        AddLine(t, "one library", plain != nullptr && plain == dotted);

        int local = 0;
        UnloadDynamicLibraryByHandle(&local);
        UnloadDynamicLibraryByHandle(nullptr);
        AddLine(t, "in process after unknown handles", ProcessHasLibrary(plainPath));

        UnloadDynamicLibraryByHandle(plain);
        AddLine(t, "in process after unload by handle", ProcessHasLibrary(plainPath));
        // The dotted path was the one closed and forgotten: unloading it again does nothing.
        UnloadDynamicLibrary(dottedPath.c_str());
        AddLine(t, "in process after unloading the dotted path", ProcessHasLibrary(plainPath));
        UnloadDynamicLibrary(plainPath.c_str());
        AddLine(t, "in process after unloading the plain path", ProcessHasLibrary(plainPath));
        return t;
    });
    EXPECT_EQ("one library 1\n"
              "in process after unknown handles 1\n"
              "in process after unload by handle 1\n"
              "in process after unloading the dotted path 1\n"
              "in process after unloading the plain path 0\n",
              transcript);
}

TEST(DynamicLibrary, RuntimeCleanupForgetsTheCacheButKeepsLibrariesLoaded)
{
    std::string transcript = RunLibraryScenario([] {
        std::string t;
        void* library = LoadDynamicLibrary(kModulePath);
        ExecuteRuntimeCleanups();
        AddLine(t, "in process after cleanup", ProcessHasLibrary(kModulePath));
        // A new cache opens the library again: two opens now hold it, so one unload keeps it.
        void* again = LoadDynamicLibrary(kModulePath);
        AddLine(t, "same library", library != nullptr && again == library);
        UnloadDynamicLibrary(kModulePath);
        AddLine(t, "in process after one unload", ProcessHasLibrary(kModulePath));
        return t;
    });
    EXPECT_EQ("in process after cleanup 1\nsame library 1\nin process after one unload 1\n", transcript);
}

// Before the first load there is no cache at all, and a null handle must never reach dlsym, which
// would take it for the whole process's scope and find libc's symbols there.
TEST(DynamicLibrary, NullAndUnknownArgumentsDoNothingBeforeAndAfterLoading)
{
    std::string transcript = RunLibraryScenario([] {
        std::string t;
        LogCapture capture;
        int local = 0;
        UnloadDynamicLibrary(kModulePath);
        UnloadDynamicLibraryByHandle(&local);
        AddLine(t, "null handle finds malloc", LookupSymbolInLibrary(nullptr, "malloc") != nullptr);

        void* library = LoadDynamicLibrary(kModulePath);
        AddLine(t, "loaded", library != nullptr);
        AddLine(t, "null name found", LookupSymbolInLibrary(library, nullptr) != nullptr);
        AddLine(t, "messages", static_cast<long>(capture.Entries().size()));
        // The only path that holds it: closing by handle takes the library out of the process.
        UnloadDynamicLibraryByHandle(library);
        AddLine(t, "in process after unload by handle", ProcessHasLibrary(kModulePath));
        return t;
    });
    EXPECT_EQ("null handle finds malloc 0\n"
              "loaded 1\n"
              "null name found 0\n"
              "messages 0\n"
              "in process after unload by handle 0\n",
              transcript);
}

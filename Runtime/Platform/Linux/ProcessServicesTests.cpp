#include "Runtime/Platform/Linux/ProcessServices.h"

#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
void ExitWith(int status)
{
    fflush(stdout);
    _exit(status);
}
}

TEST(LockFile, ASecondHolderIsRefusedUntilTheFirstLetsGo)
{
    const std::string folder = MakeTemporaryFolderForTest();
    ASSERT_FALSE(folder.empty());
    auto lock = std::make_unique<LockFile>(folder);
    EXPECT_EQ(folder + "/Lock", lock->GetPath());
    ASSERT_NE(-1, lock->GetDescriptor());
    EXPECT_FALSE(lock->IsHeldElsewhere());

    // Another process (its own open of the same file) finds it held, and says nothing.
    ChildProcessResult second = RunInChildProcess([&] {
        LockFile other(folder);
        ExitWith(other.IsHeldElsewhere() ? 7 : 3);
    });
    ASSERT_TRUE(second.exited);
    EXPECT_EQ(7, second.exitStatus);
    EXPECT_EQ("", second.standardOutput);

    lock.reset();
    EXPECT_TRUE(FileExistsForTest(folder + "/Lock"));
    ChildProcessResult third = RunInChildProcess([&] {
        LockFile other(folder);
        ExitWith(other.IsHeldElsewhere() ? 7 : 3);
    });
    EXPECT_EQ(3, third.exitStatus);
    unlink((folder + "/Lock").c_str());
    rmdir(folder.c_str());
}

TEST(LockFile, AFileThatCannotBeCreatedGivesNoLockAndOneMessage)
{
    ChildProcessResult result = RunInChildProcess([] {
        LockFile lock("/nonexistent-zanth-folder/sub");
        ExitWith(lock.GetDescriptor() == -1 && !lock.IsHeldElsewhere() ? 0 : 1);
    });
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ("Error opening /nonexistent-zanth-folder/sub/Lock: No such file or directory\n", result.standardOutput);
}

TEST(Udev, TheSystemLibraryLoadsWithEveryFunction)
{
    UnloadUdevLibrary();
    ASSERT_TRUE(LoadUdevLibrary());
    EXPECT_TRUE(IsUdevLoaded());
    const void* const* functions = reinterpret_cast<const void* const*>(&GetUdevFunctions());
    for (int i = 0; i < 26; ++i)
        EXPECT_NE(nullptr, functions[i]) << i;
    // Loaded once: a second call keeps the handle.
    EXPECT_TRUE(LoadUdevLibrary());
    UnloadUdevLibrary();
    EXPECT_FALSE(IsUdevLoaded());
    EXPECT_EQ(nullptr, GetUdevFunctions().udev_new);
}

TEST(Udev, ALibraryLackingOneFunctionIsUnloadedAfterNamingIt)
{
    ChildProcessResult result = RunInChildProcess([] {
        UnloadUdevLibrary();
        const char* const names[] = {"libzanth-no-such-udev.so", ZANTH_UDEV_LACKING_ONE_FUNCTION_PATH};
        const bool loaded = LoadUdevLibraryFrom(names, 2);
        const bool cleared = GetUdevFunctions().udev_new == nullptr && GetUdevFunctions().udev_monitor_receive_device == nullptr;
        ExitWith(!loaded && !IsUdevLoaded() && cleared ? 0 : 1);
    });
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ("udev: function udev_monitor_enable_receiving not found\nudev: function lookup failed\n",
              result.standardOutput);
}

TEST(Udev, NoLibraryAnswersFalseSilently)
{
    ChildProcessResult result = RunInChildProcess([] {
        UnloadUdevLibrary();
        const char* const names[] = {"libzanth-no-such-udev.so", "libzanth-no-such-udev.so.1"};
        ExitWith(!LoadUdevLibraryFrom(names, 2) && !IsUdevLoaded() ? 0 : 1);
    });
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ("", result.standardOutput);
}

TEST(Proxy, CredentialsAreMovedOutOfTheProxyUrl)
{
    struct Case
    {
        const char* input;
        bool answer;
        const char* proxy;
        const char* credentials;
    };
    // Outputs start as "unchanged"; a proxy without credentials leaves the credentials as they were.
    const Case cases[] = {
        {"http://user:secret@proxy.example:3128", true, "http://proxy.example:3128", "user:secret"},
        {"http://proxy.example:3128", true, "http://proxy.example:3128", "unchanged"},
        {"socks5://a@b@c", true, "socks5://b@c", "a"},
        {"proxy.example:3128", false, "unchanged", "unchanged"},
        {"user@proxy.example:3128", false, "unchanged", "unchanged"},
    };
    for (const Case& c : cases)
    {
        std::string proxy = "unchanged";
        std::string credentials = "unchanged";
        EXPECT_EQ(c.answer, SplitProxyCredentials(c.input, proxy, credentials)) << c.input;
        EXPECT_EQ(std::string(c.proxy), proxy) << c.input;
        EXPECT_EQ(std::string(c.credentials), credentials) << c.input;
    }
}

TEST(Proxy, TheEnvironmentIsAskedByScheme)
{
    ChildProcessResult result = RunInChildProcess([] {
        unsetenv("HTTP_PROXY");
        unsetenv("HTTPS_PROXY");
        setenv("http_proxy", "http://lower:1", 1);
        setenv("https_proxy", "http://u:p@secure:2", 1);
        std::string proxy;
        std::string credentials;
        int failures = 0;
        failures += !(GetProxyFromEnvironment("http://site", proxy, credentials) && proxy == "http://lower:1");
        setenv("HTTP_PROXY", "http://upper:3", 1);
        failures += !(GetProxyFromEnvironment("http://site", proxy, credentials) && proxy == "http://upper:3");
        credentials.clear();
        failures += !(GetProxyFromEnvironment("https://site", proxy, credentials) && proxy == "http://secure:2" &&
                      credentials == "u:p");
        failures += GetProxyFromEnvironment("ftp://site", proxy, credentials);
        setenv("HTTP_PROXY", "upper:3", 1);
        failures += GetProxyFromEnvironment("http://site", proxy, credentials);
        unsetenv("https_proxy");
        failures += GetProxyFromEnvironment("https://site", proxy, credentials);
        ExitWith(failures);
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(0, result.exitStatus);
}

TEST(OpenURL, TheUrlIsOneArgumentAndNoChildIsLeftToReap)
{
    const std::string folder = MakeTemporaryFolderForTest();
    ASSERT_FALSE(folder.empty());
    const std::string opener = folder + "/xdg-open";
    const std::string record = folder + "/arguments";
    {
        FILE* script = fopen(opener.c_str(), "w");
        ASSERT_NE(nullptr, script);
        fprintf(script, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '%s.part'\nmv '%s.part' '%s'\n",
                record.c_str(), record.c_str(), record.c_str());
        fclose(script);
        chmod(opener.c_str(), 0700);
    }
    const std::string url = "http://example.test/a b;touch " + folder + "/injected|x";

    ChildProcessResult result = RunInChildProcess([&] {
        setenv("PATH", (folder + ":/usr/bin:/bin").c_str(), 1);
        OpenURL(url);
        // Nothing of ours is left to wait for: the opener runs outside this process's children.
        const pid_t left = waitpid(-1, nullptr, WNOHANG);
        ExitWith(left == -1 && errno == ECHILD ? 0 : 1);
    });
    EXPECT_EQ(0, result.exitStatus);

    // The opener runs on its own; wait for its record (the answer time only ends a hang).
    testwait::Until([&] { return FileExistsForTest(record); });
    EXPECT_EQ("1\n" + url + "\n", ReadWholeFileForTest(record));
    EXPECT_FALSE(FileExistsForTest(folder + "/injected"));
    unlink(record.c_str());
    unlink(opener.c_str());
    rmdir(folder.c_str());
}

namespace
{
std::string g_ClipboardWritten;
char* ReadTestClipboard(int* length)
{
    const char text[] = "copied\0bytes";
    char* bytes = static_cast<char*>(malloc(sizeof(text) - 1));
    memcpy(bytes, text, sizeof(text) - 1);
    *length = static_cast<int>(sizeof(text) - 1);
    return bytes;
}
void FreeTestClipboard(char* text)
{
    free(text);
}
void WriteTestClipboard(const char* text, int length)
{
    g_ClipboardWritten.assign(text, static_cast<size_t>(length));
}
}

TEST(SystemClipboard, ReadsAndWritesThroughTheWindowServicesWhenThereAreAny)
{
    SetSystemClipboardFunctions(nullptr);
    EXPECT_EQ("", GetSystemClipboardText());
    SetSystemClipboardText("dropped");

    const SystemClipboardFunctions functions = {&ReadTestClipboard, &WriteTestClipboard, &FreeTestClipboard};
    SetSystemClipboardFunctions(&functions);
    EXPECT_EQ(std::string("copied\0bytes", 12), GetSystemClipboardText());
    SetSystemClipboardText(std::string("a\0b", 3));
    EXPECT_EQ(std::string("a\0b", 3), g_ClipboardWritten);
    SetSystemClipboardFunctions(nullptr);
}

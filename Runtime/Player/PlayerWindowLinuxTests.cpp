// The player's window road under a private X server: the real player program starts windowed on
// the sample game, and the close helper's request ends it through the quit handshake. Last in the
// program's files: the X server support brings Xlib's macros.

#include "Runtime/Player/PlayerEntry.h"

#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Player/Linux/X11/Testing/XvfbTestEnvironment.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace
{
// The sample game's data folder beside a program named "Game", with the scripting runtime linked in.
std::string MakeWindowedSampleGame()
{
    const std::string folder = MakeTemporaryFolderForTest();
    const std::string data = folder + "/Game_Data";
    ChildProcessResult written = RunInChildProcess([&] {
        execl(ZANTH_SAMPLE_DATA_FOLDER_PROGRAM_PATH, "sample-data-folder", data.c_str(), static_cast<char*>(nullptr));
        _exit(91);
    });
    if (!written.exited || written.exitStatus != 0)
        return std::string();
    if (symlink(ZANTH_MONO_TEST_DATA_FOLDER "/Managed", (data + "/Managed").c_str()) != 0 ||
        symlink(ZANTH_MONO_TEST_DATA_FOLDER "/Mono", (data + "/Mono").c_str()) != 0)
        return std::string();
    return folder;
}
}

TEST(PlayerWindowRoad, AWindowedPlayerOnTheNullDeviceEndsWithZeroOnACloseRequest)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string game = MakeWindowedSampleGame();
    ASSERT_FALSE(game.empty());
    const std::string config = MakeTemporaryFolderForTest();
    const std::string output = game + "/player-output.txt";

    const pid_t player = fork();
    ASSERT_GE(player, 0);
    if (player == 0)
    {
        // A player that never sees the request must not outlive the test.
        alarm(120);
        setenv("DISPLAY", server.Name().c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDOUT_FILENO);
        dup2(file, STDERR_FILENO);
        execl(ZANTH_PLAYER_PROGRAM_PATH, (game + "/Game").c_str(), "-logfile", "-", static_cast<char*>(nullptr));
        _exit(91);
    }

    // The helper waits (bounded) for the window titled with the product name to appear.
    ChildProcessResult closer = RunInChildProcess([&] {
        setenv("DISPLAY", server.Name().c_str(), 1);
        execl(ZANTH_CLOSE_WINDOW_PROGRAM_PATH, "close-window", "Sample", "100", static_cast<char*>(nullptr));
        _exit(91);
    });
    int status = 0;
    ASSERT_EQ(player, waitpid(player, &status, 0));
    const std::string text = ReadWholeFileForTest(output);
    EXPECT_TRUE(closer.exited);
    EXPECT_EQ(0, closer.exitStatus) << closer.standardError << text;
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(0, WEXITSTATUS(status)) << text;
    // The window road ran: the window's context got its swap interval, on the null device.
    EXPECT_NE(std::string::npos, text.find("Forcing GfxDevice: Null")) << text;
    EXPECT_NE(std::string::npos, text.find("Default vsync count 0\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("Failed")) << text;
}

// A game folder whose built-in resources file is damaged (the sample's, cut to half its length),
// played in a window for a fixed number of frames: every resource the player asks the file for is
// missing, and each one is reported once, by the request that found it missing, whatever the frame
// count, though the frames need the error shader (every material without a shader falls back to
// it) and the GUI's built-in font (every label measures with it) many times each.
//
// Out of the unity batch: the X server support brings Xlib's macros.

#include "Runtime/Player/Testing/PlayerRuns.h"
#include "Runtime/Player/Testing/SampleGameFolders.h"

#include <gtest/gtest.h>

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include <string>
#include <unistd.h>

using playertest::CountWholeLines;
using playertest::PlayGame;
using playertest::PlayerRunOptions;

namespace
{
const char kLoadError[] = "Unknown error occurred while loading 'Library/zanth default resources'.";
const char kErrorShaderMissing[] = "The resource Internal-ErrorShader.shader could not be loaded from the resource file!";
const char kFontMissing[] = "The resource Arial.ttf could not be loaded from the resource file!";
const char kGUIFontMissing[] = "Couldn't load default font or font material!";

bool CutToHalf(const std::string& path)
{
    const std::string bytes = ReadWholeFileForTest(path);
    return !bytes.empty() && truncate(path.c_str(), static_cast<off_t>(bytes.size() / 2)) == 0;
}
} // namespace

TEST(PlayerDamagedResources, EachMissingResourceIsReportedOnceAndTheNextOneStillIs)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string game = MakeSampleGameWith({});
    ASSERT_FALSE(game.empty());
    ASSERT_TRUE(CutToHalf(game + "_Data/Resources/zanth default resources"));
    PlayerRunOptions options;
    options.display = server.Name();
    // 60 frames, each drawing the scene's materials and the GUI's label.
    options.switches = playertest::SampleQuitsAfterFrames(60);
    const ChildProcessResult run = PlayGame(game, options);
    const std::string& output = run.standardOutput;
    ASSERT_TRUE(run.exited) << output << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << output << run.standardError;
    EXPECT_EQ(1, CountWholeLines(output, "Sample game: OnApplicationQuit")) << output;
    // The file under its registered name, once.
    EXPECT_EQ(1, CountWholeLines(output, kLoadError)) << output;
    for (const char* line : {kErrorShaderMissing, kFontMissing, kGUIFontMissing})
        EXPECT_EQ(1, CountWholeLines(output, line)) << "\"" << line << "\" in\n" << output;
    // The font is asked for after the error shader failed, and its miss is reported all the same.
    const size_t shader = output.find(kErrorShaderMissing);
    const size_t font = output.find(kFontMissing);
    ASSERT_NE(std::string::npos, shader);
    ASSERT_NE(std::string::npos, font);
    EXPECT_LT(shader, font);
}

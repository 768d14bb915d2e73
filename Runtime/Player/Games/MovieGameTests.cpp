// The movie texture's game (Scripts/MovieGame.cs) drawn on the shared server, read back from the
// window the player showed at its 90th swap. The camera stands at (0, 0, -5) looking along +z with a
// vertical view of 60 degrees in a 1024 x 768 window: 133.0 pixels a unit at the depth of the
// origin, so the two-unit quad there covers 266 pixels around the centre (512, 384).
#include "Runtime/Player/Games/Testing/GamePicture.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"
#include "Tools/MovieWriter/MovieWriter.h"

namespace
{
using gametest::GamePicture;
using gametest::Rgb;

const gametest::DeclaredGame kMovieGame(gametest::GameSetup("Movie", "MovieGame", {"--bare-scene"}).Drawn(90));

// The sample movie's Theora header claiming 1024 x 1024 macroblocks (4 bytes and its page's
// checksum), as the crafted file that once took the player to 866 MB has it.
bool ClaimAHugeFrame(uint8_t* object, size_t size)
{
    return SetTheoraMacroblockCounts(object, size, 1024, 1024);
}

const int32_t kMovieTextureClassID = 152;
const gametest::DeclaredGame kHugeFrameGame(gametest::GameSetup("Movie", "MovieGame", {"--bare-scene"})
                                                .Drawn(90)
                                                .WithObjectChanged("sharedassets0.assets", kMovieTextureClassID,
                                                                   &ClaimAHugeFrame));
} // namespace

// The movie's frames are solid red for its first second and solid blue for its second, decoded
// from the stream's YUV to within a few levels of (255, 0, 0) or (0, 0, 255). A movie without sound
// runs on game time while the game steps it (1/60 s a frame). Its clock starts at the wall clock's
// time, so its first reading is off and is moved to the most a reading may advance, 0.1 s; from
// there it follows the frames: started in the first frame, it stands at 0.1 + 89 / 60 = 1.58 s
// (a frame or two less if the first reading came later) when the 90th swap is drawn, which shows
// its frame of 1.5 s, blue, 0.4 s or more from either end of the blue second (a clock at twice the
// speed would be back in the red, one stuck at its first frame red). "Sample/Lit" lights the quad,
// which faces the camera as the cube's front face does, by the sun at N.L 0.5 and the ambient
// 0.25: 0.75 of the texel, (0, 0, 191). Beside the quad the background stays.
TEST(Movie, TheMovieTexturesDecodedFrameShowsOnTheQuad)
{
    GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(kMovieGame.Finished(), picture));
    const Rgb centre = picture.At(512, 384);
    EXPECT_TRUE(gametest::SameColour(centre, {0, 0, 191}, 4))
        << "the quad's centre shows " << centre.r << "," << centre.g << "," << centre.b;
    // Every texel of a frame is the same colour: the quad shows it from corner to corner.
    for (const auto& at : {std::pair<int, int>{400, 280}, {624, 280}, {400, 488}, {624, 488}})
        EXPECT_TRUE(gametest::PixelNear(picture, at.first, at.second, centre, 2)) << at.first << "," << at.second;
    EXPECT_TRUE(gametest::PixelNear(picture, 700, 384, gametest::kCameraBackground, 1));
}

// The crafted movie claims a coded frame of 16384 x 16384, which a software GL driver's largest
// texture would still take: the player's own bound of 8192 refuses it before the decoder is made,
// in one error naming the movie and the size, however often the game opens it (once loaded, once
// played). The movie does not play, the game ends as usual, and the player's peak stays within 64
// MiB of the unchanged movie's game (the decoder alone would take 16384 x 16384 x 1.5 bytes a frame,
// 384 MiB).
TEST(Movie, AFrameLargerThanThePlayerShowsIsRefusedWithOneErrorAndTheGameGoesOn)
{
    const gametest::GameRun& run = kHugeFrameGame.Finished();
    ASSERT_TRUE(gametest::EndedCleanly(run));
    const std::string refusal = "The movie 'SampleMovie' has frames of 16384 x 16384, larger than the 8192 x 8192 this "
                                "player shows: it is not loaded.";
    EXPECT_EQ(1, gametest::CountInLog(run, refusal)) << run.output;
    EXPECT_EQ(1, gametest::CountSaid(run, "movie playing False duration -1.0000")) << run.output;
    const gametest::GameRun& unchanged = kMovieGame.Finished();
    ASSERT_TRUE(gametest::EndedCleanly(unchanged));
    EXPECT_EQ(std::string::npos, unchanged.output.find("this player shows")) << unchanged.output;
    EXPECT_EQ(1, gametest::CountSaid(unchanged, "movie playing True duration 2.0000")) << unchanged.output;
    const long bandKiB = 64 * 1024;
    EXPECT_LT(run.peakResidentKiB, unchanged.peakResidentKiB + bandKiB)
        << "the unchanged movie's game peaked at " << unchanged.peakResidentKiB << " KiB";
}

// The movie texture's game (Scripts/MovieGame.cs) drawn on the shared server, read back from the
// window the player showed at its 90th swap. The camera stands at (0, 0, -5) looking along +z with a
// vertical view of 60 degrees in a 1024 x 768 window: 133.0 pixels a unit at the depth of the
// origin, so the two-unit quad there covers 266 pixels around the centre (512, 384). The same game
// plays headless over a crafted copy of its movie, and the movie download game (also in
// Scripts/MovieGame.cs) headless against a server of the test on 127.0.0.1.
#include "Runtime/Player/Games/Testing/GamePicture.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"
#include "Tools/MovieWriter/MovieWriter.h"
#include "Tools/Testing/LocalHttpServer.h"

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

// A codebook of 2^20 entries in the sample movie's sound's setup header (about a dozen bytes, taken
// from the vendor text of the comment header beside it), as a crafted file has it.
const SoundBankWriter::AddedCodebook kHugeCodebook = {1L << 20, false};
bool AddAHugeCodebook(uint8_t* object, size_t size)
{
    return AddVorbisCodebookInPlace(object, size, kHugeCodebook);
}
const gametest::DeclaredGame kHugeCodebookGame(gametest::GameSetup("Movie", "MovieGame", {"--bare-scene"})
                                                   .WithObjectChanged("sharedassets0.assets", kMovieTextureClassID,
                                                                      &AddAHugeCodebook));

// The writer's sample movie as it writes it: 64 x 64, ten frames a second, a second of red and a
// second of blue over two seconds of a mono 660 Hz tone at 22050 Hz, "DURATION=2".
MovieWriterOptions SampleMovieOptions()
{
    MovieWriterOptions options;
    options.width = 64;
    options.height = 64;
    options.framesPerSecond = 10;
    options.frameCount = 20;
    options.frameColors.assign(10, 0xFF0000u);
    options.frameColors.insert(options.frameColors.end(), 10, 0x0000FFu);
    options.theoraComments = {"DURATION=2"};
    options.channels = 1;
    options.sampleRate = 22050;
    options.audioSeconds = 2.0;
    options.toneFrequency = 660.0f;
    return options;
}

const std::vector<uint8_t>& SmallMovie()
{
    static const std::vector<uint8_t> bytes = WriteMovie(SampleMovieOptions());
    return bytes;
}

const std::vector<uint8_t>& CodebookMovie()
{
    static const std::vector<uint8_t> bytes = [] {
        MovieWriterOptions options = SampleMovieOptions();
        options.addedVorbisCodebook = kHugeCodebook;
        return WriteMovie(options);
    }();
    return bytes;
}

webtest::HttpReply ServeMovie(const webtest::HttpRequestRecord& request)
{
    const std::vector<uint8_t>* movie = request.target == "/small" ? &SmallMovie()
                                        : request.target == "/codebook" ? &CodebookMovie()
                                                                        : nullptr;
    if (movie == nullptr)
        return webtest::Reply(404, "no such movie");
    return webtest::Reply(200, std::string(movie->begin(), movie->end()), {{"Content-Type", "video/ogg"}});
}

webtest::LocalHttpServer g_MovieServer(&ServeMovie);
const gametest::DeclaredGame kMovieDownloadGame(gametest::GameSetup("Movie", "MovieDownloadGame", {"--bare-scene"})
                                                    .WithPlayerSwitches({"-gameUrl", g_MovieServer.Url("")}));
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

// The sample movie with a codebook of 2^20 entries in its sound's setup header, whose set-up would
// take 12 MiB of the main thread's 8 MiB stack: the movie is refused as the scene wakes, in one
// error naming it, the book and the stack, however often the game opens it (once loaded, once
// played); it does not play, and the game ends as usual, as the unchanged movie plays.
TEST(Movie, ACodebookPastTheStackBudgetIsRefusedWithOneErrorAndTheGameGoesOn)
{
    const gametest::GameRun& run = kHugeCodebookGame.Finished();
    ASSERT_TRUE(gametest::EndedCleanly(run));
    const std::string refusal = "The movie 'SampleMovie' cannot set up its sound: a codebook of 1048576 entries would "
                                "take 12582912 bytes of stack, more than the 262144 its decoder may have; it is not loaded.";
    EXPECT_EQ(1, gametest::CountInLog(run, refusal)) << run.output;
    EXPECT_EQ(1, gametest::CountSaid(run, "movie playing False duration -1.0000")) << run.output;
    const gametest::GameRun& unchanged = kMovieGame.Finished();
    ASSERT_TRUE(gametest::EndedCleanly(unchanged));
    EXPECT_EQ(std::string::npos, unchanged.output.find("cannot set up its sound")) << unchanged.output;
    EXPECT_EQ(1, gametest::CountSaid(unchanged, "movie playing True duration 2.0000")) << unchanged.output;
}

// Movies downloaded through WWW from the test's server. The sample movie is smaller than the 16384
// bytes a running download waits for before it opens a movie; complete, it is all there will be, and
// it opens and is ready in each of the ten frames the game asks (its "DURATION" of 2 s against no
// time left), plays, and still plays 30 frames (0.5 s of its 2 s) on. The same movie with a codebook
// of 2^20 entries is never ready nor plays, refused in one error naming its URL (a download's movie
// has no name) however often the game asks, and the game goes on to its end.
TEST(Movie, ACompleteSmallDownloadOpensAndOneWithACodebookPastTheStackBudgetIsRefused)
{
    ASSERT_TRUE(g_MovieServer.IsListening());
    ASSERT_FALSE(SmallMovie().empty());
    ASSERT_LT(SmallMovie().size(), 16384u);
    ASSERT_GT(CodebookMovie().size(), SmallMovie().size());
    const gametest::GameRun& run = kMovieDownloadGame.Finished();
    ASSERT_TRUE(gametest::EndedCleanly(run));
    EXPECT_EQ(1, gametest::CountSaid(run, "small movie ready in 10 of 10 frames, playing True duration 2.0000 bytes " +
                                              std::to_string(SmallMovie().size())))
        << run.output;
    EXPECT_EQ(1, gametest::CountSaid(run, "codebook movie ready in 0 of 10 frames, playing False duration -1.0000 bytes " +
                                              std::to_string(CodebookMovie().size())))
        << run.output;
    EXPECT_EQ(1, gametest::CountInLog(run, "The movie '" + g_MovieServer.Url("/codebook") +
                                               "' cannot set up its sound: a codebook of 1048576 entries would take "
                                               "12582912 bytes of stack, more than the 262144 its decoder may have; it "
                                               "is not loaded."))
        << run.output;
    EXPECT_EQ(1, gametest::CountSaid(run, "small movie still playing True")) << run.output;
}

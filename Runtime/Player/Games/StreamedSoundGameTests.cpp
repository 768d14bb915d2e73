// The streamed-sound games (Scripts/StreamedSoundGames.cs), played headless on the sound kit's
// real-time output, "nosound", where a mixer thread on the real clock and the stream thread that
// decodes ahead of it play them as on a user's machine, and on the WAV output, which mixes inside
// the player's update. A player that stops for good in a round (its threads waiting on each other)
// is ended by its game's alarm: the games of a test wait together, so that their alarms run at once,
// and the case's failure shows the round its log got to.
#include "Runtime/Player/Games/Testing/GameSuite.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"
#include "Tools/Testing/LocalHttpServer.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
const char kRealTimeOutput[] = "nosound";

// Three seconds of a stereo 330 Hz sine of 0.5 at 44100 Hz, coded as Ogg Vorbis; made before the
// server, so that it outlives the server's threads.
const std::vector<uint8_t> kMusic =
    SoundBankWriter::EncodeOggVorbis(SoundBankWriter::MakeSine(3 * 44100, 2, 44100, 330.0f, 0.5f), 2, 44100, 0.4f);

webtest::HttpReply ServeMusic(const webtest::HttpRequestRecord& request)
{
    if (request.target != "/music.ogg")
        return webtest::Reply(404, "no such music");
    return webtest::Reply(200, std::string(kMusic.begin(), kMusic.end()), {{"Content-Type", "audio/ogg"}});
}

webtest::LocalHttpServer g_MusicServer(&ServeMusic);

gametest::GameSetup StreamedSoundGame(const char* script, bool realTime)
{
    gametest::GameSetup setup("StreamedSound", script, {"--bare-scene"});
    if (realTime)
        setup.WithVariable("ZANTH_SOUNDKIT_OUTPUT", kRealTimeOutput);
    else
        setup.HeardInto("mix.wav");
    return setup;
}

// Each case plays in players of its own, so that a freeze that comes in one play of a few has that
// many chances in each flavour.
constexpr int kPlayersACase = 2;

struct StreamedCase
{
    const char* name;
    const char* script;
    bool realTime;
    // The game plays a script's clip, whose callbacks it counts.
    bool scriptClip;
    std::vector<std::unique_ptr<gametest::DeclaredGame>> players;
};

std::vector<StreamedCase> DeclareCases()
{
    std::vector<StreamedCase> cases;
    cases.push_back({"a script's streamed clip", "StreamedClipGame", true, true, {}});
    cases.push_back({"a script's streamed clip whose reader asks the audio settings and its clip", "AskingClipGame", true,
                     true, {}});
    cases.push_back({"a movie's sound clip", "MovieClipGame", true, false, {}});
    cases.push_back({"both at once", "StreamedClipAndMovieGame", true, true, {}});
    cases.push_back({"both at once, on the WAV output", "StreamedClipAndMovieGame", false, true, {}});
    cases.push_back({"streamed music", "StreamedMusicGame", true, false, {}});
    for (StreamedCase& streamed : cases)
        for (int player = 0; player < kPlayersACase; ++player)
        {
            gametest::GameSetup setup = StreamedSoundGame(streamed.script, streamed.realTime);
            if (std::string(streamed.script) == "StreamedMusicGame")
                setup.WithPlayerSwitches({"-gameUrl", g_MusicServer.Url("")});
            streamed.players.push_back(std::make_unique<gametest::DeclaredGame>(std::move(setup)));
        }
    return cases;
}
const std::vector<StreamedCase> kCases = DeclareCases();

const gametest::DeclaredGame kMovieEnds[] = {gametest::DeclaredGame(StreamedSoundGame("MovieEndGame", true)),
                                             gametest::DeclaredGame(StreamedSoundGame("MovieEndGame", true))};

// Waits for the games' ends together: every one's alarm runs from this first wait.
void WaitTogether(const std::vector<const gametest::DeclaredGame*>& games)
{
    for (const gametest::DeclaredGame* game : games)
        game->HasEnded();
    for (const gametest::DeclaredGame* game : games)
        game->Finished();
}

// The cases of every game, or of `script`'s alone.
std::vector<const StreamedCase*> CasesOf(const char* script)
{
    std::vector<const StreamedCase*> chosen;
    for (const StreamedCase& streamed : kCases)
        if (script == nullptr || std::string(streamed.script) == script)
            chosen.push_back(&streamed);
    return chosen;
}

// Waits for the players of every case, or of `script`'s cases alone, together, and checks each that
// ended cleanly, the case and the player named; every player that froze fails by its case's name,
// not only the first.
template<class Check>
void CheckEveryEndedPlayer(const char* script, Check check)
{
    std::vector<const gametest::DeclaredGame*> games;
    for (const StreamedCase* streamed : CasesOf(script))
        for (const std::unique_ptr<gametest::DeclaredGame>& player : streamed->players)
            games.push_back(player.get());
    WaitTogether(games);
    for (const StreamedCase* streamed : CasesOf(script))
        for (size_t player = 0; player < streamed->players.size(); ++player)
        {
            SCOPED_TRACE(std::string(streamed->name) + ", player " + std::to_string(player + 1));
            const gametest::GameRun& run = streamed->players[player]->Finished();
            const ::testing::AssertionResult ended = gametest::EndedCleanly(run);
            EXPECT_TRUE(ended);
            if (ended)
                check(*streamed, run);
        }
}
} // namespace

// Every round of every case plays to its end: Play, four moves of each source's position 0.05 s
// apart, Stop, 24 times, where the player froze at the first Play or a move with the kit's old lock
// order (the stream thread, holding a stream's decoder, waited for the system's lock in its reader's
// callback, while the main thread or the mixer held that lock and waited for the decoder). In every
// round the sources still play at its last frame (0.23 s into a sound of 2 s or more, each move to
// one of its first 44100 frames) and are heard: some of what the mixer hands each source's filter
// in the round sounds (above 0.01, of a sine of 0.5 or a tone of 0.18 after the movie's source's
// pan).
// A script's clip has its reader called in every round (a stream's ring is filled as it starts) and
// its position callback handed the round's first move, which a stream that started that round
// takes at once (a later one may come while the stream refills from the last, which refuses it).
TEST(StreamedSound, EveryRoundOfEveryCasePlaysToItsEndAndIsHeard)
{
    CheckEveryEndedPlayer(nullptr, [](const StreamedCase& streamed, const gametest::GameRun& run) {
        EXPECT_EQ(1, gametest::CountSaid(run, "rounds 24 playing at the end of 24 heard in 24")) << run.output;
        if (streamed.scriptClip)
        {
            EXPECT_EQ(1, gametest::CountSaid(run, "clip read in 24 first move heard in 24")) << run.output;
        }
    });
}

// The asking clip's reader asks its questions in every read, on the kit's threads (the stream
// thread holding the stream's decode lock while the main thread plays, moves and stops its source),
// and hears what the main thread heard before the clip played: the output's 44100 Hz in blocks of
// 1024 frames, the sample writer's audio settings, four of them (the kit's count), stereo, and its
// clip's 44100 Hz, one channel, 88200 samples (two seconds) and name. It reads at least once in each of
// the 24 rounds (every start fills the stream's ring); the DSP time it hears never goes back from
// one read to the next, rises from the first read to the last (the last round starts 345 of the
// game's frames, 5.75 s at its 60 a second, after the first, while the output's clock moves in
// blocks of 1024 frames, 23 ms), and no read heard a time past the main thread's after the rounds.
// Nothing it asks is refused on its thread with an error in the log.
TEST(StreamedSound, AReaderThatAsksTheAudioSettingsAndItsClipHearsWhatTheMainThreadHears)
{
    CheckEveryEndedPlayer("AskingClipGame", [](const StreamedCase&, const gametest::GameRun& run) {
        EXPECT_EQ(1, gametest::CountSaid(run, "main thread heard rate 44100 block 1024 blocks 4 speaker Stereo clip "
                                              "44100 Hz 1 channels 88200 samples 2 s Asking Sine"))
            << run.output;
        const std::vector<double> asked = gametest::Figures(run, "reader");
        ASSERT_GE(asked.size(), 5u) << run.output;
        EXPECT_GE(asked[0], 24.0) << run.output;
        EXPECT_EQ(0.0, asked[1]) << run.output;
        EXPECT_GT(asked[3], asked[2]) << run.output;
        EXPECT_LE(asked[3], asked[4]) << run.output;
        EXPECT_EQ(0, gametest::CountInLog(run, "may only be called from main thread")) << run.output;
    });
}

// The movie's sound is two seconds of a 660 Hz tone, 44100 frames of 16-bit mono at 22050 Hz: 88200
// bytes, five buffers of 16384 and a sixth of 6280 filled up with 5052 frames of silence. On the
// real-time output, whose stream reads further ahead of the mix than the clip's queue holds, the
// movie ends once its source's channel has mixed the last frame queued, and its end stops the
// source. In the last frame the movie still plays, its source stands at the track's last frame,
// 44100, or past it: the movie went on until the channel had mixed the 5052 frames after it as
// well, 0.23 s of sound, where a frame takes 0.017 s at 60 a second (this holds while none takes
// 0.23 s). What the source's filter was handed is the whole tone once, from its first sounding
// output frame F to its last L: 88200 frames at 44100 Hz (its edges fall under the filter's 0.01
// for a frame or two) besides the silences the stream played within it, and after it the last
// buffer's silence, 10104 output frames: L + 1 + 10104 in all at least. (The stream thread plays
// silence wherever the clip's queue has nothing for it: before the movie queued its first buffer,
// and between two buffers wherever the movie was late to queue the next, as on a crowded machine,
// where the stream that starts as the first buffer comes reads it whole and asks again before the
// movie's next update, a block or a chunk of the stream at a time; the movie waits for the channel
// to mix through it as well.)
TEST(StreamedSound, AMoviesSoundIsMixedToTheLastFrameQueuedBeforeTheMovieEnds)
{
    WaitTogether({&kMovieEnds[0], &kMovieEnds[1]});
    for (const gametest::DeclaredGame& game : kMovieEnds)
    {
        SCOPED_TRACE("player " + std::to_string(&game - kMovieEnds + 1));
        const gametest::GameRun& run = game.Finished();
        const ::testing::AssertionResult ended = gametest::EndedCleanly(run);
        EXPECT_TRUE(ended);
        if (!ended)
            continue;
        EXPECT_EQ(1, gametest::CountSaid(run, "playing movie True source True")) << run.output;
        const std::vector<double> end = gametest::Figures(run, "ended at frame");
        ASSERT_EQ(4u, end.size()) << run.output;
        EXPECT_GE(end[2], 44100.0) << "the movie ends before its source reached the track's last frame\n" << run.output;
        EXPECT_NE(std::string::npos, run.output.find(" playing False\n")) << "the end stops the source\n" << run.output;
        const std::vector<double> heard = gametest::Figures(run, "heard frames");
        ASSERT_EQ(4u, heard.size()) << run.output;
        const double tone = heard[2] - heard[1] - heard[3];
        EXPECT_GE(tone, 88199.0 - 4.0) << "the tone is cut\n" << run.output;
        EXPECT_LE(tone, 88199.0) << "more than the tone is heard\n" << run.output;
        EXPECT_GE(heard[0], heard[2] + 1.0 + 10104.0) << "the last buffer's silence is cut\n" << run.output;
    }
}

// The suite's own support: a game started again (each run of --gtest_repeat starts the declared
// games anew) is a new run, waited for and read as such, not the run before it; a game's clocks
// run from its test's first wait on it; and the player slots: a follower plays within its leader's,
// and the games take theirs in their tests' order, so that no number of slots leaves a game waiting
// for ever.
#include "Runtime/Player/Games/Testing/GameSuite.h"
#include "Tools/Testing/AnswerWait.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(GameSuite, AGameStartedAgainIsWaitedForAndReadAnew)
{
    // A game whose folder the writer refuses: the child ends at once with 94.
    gametest::detail::Playing playing(gametest::GameSetup("GameSuite", "NoGame", {"--no-such-writer-switch"}));
    std::string folders[2];
    for (std::string& folder : folders)
    {
        gametest::detail::Start(playing);
        ASSERT_TRUE(playing.run.started);
        const pid_t child = playing.pid;
        gametest::detail::Finish(playing);
        folder = playing.run.folder;
        EXPECT_TRUE(playing.run.exited);
        EXPECT_EQ(94, playing.run.status);
        // The writer's refusal, read from this run's folder: the argument it could not read, then
        // its usage.
        EXPECT_EQ(0u, playing.run.errors.find("sample-data-folder: cannot read the argument '--no-such-writer-switch'"))
            << playing.run.errors;
        EXPECT_NE(std::string::npos, playing.run.errors.find("\nusage: sample-data-folder")) << playing.run.errors;
        // This run's child was waited for: nothing of it is left to wait for.
        EXPECT_EQ(-1, waitpid(child, nullptr, WNOHANG));
        EXPECT_EQ(ECHILD, errno);
    }
    EXPECT_NE(folders[0], folders[1]);
}

namespace
{
const gametest::DeclaredGame kPatientGame(gametest::GameSetup("GameSuite", "PatientGame", {"--bare-scene"}));

gametest::GameSetup EndlessGame()
{
    gametest::GameSetup setup("GameSuite", "PatientGame", {"--bare-scene"});
    setup.WithPlayerSwitches({"-gameNeverGivesUp"});
    setup.seconds = 3;
    return setup;
}
const gametest::DeclaredGame kEndlessGame(EndlessGame());

// Until the game says "playing" (a look at its log, which starts none of its clocks); false when it
// never does within a game's alarm.
bool SaysPlaying(const gametest::DeclaredGame& game)
{
    for (int tenth = 0; tenth < 4800; ++tenth)
    {
        if (game.OutputSoFar().find("game: playing\n") != std::string::npos)
            return true;
        usleep(100000);
    }
    return false;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

// A game's patience (1 s) runs from its test's first wait on it, not from its start: playing three
// times as long before the test waits, it has not given up; once the test waits, it gives up, no
// sooner than a second later.
TEST(GameSuite, AGamesPatienceRunsFromItsTestsFirstWait)
{
    ASSERT_TRUE(SaysPlaying(kPatientGame)) << kPatientGame.OutputSoFar();
    usleep(3000000);
    EXPECT_EQ(std::string::npos, kPatientGame.OutputSoFar().find("gave up")) << kPatientGame.OutputSoFar();
    const auto waited = std::chrono::steady_clock::now();
    EXPECT_TRUE(kPatientGame.WaitUntilSaid("gave up")) << kPatientGame.OutputSoFar();
    EXPECT_GE(SecondsSince(waited), 1.0);
    EXPECT_TRUE(gametest::EndedCleanly(kPatientGame.Finished()));
}

// A game that never ends is stopped by its alarm (3 s here) counted from its test's first wait:
// still playing a second past its alarm's length after it began, it is stopped, by the alarm's
// signal, no sooner than 3 s after the test began to wait.
TEST(GameSuite, AGameThatNeverEndsIsStoppedByItsAlarmFromItsTestsFirstWait)
{
    ASSERT_TRUE(SaysPlaying(kEndlessGame)) << kEndlessGame.OutputSoFar();
    usleep(4000000);
    const auto waited = std::chrono::steady_clock::now();
    EXPECT_FALSE(kEndlessGame.HasEnded());
    const gametest::GameRun& run = kEndlessGame.Finished();
    EXPECT_GE(SecondsSince(waited), 3.0);
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(SIGALRM, run.signal);
}

namespace
{
using gametest::detail::Playing;
using gametest::detail::SlotPool;

// Whether the slot's file is free: a fresh lock of it is granted (and given back at once).
bool SlotIsFree(const SlotPool& pool, int slot)
{
    const int file = open((pool.folder + "/slot" + std::to_string(slot)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const bool free = file >= 0 && flock(file, LOCK_EX | LOCK_NB) == 0;
    if (file >= 0)
        close(file);
    return free;
}

// The state letter of a process in /proc: 'S' asleep, 'Z' ended and not yet waited for; 0 once it
// is gone.
char ProcessState(pid_t pid)
{
    const std::string stat = ReadWholeFileForTest("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '\0';
}
} // namespace

// A leader's slot, handed to its follower, is the same lock: it stays taken while either holds it
// and is free once both have let it go; a leader that ends without handing it tells its follower
// so, and a slot handed to a follower that is gone is not handed. A game's place in the queue
// holds back the games of a later order while it waits, and neither its own order nor an earlier
// one; once it has its slot, or has ended, it holds back nobody.
TEST(GameSlots, AHandedSlotStaysTakenUntilBothOfItsPlayersHaveLetItGo)
{
    const SlotPool pool{MakeTemporaryFolderForTest(), 1};
    const int place = gametest::detail::QueueForSlot(pool, 3);
    ASSERT_GE(place, 0);
    EXPECT_TRUE(gametest::detail::AnEarlierGameWaits(pool, 4));
    EXPECT_FALSE(gametest::detail::AnEarlierGameWaits(pool, 3));
    EXPECT_FALSE(gametest::detail::AnEarlierGameWaits(pool, 2));
    const int slot = gametest::detail::TakeSlot(pool, 3, place);
    ASSERT_GE(slot, 0);
    EXPECT_FALSE(gametest::detail::AnEarlierGameWaits(pool, 4));
    EXPECT_FALSE(FileExistsForTest(gametest::detail::QueuePlacePath(pool, 3)));
    EXPECT_FALSE(SlotIsFree(pool, 0));

    int ends[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends));
    EXPECT_TRUE(gametest::detail::HandSlot(ends[0], slot));
    const int handed = gametest::detail::ReceiveSlot(ends[1]);
    close(ends[0]);
    close(ends[1]);
    ASSERT_GE(handed, 0);
    close(slot);
    EXPECT_FALSE(SlotIsFree(pool, 0)) << "the follower still plays in it";
    close(handed);
    EXPECT_TRUE(SlotIsFree(pool, 0));

    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends));
    close(ends[0]);
    EXPECT_EQ(-1, gametest::detail::ReceiveSlot(ends[1]));
    close(ends[1]);
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends));
    close(ends[1]);
    const int another = open((pool.folder + "/slot0").c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_FALSE(gametest::detail::HandSlot(ends[0], another));
    close(another);
    close(ends[0]);

    const int ended = gametest::detail::QueueForSlot(pool, 5);
    ASSERT_GE(ended, 0);
    EXPECT_TRUE(gametest::detail::AnEarlierGameWaits(pool, 6));
    close(ended);
    EXPECT_FALSE(gametest::detail::AnEarlierGameWaits(pool, 6)) << "a place nobody holds is left by a game that ended";
}

// The players the suite may play at once are the slots and the followers playing in them: one
// follower a leader halves them, a slot at least; without followers every player has a slot.
// ZANTH_GAME_PLAYERS gives the players, 1 to 16; anything else is the 16 of a plain run.
TEST(GameSlots, TheSlotsAndTheirFollowersStayWithinThePlayersGiven)
{
    struct Case
    {
        int players, followers, slots;
    };
    for (const Case& c : {Case{16, 1, 8}, Case{7, 1, 3}, Case{6, 1, 3}, Case{3, 1, 1}, Case{2, 1, 1}, Case{1, 1, 1},
                          Case{6, 0, 6}, Case{1, 0, 1}, Case{6, 2, 2}})
        EXPECT_EQ(c.slots, gametest::detail::SlotsForPlayers(c.players, c.followers))
            << c.players << " players, " << c.followers << " followers a leader";

    const char* const before = getenv("ZANTH_GAME_PLAYERS");
    const std::string kept = before != nullptr ? before : "";
    struct Given
    {
        const char* value;
        int players;
    };
    for (const Given& given : {Given{"6", 6}, Given{"1", 1}, Given{"16", 16}, Given{"0", 16}, Given{"17", 16},
                               Given{"-2", 16}, Given{"many", 16}, Given{nullptr, 16}})
    {
        if (given.value != nullptr)
            setenv("ZANTH_GAME_PLAYERS", given.value, 1);
        else
            unsetenv("ZANTH_GAME_PLAYERS");
        EXPECT_EQ(given.players, gametest::detail::GamePlayers()) << (given.value != nullptr ? given.value : "unset");
    }
    if (before != nullptr)
        setenv("ZANTH_GAME_PLAYERS", kept.c_str(), 1);
    else
        unsetenv("ZANTH_GAME_PLAYERS");
}

// Over this program's own declared games: each leader (a server, a cluster master) has one follower
// (its client, its slave), so the leaders' followers count one and the suite's slots are half its
// players, a slot at least, as the suite's CTest entry reckons its bound from.
TEST(GameSlots, ThisProgramsLeadersHaveOneFollowerEachAndItsSlotsAreHalfItsPlayers)
{
    EXPECT_EQ(1, gametest::detail::MostFollowersOfALeader());
    EXPECT_EQ(std::max(1, gametest::detail::GamePlayers() / 2), gametest::detail::SuiteSlots().slots)
        << gametest::detail::GamePlayers() << " players";
}

// The games take their slots in the order their tests run: a game of the first suite before one of
// the last, whatever their declarations' order; within a suite, in the declarations' order.
TEST(GameSlots, AGameOfAnEarlierSuiteComesFirstInTheQueue)
{
    const testing::UnitTest& program = *testing::UnitTest::GetInstance();
    ASSERT_GE(program.total_test_suite_count(), 2);
    Playing first(gametest::GameSetup(program.GetTestSuite(0)->name(), "NoGame"));
    Playing last(gametest::GameSetup(program.GetTestSuite(program.total_test_suite_count() - 1)->name(), "NoGame"));
    first.declared = 9;
    last.declared = 0;
    EXPECT_LT(gametest::detail::QueueOrder(first), gametest::detail::QueueOrder(last));
    Playing sameSuite(gametest::GameSetup(program.GetTestSuite(0)->name(), "NoGame"));
    sameSuite.declared = 10;
    EXPECT_LT(gametest::detail::QueueOrder(first), gametest::detail::QueueOrder(sameSuite));
    sameSuite.declared = 8;
    EXPECT_GT(gametest::detail::QueueOrder(first), gametest::detail::QueueOrder(sameSuite));
}

namespace
{
// The slot cases' games: children of this program that, once they have their slot, play the
// slots' part of a game in place of a player (PlaySlotGame), over one slot of a pool of their own.
// What they share lies in memory mapped into each of them.
constexpr int kSlotGames = 7;

struct SlotBoard
{
    // Which games lead a follower (the game declared after each).
    bool leads[kSlotGames];
    std::atomic<int> playing;
    std::atomic<int> mostPlaying;
    std::atomic<int> turns;
    std::atomic<int> turnOf[kSlotGames];
    std::atomic<bool> doorOpen[kSlotGames];
    std::atomic<bool> followerPlaying[kSlotGames];
    // A game that took the slot while an earlier leader's follower still played in it, and a
    // follower that found the slot free once its leader had ended: a slot given up before its pair
    // had ended.
    std::atomic<int> takenTooSoon;
    std::atomic<int> foundFree;
};

SlotBoard* g_Board = nullptr;
SlotPool g_BoardPool;

void Enter(SlotBoard& board)
{
    const int now = ++board.playing;
    int most = board.mostPlaying;
    while (now > most && !board.mostPlaying.compare_exchange_weak(most, now))
    {
    }
}

// A leader opens its door and plays until its follower plays beside it, as a master that waits
// for its slave; a follower plays on after its leader has ended, and looks whether the slot is
// still taken then. A lone game plays and ends.
[[noreturn]] void PlaySlotGame(const Playing& playing)
{
    SlotBoard& board = *g_Board;
    const int game = playing.declared;
    if (playing.leader != nullptr)
    {
        Enter(board);
        board.followerPlaying[game] = true;
        const pid_t leader = playing.leader->pid;
        const bool leaderEnded = testwait::Until([leader] {
            const char state = ProcessState(leader);
            return state == '\0' || state == 'Z';
        });
        if (SlotIsFree(g_BoardPool, 0))
            ++board.foundFree;
        board.followerPlaying[game] = false;
        --board.playing;
        _exit(leaderEnded ? 0 : 1);
    }
    board.turnOf[board.turns++] = game;
    for (int other = 0; other < kSlotGames; ++other)
        if (board.followerPlaying[other])
            ++board.takenTooSoon;
    Enter(board);
    board.doorOpen[game] = true;
    const bool joined = !board.leads[game] || testwait::Until([&board, game] { return board.followerPlaying[game + 1].load(); });
    --board.playing;
    _exit(joined ? 0 : 1);
}

// Games over one slot of a pool of their own, started together as a run's games are, with the
// board they share; the followers named, each after its leader.
class SlotGames
{
public:
    explicit SlotGames(const std::vector<bool>& leads)
    {
        void* shared = mmap(nullptr, sizeof(SlotBoard), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        g_Board = shared != MAP_FAILED ? new (shared) SlotBoard{} : nullptr;
        g_BoardPool = SlotPool{MakeTemporaryFolderForTest(), 1};
        for (size_t game = 0; g_Board != nullptr && game < leads.size(); ++game)
        {
            m_Games.push_back(std::make_unique<Playing>(gametest::GameSetup("GameSlots", "NoGame")));
            m_Games.back()->declared = static_cast<int>(game);
            g_Board->leads[game] = leads[game];
            if (game > 0 && leads[game - 1])
            {
                m_Games.back()->leader = m_Games[game - 1].get();
                const int leader = static_cast<int>(game) - 1;
                m_Games.back()->setup.startsWhen = [leader] { return g_Board->doorOpen[leader].load(); };
            }
        }
    }
    ~SlotGames()
    {
        for (const std::unique_ptr<Playing>& game : m_Games)
            if (game->pid > 0 && !game->finished)
            {
                kill(game->pid, SIGKILL);
                waitpid(game->pid, nullptr, 0);
            }
        if (g_Board != nullptr)
            munmap(g_Board, sizeof(SlotBoard));
        g_Board = nullptr;
    }

    bool Ready() const { return g_Board != nullptr; }
    SlotBoard& Board() const { return *g_Board; }
    const std::vector<std::unique_ptr<Playing>>& Games() const { return m_Games; }

    void Start()
    {
        std::vector<Playing*> games;
        for (const std::unique_ptr<Playing>& game : m_Games)
            games.push_back(game.get());
        gametest::detail::StartTogether(games, g_BoardPool, PlaySlotGame);
    }
    // Waits until every game has ended (false when some still play after the answer time), and
    // keeps how each ended.
    bool AllEnded()
    {
        return testwait::Until([this] {
            bool all = true;
            for (const std::unique_ptr<Playing>& game : m_Games)
            {
                int status = 0;
                if (!game->finished && game->pid > 0 && waitpid(game->pid, &status, WNOHANG) == game->pid)
                {
                    game->finished = true;
                    game->run.exited = WIFEXITED(status);
                    game->run.status = game->run.exited ? WEXITSTATUS(status) : -1;
                }
                all = all && game->finished;
            }
            return all;
        });
    }

private:
    std::vector<std::unique_ptr<Playing>> m_Games;
};
} // namespace

// One slot, a lone game and three leaders, each with a follower that can only play beside it:
// every pair plays through, for each follower plays within its leader's slot (waiting for a slot
// of its own, it would wait behind its leader for ever, as the leader waits for it). The leader
// and its follower play together, two at once, and never more; the slot stays taken until the
// follower, which outlives its leader, has ended too, and the leaders and the lone game take it
// in their order.
TEST(GameSlots, EveryLeaderAndItsFollowerPlayThroughOverOneSlot)
{
    SlotGames games({false, true, false, true, false, true, false});
    ASSERT_TRUE(games.Ready());
    games.Start();
    ASSERT_TRUE(games.AllEnded()) << "a game still waits: " << games.Board().turns << " games had the slot";
    for (const std::unique_ptr<Playing>& game : games.Games())
    {
        EXPECT_TRUE(game->run.exited) << "game " << game->declared;
        EXPECT_EQ(0, game->run.status) << "game " << game->declared;
    }
    const SlotBoard& board = games.Board();
    ASSERT_EQ(4, board.turns);
    EXPECT_EQ(0, board.turnOf[0]);
    EXPECT_EQ(1, board.turnOf[1]);
    EXPECT_EQ(3, board.turnOf[2]);
    EXPECT_EQ(5, board.turnOf[3]);
    EXPECT_EQ(2, board.mostPlaying);
    EXPECT_EQ(0, board.takenTooSoon);
    EXPECT_EQ(0, board.foundFree);
}

// Seven lone games that all wait for one slot while another holds it: once it is free they take
// it one after another in their order, the order of their tests, however the moment they ask
// falls.
TEST(GameSlots, GamesWaitingTogetherTakeTheSlotInTheirOrder)
{
    SlotGames games(std::vector<bool>(kSlotGames, false));
    ASSERT_TRUE(games.Ready());
    const int holder = open((g_BoardPool.folder + "/slot0").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(0, flock(holder, LOCK_EX));
    // Held by this program alone: a child that kept it would keep the slot.
    gametest::detail::HeldForChildren().push_back(holder);
    games.Start();
    gametest::detail::HeldForChildren().pop_back();
    EXPECT_TRUE(testwait::Until([&games] {
        for (const std::unique_ptr<Playing>& game : games.Games())
            if (ProcessState(game->pid) != 'S')
                return false;
        return true;
    })) << "every game waits for the slot";
    EXPECT_EQ(0, games.Board().turns);
    close(holder);
    ASSERT_TRUE(games.AllEnded());
    ASSERT_EQ(kSlotGames, games.Board().turns);
    for (int turn = 0; turn < kSlotGames; ++turn)
        EXPECT_EQ(turn, games.Board().turnOf[turn]) << "turn " << turn;
}

#pragma once
// Test support: the suite's games. A game is a data folder written by the sample's writer (with the
// writer switches the game names and its script in place of the sample's: a class of the suite's
// assembly "ModuleGames.dll"), played by the built player as a user starts it: headless where it
// needs no device, else in a window on the program's one Xvfb server with the swap counter
// preloaded (or, for what batch mode renders, in batch mode on that server's device). Tests declare
// their games at namespace scope (DeclaredGame); when each run of the program's tests begins (every
// one of --gtest_repeat), every declared game whose test suite has a test to run starts at once,
// each in a child of its own that takes a player slot, writes the folder and then becomes the
// player, so that the games play side by side, as many at once as the slots. The games take their
// slots in their tests' order; a game that can only play beside another (a client beside its
// server, a cluster slave beside its master) follows it and plays within its slot, so that no
// number of slots leaves a game waiting for one that never comes free.
// A test waits for its game's end (Finished) and reads what the player showed: its log, the swap
// count, the picture of one swap. A player that never ends is stopped by an alarm, and a game that
// waits on something gives up at some point: both clocks start when the game's test first waits on
// it (Finished, WaitUntilSaid, HasEnded), not when the game starts, so that no game's patience
// depends on how long the tests before its own take. The suite tells the game's script that moment
// through a file (ModuleGame.OutOfPatience). A game still playing when its suite's tests are over
// is stopped. Test support: processes, no engine code.

#include <gtest/gtest.h>

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace gametest
{
inline const char kGameAssemblyName[] = "ModuleGames.dll";

class DeclaredGame;

struct GameSetup
{
    GameSetup(std::string suiteName, std::string script, std::vector<std::string> writer = {})
        : suite(std::move(suiteName)), scriptClass(std::move(script)), writerSwitches(std::move(writer))
    {
    }
    // In a window on the shared server; with a picture swap, the window about to be shown at that
    // swap is saved.
    GameSetup& Drawn(int swap = 0)
    {
        drawn = true;
        pictureSwap = swap;
        return *this;
    }
    // In a window on the shared server, the window about to be shown at the first swap after the
    // game's script cued it (ModuleGame.CuePicture: once it shows what its test drove it to) saved.
    GameSetup& DrawnWhenCued()
    {
        drawn = true;
        pictureCued = true;
        return *this;
    }
    // In batch mode on the graphics device: "-batchmode" without "-nographics", with the shared
    // server's display, so that the player keeps its OpenGL device and hidden window but its loop
    // renders no camera (what a game rendering thumbnails, or a test on a device, runs as).
    GameSetup& InBatchModeOnTheDevice()
    {
        batchOnDevice = true;
        return *this;
    }
    // The assemblies and the runtime are copied into the game's folder rather than linked from
    // the built one, as a game copied away from the build has them.
    GameSetup& CopiedData()
    {
        copiedData = true;
        return *this;
    }
    GameSetup& WithPlayerSwitches(std::vector<std::string> switches)
    {
        playerSwitches = std::move(switches);
        return *this;
    }
    // The player's standard error is a pipe that is full and that nobody reads, as a launcher's
    // or a log collector's that stopped reading: a write to it blocks for good. Its log still goes
    // to GameRun::output; GameRun::errors stays empty.
    GameSetup& WithStandardErrorNeverRead()
    {
        errorsNeverRead = true;
        return *this;
    }
    GameSetup& WithVariable(std::string name, std::string value)
    {
        environment.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    // The player runs with the test tool at that path preloaded (after the swap counter, when drawn).
    GameSetup& Preloaded(std::string library)
    {
        preload = std::move(library);
        return *this;
    }
    // The sound kit mixes into the WAV file of that name in the game's folder (GameRun::folder).
    GameSetup& HeardInto(std::string file)
    {
        soundFile = std::move(file);
        return *this;
    }
    // The data folder's file of that name keeps only its first `bytes` bytes once the writer has
    // written it, as a damaged copy of a game has it.
    GameSetup& WithFileCutTo(std::string file, off_t bytes)
    {
        cutFile = std::move(file);
        cutFileBytes = bytes;
        return *this;
    }
    // Once the writer has written the folder, the data of the first object of the class in that
    // file goes through the change, in place and at its size, as a crafted copy of a game has it; a
    // change that returns false (the object is not as the change expects) fails the game's set-up.
    GameSetup& WithObjectChanged(std::string file, int32_t classID, bool (*change)(uint8_t* object, size_t size))
    {
        changedObjectFile = std::move(file);
        changedObjectClassID = classID;
        objectChange = change;
        return *this;
    }
    // Called each time the game starts, once its folder is named (Folder()) and before its player
    // starts: state of the test's own that a run reads (a server's requests) starts afresh with
    // each run.
    GameSetup& BeforeEachStart(void (*prepare)())
    {
        beforeStart = prepare;
        return *this;
    }
    // The game follows the leader: it can only play once the leader plays (a client its server, a
    // cluster slave its master), so it takes no player slot of its own but plays within the
    // leader's, which stays taken until both have ended; and its player starts only once `ready`
    // answers true (asked in the game's child every 50 ms, once the leader has its slot): the
    // leader's door is open, as a cluster slave needs, whose attempts to reach its master would
    // run out. Waiting for a slot of its own while leaders held every slot, waiting for their
    // followers, a follower would never play. The leader is declared before its follower.
    GameSetup& FollowsOnceTrue(const DeclaredGame& leaderGame, std::function<bool()> ready)
    {
        leader = &leaderGame;
        startsWhen = std::move(ready);
        return *this;
    }

    // The test suite that reads the game, which also names its folder: the game plays when one of
    // that suite's tests runs.
    std::string suite;
    // The game's script: a MonoBehaviour class of ModuleGames.dll in the global namespace.
    std::string scriptClass;
    std::vector<std::string> writerSwitches;
    std::vector<std::string> playerSwitches;
    std::vector<std::pair<std::string, std::string>> environment;
    // With Preloaded: the test tool's path.
    std::string preload;
    // With HeardInto: the WAV file the game's sound goes to, in its folder.
    std::string soundFile;
    // With WithFileCutTo: the data folder's file cut short, and the bytes it keeps.
    std::string cutFile;
    off_t cutFileBytes = 0;
    // With WithObjectChanged: the file, the class of its object and the change (null: none).
    std::string changedObjectFile;
    int32_t changedObjectClassID = 0;
    bool (*objectChange)(uint8_t* object, size_t size) = nullptr;
    // In a window on the shared server, the swap counter counting its frames; headless otherwise.
    bool drawn = false;
    // With drawn: the whole window about to be shown at this swap goes into Picture() (0: none).
    int pictureSwap = 0;
    // With drawn: the picture is of the first swap after the script's cue (DrawnWhenCued).
    bool pictureCued = false;
    // Not drawn, but in batch mode on the device (InBatchModeOnTheDevice).
    bool batchOnDevice = false;
    // With CopiedData: the assemblies and the runtime copied, not linked.
    bool copiedData = false;
    // With WithStandardErrorNeverRead: standard error a full pipe nobody reads.
    bool errorsNeverRead = false;
    // The alarm that ends a player that never quits, in seconds from its test's first wait on it:
    // room for a sanitizer player on a machine many times oversubscribed, where a game of seconds
    // has taken four minutes.
    unsigned seconds = 480;
    // With BeforeEachStart: what is made afresh before each start (null: nothing).
    void (*beforeStart)() = nullptr;
    // With FollowsOnceTrue: the game it follows (null: none, it takes a slot of its own) and what
    // its player's start waits for.
    const DeclaredGame* leader = nullptr;
    std::function<bool()> startsWhen;
};

// The file the suite leaves in a game's folder when its test first waits on it, and the variable
// that names it to the game's script.
inline const char kWaitedFileName[] = "waited";
inline const char kWaitedFileVariable[] = "ZANTH_GAME_WAITED_FILE";
// The file a game's script makes to cue its picture (DrawnWhenCued), and the variable that names it.
inline const char kPictureCueFileName[] = "picture-cue";
inline const char kPictureCueFileVariable[] = "ZANTH_GAME_PICTURE_CUE_FILE";

// What a finished game left: how the player ended, its log (standard output, -logfile -) and its
// standard error, and, when drawn, how many swaps it made.
struct GameRun
{
    bool started = false;
    bool exited = false;
    int status = -1;
    int signal = 0;
    std::string output;
    std::string errors;
    std::string folder;
    long swaps = 0;
    // The largest resident memory of the game's process, in KiB: the player's, or that of the writer
    // it ran first where that was larger (the writer of a small folder stays far below a player).
    long peakResidentKiB = 0;
    // The PNG of the game's picture swap (GameSetup::pictureSwap).
    std::string Picture() const { return folder + "/picture.png"; }
};

// Whether a sanitizer reported in the player's standard error.
inline bool HasSanitizerReport(const std::string& errors)
{
    return errors.find("runtime error:") != std::string::npos || errors.find("Sanitizer") != std::string::npos;
}

// A game ended as a game should: by its own quit, with status 0 and no sanitizer report.
inline ::testing::AssertionResult EndedCleanly(const GameRun& run)
{
    if (!run.started)
        return ::testing::AssertionFailure() << "the game never started: no test of its suite runs, or it is drawn and "
                                             << kXvfbMissingMessage;
    if (!run.exited)
        return ::testing::AssertionFailure() << "the player did not exit (signal " << run.signal << ")\n"
                                             << run.output << run.errors;
    if (run.status != 0)
        return ::testing::AssertionFailure() << "the player ended with " << run.status << "\n" << run.output << run.errors;
    if (HasSanitizerReport(run.errors))
        return ::testing::AssertionFailure() << run.errors;
    return ::testing::AssertionSuccess();
}

// How often the text stands in the player's log.
inline int CountInLog(const GameRun& run, const std::string& text)
{
    int count = 0;
    for (size_t at = run.output.find(text); at != std::string::npos; at = run.output.find(text, at + 1))
        ++count;
    return count;
}

// The numbers on the game's first line "game: <key> ...", in order, words between them skipped
// ("game: pendulum below at step 29 up to -0.1" under the key "pendulum" gives 29 and -0.1); empty
// when it said no such line.
inline std::vector<double> Figures(const GameRun& run, const std::string& key)
{
    const std::string text = "\n" + run.output;
    const std::string head = "\ngame: " + key + " ";
    const size_t at = text.find(head);
    std::vector<double> figures;
    if (at == std::string::npos)
        return figures;
    const size_t end = text.find('\n', at + 1);
    const std::string rest =
        text.substr(at + head.size(), end == std::string::npos ? std::string::npos : end - at - head.size());
    size_t start = 0;
    while (start < rest.size())
    {
        size_t stop = rest.find(' ', start);
        if (stop == std::string::npos)
            stop = rest.size();
        const std::string word = rest.substr(start, stop - start);
        char* after = nullptr;
        const double value = strtod(word.c_str(), &after);
        if (!word.empty() && after == word.c_str() + word.size())
            figures.push_back(value);
        start = stop + 1;
    }
    return figures;
}

// How often the script said the whole line "game: <line>".
inline int CountSaid(const GameRun& run, const std::string& line)
{
    const std::string text = "\n" + run.output;
    const std::string whole = "\ngame: " + line + "\n";
    int count = 0;
    for (size_t at = text.find(whole); at != std::string::npos; at = text.find(whole, at + 1))
        ++count;
    return count;
}

// The figure lies in [low, high]; the message names the key and shows the log.
inline ::testing::AssertionResult Within(const GameRun& run, const std::string& key, size_t index, double low,
                                         double high)
{
    const std::vector<double> figures = Figures(run, key);
    if (figures.size() <= index)
        return ::testing::AssertionFailure() << "the game said no figure " << index << " of \"" << key << "\"\n"
                                             << run.output;
    if (!(figures[index] >= low && figures[index] <= high))
        return ::testing::AssertionFailure() << "\"" << key << "\" figure " << index << " is " << figures[index]
                                             << ", not in [" << low << ", " << high << "]";
    return ::testing::AssertionSuccess();
}

// The X server the drawn games share, started when the first game needs it.
inline const XvfbServer& GameServer()
{
    return SharedXvfbEnvironment::Server();
}

namespace detail
{
struct Playing
{
    explicit Playing(GameSetup game) : setup(std::move(game)) {}
    GameSetup setup;
    pid_t pid = -1;
    bool finished = false;
    // Since when the game's test waits on it (its clocks run from then).
    bool waited = false;
    std::chrono::steady_clock::time_point waitedSince;
    GameRun run;
    // Where it lies in the declarations (the order among the games of one suite) and the game it
    // follows (null: none).
    int declared = 0;
    Playing* leader = nullptr;
    // Whether it takes a slot of its own, and its place in the order in which the games of a run
    // take theirs (StartTogether).
    bool queued = false;
    int order = 0;
    // What one start hands the game's child, each closed in the parent once the child is made: its
    // place in the queue for a slot (a follower has none), the ends on which it hands its slot to
    // its followers, and for a follower the end on which its leader's slot comes. -1: none.
    int place = -1;
    std::vector<int> toFollowers;
    int fromLeader = -1;
    // The display of a drawn game or one in batch mode on the device.
    std::string display;
};

// The test waits on the game: its clocks start now, once a run.
inline void StartTheClock(Playing& playing)
{
    if (playing.waited || playing.pid <= 0)
        return;
    playing.waited = true;
    playing.waitedSince = std::chrono::steady_clock::now();
    const std::string waited = playing.run.folder + "/" + kWaitedFileName;
    const int file = open(waited.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file >= 0)
        close(file);
}

inline std::vector<std::unique_ptr<Playing>>& Games()
{
    static std::vector<std::unique_ptr<Playing>> games;
    return games;
}

inline bool SuiteRuns(const std::string& suite)
{
    const testing::UnitTest& program = *testing::UnitTest::GetInstance();
    for (int s = 0; s < program.total_test_suite_count(); ++s)
    {
        const testing::TestSuite& candidate = *program.GetTestSuite(s);
        if (candidate.name() != suite)
            continue;
        for (int t = 0; t < candidate.total_test_count(); ++t)
            if (candidate.GetTestInfo(t)->should_run())
                return true;
    }
    return false;
}

// The order in which the games take their slots: their suites' order of running, then their
// declarations' within a suite.
inline int QueueOrder(const Playing& playing)
{
    const testing::UnitTest& program = *testing::UnitTest::GetInstance();
    int suite = program.total_test_suite_count();
    for (int s = 0; s < program.total_test_suite_count() && suite == program.total_test_suite_count(); ++s)
        if (program.GetTestSuite(s)->name() == playing.setup.suite)
            suite = s;
    return suite * (static_cast<int>(Games().size()) + 1) + playing.declared;
}

// In the child: runs the program with the arguments and waits for it; true when it ended with 0.
inline bool RunToEnd(const std::string& program, const std::vector<std::string>& arguments)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The folder beside the built player whose Managed and Mono folders every game borrows.
inline std::string BuiltPlayerData()
{
    const std::string player = ZANTH_PLAYER_PROGRAM_PATH;
    return player.substr(0, player.rfind('/')) + "/ZanthPlayer_Data";
}

// The assemblies a built data folder ships to every game, the engine's, the core library and the
// class libraries, linked from the built folder into a game's; with copied, copied instead (links
// kept as links, cp -a), as a game copied away from the build has them.
inline bool LinkShippedAssemblies(const std::string& builtManaged, const std::string& managed, bool copied)
{
    std::vector<std::string> names = {"ZanthEngine.dll", "mscorlib.dll"};
    const std::string classLibraries = ZANTH_CLASS_LIBRARY_NAMES;
    for (size_t start = 0; start < classLibraries.size();)
    {
        const size_t end = std::min(classLibraries.find(':', start), classLibraries.size());
        names.push_back(classLibraries.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string& name : names)
    {
        const std::string from = builtManaged + "/" + name;
        const std::string to = managed + "/" + name;
        if (copied ? !RunToEnd("/bin/cp", {"-a", from, to}) : symlink(from.c_str(), to.c_str()) != 0)
            return false;
    }
    return true;
}

// In the child: the first object of the class in the data folder's file, as the writer's layout
// places it, through the game's change.
inline bool ChangeWrittenObject(const GameSetup& setup, const std::string& data, const std::string& layoutFile)
{
    FILE* layout = fopen(layoutFile.c_str(), "r");
    if (layout == nullptr)
        return false;
    char file[256];
    long long localID = 0;
    int classID = 0;
    unsigned position = 0;
    unsigned size = 0;
    bool found = false;
    while (!found && fscanf(layout, "%255[^\t]\t%lld\t%d\t%u\t%u\n", file, &localID, &classID, &position, &size) == 5)
        found = setup.changedObjectFile == file && setup.changedObjectClassID == classID;
    fclose(layout);
    FILE* stored = found ? fopen((data + "/" + setup.changedObjectFile).c_str(), "r+b") : nullptr;
    if (stored == nullptr)
        return false;
    std::vector<uint8_t> object(size);
    bool changed = fseek(stored, static_cast<long>(position), SEEK_SET) == 0 &&
                   fread(object.data(), 1, object.size(), stored) == object.size() &&
                   setup.objectChange(object.data(), object.size()) &&
                   fseek(stored, static_cast<long>(position), SEEK_SET) == 0 &&
                   fwrite(object.data(), 1, object.size(), stored) == object.size();
    changed = fclose(stored) == 0 && changed;
    return changed;
}

// At most this many players of the suite play at once: every game starts as the tests begin, and a
// hundred sanitizer players of about 450 MiB each would ask for twice the machine's memory. Each of
// the program's CTest entries sets how many (ZANTH_GAME_PLAYERS, which its memory weight counts): a
// pair in the test command's shards, as many as the memory holds in the thread sanitizer's one.
constexpr int kMostGamePlayers = 16;
inline int GamePlayers()
{
    const char* given = getenv("ZANTH_GAME_PLAYERS");
    const int players = given != nullptr ? atoi(given) : kMostGamePlayers;
    return players >= 1 && players <= kMostGamePlayers ? players : kMostGamePlayers;
}

// The slots the players take: a leader or a lone game takes one, and each of a leader's followers
// plays within it, so that the slots and the followers playing in them stay within the players
// (a slot at least: a leader and its follower play together however few the players are).
inline int SlotsForPlayers(int players, int mostFollowersOfALeader)
{
    return std::max(1, players / (1 + mostFollowersOfALeader));
}

// The slots' files ("slot0", "slot1", ...) and the queue of the games that wait for one, in one
// folder. A slot is taken by an exclusive lock of its file, which goes with the file's open
// description: it holds through exec and while the leader's followers hold the description too,
// and goes when the last of them has ended, however it ended.
struct SlotPool
{
    std::string folder;
    int slots = 1;
};

inline std::string QueuePlacePath(const SlotPool& pool, int order)
{
    return pool.folder + "/queue/" + std::to_string(order);
}

// In the parent, before it makes the child of the game with that order: the game's place in the
// queue, a file locked until the game has its slot or has ended (the child takes over the
// descriptor, and the parent closes its own). The lock comes before the file's name, so that no
// game ever sees the place unheld. -1 when it could not be made.
inline int QueueForSlot(const SlotPool& pool, int order)
{
    mkdir((pool.folder + "/queue").c_str(), 0700);
    const std::string path = QueuePlacePath(pool, order);
    const std::string making = pool.folder + "/queue/making-" + std::to_string(order);
    unlink(making.c_str());
    const int place = open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (place < 0)
        return -1;
    if (flock(place, LOCK_EX) != 0 || rename(making.c_str(), path.c_str()) != 0)
    {
        close(place);
        return -1;
    }
    return place;
}

// Whether a game of an earlier order still waits for a slot: its place is there and held.
inline bool AnEarlierGameWaits(const SlotPool& pool, int order)
{
    DIR* queue = opendir((pool.folder + "/queue").c_str());
    if (queue == nullptr)
        return false;
    bool waits = false;
    while (const dirent* entry = waits ? nullptr : readdir(queue))
    {
        char* end = nullptr;
        const long other = strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || other >= order)
            continue;
        const int place = open(QueuePlacePath(pool, static_cast<int>(other)).c_str(), O_RDONLY | O_CLOEXEC);
        if (place < 0)
            continue;
        waits = flock(place, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        close(place);
    }
    closedir(queue);
    return waits;
}

// In the child: waits until no game of an earlier order waits and a slot is free, takes it and
// leaves the queue; answers the slot's descriptor, which stays open through exec. The games take
// their slots in their tests' order: a game whose test comes later may wait on that test (a window
// that waits for the test's pointer, a pair that waits for the test's flood), and holding a slot
// before the game of the test that runs now has one it would keep that game from ever playing.
inline int TakeSlot(const SlotPool& pool, int order, int place)
{
    for (;;)
    {
        for (int slot = 0; slot < pool.slots && !AnEarlierGameWaits(pool, order); ++slot)
        {
            const std::string path = pool.folder + "/slot" + std::to_string(slot);
            const int file = open(path.c_str(), O_RDWR | O_CREAT, 0600);
            if (file < 0)
                continue;
            if (flock(file, LOCK_EX | LOCK_NB) == 0)
            {
                unlink(QueuePlacePath(pool, order).c_str());
                close(place);
                return file;
            }
            close(file);
        }
        usleep(50000);
    }
}

// What a leader sends its follower: one byte, with room for the slot's descriptor beside it.
struct SlotMessage
{
    SlotMessage()
    {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
    }
    SlotMessage(const SlotMessage&) = delete;
    SlotMessage& operator=(const SlotMessage&) = delete;

    char byte = 's';
    iovec data = {&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message = {};
};

// In a leader's child: hands its slot's descriptor to a follower (the same open description, so
// that the slot stays taken while either plays). False when the follower is gone.
inline bool HandSlot(int toFollower, int slot)
{
    SlotMessage sending;
    cmsghdr* header = CMSG_FIRSTHDR(&sending.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(header), &slot, sizeof(int));
    ssize_t sent;
    while ((sent = sendmsg(toFollower, &sending.message, MSG_NOSIGNAL)) < 0 && errno == EINTR)
    {
    }
    return sent == 1;
}

// In a follower's child: waits until its leader has its slot and answers the slot's descriptor
// (open through exec); -1 when the leader ended without one.
inline int ReceiveSlot(int fromLeader)
{
    SlotMessage received;
    ssize_t got;
    while ((got = recvmsg(fromLeader, &received.message, 0)) < 0 && errno == EINTR)
    {
    }
    const cmsghdr* header = got == 1 ? CMSG_FIRSTHDR(&received.message) : nullptr;
    if (header == nullptr || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
        return -1;
    int slot = -1;
    memcpy(&slot, CMSG_DATA(header), sizeof(int));
    return slot;
}

// The most followers any declared game has.
inline int MostFollowersOfALeader()
{
    std::map<const Playing*, int> followers;
    int most = 0;
    for (const std::unique_ptr<Playing>& playing : Games())
        if (playing->leader != nullptr)
            most = std::max(most, ++followers[playing->leader]);
    return most;
}

// The suite's slots, their folder made once by the test program before its games start.
inline const SlotPool& SuiteSlots()
{
    static const SlotPool pool{MakeTemporaryFolderForTest(), SlotsForPlayers(GamePlayers(), MostFollowersOfALeader())};
    return pool;
}

// The descriptors the parent holds for children it has yet to make (places, handing ends): each
// child closes those that are not its own as it begins, so that a place is held, and an end open,
// only by the child it is for.
inline std::vector<int>& HeldForChildren()
{
    static std::vector<int> held;
    return held;
}

// In the child: the game's slot, once it has one: a follower's comes from its leader, a game with a
// place in the queue takes one of its own and hands it to its followers. A game with neither (one
// a test starts by itself, not with the others, and waits on at once) takes none. False when the
// follower's leader ended without a slot.
inline bool TakeTheGamesSlot(const Playing& playing, const SlotPool& pool)
{
    const std::vector<int>& held = HeldForChildren();
    for (int descriptor : held)
        if (descriptor != playing.place && descriptor != playing.fromLeader &&
            std::find(playing.toFollowers.begin(), playing.toFollowers.end(), descriptor) == playing.toFollowers.end())
            close(descriptor);
    if (playing.fromLeader >= 0)
    {
        if (ReceiveSlot(playing.fromLeader) < 0)
            return false;
        close(playing.fromLeader);
        while (playing.setup.startsWhen != nullptr && !playing.setup.startsWhen())
            usleep(50000);
        return true;
    }
    if (!playing.queued)
        return true;
    const int slot = TakeSlot(pool, playing.order, playing.place);
    for (int toFollower : playing.toFollowers)
    {
        HandSlot(toFollower, slot);
        close(toFollower);
    }
    return true;
}

// Standard error becomes a pipe that is full, blocking again, whose reading end stays open in the
// process and is never read. False when the pipe cannot be made so.
inline bool ReplaceStandardErrorWithAFullPipe()
{
    int ends[2];
    if (pipe2(ends, O_NONBLOCK) != 0)
        return false;
    const char block[4096] = {};
    while (write(ends[1], block, sizeof(block)) > 0)
    {
    }
    return errno == EAGAIN && fcntl(ends[1], F_SETFL, 0) == 0 && dup2(ends[1], STDERR_FILENO) == STDERR_FILENO &&
           close(ends[1]) == 0;
}

// In the child, once it has its slot: writes the game's folder, then becomes its player (never
// returns). Exit statuses 93-95 and 97-99 say which preparation failed.
[[noreturn]] inline void PlayInChild(const Playing& playing)
{
    const GameSetup& setup = playing.setup;
    const std::string& folder = playing.run.folder;
    const std::string& display = playing.display;
    const int output = open((folder + "/output.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errors = open((folder + "/errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (output < 0 || errors < 0)
        _exit(93);
    dup2(output, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    close(output);
    close(errors);
    const std::string data = folder + "/Game_Data";
    // The writer reads the class from the assembly's file and names the file in the scene.
    std::vector<std::string> writer = {data, "--game-script", ZANTH_MODULE_GAMES_ASSEMBLY_PATH, setup.scriptClass};
    writer.insert(writer.end(), setup.writerSwitches.begin(), setup.writerSwitches.end());
    const std::string layout = folder + "/layout.txt";
    if (setup.objectChange != nullptr)
        writer.insert(writer.end(), {"--layout", layout});
    if (mkdir(data.c_str(), 0700) != 0 || !RunToEnd(ZANTH_SAMPLE_DATA_FOLDER_PROGRAM_PATH, writer))
        _exit(94);
    if (!setup.cutFile.empty() && truncate((data + "/" + setup.cutFile).c_str(), setup.cutFileBytes) != 0)
        _exit(97);
    if (setup.objectChange != nullptr && !ChangeWrittenObject(setup, data, layout))
        _exit(98);
    // The engine's assemblies, the class libraries and the runtime of the build, the suite's
    // assembly beside them.
    const std::string built = BuiltPlayerData();
    const std::string managed = data + "/Managed";
    const std::string gameAssembly = managed + "/" + kGameAssemblyName;
    const bool copied = setup.copiedData;
    if (mkdir(managed.c_str(), 0700) != 0 || !LinkShippedAssemblies(built + "/Managed", managed, copied) ||
        (copied ? !RunToEnd("/bin/cp", {"-a", ZANTH_MODULE_GAMES_ASSEMBLY_PATH, gameAssembly}) ||
                      !RunToEnd("/bin/cp", {"-a", built + "/Mono", data + "/Mono"})
                : symlink(ZANTH_MODULE_GAMES_ASSEMBLY_PATH, gameAssembly.c_str()) != 0 ||
                      symlink((built + "/Mono").c_str(), (data + "/Mono").c_str()) != 0))
        _exit(95);
    // Its settings and its caches (the bundle cache among them) are the game's own, made afresh with
    // each run.
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    setenv(kWaitedFileVariable, (folder + "/" + kWaitedFileName).c_str(), 1);
    std::vector<std::string> switches = {"-logfile", "-"};
    if (setup.drawn)
    {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("LD_PRELOAD", ZANTH_SWAP_COUNTER_LIBRARY_PATH, 1);
        setenv("ZANTH_SWAP_COUNT_FILE", (folder + "/swaps.txt").c_str(), 1);
        if (setup.pictureSwap > 0)
        {
            setenv("ZANTH_SWAP_PNG_FILE", (folder + "/picture.png").c_str(), 1);
            setenv("ZANTH_SWAP_PNG_SWAP", std::to_string(setup.pictureSwap).c_str(), 1);
        }
        if (setup.pictureCued)
        {
            setenv("ZANTH_SWAP_PNG_FILE", (folder + "/picture.png").c_str(), 1);
            // A cue left by an earlier run of the game would take the picture at the first swap.
            unlink((folder + "/" + kPictureCueFileName).c_str());
            setenv("ZANTH_SWAP_PNG_CUE", (folder + "/" + kPictureCueFileName).c_str(), 1);
            setenv(kPictureCueFileVariable, (folder + "/" + kPictureCueFileName).c_str(), 1);
        }
        // The sanitizer runtime would refuse to follow a preloaded library.
        const char* sanitizer = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0").c_str(), 1);
    }
    else if (setup.batchOnDevice)
    {
        setenv("DISPLAY", display.c_str(), 1);
        switches.push_back("-batchmode");
    }
    else
    {
        unsetenv("DISPLAY");
        switches.insert(switches.end(), {"-batchmode", "-nographics"});
    }
    for (const std::pair<std::string, std::string>& variable : setup.environment)
        setenv(variable.first.c_str(), variable.second.c_str(), 1);
    if (!setup.preload.empty())
    {
        const char* before = setup.drawn ? getenv("LD_PRELOAD") : nullptr;
        setenv("LD_PRELOAD", (before != nullptr ? std::string(before) + ":" : std::string()).append(setup.preload).c_str(), 1);
        if (!setup.drawn)
        {
            const char* sanitizer = getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0").c_str(), 1);
        }
    }
    if (!setup.soundFile.empty())
        setenv("ZANTH_SOUNDKIT_OUTPUT", ("wav:" + folder + "/" + setup.soundFile).c_str(), 1);
    switches.insert(switches.end(), setup.playerSwitches.begin(), setup.playerSwitches.end());
    if (setup.errorsNeverRead && !ReplaceStandardErrorWithAFullPipe())
        _exit(99);
    // The player finds its data folder beside the name it runs under.
    const std::string name = folder + "/Game";
    std::vector<char*> argv = {const_cast<char*>(name.c_str())};
    for (std::string& s : switches)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    execv(ZANTH_PLAYER_PROGRAM_PATH, argv.data());
    _exit(96);
}

// Each run of the program's tests (--gtest_repeat) plays the game anew: nothing of an earlier run
// is kept. Its folder is named and what it makes afresh is made before any game's child is made,
// so that a follower's child reads its leader's folder. False when it cannot start (a drawn game
// without the X server).
inline bool Prepare(Playing& playing)
{
    SuiteSlots();
    playing.pid = -1;
    playing.finished = false;
    playing.waited = false;
    playing.run = GameRun{};
    playing.run.folder = MakeTemporaryFolderForTest();
    playing.display.clear();
    if (playing.setup.beforeStart != nullptr)
        playing.setup.beforeStart();
    if (playing.setup.drawn || playing.setup.batchOnDevice)
    {
        if (!GameServer().Available())
            return false;
        playing.display = GameServer().Name();
    }
    return true;
}

// What a game's child does once it has its slot (PlayInChild); it never returns.
using PlayOnceSlotted = void (*)(const Playing&);

// Makes the game's child, which takes its slot from the pool and then plays; the parent then
// closes what it held for that child. The child's exit status 92 says that it followed a leader
// that ended without a slot.
inline void Fork(Playing& playing, const SlotPool& pool, PlayOnceSlotted play)
{
    fflush(stdout);
    fflush(stderr);
    playing.pid = fork();
    if (playing.pid == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!TakeTheGamesSlot(playing, pool))
            _exit(92);
        play(playing);
        _exit(96);
    }
    playing.run.started = playing.pid > 0;
    std::vector<int>& held = HeldForChildren();
    std::vector<int> own = playing.toFollowers;
    own.push_back(playing.place);
    own.push_back(playing.fromLeader);
    for (int descriptor : own)
        if (descriptor >= 0)
        {
            close(descriptor);
            held.erase(std::remove(held.begin(), held.end(), descriptor), held.end());
        }
    playing.place = -1;
    playing.toFollowers.clear();
    playing.fromLeader = -1;
    playing.queued = false;
}

// A game started by a test itself, not with the others: its test waits on it at once, so it takes
// no slot (the suite's own test of a restart starts one whose writer refuses its folder).
inline void Start(Playing& playing)
{
    if (Prepare(playing))
        Fork(playing, SuiteSlots(), PlayInChild);
}

// The games of one run, started as it begins: each leader is linked to its followers, and the
// children are made in the order their games take slots, each with its place in the queue made
// just before it, so that every game of an earlier order is queued before a later one looks.
inline void StartTogether(const std::vector<Playing*>& games, const SlotPool& pool, PlayOnceSlotted play)
{
    std::vector<Playing*> ready;
    for (Playing* playing : games)
        if (Prepare(*playing))
            ready.push_back(playing);
    std::vector<Playing*> starting;
    for (Playing* playing : ready)
        if (playing->leader == nullptr ||
            std::find(ready.begin(), ready.end(), playing->leader) != ready.end())
            starting.push_back(playing);
    std::vector<int>& held = HeldForChildren();
    for (Playing* playing : starting)
    {
        int ends[2];
        if (playing->leader == nullptr || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            continue;
        playing->leader->toFollowers.push_back(ends[0]);
        playing->fromLeader = ends[1];
        held.insert(held.end(), {ends[0], ends[1]});
    }
    for (Playing* playing : starting)
        playing->order = QueueOrder(*playing);
    std::stable_sort(starting.begin(), starting.end(),
                     [](const Playing* a, const Playing* b) { return a->order < b->order; });
    for (Playing* playing : starting)
    {
        playing->queued = playing->leader == nullptr;
        if (playing->queued)
        {
            playing->place = QueueForSlot(pool, playing->order);
            if (playing->place >= 0)
                held.push_back(playing->place);
        }
        Fork(*playing, pool, play);
    }
}

// Waits for the game's end; a game still playing `seconds` after its test first waited on it is
// ended by the alarm's signal.
inline void Finish(Playing& playing)
{
    if (playing.finished)
        return;
    StartTheClock(playing);
    playing.finished = true;
    int status = 0;
    if (playing.pid <= 0)
        return;
    struct rusage usage = {};
    const auto giveUp = playing.waitedSince + std::chrono::seconds(playing.setup.seconds);
    for (;;)
    {
        const pid_t ended = wait4(playing.pid, &status, WNOHANG, &usage);
        if (ended != 0 && !(ended < 0 && errno == EINTR))
            break;
        if (std::chrono::steady_clock::now() >= giveUp)
        {
            kill(playing.pid, SIGALRM);
            while (wait4(playing.pid, &status, 0, &usage) < 0 && errno == EINTR)
            {
            }
            break;
        }
        usleep(20000);
    }
    playing.run.peakResidentKiB = usage.ru_maxrss;
    playing.run.exited = WIFEXITED(status);
    playing.run.status = playing.run.exited ? WEXITSTATUS(status) : -1;
    playing.run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    playing.run.output = ReadWholeFileForTest(playing.run.folder + "/output.txt");
    playing.run.errors = ReadWholeFileForTest(playing.run.folder + "/errors.txt");
    playing.run.swaps = atol(ReadWholeFileForTest(playing.run.folder + "/swaps.txt").c_str());
}

// Starts the games of the suites that run as each run of the tests begins; stops what is left as
// it ends. A listener rather than an environment: the environments are set up once for all the
// runs of --gtest_repeat.
class GameSuiteListener : public testing::EmptyTestEventListener
{
public:
    void OnTestIterationStart(const testing::UnitTest&, int) override
    {
        std::vector<Playing*> games;
        for (std::unique_ptr<Playing>& playing : Games())
            if (SuiteRuns(playing->setup.suite))
                games.push_back(playing.get());
        StartTogether(games, SuiteSlots(), PlayInChild);
    }
    // No test reads a game once its suite is over: one still playing (its test stopped before
    // waiting on it) would only keep a player slot from the games after it.
    void OnTestSuiteEnd(const testing::TestSuite& suite) override { StopGames(suite.name()); }
    void OnTestIterationEnd(const testing::UnitTest&, int) override { StopGames(nullptr); }

private:
    // The games of the suite (null: of every suite) that are still playing.
    static void StopGames(const char* suite)
    {
        for (std::unique_ptr<Playing>& playing : Games())
            if (playing->pid > 0 && !playing->finished && (suite == nullptr || playing->setup.suite == suite))
            {
                kill(playing->pid, SIGKILL);
                Finish(*playing);
            }
    }
};
} // namespace detail

// The program asks for its games to start ("GameSuite" in Tools/Testing/TestEnvironments.cmake).
inline void AddGameSuiteListener()
{
    testing::UnitTest::GetInstance()->listeners().Append(new detail::GameSuiteListener);
}

// A game of the suite, declared at namespace scope so that it starts with the others.
class DeclaredGame
{
public:
    explicit DeclaredGame(GameSetup setup)
    {
        const DeclaredGame* leader = setup.leader;
        detail::Games().push_back(std::make_unique<detail::Playing>(std::move(setup)));
        m_Playing = detail::Games().back().get();
        m_Playing->declared = static_cast<int>(detail::Games().size()) - 1;
        m_Playing->leader = leader != nullptr ? leader->m_Playing : nullptr;
    }

    // The running game's folder, while it plays (its swaps file, say).
    const std::string& Folder() const { return m_Playing->run.folder; }
    pid_t ProcessID() const { return m_Playing->pid; }
    // Whether the player has ended (it stays to be waited for). Asking is waiting on the game.
    bool HasEnded() const
    {
        detail::StartTheClock(*m_Playing);
        if (m_Playing->finished || m_Playing->pid <= 0)
            return true;
        siginfo_t info = {};
        return waitid(P_PID, static_cast<id_t>(m_Playing->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == m_Playing->pid;
    }
    // The log so far (a look, not a wait: the game's clocks do not start).
    std::string OutputSoFar() const { return ReadWholeFileForTest(m_Playing->run.folder + "/output.txt"); }
    // Waits until the script has said the whole line "game: <line>" (true) or the player has ended
    // without saying it (false); at most a game's alarm, which includes the wait for a player slot.
    bool WaitUntilSaid(const std::string& line) const { return WaitUntilSaidStarting(line + "\n") == line; }
    // Waits as WaitUntilSaid for the first whole line "game: <start>..." and answers its "<start>..."
    // part without the line's end; "" when the player ended without saying one.
    std::string WaitUntilSaidStarting(const std::string& start) const
    {
        detail::StartTheClock(*m_Playing);
        const std::string head = "\ngame: " + start;
        for (unsigned tenth = 0; tenth < m_Playing->setup.seconds * 10; ++tenth)
        {
            const bool ended = HasEnded();
            const std::string said = "\n" + OutputSoFar();
            const size_t at = said.find(head);
            const size_t end = at == std::string::npos ? at : said.find('\n', at + 7);
            if (end != std::string::npos)
                return said.substr(at + 7, end - at - 7);
            if (ended)
                return std::string();
            usleep(100000);
        }
        return std::string();
    }
    // Waits for the game's end (once; later calls answer the same run).
    const GameRun& Finished() const
    {
        detail::Finish(*m_Playing);
        return m_Playing->run;
    }

private:
    detail::Playing* m_Playing = nullptr;
};
} // namespace gametest

// The thread sanitizer's suppressions (Tools/Testing/tsan-suppressions.txt) hide Mesa's and
// libpulse's own reports: these tests show which races of ours they still let through and which
// they hide, as the file says. Each case makes one race of its own in a child of this program,
// which runs under the file and writes its reports where the test reads them back. Only the reports
// that name a side of the case's race are counted: a race of Mesa's own that the file does not
// know yet is the player's runs' to find, not a change in what the file hides of ours.

#include <gtest/gtest.h>

#include "Runtime/Threads/Primitives/Mutex.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
const char kCaseSwitch[] = "--race-case=";
const char* g_Program = nullptr;

// Each race: one thread of ours makes its access and says so through a relaxed flag, which orders
// nothing for the sanitizer; the other makes its own once it sees the flag. Both sides are functions
// of their own, so that the reports name them.
std::atomic<bool> g_FirstSideDone{false};

void WaitForTheFirstSide()
{
    while (!g_FirstSideDone.load(std::memory_order_relaxed))
        std::this_thread::yield();
}

__attribute__((noinline)) void WritePixelsOfOurs(uint8_t* pixels, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        pixels[i] = static_cast<uint8_t>(i);
    g_FirstSideDone.store(true, std::memory_order_relaxed);
}

// A function that calls into code the sanitizer does not see is missing from the stacks it
// reports there (its frame is recorded only by the functions it calls): the upload's own function
// is the one below.
__attribute__((noinline)) void TexSubImageOfOurs(const uint8_t* pixels, int side)
{
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    __asm__ volatile("" ::: "memory");
}

__attribute__((noinline)) void UploadPixelsOfOurs(const uint8_t* pixels, int side)
{
    TexSubImageOfOurs(pixels, side);
    __asm__ volatile("" ::: "memory");
}

// Draws and finishes a few frames, so that Mesa's raster threads hand fences over and the driver
// destroys them: the pattern the file hides.
void DrawAFewFrames(Display* display, Window window)
{
    glEnable(GL_TEXTURE_2D);
    for (int frame = 0; frame < 8; ++frame)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_TRIANGLES);
        glTexCoord2f(0, 0);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, -1);
        glTexCoord2f(0, 1);
        glVertex2f(-1, 1);
        glEnd();
        glXSwapBuffers(display, window);
        glFinish();
    }
}

// Our pixels, written on one thread and read by Mesa's copy inside a texture upload on another.
int RaceOnPixelsReadInsideAGLCall()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 3;
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, 0};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (visual == nullptr)
        return 4;
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes windowAttributes = {};
    windowAttributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    const Window window = XCreateWindow(display, root, 0, 0, 64, 64, 0, visual->depth, InputOutput, visual->visual,
                                        CWColormap, &windowAttributes);
    XMapWindow(display, window);
    XSync(display, False);
    GLXContext context = glXCreateContext(display, visual, nullptr, True);
    if (context == nullptr || !glXMakeCurrent(display, window, context))
        return 5;
    constexpr int kSide = 64;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    DrawAFewFrames(display, window);

    const size_t size = kSide * kSide * 4;
    uint8_t* pixels = static_cast<uint8_t*>(malloc(size));
    std::thread writer(WritePixelsOfOurs, pixels, size);
    WaitForTheFirstSide();
    UploadPixelsOfOurs(pixels, kSide);
    writer.join();
    DrawAFewFrames(display, window);

    glDeleteTextures(1, &texture);
    glXMakeCurrent(display, 0, nullptr);
    glXDestroyContext(display, context);
    XDestroyWindow(display, window);
    XFree(visual);
    XCloseDisplay(display);
    free(pixels);
    return 0;
}

__attribute__((noinline)) void UseTheEngineMutex(Mutex* mutex)
{
    mutex->Lock();
    mutex->Unlock();
    g_FirstSideDone.store(true, std::memory_order_relaxed);
}

__attribute__((noinline)) void FreeTheEngineMutex(Mutex* mutex)
{
    delete mutex;
}

// The engine's mutex freed while another thread's last use is unordered with the free.
int RaceOnAnEngineMutexFreedWhileUsed()
{
    Mutex* mutex = new Mutex();
    std::thread user(UseTheEngineMutex, mutex);
    WaitForTheFirstSide();
    FreeTheEngineMutex(mutex);
    user.join();
    return 0;
}

__attribute__((noinline)) void LockAndUnlockAPthreadMutexOfOurs(pthread_mutex_t* mutex)
{
    pthread_mutex_lock(mutex);
    pthread_mutex_unlock(mutex);
    g_FirstSideDone.store(true, std::memory_order_relaxed);
}

__attribute__((noinline)) void DestroyAPthreadMutexOfOurs(pthread_mutex_t* mutex)
{
    pthread_mutex_destroy(mutex);
}

// A pthread mutex of ours destroyed while another thread's last unlock is unordered with it. The
// block is freed only after the join, which orders the free.
int RaceOnAPthreadMutexDestroyedAfterAnUnorderedUnlock()
{
    pthread_mutex_t* mutex = static_cast<pthread_mutex_t*>(malloc(sizeof(pthread_mutex_t)));
    pthread_mutex_init(mutex, nullptr);
    std::thread user(LockAndUnlockAPthreadMutexOfOurs, mutex);
    WaitForTheFirstSide();
    DestroyAPthreadMutexOfOurs(mutex);
    user.join();
    free(mutex);
    return 0;
}

__attribute__((noinline)) void HoldAPthreadMutexOfOurs(pthread_mutex_t* mutex)
{
    pthread_mutex_lock(mutex);
    g_FirstSideDone.store(true, std::memory_order_relaxed);
    while (g_FirstSideDone.load(std::memory_order_relaxed))
        std::this_thread::yield();
    pthread_mutex_unlock(mutex);
}

__attribute__((noinline)) void DestroyAHeldPthreadMutexOfOurs(pthread_mutex_t* mutex)
{
    pthread_mutex_destroy(mutex);
}

// A pthread mutex of ours destroyed while another thread holds it, outside any GL call: a misuse
// the driver's line does not hide. The holder lets go (an unlock of the destroyed mutex) only after
// the destruction, and the block is freed after the join.
int MisuseAPthreadMutexOfOursOutsideTheDriver()
{
    pthread_mutex_t* mutex = static_cast<pthread_mutex_t*>(malloc(sizeof(pthread_mutex_t)));
    pthread_mutex_init(mutex, nullptr);
    std::thread holder(HoldAPthreadMutexOfOurs, mutex);
    WaitForTheFirstSide();
    DestroyAHeldPthreadMutexOfOurs(mutex);
    g_FirstSideDone.store(false, std::memory_order_relaxed);
    holder.join();
    free(mutex);
    return 0;
}

__attribute__((noinline)) void WaitOnAPthreadBarrierOfOurs(pthread_barrier_t* barrier)
{
    pthread_barrier_wait(barrier);
    g_FirstSideDone.store(true, std::memory_order_relaxed);
}

__attribute__((noinline)) void DestroyAPthreadBarrierOfOurs(pthread_barrier_t* barrier)
{
    pthread_barrier_destroy(barrier);
}

// A pthread barrier of ours destroyed by a thread that never waited on it, once the thread that did
// says it is through by a flag the sanitizer does not see: the destruction races the waiter's read
// of the barrier inside pthread_barrier_wait. The block is freed only after the join.
int RaceOnAPthreadBarrierDestroyedAfterAnUnorderedWait()
{
    pthread_barrier_t* barrier = static_cast<pthread_barrier_t*>(malloc(sizeof(pthread_barrier_t)));
    pthread_barrier_init(barrier, nullptr, 1);
    std::thread waiter(WaitOnAPthreadBarrierOfOurs, barrier);
    WaitForTheFirstSide();
    DestroyAPthreadBarrierOfOurs(barrier);
    waiter.join();
    free(barrier);
    return 0;
}

__attribute__((noinline)) void WriteManagedMemoryOfOurs(uint8_t* block, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        block[i] = static_cast<uint8_t>(i);
    g_FirstSideDone.store(true, std::memory_order_relaxed);
}
} // namespace

// Functions with the names of the managed runtime's collector's own (a C function's name is the
// frame's whole name), clearing and copying a block through the C library as the collector does,
// and ones whose names only begin with them.
extern "C" __attribute__((noinline)) void sweep_block_for_size(uint8_t* block, size_t size)
{
    memset(block, 0, size);
}
extern "C" __attribute__((noinline)) void sweep_block_for_size_of_ours(uint8_t* block, size_t size)
{
    memset(block, 0, size);
}
extern "C" __attribute__((noinline)) void copy_object_no_checks(uint8_t* block, size_t size)
{
    memcpy(block, block + size, size);
}
extern "C" __attribute__((noinline)) void copy_object_no_checks_of_ours(uint8_t* block, size_t size)
{
    memcpy(block, block + size, size);
}

namespace
{
// A block of ours written on one thread, then cleared or copied into by the given function on
// another, unordered with the write.
int RaceOnABlockSweptOrCopiedInto(void (*clearOrCopy)(uint8_t*, size_t))
{
    constexpr size_t kSize = 256;
    uint8_t* block = static_cast<uint8_t*>(malloc(2 * kSize));
    memset(block + kSize, 7, kSize);
    std::thread writer(WriteManagedMemoryOfOurs, block, kSize);
    WaitForTheFirstSide();
    clearOrCopy(block, kSize);
    writer.join();
    free(block);
    return 0;
}
int RaceOnABlockTheSweepClears()
{
    return RaceOnABlockSweptOrCopiedInto(&sweep_block_for_size);
}
int RaceOnABlockALookalikeOfTheSweepClears()
{
    return RaceOnABlockSweptOrCopiedInto(&sweep_block_for_size_of_ours);
}
int RaceOnABlockTheCopyWrites()
{
    return RaceOnABlockSweptOrCopiedInto(&copy_object_no_checks);
}
int RaceOnABlockALookalikeOfTheCopyWrites()
{
    return RaceOnABlockSweptOrCopiedInto(&copy_object_no_checks_of_ours);
}

struct RaceCase
{
    const char* name;
    int (*run)();
};
const RaceCase kCases[] = {
    {"gl-read", &RaceOnPixelsReadInsideAGLCall},
    {"engine-mutex", &RaceOnAnEngineMutexFreedWhileUsed},
    {"pthread-mutex", &RaceOnAPthreadMutexDestroyedAfterAnUnorderedUnlock},
    {"pthread-barrier", &RaceOnAPthreadBarrierDestroyedAfterAnUnorderedWait},
    {"pthread-mutex-held", &MisuseAPthreadMutexOfOursOutsideTheDriver},
    {"collector-sweep", &RaceOnABlockTheSweepClears},
    {"collector-sweep-lookalike", &RaceOnABlockALookalikeOfTheSweepClears},
    {"collector-copy", &RaceOnABlockTheCopyWrites},
    {"collector-copy-lookalike", &RaceOnABlockALookalikeOfTheCopyWrites},
};

// The functions that make the cases' accesses: a report that names none of them is not of a case's
// race (Mesa's own at a context's end names the case's function that destroys the context, so the
// case functions are not among these).
const char* const kRaceSides[] = {
    "WritePixelsOfOurs", "UploadPixelsOfOurs",
    "UseTheEngineMutex", "FreeTheEngineMutex",
    "LockAndUnlockAPthreadMutexOfOurs", "DestroyAPthreadMutexOfOurs",
    "WaitOnAPthreadBarrierOfOurs", "DestroyAPthreadBarrierOfOurs",
    "HoldAPthreadMutexOfOurs", "DestroyAHeldPthreadMutexOfOurs",
    "WriteManagedMemoryOfOurs",
};

bool Names(const std::string& report, const char* function)
{
    return report.find(function) != std::string::npos;
}

bool NamesARaceSide(const std::string& report)
{
    for (const char* side : kRaceSides)
        if (Names(report, side))
            return true;
    return false;
}

// What a child left: its status, its reports of the cases' races (one text each) and its whole
// output, every report and the suppressions it matched among it.
struct CaseRun
{
    bool exited = false;
    int status = -1;
    std::vector<std::string> reports;
    std::string output;
};

CaseRun RunCase(const std::string& name)
{
    CaseRun run;
    const std::string folder = MakeTemporaryFolderForTest();
    const std::string logBase = folder + "/report";
    const std::string options = std::string("suppressions=") + ZANTH_TSAN_SUPPRESSIONS_FILE +
                                ":halt_on_error=0:exitcode=0:history_size=4:print_suppressions=1:log_path=" + logBase;
    const std::string caseSwitch = kCaseSwitch + name;
    const std::string outputPath = folder + "/output";
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child == 0)
    {
        setenv("TSAN_OPTIONS", options.c_str(), 1);
        // llvmpipe with raster threads of its own, as the player draws.
        unsetenv("LP_NUM_THREADS");
        FILE* output = freopen(outputPath.c_str(), "w", stdout);
        (void)output;
        dup2(STDOUT_FILENO, STDERR_FILENO);
        execl(g_Program, g_Program, caseSwitch.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child)
    {
        run.exited = WIFEXITED(status);
        run.status = run.exited ? WEXITSTATUS(status) : -1;
    }
    run.output = ReadWholeFileForTest(outputPath);
    std::string log;
    if (DIR* listing = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(listing))
            if (strncmp(entry->d_name, "report.", 7) == 0)
                log += ReadWholeFileForTest(folder + "/" + entry->d_name);
        closedir(listing);
    }
    run.output += log;
    for (size_t at = log.find("WARNING: ThreadSanitizer:"); at != std::string::npos;)
    {
        const size_t next = log.find("WARNING: ThreadSanitizer:", at + 1);
        const std::string report = log.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (NamesARaceSide(report))
            run.reports.push_back(report);
        at = next;
    }
    return run;
}

TEST(ThreadSanitizerSuppressions, OurPixelsReadInsideAGLCallWhileAnotherThreadWritesThemAreReported)
{
    if (getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display: the thread-sanitizer command runs this program on its X server";
    const CaseRun run = RunCase("gl-read");
    ASSERT_TRUE(run.exited && run.status == 0) << run.output;
    // The one report names both sides; Mesa's own reports of the frames drawn, where its raster
    // threads' timing makes any, are hidden (the player's runs make them at every present).
    ASSERT_EQ(1u, run.reports.size()) << run.output;
    EXPECT_TRUE(Names(run.reports[0], "WritePixelsOfOurs")) << run.reports[0];
    EXPECT_TRUE(Names(run.reports[0], "UploadPixelsOfOurs")) << run.reports[0];
    EXPECT_TRUE(Names(run.reports[0], "swrast_dri.so")) << "the read is Mesa's, inside the upload\n" << run.reports[0];
}

TEST(ThreadSanitizerSuppressions, AnEngineMutexFreedWhileAnotherThreadStillUsesItIsReported)
{
    const CaseRun run = RunCase("engine-mutex");
    ASSERT_TRUE(run.exited && run.status == 0) << run.output;
    ASSERT_EQ(1u, run.reports.size()) << run.output;
    EXPECT_TRUE(Names(run.reports[0], "FreeTheEngineMutex")) << run.reports[0];
    EXPECT_TRUE(Names(run.reports[0], "UseTheEngineMutex")) << run.reports[0];
}

// The price of the lines that hide Mesa's fence destruction, as the file says: a pthread mutex of
// ours destroyed after another thread's unordered unlock goes unreported, and the report it would
// have made is counted as a matched suppression.
TEST(ThreadSanitizerSuppressions, APthreadMutexOfOursDestroyedAfterAnUnorderedUnlockIsHiddenAsTheFileSays)
{
    const CaseRun run = RunCase("pthread-mutex");
    ASSERT_TRUE(run.exited && run.status == 0) << run.output;
    EXPECT_EQ(0u, run.reports.size()) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("race_top:pthread_mutex_destroy")) << run.output;
}

// The price of the line that hides Mesa's shader cache destroying its barrier: a pthread barrier of
// ours destroyed after another thread's unordered wait goes unreported too.
TEST(ThreadSanitizerSuppressions, APthreadBarrierOfOursDestroyedAfterAnUnorderedWaitIsHiddenAsTheFileSays)
{
    const CaseRun run = RunCase("pthread-barrier");
    ASSERT_TRUE(run.exited && run.status == 0) << run.output;
    EXPECT_EQ(0u, run.reports.size()) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("race_top:pthread_barrier_destroy")) << run.output;
}
// The price of the driver's mutex line stops at the driver: a pthread mutex of ours destroyed while
// another thread of ours holds it is reported, its destruction and the late unlock both.
TEST(ThreadSanitizerSuppressions, APthreadMutexOfOursDestroyedWhileHeldOutsideTheDriverIsReported)
{
    const CaseRun run = RunCase("pthread-mutex-held");
    ASSERT_TRUE(run.exited && run.status == 0) << run.output;
    ASSERT_EQ(2u, run.reports.size()) << run.output;
    EXPECT_NE(std::string::npos, run.reports[0].find("destroy of a locked mutex")) << run.reports[0];
    EXPECT_TRUE(Names(run.reports[0], "DestroyAHeldPthreadMutexOfOurs")) << run.reports[0];
    EXPECT_NE(std::string::npos, run.reports[1].find("unlock of an unlocked mutex")) << run.reports[1];
    EXPECT_TRUE(Names(run.reports[1], "HoldAPthreadMutexOfOurs")) << run.reports[1];
}
// The price of the lines that hide the managed runtime's collector's hand-overs, as the file says:
// a race of ours one of whose sides is a function of exactly the sweep's or the copy's name goes
// unreported, and a function whose name only begins with one of them is still reported.
TEST(ThreadSanitizerSuppressions, ABlockOfOursTheCollectorsSweepOrCopyWritesIsHiddenAndALookalikeIsNot)
{
    const struct
    {
        const char* hidden;
        const char* lookalike;
        const char* line;
        const char* function;
    } collectors[] = {
        {"collector-sweep", "collector-sweep-lookalike", "race:^sweep_block_for_size$", "sweep_block_for_size_of_ours"},
        {"collector-copy", "collector-copy-lookalike", "race:^copy_object_no_checks$", "copy_object_no_checks_of_ours"},
    };
    for (const auto& collector : collectors)
    {
        SCOPED_TRACE(collector.hidden);
        const CaseRun hidden = RunCase(collector.hidden);
        ASSERT_TRUE(hidden.exited && hidden.status == 0) << hidden.output;
        EXPECT_EQ(0u, hidden.reports.size()) << hidden.output;
        EXPECT_NE(std::string::npos, hidden.output.find(collector.line)) << hidden.output;

        const CaseRun lookalike = RunCase(collector.lookalike);
        ASSERT_TRUE(lookalike.exited && lookalike.status == 0) << lookalike.output;
        ASSERT_EQ(1u, lookalike.reports.size()) << lookalike.output;
        EXPECT_TRUE(Names(lookalike.reports[0], collector.function)) << lookalike.reports[0];
        EXPECT_TRUE(Names(lookalike.reports[0], "WriteManagedMemoryOfOurs")) << lookalike.reports[0];
    }
}
} // namespace

// The child's case, before Google Test: the main of this program runs the tests otherwise.
__attribute__((constructor)) static void RunARaceCaseWhenAsked(int argc, char** argv)
{
    g_Program = "/proc/self/exe";
    for (int i = 1; i < argc; ++i)
    {
        if (strncmp(argv[i], kCaseSwitch, sizeof(kCaseSwitch) - 1) != 0)
            continue;
        for (const RaceCase& c : kCases)
            if (strcmp(argv[i] + sizeof(kCaseSwitch) - 1, c.name) == 0)
                exit(c.run()); // exit, not _exit: the sanitizer sums up its suppressions at exit
        exit(2);
    }
}

#!/usr/bin/env python3
"""The check that no test reads the wall clock or waits on it with a time of its own
(wall-clock-check.py): on small trees written here, each side of its rules (the forms of each
language, the functions of the tree that wait through them, which files are tests, the list's
lines), and on this tree with its list."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(HERE, "wall-clock-check.py")

LIST_HEAD = "scope Scripts/\n"

# Lines of a test file and whether the check refuses them.
CPP_LINES = [
    ("    poll(&descriptor, 1, 100);", True),
    # A time the poll is handed by a name is a time all the same; an endless or an immediate one is none.
    ("    poll(&descriptor, 1, kPollMs);", True),
    ("    poll(&descriptor, 1, -1);", False),
    ("    std::this_thread::sleep_for(std::chrono::milliseconds(20));", True),
    ("    cv.wait_until(lock, deadline);", True),
    ("    const auto now = std::chrono::steady_clock::now();", True),
    ("    using Clock = std::chrono::system_clock; Clock::now();", True),
    ("    using Ticks = std::chrono::steady_clock; const auto t = Ticks::now();", True),
    ("    const time_t t = time(nullptr);", True),
    ("    const time_t t = std::time(nullptr);", True),
    ("    usleep(1000);", True),
    ("    nanosleep(&pause, nullptr);", True),
    ("    clock_gettime(CLOCK_MONOTONIC, &now);", True),
    ("    gettimeofday(&now, nullptr);", True),
    ("    if (select(n + 1, &set, nullptr, nullptr, &bound) > 0) {}", True),
    ("    if (select(n + 1, &set, nullptr, nullptr, nullptr) > 0) {}", False),
    # The families of the C library and the kernel, whatever the name within them.
    ("    epoll_pwait2(instance, events, 8, &bound, nullptr);", True),
    ("    epoll_wait(instance, events, 8, -1);", False),
    ("    recvmmsg(descriptor, messages, 8, 0, &bound);", True),
    ("    recvmmsg(descriptor, messages, 8, 0, nullptr);", False),
    ("    pthread_rwlock_timedwrlock(&lock, &deadline);", True),
    ("    mq_timedreceive(queue, buffer, size, nullptr, &deadline);", True),
    ("    io_uring_wait_cqe_timeout(&ring, &entry, &bound);", True),
    ("    timerfd_settime(timer, 0, &period, nullptr);", True),
    ("    syscall(SYS_futex, &word, FUTEX_WAIT, 0, &bound, nullptr, 0);", True),
    ("    syscall(SYS_gettid);", False),
    # The engine's own names, a member of another object, a comment and a message are not the clock.
    ("    clip.time(0.5f);", False),
    ("    manager->poll(events);", False),
    ("    const double t = GetTimeSinceStartup();", False),
    ("    SelectAll(); Poll();", False),
    ("    // a sleep_for here would wait for a time, not an answer", False),
    ('    EXPECT_TRUE(ok) << "the poll() of the socket said nothing";', False),
    ("    /* usleep(100) */ Advance(1);", False),
    ("    const float keyTime = float(times(random));", False),
    ("    const clock_t spent = clock();", True),
    ("    ScopedFrameClock clock(1.0f);", False),
    ("    std::thread sleeper([&] { Run(); });", False),
    ("    const int timed = 3; Use(timed, asleep);", False),
    ("    alarm(480);", False),
    ("    ThreadSleep(0.0005);", True),
    # A macro, a function pointer and a call split over two lines are the calls all the same.
    ("#define NAP usleep", True),
    ("#define PAUSE(ms) std::this_thread::sleep_for(ms)", True),
    ("#define PAUSE_A_BIT sleep", True),
    ("#define FRAMES_A_SECOND 60", False),
    ("    auto nap = &usleep;", True),
    ("    int (*nap)(useconds_t) = usleep;", True),
    ("    const auto now = &::time;", True),
    ("    Measure(&time, &clock);", False),
    ("    usleep\n        (1000);", True),
    ("    const auto now = std::chrono::steady_clock::\n        now();", True),
    # A socket's time-out, an interval timer and a timed wait for a signal wait for a time too.
    ("    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));", True),
    ("    setitimer(ITIMER_REAL, &timer, nullptr);", True),
    ("    sigtimedwait(&set, &info, &bound);", True),
    # A wait the tree does not define, named as one, handed a time; the tree's answer time is none.
    ("    ASSERT_TRUE(PumpUntil([&] { return done; }, 20.0));", True),
    ("    StepUntil(*m_Handler, [] { return false; }, 0.3);", True),
    ("    ASSERT_TRUE(PumpUntil([&] { return level > 0.5; }));", False),
    ("    bool WaitForRequests(size_t count, double seconds)\n    {\n        return StepUntil([&] { return Count() >= count; }, seconds);\n    }", True),
    ("    m_Changed.wait_for(lock, std::chrono::milliseconds(testwait::kAnswerMs), [this] { return m_Raised; });", False),
    ("    void AdvanceSeconds(uint64_t seconds)\n    {\n        m_Clock += seconds;\n    }", False),
    ("    void PauseAndResumeAfter(Tracker& tracker, uint64_t seconds)\n    {\n        tracker.Pause();\n        Advance(seconds);\n    }", False),
]
PYTHON_LINES = [
    ("    time.sleep(0.1)", True),
    ("    deadline = time.monotonic() + 5", True),
    ("    ready = select.select([pipe], [], [], 1)", True),
    ("    ready = select.select([pipe], [], [])", False),
    ("    sleep(1)", True),
    ("    run = subprocess.run(command, timeout=None)", False),
    ("    # time.sleep(1) would pause for a time", False),
    ('    """time.sleep(1) would pause\n    for a time"""', False),
    # A time-out of the script's own, a socket's, an event's and a joined thread's are waits for a time;
    # none, or the tree's answer time, is the bound every wait has.
    ("    run = subprocess.run(command, timeout=5)", True),
    ("    run = subprocess.run(command, timeout=answer_wait.PLAYER_ANSWER_SECONDS)", False),
    ("    connection.settimeout(2.0)", True),
    ("    connection.settimeout(None)", False),
    ("    ready.wait(1)", True),
    ("    ended.wait(timeout=3)", True),
    ("    server.wait()", False),
    ("    worker.join(5)", True),
    ("    worker.join()", False),
    ("    text = \",\".join(parts)", False),
    # Through any alias an import or an assignment gives: a sleep under another name, a module's.
    ("import asyncio\n    asyncio.sleep(0.1)", True),
    ("from time import sleep as nap\n    nap(1)", True),
    ("import time as clock_module\n    clock_module.sleep(1)", True),
    ("import time\nnap = time.sleep", True),
    ("from datetime import datetime\n    stamp = datetime.now()", True),
    ("import datetime\n    stamp = datetime.datetime.utcnow()", True),
    ("import threading\n    threading.Timer(1, done).start()", True),
    ("import time\n    year = time.strftime('%Y', time.gmtime(0))", False),
    ("import time\n    spent = time.process_time()", False),
    ("import os\n    real = os.times()", True),
    ("import time\nclock = time\n    clock.sleep(1)", True),
    # A queue's, a lock's, a future's, an event loop's and a connection's time-outs.
    ("    job = work.get(True, 0.5)", True),
    ("    job = work.get(timeout=0.5)", True),
    ("    value = options.get('seconds', 0.5)", False),
    ("    held = lock.acquire(True, 2)", True),
    ("    answer = future.result(5)", True),
    ("    answer = future.result()", False),
    ("    loop.call_later(1, done)", True),
    ("import socket\n    socket.create_connection(address, 5)", True),
]
SHELL_LINES = [
    ("sleep 1", True),
    ("  for _ in $(seq 10); do test -e f && break; sleep 0.1; done", True),
    ("started=$(date +%s)", True),
    ("year=$(date -d @0 +%Y)", False),
    ("wait_until test -S \"$socket\"", False),
    ("echo 'sleep 1 is what we do not do'", False),
    ("timeout 600 \"$program\"", True),
    ("run \"$name\" timeout 900 \"$program\"", True),
    ("read -t 5 line", True),
    ("[ \"$SECONDS\" -lt 10 ]", True),
    ("curl --max-time 5 \"$url\"", True),
]
CSHARP_LINES = [
    ("    DateTime end = DateTime.Now.AddMilliseconds(waitMs);", True),
    ("    Thread.Sleep(1);", True),
    ("    await Task.Delay(10);", True),
    ("    var watch = Stopwatch.StartNew();", True),
    ("    float now = Time.realtimeSinceStartup;", True),
    ("    float now = Time.time;", False),
    ("    int quiet = Environment.TickCount;", True),
    ("    var timer = new Timer(Tick, null, 0, 100);", True),
    # Any wait handed a number or a TimeSpan; the same waits without one wait for what they wait on.
    ("    signalled.WaitOne(500);", True),
    ("    signalled.WaitOne();", False),
    ("    Monitor.Wait(gate, 500);", True),
    ("    Monitor.Wait(gate);", False),
    ("    worker.Join(500);", True),
    ("    worker.Join();", False),
    ("    string line = string.Join(\",\", parts);", False),
    # A sleep through a using of its class, and a wait of another library's given a whole number.
    ("    Sleep(5);", True),
    ("    body.Sleep();", False),
    ("    PollUntilDone(500);", True),
    ("    PollUntilDone(() => done);", False),
    ("    static NetworkEventType Next(int host, int waitMs)\n    {\n        return Receive(host, waitMs);\n    }", False),
    ("    static bool WaitFor(int host, int waitMs)\n    {\n        Thread.Sleep(waitMs);\n        return true;\n    }", True),
    # A coroutine's wait counts the game's own seconds, which the test's frames drive.
    ("    yield return new WaitForSeconds(0.5f);", False),
    ("    public IEnumerator Wait(float waitSeconds)\n    {\n        yield return new WaitForSeconds(waitSeconds);\n    }", False),
    ("    return AnswerWait.Until(() => Received(host));", False),
]
# Lines of a test support header: it reads no clock and hands no wait a time either.
SUPPORT_LINES = [
    ("    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);", True),
    ("    return testwait::Until([&] { return reached.load(); });", False),
    ("    usleep(50000);", True),
    ("    poll(&descriptor, 1, -1);", False),
    ("    if (m_Changed.wait_for(lock, std::chrono::milliseconds(kAnswerMs), [this] { return m_Raised; }))", False),
    # A sleeping helper whose name says nothing of a wait, and a poll whose time is a named constant.
    ("inline void Nap(int ms)\n{\n    std::this_thread::sleep_for(std::chrono::milliseconds(ms));\n}", True),
    ("constexpr int kPollMs = 50;\ninline bool Readable(int fd)\n{\n    pollfd ready{fd, POLLIN, 0};\n"
     "    return poll(&ready, 1, kPollMs) > 0;\n}", True),
    ("    void SetClock(uint32_t seconds) { g_TestClock = seconds; }", False),
]


def write(root, relative, text):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as written:
        written.write(text)


def check(root, listing=""):
    write(root, "wall-clock-waits.txt", LIST_HEAD + listing)
    run = subprocess.run([sys.executable, SCRIPT, root, os.path.join(root, "wall-clock-waits.txt")],
                         capture_output=True, text=True)
    return run.returncode, run.stdout


def refused_files(output):
    return sorted({line.split(":")[0] for line in output.splitlines()[:-1] if ":" in line})


class RefusalTests(unittest.TestCase):
    def test_each_kind_of_line_is_refused_or_let_through_by_file_and_line(self):
        for relative, lines in (("Lib/ThingTests.cpp", CPP_LINES), ("Tools/ThingTests.py", PYTHON_LINES),
                                ("Scripts/run.sh", SHELL_LINES), ("Lib/Testing/ThingScripts.cs", CSHARP_LINES),
                                ("Lib/Testing/ThingSupport.h", SUPPORT_LINES)):
            for line, refused in lines:
                with self.subTest(line=line), tempfile.TemporaryDirectory() as root:
                    write(root, relative, "first line\n" + line + "\n")
                    status, output = check(root)
                    self.assertEqual(status, 1 if refused else 0, output)
                    if refused:
                        self.assertIn(f"{relative}:", output)
                        self.assertTrue(any(part.strip() in output for part in line.split("\n") if part.strip()), output)

    def test_each_form_written_alone_into_a_tree_of_this_layout_is_refused_naming_its_file(self):
        forms = [
            # A sleeping helper of a support header, named as no wait, and a test that calls it.
            ({"Runtime/Web/Testing/WebSupport.h": "#pragma once\ninline void Nap(int ms)\n{\n"
                                                  "    std::this_thread::sleep_for(std::chrono::milliseconds(ms));\n}\n",
              "Runtime/Web/WebTests.cpp": '#include "Runtime/Web/Testing/WebSupport.h"\nTEST(Web, Naps)\n{\n    Nap(5);\n}\n'},
             ["Runtime/Web/Testing/WebSupport.h", "Runtime/Web/WebTests.cpp"]),
            ({"Runtime/Mono/Managed/Tests/TableTests.cs": "class T\n{\n    void Run() { gate.WaitOne(500); }\n}\n"},
             ["Runtime/Mono/Managed/Tests/TableTests.cs"]),
            # A module of the scripts that a test imports is test support, wherever it lies.
            ({"Tools/SampleDataFolder/sample_runs.py": "import time\n\n\ndef play():\n    time.sleep(1)\n",
              "Tools/SampleDataFolder/SampleRunLogTests.py": "import sample_runs\n\nsample_runs.play()\n"},
             ["Tools/SampleDataFolder/SampleRunLogTests.py", "Tools/SampleDataFolder/sample_runs.py"]),
            # A script a CTest entry runs, and one it sources.
            ({"cmake/Checks.cmake": "add_test(NAME Names COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/check-names.sh)\n",
              "cmake/check-names.sh": ". \"$root/cmake/helpers.sh\"\n", "cmake/helpers.sh": "pause() {\n  sleep 1\n}\n"},
             ["cmake/helpers.sh"]),
            # A folder or a file whose name says test, outside the usual folders.
            ({"Runtime/Screen/TestSelector/SelectorLibrary.cpp": "void Press()\n{\n    usleep(10000);\n}\n"},
             ["Runtime/Screen/TestSelector/SelectorLibrary.cpp"]),
        ]
        for files, expected in forms:
            with self.subTest(files=sorted(files)), tempfile.TemporaryDirectory() as root:
                for relative, text in files.items():
                    write(root, relative, text)
                status, output = check(root)
                self.assertEqual(status, 1)
                self.assertEqual(refused_files(output), expected, output)

    def test_files_that_are_no_tests_are_not_read(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "Lib/Thing.cpp", "void Update()\n{\n    usleep(5);\n}\n")
            write(root, "Tools/Contester/Contest.py", "import time\ntime.sleep(1)\n")
            write(root, "Scripts/notes.txt", "sleep 1\n")
            self.assertEqual(check(root), (0, ""))


class WrapperTests(unittest.TestCase):
    SUPPORT = ("#pragma once\ninline void Nap(int ms)\n{\n    std::this_thread::sleep_for(std::chrono::milliseconds(ms));\n}\n"
               "inline void Stamp(Record& r)\n{\n    r.when = std::chrono::steady_clock::now();\n}\n"
               "inline bool Twice(int ms)\n{\n    Nap(ms);\n    return true;\n}\n")
    TEST = ('#include "Lib/Testing/Support.h"\nTEST(Thing, Waits)\n{\n    Nap(5);\n}\n'
            "TEST(Thing, Stamps)\n{\n    Stamp(record);\n    EXPECT_TRUE(Twice(1));\n}\n")

    def test_a_function_that_reads_or_waits_is_a_wait_wherever_it_is_called_through_its_callers_too(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "Lib/Testing/Support.h", self.SUPPORT)
            write(root, "Lib/ThingTests.cpp", self.TEST)
            status, output = check(root)
            self.assertEqual(status, 1)
            self.assertIn("Lib/ThingTests.cpp:4: Nap (Lib/Testing/Support.h:2, which reads the clock or waits with a "
                          "time: sleep_for): Nap(5);", output)
            self.assertIn("Lib/ThingTests.cpp:8: Stamp (Lib/Testing/Support.h:6, which reads the clock or waits with a "
                          "time: steady_clock::now)", output)
            self.assertIn("Lib/ThingTests.cpp:9: Twice (Lib/Testing/Support.h:10, which calls Nap, which reads the clock "
                          "or waits with a time: sleep_for)", output)
            # Listed, a function is accepted with its calls: a caller of a listed wait waits through it.
            status, output = check(root, "Lib/Testing/Support.h | Nap | paces a sender\n"
                                         "Lib/Testing/Support.h | Stamp | the record's time is the case's\n")
            self.assertEqual(status, 0, output)
            # A file listed accepts what stands in it, not its functions' calls elsewhere.
            status, output = check(root, "Lib/Testing/Support.h | * | the helpers' own\n")
            self.assertEqual(status, 1)
            self.assertEqual(refused_files(output), ["Lib/ThingTests.cpp"], output)
            # The test function that calls one, listed, is accepted as well.
            status, output = check(root, "Lib/Testing/Support.h | * | the helpers' own\n"
                                         "Lib/ThingTests.cpp | Thing.Waits | the case's own pace\n")
            self.assertEqual(status, 1)
            self.assertNotIn(":4:", output)
            self.assertIn("Lib/ThingTests.cpp:8:", output)

    def test_a_call_reaches_a_wait_only_where_its_file_is_included_and_no_function_of_its_own_has_the_name(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "Lib/Testing/Support.h", self.SUPPORT)
            write(root, "Lib/OtherTests.cpp", "TEST(Other, Naps)\n{\n    Nap(5);\n}\n")
            write(root, "Lib/OwnTests.cpp", '#include "Lib/Testing/Support.h"\nvoid Nap(int) {}\n'
                                            "TEST(Own, Naps)\n{\n    Nap(5);\n}\n")
            write(root, "Lib/ObjectTests.cpp", '#include "Lib/Testing/Support.h"\nTEST(Object, Naps)\n{\n    cat.Nap(5);\n}\n')
            status, output = check(root, "Lib/Testing/Support.h | * | the helpers' own\n")
            self.assertEqual((status, output), (0, ""))

    def test_the_engines_own_clock_functions_are_waits_where_a_test_calls_them_and_its_other_functions_are_not(self):
        product = ("#include <time.h>\nnamespace\n{\ndouble ReadClock()\n{\n    timespec now;\n"
                   "    clock_gettime(CLOCK_MONOTONIC, &now);\n    return now.tv_sec + now.tv_nsec * 1e-9;\n}\n}\n"
                   "double SecondsSinceStart()\n{\n    const double now = ReadClock();\n    return now - g_Start;\n}\n"
                   "void Doze(double seconds)\n{\n    timespec pause{0, static_cast<long>(seconds * 1e9)};\n"
                   "    nanosleep(&pause, &pause);\n}\n"
                   "int Update()\n{\n    g_Spent += ReadClock() - g_Last;\n    return g_Frames;\n}\n")
        header = "#pragma once\ndouble SecondsSinceStart();\nvoid Doze(double seconds);\nint Update();\n"
        with tempfile.TemporaryDirectory() as root:
            write(root, "Lib/Clock.cpp", product)
            write(root, "Lib/Clock.h", header)
            # A wait handed no time, or the tree's answer time, waits for no time of its own.
            write(root, "Lib/ClockTests.cpp", '#include "Lib/Clock.h"\nTEST(Clock, Counts)\n{\n    Doze(0.25);\n'
                                              "    EXPECT_GE(SecondsSinceStart(), 0.0);\n    EXPECT_EQ(1, Update());\n"
                                              "    Doze(0);\n    Doze(kAnswerMs);\n}\n")
            status, output = check(root)
            self.assertEqual(status, 1)
            self.assertEqual([line.split(" (")[0] for line in output.splitlines()[:-1]],
                             ["Lib/ClockTests.cpp:4: Doze", "Lib/ClockTests.cpp:5: SecondsSinceStart"])
            self.assertIn("Lib/ClockTests.cpp:4: Doze (Lib/Clock.cpp:16, which reads the clock or waits with a time: "
                          "nanosleep)", output)
            self.assertIn("Lib/ClockTests.cpp:5: SecondsSinceStart (Lib/Clock.cpp:11, which calls ReadClock", output)

    def test_a_script_s_function_is_a_wait_where_it_is_called_through_its_module_and_a_shell_s_where_sourced(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "Tools/Testing/support.py", "import time\n\n\ndef settle():\n    time.sleep(1)\n")
            write(root, "Tools/Testing/SettleTests.py", "import support\nfrom support import settle as calm\n\n"
                                                        "support.settle()\ncalm()\nother.settle()\n")
            write(root, "Scripts/waits.sh", "nap() {\n  sleep 1\n}\n")
            write(root, "Scripts/run.sh", '. "$root/Scripts/waits.sh"\nnap\n')
            write(root, "Scripts/alone.sh", "nap\n")
            status, output = check(root, "Tools/Testing/support.py | * | its own\nScripts/waits.sh | * | its own\n")
            self.assertEqual(status, 1)
            lines = [line.split(": ")[0] for line in output.splitlines()[:-1]]
            self.assertEqual(lines, ["Scripts/run.sh:2", "Tools/Testing/SettleTests.py:4", "Tools/Testing/SettleTests.py:5"],
                             output)

    def test_the_answer_wait_s_own_reads_are_its_own_and_its_calls_take_no_time(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "Tools/Testing/AnswerWait.h", "inline bool Until(const std::function<bool()>& c)\n{\n"
                                                      "    const auto end = std::chrono::steady_clock::now();\n"
                                                      "    std::this_thread::sleep_for(std::chrono::milliseconds(1));\n"
                                                      "    return c();\n}\n")
            write(root, "Tools/Testing/answer_wait.py", "import time\n\n\ndef until(c):\n    time.sleep(0.01)\n")
            write(root, "Tools/Testing/AnswerWait.cs", "class AnswerWait { static bool Until() { Thread.Sleep(1); } }\n")
            write(root, "Lib/ThingTests.cpp", '#include "Tools/Testing/AnswerWait.h"\nTEST(A, B)\n{\n'
                                              "    EXPECT_TRUE(Until([] { return true; }));\n}\n")
            write(root, "Tools/Testing/ThingTests.py", "import answer_wait\nanswer_wait.until(lambda: True)\n")
            self.assertEqual(check(root), (0, ""))


class ListTests(unittest.TestCase):
    def test_a_listed_function_or_class_accepts_its_uses_and_a_line_that_accepts_nothing_fails(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "Lib/ThingTests.cpp", "TEST(Thing, Polls)\n{\n    poll(&d, 1, 10);\n}\n"
                                              "TEST(Thing, Sleeps)\n{\n    usleep(5);\n}\n"
                                              "struct Pacer\n{\n    void Pace() { usleep(1); }\n    Clock::time_point start = "
                                              "std::chrono::steady_clock::now();\n};\n")
            status, output = check(root)
            self.assertEqual(status, 1)
            self.assertIn("Lib/ThingTests.cpp:3: poll with a time: poll(&d, 1, 10);", output)
            self.assertIn("Lib/ThingTests.cpp:7: usleep: usleep(5);", output)
            self.assertIn("Lib/ThingTests.cpp:11:", output)
            self.assertIn("Lib/ThingTests.cpp:12:", output)
            status, output = check(root, "Lib/ThingTests.cpp | Thing.Polls | the case tests poll itself\n"
                                         "Lib/ThingTests.cpp | Pacer | a pace of its own\n")
            self.assertEqual(status, 1)
            self.assertEqual([line.split(": ")[0] for line in output.splitlines()[:-1]], ["Lib/ThingTests.cpp:7"])
            status, output = check(root, "Lib/ThingTests.cpp | Thing.Polls | the case tests poll itself\n"
                                         "Lib/ThingTests.cpp | Pacer | a pace of its own\n"
                                         "Lib/ThingTests.cpp | Thing.Sleeps | the sleep is tested\n"
                                         "Lib/ThingTests.cpp | Thing.Gone | no such case\n"
                                         "Lib/OtherTests.cpp | * | no such file\n")
            self.assertEqual(status, 1)
            first_listed = LIST_HEAD.count("\n") + 1
            self.assertEqual(output.splitlines()[:-1], [
                f"{root}/wall-clock-waits.txt:{first_listed + 3}: accepts nothing any more (Lib/ThingTests.cpp | Thing.Gone)",
                f"{root}/wall-clock-waits.txt:{first_listed + 4}: accepts nothing any more (Lib/OtherTests.cpp | *)"])

    def test_a_folder_or_a_whole_file_listed_accepts_every_use_in_it_and_nothing_beside(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "Swept/Deep/ThingTests.cpp", "    usleep(5);\n    time(nullptr);\n")
            write(root, "SweptAlso/OneTests.cpp", "    usleep(5);\n")
            write(root, "Kept/WholeTests.cpp", "    usleep(5);\n")
            status, output = check(root, "Swept/ | * | being swept on another branch\n"
                                         "Kept/WholeTests.cpp | * | being swept on another branch\n")
            self.assertEqual(status, 1)
            self.assertEqual(refused_files(output), ["SweptAlso/OneTests.cpp"])

    def test_a_line_without_its_three_fields_or_a_folder_with_a_function_is_refused(self):
        for line, message in (("Lib/ThingTests.cpp | usleep(5);\n", "a line is FILE | FUNCTION | REASON"),
                              ("Lib/ThingTests.cpp | Thing.Case |\n", "a line is FILE | FUNCTION | REASON"),
                              ("Lib/ | Thing.Case | a folder\n", "a folder (ending in /) takes the function *")):
            with self.subTest(line=line), tempfile.TemporaryDirectory() as root:
                write(root, "Lib/ThingTests.cpp", "TEST(Thing, Case)\n{\n    usleep(5);\n}\n")
                status, output = check(root, line)
                self.assertEqual(status, 1)
                self.assertIn(message, output)


class ThisTreeTests(unittest.TestCase):
    def test_the_tree_s_tests_keep_only_the_listed_clock_uses(self):
        run = subprocess.run([sys.executable, SCRIPT, ROOT], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout)


if __name__ == "__main__":
    unittest.main()

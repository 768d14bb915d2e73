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
    # The answer time through a name the file gives nothing else; a name given another time too, or
    # changed, or a function's parameter, holds a time of its own.
    ("    const auto answer = std::chrono::milliseconds(TransportTest::kAnswerMs);\n"
     "    cv.wait_for(l, answer, [&] { return done; });", False),
    ("    const int answerMs = testwait::kAnswerMs;\n    poll(&descriptor, 1, answerMs);", False),
    ("    const int seconds = testwait::kAnswerMs / 1000;\n    std::this_thread::sleep_for(std::chrono::seconds(1));", True),
    ("    using namespace std::chrono;\n    const int seconds = testwait::kAnswerMs / 1000;\n"
     "    std::this_thread::sleep_for(seconds(1));", True),
    ("    const auto answer = std::chrono::milliseconds(kAnswerMs);\n"
     "    cv.wait_for(l, std::chrono::milliseconds(50), [&] { return done; });", True),
    ("    const auto answer = std::chrono::milliseconds(50);\n    cv.wait_for(l, answer, [&] { return done; });", True),
    ("    auto answer = std::chrono::milliseconds(kAnswerMs);\n    answer /= 10;\n"
     "    cv.wait_for(l, answer, [&] { return done; });", True),
    ("    bool Settled(std::chrono::milliseconds answer)\n    {\n        return cv.wait_for(l, answer, [&] { return done; });\n    }",
     True),
    # An object of a clock's type reads it as its class does; an object of another type's now() does not.
    ("    std::chrono::steady_clock clock;\n    while (clock.now() < end) {}", True),
    ("    using Ticks = std::chrono::steady_clock;\n    Ticks ticks;\n    const auto t = ticks.now();", True),
    ("    auto wall = std::chrono::system_clock{};\n    const auto t = wall.now();", True),
    ("    DrivenClock clock;\n    const auto t = clock.now();", False),
    # An alarm that a wait for a signal in the same function waits out; an alarm alone, or disarmed.
    ("    alarm(1);\n    pause();", True),
    ("    alarm(0);\n    for (;;)\n        pause();", False),
    ("void Arm()\n{\n    alarm(480);\n}\nvoid Block()\n{\n    pause();\n}", False),
    # A sleep handed on as an argument sleeps where it is called.
    ("    RunWith(usleep, 1000);", True),
    ("    std::thread napper(nanosleep, &pause, nullptr);", True),
    ("    Measure(time, clock);", False),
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
    # A child's time-out as communicate's second argument; none without it.
    ("    out, _ = child.communicate(b\"\", 30)", True),
    ("    out, _ = child.communicate(b\"\")", False),
    # The answer time through a name the file gives nothing else.
    ("import answer_wait\nlimit = answer_wait.ANSWER_SECONDS\n    proc.wait(timeout=limit)", False),
    ("limit = 5\n    proc.wait(timeout=limit)", True),
    ("import answer_wait\nlimit = answer_wait.ANSWER_SECONDS\nlimit = 5\n    proc.wait(timeout=limit)", True),
    ("def stop(proc, limit):\n    proc.wait(timeout=limit)", True),
    ("import answer_wait\nlimit = answer_wait.ANSWER_SECONDS\nfor limit in (1, 2):\n    proc.wait(timeout=limit)", True),
    # A string's join joins texts whatever their names; a thread's join with a time waits.
    ("    text = \", \".join(delays)", False),
    ("separator = \", \"\n    text = separator.join(delays)", False),
    ("    worker.join(delay)", True),
    # A module's wait for what it is handed takes its time second, or as timeout=.
    ("import concurrent.futures\n    done, _ = concurrent.futures.wait(fs)", False),
    ("import concurrent.futures\n    done, _ = concurrent.futures.wait(fs, 5)", True),
    ("from concurrent import futures\n    done, _ = futures.wait(fs, timeout=5)", True),
    ("from concurrent.futures import wait\n    done, _ = wait(fs)", False),
    ("from concurrent.futures import wait\n    done, _ = wait(fs, 0.5)", True),
    # A time-out in a dictionary a call unpacks, written there or given to a name it unpacks.
    ("    subprocess.run(command, **{\"timeout\": 0.5})", True),
    ("    subprocess.run(command, **{\"timeout\": None})", False),
    ("options = {\"check\": True, \"timeout\": 5}\n    subprocess.run(command, **options)", True),
    ("    record = {\"timeout\": 5}", False),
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
    # read's time beside its letter, among others, or as the next word.
    ("read -t0.5 line", True),
    ("read -rt5 line", True),
    ("read -r line", False),
    ("read -p 'name? ' line", False),
    # The answer time through a name the script gives nothing else.
    ("limit=$zanth_answer_seconds\ncurl --max-time \"$limit\" \"$url\"", False),
    ("limit=5\ncurl --max-time \"$limit\" \"$url\"", True),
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
    # A query's Join takes the other sequence and its keys; a thread's takes its time alone.
    ("    var pairs = orders.Join(customers, o => o.Customer, c => c.Id, (o, c) => c.Name);", False),
    # A cancellation token is no time; a time beside it is.
    ("    void Run(Task task, CancellationToken token)\n    {\n        task.Wait(token);\n    }", False),
    ("    task.Wait(cancel.Token);", False),
    ("    var token = cancel.Token;\n    task.Wait(token);", False),
    ("    task.Wait(500, cancel.Token);", True),
    ("    task.Wait(waitMs);", True),
    # A script's own Wait counts its frames: its body says whether it waits, not its name.
    ("    IEnumerator Wait(int frames)\n    {\n        for (int i = 0; i < frames; ++i)\n            yield return null;\n    }\n"
     "    IEnumerator Start()\n    {\n        yield return Wait(3);\n    }", False),
    ("    IEnumerator Wait(int milliseconds)\n    {\n        Thread.Sleep(milliseconds);\n        yield return null;\n    }\n"
     "    IEnumerator Start()\n    {\n        yield return Wait(3);\n    }", True),
    ("    IEnumerator Start()\n    {\n        yield return Wait(3);\n    }", True),
]
# Lines of a CMake script that CTest runs.
CMAKE_LINES = [
    ("execute_process(COMMAND ${program} TIMEOUT 5 RESULT_VARIABLE rc)", True),
    ("execute_process(COMMAND ${program} RESULT_VARIABLE rc)", False),
    ("execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)", True),
    ("execute_process(COMMAND ${CMAKE_COMMAND} -E copy a b)", False),
    ("execute_process(COMMAND sleep 1)", True),
    ("string(TIMESTAMP now)", True),
    ("string(TOUPPER ${name} upper)", False),
    ("# string(TIMESTAMP now) would read the clock", False),
    ("message(STATUS \"a TIMEOUT is what this script never gives\")", False),
    ("message(STATUS \"execute_process(COMMAND sleep 1) is what this script never runs\")", False),
    ("function(settle)\n  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)\nendfunction()\nsettle()", True),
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
                                ("Lib/Testing/ThingSupport.h", SUPPORT_LINES), ("Lib/Testing/check.cmake", CMAKE_LINES)):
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
            # A CMake script a CTest entry runs (with -P, or handed to it), and one it includes.
            ({"cmake/Checks.cmake": "add_test(NAME Rows COMMAND ${CMAKE_COMMAND} -DWRITER=${PROJECT_SOURCE_DIR}/cmake/Writer.cmake\n"
                                    "         -P ${PROJECT_SOURCE_DIR}/cmake/CheckRows.cmake)\n",
              "cmake/CheckRows.cmake": 'include("${CMAKE_CURRENT_LIST_DIR}/RowHelpers.cmake")\n'
                                       "execute_process(COMMAND ${WRITER} TIMEOUT 30)\n",
              "cmake/RowHelpers.cmake": "execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)\n",
              "cmake/Writer.cmake": "string(TIMESTAMP stamp)\n"},
             ["cmake/CheckRows.cmake", "cmake/RowHelpers.cmake", "cmake/Writer.cmake"]),
            # A fuzz target and its seed writer, which CTest runs as it runs tests.
            ({"Tools/Fuzz/ThingFuzzer.cpp": "int LLVMFuzzerTestOneInput(const uint8_t*, size_t)\n{\n    usleep(10);\n    return 0;\n}\n",
              "Tools/Fuzz/FuzzSeedFiles.h": "inline void Settle()\n{\n    usleep(10);\n}\n"},
             ["Tools/Fuzz/FuzzSeedFiles.h", "Tools/Fuzz/ThingFuzzer.cpp"]),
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
            write(root, "Tools/Fuzzy/Match.cpp", "void Match()\n{\n    usleep(5);\n}\n")
            write(root, "cmake/Configure.cmake", "execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)\n")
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

    def test_a_listed_function_is_accepted_for_its_own_body_and_at_the_calls_its_line_names(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "Lib/Testing/Support.h", self.SUPPORT)
            write(root, "Lib/ThingTests.cpp", self.TEST)
            # Another includer of the header sleeps as long as it likes through the listed helper.
            write(root, "Lib/OtherTests.cpp", '#include "Lib/Testing/Support.h"\nTEST(Other, Naps)\n{\n    Nap(5000);\n}\n')
            bodies = "Lib/Testing/Support.h | Nap | paces a sender\nLib/Testing/Support.h | Stamp | the record's time is the case's\n"
            status, output = check(root, bodies)
            self.assertEqual(status, 1)
            self.assertEqual([line.split(": ")[0] for line in output.splitlines()[:-1]],
                             ["Lib/OtherTests.cpp:4", "Lib/Testing/Support.h:12", "Lib/ThingTests.cpp:4",
                              "Lib/ThingTests.cpp:8", "Lib/ThingTests.cpp:9"], output)
            # The calls a line names, by file or by file and function, are accepted, and their callers
            # wait through them no more; the others are refused still.
            named = ("Lib/Testing/Support.h | Nap from Lib/Testing/Support.h:Twice, Lib/ThingTests.cpp:Thing.Waits | "
                     "paces a sender\nLib/Testing/Support.h | Stamp from Lib/ | the record's time is the case's\n")
            status, output = check(root, named)
            self.assertEqual(status, 1)
            self.assertEqual(refused_files(output), ["Lib/OtherTests.cpp"], output)
            # A caller's own line accepts the call that stands in it, but the caller stays a wait.
            status, output = check(root, "Lib/Testing/Support.h | Nap from Lib/ThingTests.cpp | paces a sender\n"
                                         "Lib/Testing/Support.h | Stamp from Lib/ThingTests.cpp | the case's\n"
                                         "Lib/Testing/Support.h | Twice | its nap is its own\n"
                                         "Lib/OtherTests.cpp | Other.Naps | the case's own pace\n")
            self.assertEqual(status, 1)
            self.assertEqual([line.split(": ")[0] for line in output.splitlines()[:-1]], ["Lib/ThingTests.cpp:9"], output)

    def test_a_call_reaches_a_wait_only_where_its_file_is_included_and_no_function_of_its_own_has_the_name(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "Lib/Testing/Support.h", self.SUPPORT)
            write(root, "Lib/OtherTests.cpp", "TEST(Other, Naps)\n{\n    Nap(5);\n}\n")
            write(root, "Lib/OwnTests.cpp", '#include "Lib/Testing/Support.h"\nvoid Nap(int) {}\n'
                                            "TEST(Own, Naps)\n{\n    Nap(5);\n}\n")
            write(root, "Lib/ObjectTests.cpp", '#include "Lib/Testing/Support.h"\nTEST(Object, Naps)\n{\n    cat.Nap(5);\n}\n')
            status, output = check(root, "Lib/Testing/Support.h | Nap from Lib/Testing/Support.h | the helpers' own\n"
                                         "Lib/Testing/Support.h | Stamp | the helpers' own\n")
            self.assertEqual((status, output), (0, ""))

    def test_a_call_that_may_be_of_two_waits_is_accepted_where_the_list_names_it_for_both(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "Lib/Testing/Support.h", self.SUPPORT)
            write(root, "Lib/Testing/Other.h", "#pragma once\ninline void Nap(long ms)\n{\n    usleep(ms * 1000);\n}\n")
            write(root, "Lib/ThingTests.cpp", '#include "Lib/Testing/Support.h"\n#include "Lib/Testing/Other.h"\n'
                                              "void Settle()\n{\n    Nap(5);\n}\nTEST(Thing, Settles)\n{\n    Settle();\n}\n")
            bodies = ("Lib/Testing/Support.h | Nap from Lib/Testing/Support.h, Lib/ThingTests.cpp | its own\n"
                      "Lib/Testing/Support.h | Stamp | its own\n")
            status, output = check(root, bodies + "Lib/Testing/Other.h | Nap | its own\n")
            self.assertEqual([line.split(": ")[0] for line in output.splitlines()[:-1]],
                             ["Lib/ThingTests.cpp:5", "Lib/ThingTests.cpp:9"], output)
            status, output = check(root, bodies + "Lib/Testing/Other.h | Nap from Lib/ThingTests.cpp:Settle | its own\n")
            self.assertEqual((status, output), (0, ""))

    def test_a_declaration_without_a_body_calls_nothing(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "Lib/Testing/Pacer.h", "class Pacer\n{\npublic:\n    explicit Pacer(int ms) { usleep(ms); }\n"
                                               "    Pacer(const Pacer&) = delete;\n    Pacer& operator=(const Pacer&) = default;\n};\n")
            self.assertEqual(check(root, "Lib/Testing/Pacer.h | Pacer::Pacer | its own pace\n"), (0, ""))

    def test_a_csharp_call_reaches_a_function_of_its_class_its_bases_or_an_object_declared_of_it(self):
        with tempfile.TemporaryDirectory() as root:
            folder = "Runtime/Mono/Testing/"
            # A script's own Wait of frames, and a Start that waits (listed): a thread's Start is none of it.
            write(root, folder + "FrameScripts.cs", "public class FrameScripts\n{\n    IEnumerator Wait(int frames)\n    {\n"
                                                    "        yield return null;\n    }\n    IEnumerator Start()\n    {\n"
                                                    "        yield return Wait(3);\n        Thread.Sleep(1);\n    }\n}\n")
            write(root, folder + "Pacer.cs", "public class Pacer\n{\n    public void Settle()\n    {\n        Thread.Sleep(5);\n    }\n}\n"
                                             "public class Slow : Pacer\n{\n    void Go()\n    {\n        Settle();\n    }\n}\n"
                                             "public class Unrelated\n{\n    void Go()\n    {\n        Settle();\n    }\n}\n")
            write(root, folder + "Program.cs", "void Settle()\n{\n    Thread.Sleep(5);\n}\nSettle();\n")
            write(root, folder + "ScriptingTests.cs", "public class ScriptingTests\n{\n    void Run()\n    {\n"
                                                      "        Thread thread = new Thread(() => {});\n        thread.Start();\n"
                                                      "        thread.Join();\n        Pacer pacer = new Pacer();\n"
                                                      "        pacer.Settle();\n        var other = new Other();\n"
                                                      "        other.Settle();\n        Pacer.Settle();\n    }\n}\n")
            status, output = check(root, folder + "Pacer.cs | Pacer.Settle | the pacer's own sleep\n" +
                                   folder + "Program.cs | Settle | the program's own sleep\n" +
                                   folder + "FrameScripts.cs | FrameScripts.Start | the script's own pause\n")
            self.assertEqual(status, 1)
            self.assertEqual([line.split(": ")[0] for line in output.splitlines()[:-1]],
                             [folder + "Pacer.cs:12", folder + "Program.cs:5", folder + "ScriptingTests.cs:9",
                              folder + "ScriptingTests.cs:12"], output)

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
            status, output = check(root, "Tools/Testing/support.py | settle | its own\nScripts/waits.sh | nap | its own\n")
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
                                         "Lib/OtherTests.cpp | Other.Case | no such file\n")
            self.assertEqual(status, 1)
            first_listed = LIST_HEAD.count("\n") + 1
            self.assertEqual(output.splitlines()[:-1], [
                f"{root}/wall-clock-waits.txt:{first_listed + 3}: accepts nothing any more (Lib/ThingTests.cpp | Thing.Gone)",
                f"{root}/wall-clock-waits.txt:{first_listed + 4}: accepts nothing any more (Lib/OtherTests.cpp | Other.Case)"])

    def test_a_script_s_top_level_is_named_apart_from_its_functions(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "Scripts/run.sh", "sleep 1\nnap() {\n  sleep 2\n}\n")
            write(root, "Tools/Testing/ThingTests.py", "import time\n\n\ndef nap():\n    time.sleep(2)\n\n\ntime.sleep(1)\n")
            status, output = check(root, "Scripts/run.sh | (top level) | the script's own pause\n"
                                         "Tools/Testing/ThingTests.py | (top level) | the script's own pause\n")
            self.assertEqual(status, 1)
            self.assertEqual([line.split(": ")[0] for line in output.splitlines()[:-1]],
                             ["Scripts/run.sh:3", "Tools/Testing/ThingTests.py:5"], output)
            status, output = check(root, "Scripts/run.sh | nap | its own\nTools/Testing/ThingTests.py | nap | its own\n")
            self.assertEqual([line.split(": ")[0] for line in output.splitlines()[:-1]],
                             ["Scripts/run.sh:1", "Tools/Testing/ThingTests.py:8"], output)

    def test_a_call_a_line_names_that_the_tree_no_longer_makes_fails(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "Lib/Testing/Support.h", WrapperTests.SUPPORT)
            write(root, "Lib/ThingTests.cpp", '#include "Lib/Testing/Support.h"\nTEST(Thing, Waits)\n{\n    Nap(5);\n}\n')
            status, output = check(root, "Lib/Testing/Support.h | Nap from Lib/Testing/Support.h, Lib/ThingTests.cpp:Thing.Waits, "
                                         "Lib/GoneTests.cpp | paces a sender\nLib/Testing/Support.h | Stamp | its own\n")
            self.assertEqual(status, 1)
            first_listed = LIST_HEAD.count("\n") + 1
            self.assertEqual(output.splitlines()[:-1], [
                f"{root}/wall-clock-waits.txt:{first_listed}: no call of Nap stands in Lib/GoneTests.cpp any more"])

    def test_a_line_without_its_three_fields_or_one_of_a_whole_file_folder_or_anywhere_is_refused(self):
        whole = "not a whole file or folder"
        for line, message in (("Lib/ThingTests.cpp | usleep(5);\n", "a line is FILE | FUNCTION | REASON"),
                              ("Lib/ThingTests.cpp | Thing.Case |\n", "a line is FILE | FUNCTION | REASON"),
                              ("Lib/ | * | a folder\n", whole), ("Lib/ | Thing.Case | a folder\n", whole),
                              ("Lib/ThingTests.cpp | * | the whole file\n", whole),
                              ("Lib/*Tests.cpp | Thing.Case | a glob\n", whole),
                              ("Lib/ThingTests.cpp | Thing.Case from * | anywhere\n", "not from anywhere"),
                              ("Lib/ThingTests.cpp | Thing.Case from Lib/A.cpp, | a caller left out\n", "not from anywhere")):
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

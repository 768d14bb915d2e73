#!/usr/bin/env python3
"""The check that no test file waits on or reads the wall clock itself (wall-clock-check.py): on small
trees written here, each side of its rules, and on this tree with its list."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(HERE, "wall-clock-check.py")

LIST_HEAD = """scope *Tests.cpp
scope *Tests.py
scope Scripts/*.sh
scope */Testing/*.cs
support */Testing/*.h
unread Scripts/wait.sh
unread Lib/Testing/OneWait.h
"""

# Lines of a test file and whether the check refuses them.
CPP_LINES = [
    ("    poll(&descriptor, 1, 100);", True),
    ("    std::this_thread::sleep_for(std::chrono::milliseconds(20));", True),
    ("    cv.wait_until(lock, deadline);", True),
    ("    const auto now = std::chrono::steady_clock::now();", True),
    ("    using Clock = std::chrono::system_clock; Clock::now();", True),
    ("    const time_t t = time(nullptr);", True),
    ("    const time_t t = std::time(nullptr);", True),
    ("    usleep(1000);", True),
    ("    nanosleep(&pause, nullptr);", True),
    ("    clock_gettime(CLOCK_MONOTONIC, &now);", True),
    ("    gettimeofday(&now, nullptr);", True),
    ("    if (select(n + 1, &set, nullptr, nullptr, &bound) > 0) {}", True),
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
    # A number of time handed to a wait of the test support, or a wait of the test's own that takes one.
    ("    ASSERT_TRUE(PumpUntil([&] { return done; }, 20.0));", True),
    ("    StepUntil(*m_Handler, [] { return false; }, 0.3);", True),
    ("    ASSERT_TRUE(PumpUntil([&] { return level > 0.5; }));", False),
    ("    bool WaitForRequests(size_t count, double seconds)\n    {\n        return StepUntil([&] { return Count() >= count; }, seconds);\n    }", True),
    ("    void AdvanceSeconds(uint64_t seconds)\n    {\n        m_Clock += seconds;\n    }", False),
    ("    void PauseAndResumeAfter(Tracker& tracker, uint64_t seconds)\n    {\n        tracker.Pause();\n        Advance(seconds);\n    }", False),
]
PYTHON_LINES = [
    ("    time.sleep(0.1)", True),
    ("    deadline = time.monotonic() + 5", True),
    ("    ready = select.select([pipe], [], [], 1)", True),
    ("    sleep(1)", True),
    ("    run = subprocess.run(command, timeout=None)", False),
    ("    # time.sleep(1) would pause for a time", False),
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
]
SHELL_LINES = [
    ("sleep 1", True),
    ("  for _ in $(seq 10); do test -e f && break; sleep 0.1; done", True),
    ("started=$(date +%s)", True),
    ("wait_until test -S \"$socket\"", False),
    ("echo 'sleep 1 is what we do not do'", False),
]


def write(root, relative, text):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as written:
        written.write(text)


def check(root, listing):
    write(root, "wall-clock-waits.txt", LIST_HEAD + listing)
    run = subprocess.run([sys.executable, SCRIPT, root, os.path.join(root, "wall-clock-waits.txt")],
                         capture_output=True, text=True)
    return run.returncode, run.stdout


# Lines of a C# test script.
CSHARP_LINES = [
    ("    DateTime end = DateTime.Now.AddMilliseconds(waitMs);", True),
    ("    Thread.Sleep(1);", True),
    ("    int quiet = Environment.TickCount;", True),
    ("    static NetworkEventType Next(int host, int waitMs)\n    {\n        return Receive(host, waitMs);\n    }", False),
    ("    static bool WaitFor(int host, int waitMs)\n    {\n        Thread.Sleep(waitMs);\n        return true;\n    }", True),
    # A coroutine's wait counts the game's own seconds, which the test's frames drive.
    ("    yield return new WaitForSeconds(0.5f);", False),
    ("    public IEnumerator Wait(float waitSeconds)\n    {\n        yield return new WaitForSeconds(waitSeconds);\n    }", False),
    ("    return AnswerWait.Until(() => Received(host));", False),
]
# Lines of a test support header: it may read the clock for its waits' bound, the tree's answer
# time, but hands no wait a time of its own.
SUPPORT_LINES = [
    ("    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);", False),
    ("    return testwait::Until([&] { return reached.load(); });", False),
    ("    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);", True),
    ("    usleep(50000);", True),
    ("    ThreadSleep(0.001);", True),
    ("    poll(&descriptor, 1, 100);", True),
    ("    poll(&descriptor, 1, -1);", False),
    ("    if (m_Changed.wait_for(lock, std::chrono::milliseconds(kAnswerMs), [this] { return m_Raised; }))", False),
    ("inline bool StepUntil(Handler& handler, const std::function<bool()>& condition, double seconds = 120.0)\n{\n"
     "    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));\n"
     "    return Loop(handler, condition, end);\n}", True),
    ("    bool WaitForSubscriptions(const std::string& device, int count, int timeoutMs);", True),
    ("    bool WaitForSubscriptions(const std::string& device, int count);", False),
    ("    void SetClock(uint32_t seconds) { g_TestClock = seconds; }", False),
]


class RefusalTests(unittest.TestCase):
    def test_each_kind_of_line_is_refused_or_let_through_by_file_and_line(self):
        for relative, lines in (("Lib/ThingTests.cpp", CPP_LINES), ("Tools/ThingTests.py", PYTHON_LINES),
                                ("Scripts/run.sh", SHELL_LINES), ("Lib/Testing/ThingScripts.cs", CSHARP_LINES),
                                ("Lib/Testing/ThingSupport.h", SUPPORT_LINES)):
            for line, refused in lines:
                with self.subTest(line=line), tempfile.TemporaryDirectory() as root:
                    write(root, relative, "first line\n" + line + "\n")
                    status, output = check(root, "")
                    self.assertEqual(status, 1 if refused else 0, output)
                    if refused:
                        self.assertIn(f"{relative}:2: ", output)
                        self.assertIn(line.split("\n")[0].strip(), output)

    def test_a_poll_or_sleep_for_written_into_a_test_is_refused_and_accepted_once_listed(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "Lib/ThingTests.cpp", "TEST(A, B)\n{\n    poll(&d, 1, 10);\n    std::this_thread::sleep_for(t);\n}\n")
            status, output = check(root, "")
            self.assertEqual(status, 1)
            self.assertIn("Lib/ThingTests.cpp:3: poll in a test: poll(&d, 1, 10);", output)
            self.assertIn("Lib/ThingTests.cpp:4: sleep_for in a test:", output)
            status, output = check(root, "Lib/ThingTests.cpp | poll(&d, 1, 10); | the case tests poll itself\n")
            self.assertEqual(status, 1)
            self.assertNotIn(":3:", output)
            self.assertIn(":4:", output)
            status, output = check(root, "Lib/ThingTests.cpp | poll(&d, 1, 10); | the case tests poll itself\n"
                                         "Lib/ThingTests.cpp | std::this_thread::sleep_for(t); | the sleep is tested\n")
            self.assertEqual(status, 0, output)

    def test_a_listed_line_of_another_file_or_text_accepts_nothing_and_fails(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "Lib/ThingTests.cpp", "    usleep(5);\n")
            write(root, "Lib/OtherTests.cpp", "    usleep(6);\n")
            status, output = check(root, "Lib/OtherTests.cpp | usleep(5); | wrong file\n"
                                         "Lib/OtherTests.cpp | usleep(6); | right\n")
            self.assertEqual(status, 1)
            self.assertIn("Lib/ThingTests.cpp:1: usleep", output)
            first_listed = LIST_HEAD.count("\n") + 1
            self.assertIn(f"wall-clock-waits.txt:{first_listed}: accepts nothing any more (Lib/OtherTests.cpp | usleep(5);)",
                          output)

    def test_a_folder_or_a_whole_file_listed_accepts_every_line_of_it_and_nothing_beside(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "Swept/Deep/ThingTests.cpp", "    usleep(5);\n    time(nullptr);\n")
            write(root, "SweptAlso/OneTests.cpp", "    usleep(5);\n")
            write(root, "Kept/WholeTests.cpp", "    usleep(5);\n")
            status, output = check(root, "Swept/ | * | being swept on another branch\n"
                                         "Kept/WholeTests.cpp | * | being swept on another branch\n")
            self.assertEqual(status, 1)
            self.assertEqual([line.split(":")[0] for line in output.splitlines()[:-1]], ["SweptAlso/OneTests.cpp"])

    def test_files_outside_the_scope_and_the_one_wait_are_not_read_and_support_only_for_times_handed_to_waits(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "Lib/Testing/OneWait.h", "    usleep(5);\n")
            write(root, "Lib/Thing.cpp", "    usleep(5);\n")
            write(root, "Scripts/wait.sh", "sleep 0.1\n")
            write(root, "Lib/Testing/Waits.h", "    const auto now = std::chrono::steady_clock::now();\n")
            self.assertEqual(check(root, ""), (0, ""))
            write(root, "Lib/Testing/Waits.h", "    const auto now = std::chrono::steady_clock::now();\n    usleep(5);\n")
            status, output = check(root, "")
            self.assertEqual(status, 1)
            self.assertIn("Lib/Testing/Waits.h:2: a time handed to usleep in the test support: usleep(5);", output)
            self.assertNotIn("Waits.h:1:", output)

    def test_a_line_without_a_reason_is_refused(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "Lib/ThingTests.cpp", "    usleep(5);\n")
            status, output = check(root, "Lib/ThingTests.cpp | usleep(5);\n")
            self.assertEqual(status, 1)
            self.assertIn("a line is FILE | CODE | REASON", output)


class ThisTreeTests(unittest.TestCase):
    def test_the_tree_s_test_files_keep_only_the_listed_waits(self):
        run = subprocess.run([sys.executable, SCRIPT, ROOT], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout)


if __name__ == "__main__":
    unittest.main()

#pragma once
// Test support: a bound of its own for a call that a fault would turn into an endless loop on the
// test's thread, where no assertion can ever run. While the watchdog lives, a thread of its own
// waits; when the bound passes first, it names the running case and what did not end, as a failed
// case's line of the test program ("[  FAILED  ] Suite.Case: ..."), and ends the test program with
// status 1, long before the test runner's own limit. Destroying it in time disarms it.
//
// A call that can tell it will never return (it has slept for want of an answer that its host
// already handed it, the peer that would answer has gone) gives the watchdog that sign as `never`:
// the watchdog then ends the program as soon as the sign holds, and the case is named in a moment
// instead of at the bound. The sign is asked on the watchdog's thread, a millisecond apart.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

class TestWatchdog
{
public:
    TestWatchdog(const char* what, std::chrono::seconds bound, std::function<bool()> never = {})
        : m_What(what), m_Case(RunningCase())
    {
        m_Thread = std::thread([this, bound, never] {
            const auto giveUp = std::chrono::steady_clock::now() + bound;
            std::unique_lock<std::mutex> lock(m_Mutex);
            while (!m_Disarmed)
            {
                if (never && never())
                    Fire("can no longer end");
                if (std::chrono::steady_clock::now() >= giveUp)
                    Fire("did not end within " + std::to_string(bound.count()) + " seconds");
                m_Condition.wait_for(lock, std::chrono::milliseconds(never ? 1 : 1000));
            }
        });
    }

    ~TestWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Disarmed = true;
        }
        m_Condition.notify_one();
        m_Thread.join();
    }

    TestWatchdog(const TestWatchdog&) = delete;
    TestWatchdog& operator=(const TestWatchdog&) = delete;

private:
    static std::string RunningCase()
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "(no case)";
    }

    [[noreturn]] void Fire(const std::string& how)
    {
        printf("[  FAILED  ] %s: TestWatchdog: %s %s\n", m_Case.c_str(), m_What.c_str(), how.c_str());
        fflush(stdout);
        _exit(1);
    }

    std::string m_What;
    std::string m_Case;
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_Disarmed = false;
    std::thread m_Thread;
};

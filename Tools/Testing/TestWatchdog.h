#pragma once
// Test support: a bound of its own for a call that a fault would turn into an endless loop on the
// test's thread, where no assertion can ever run. While the watchdog lives, a thread of its own
// waits; when the bound passes first, it prints what did not end and ends the test program with
// status 1, long before the test runner's own limit. Destroying it in time disarms it.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

class TestWatchdog
{
public:
    TestWatchdog(const char* what, std::chrono::seconds bound) : m_What(what)
    {
        m_Thread = std::thread([this, bound] {
            std::unique_lock<std::mutex> lock(m_Mutex);
            if (m_Condition.wait_for(lock, bound, [this] { return m_Disarmed; }))
                return;
            fprintf(stderr, "TestWatchdog: %s did not end within %lld seconds\n", m_What.c_str(),
                    static_cast<long long>(bound.count()));
            fflush(stderr);
            _exit(1);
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
    std::string m_What;
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_Disarmed = false;
    std::thread m_Thread;
};

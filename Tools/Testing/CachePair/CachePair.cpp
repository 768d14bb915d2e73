// cache-pair CPU CPU [CPU...]: for every pair of the processors named, the median round trip of one
// cache line passed back and forth between two threads pinned one to each, in nanoseconds, a line
// "A B NS" per pair. Two processors over one cache pass a line in tens of nanoseconds; over two
// caches of a host that hides them from the machine it takes several times as long, and threads
// that meet (a main thread beside a worker) run at either speed. The frame-row comparison reads it
// before and after each run of such rows.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
constexpr int kTripsPerSample = 2000;
constexpr int kSamples = 9;

bool Pin(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0;
}

// The median over samples of one round trip, or a negative value when a thread could not be pinned.
double RoundTripNs(int first, int second)
{
    alignas(64) std::atomic<int> line{0};
    std::atomic<bool> pinned{true};
    std::thread answerer([&]() {
        if (!Pin(second))
            pinned = false;
        // Answers each odd value with the next even one, until the last trip.
        for (int expected = 1; expected < 2 * kTripsPerSample * kSamples; expected += 2)
        {
            while (line.load(std::memory_order_acquire) != expected)
                if (!pinned.load(std::memory_order_relaxed))
                    return;
            line.store(expected + 1, std::memory_order_release);
        }
    });
    if (!Pin(first))
        pinned = false;
    std::vector<double> samples;
    int value = 0;
    for (int sample = 0; sample < kSamples && pinned; ++sample)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int trip = 0; trip < kTripsPerSample; ++trip)
        {
            line.store(value + 1, std::memory_order_release);
            while (line.load(std::memory_order_acquire) != value + 2)
                if (!pinned.load(std::memory_order_relaxed))
                    break;
            value += 2;
        }
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        samples.push_back(took.count() / kTripsPerSample);
    }
    const bool ok = pinned;
    pinned = false;
    answerer.join();
    if (!ok || samples.empty())
        return -1.0;
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<int> cpus;
    for (int i = 1; i < argc; ++i)
    {
        char* end = nullptr;
        const long cpu = std::strtol(argv[i], &end, 10);
        if (end == argv[i] || *end != '\0' || cpu < 0 || cpu >= CPU_SETSIZE)
        {
            std::fprintf(stderr, "cache-pair: '%s' names no processor\n", argv[i]);
            return 2;
        }
        if (std::find(cpus.begin(), cpus.end(), static_cast<int>(cpu)) != cpus.end())
        {
            // One processor cannot run both threads of a pair: each would spin through the other's turn.
            std::fprintf(stderr, "cache-pair: processor %ld is named twice\n", cpu);
            return 2;
        }
        cpus.push_back(static_cast<int>(cpu));
    }
    if (cpus.size() < 2)
    {
        std::fprintf(stderr, "usage: cache-pair CPU CPU [CPU...]\n");
        return 2;
    }
    for (size_t a = 0; a < cpus.size(); ++a)
    {
        for (size_t b = a + 1; b < cpus.size(); ++b)
        {
            const double ns = RoundTripNs(cpus[a], cpus[b]);
            if (ns < 0.0)
            {
                std::fprintf(stderr, "cache-pair: processors %d and %d could not be given a thread each\n", cpus[a],
                             cpus[b]);
                return 1;
            }
            std::printf("%d %d %.1f\n", cpus[a], cpus[b], ns);
        }
    }
    return 0;
}

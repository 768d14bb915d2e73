#pragma once
// Test support for the name registries (property names, keywords, tags): eight threads register
// the same names at once, each starting elsewhere in the list so that every name is raced for, and
// the answers come back per thread and name.

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// register_(thread, i) registers name i as thread `thread` spells it and answers its id.
inline std::vector<std::vector<int32_t>> RegisterFromThreads(int threadCount, int nameCount,
                                                             const std::function<int32_t(int, int)>& register_)
{
    std::vector<std::vector<int32_t>> results(threadCount, std::vector<int32_t>(nameCount, -1));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back([&results, &register_, t, threadCount, nameCount] {
            for (int step = 0; step < nameCount; ++step)
            {
                const int i = (step + t * (nameCount / threadCount)) % nameCount;
                results[t][i] = register_(t, i);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return results;
}

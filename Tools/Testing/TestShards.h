#pragma once
// Test support: how "--test-shard=K/N" splits a test program's tests between its N shards. The
// tests go out dearest first, each to the shard with the fewest seconds so far (the lowest shard on
// a tie), so that the shard that ends last ends about when the others do. The seconds come from a
// table of measured times ("--test-costs=FILE"); a test the table lacks counts as the table's
// median, and without a table every test counts alike, which deals them out in turn: test i to
// shard i mod N. With "--test-shard-by-suite" the shards share whole test suites instead.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace testshards
{
namespace detail
{
// The seconds of each test: its table's figure, or the table's median where it lacks one (1 for
// every test without a table).
inline std::vector<double> TestSeconds(const std::vector<std::string>& names, const std::map<std::string, double>& costs)
{
    double fallback = 1.0;
    if (!costs.empty())
    {
        std::vector<double> listed;
        for (const auto& entry : costs)
            listed.push_back(entry.second);
        std::sort(listed.begin(), listed.end());
        fallback = listed[listed.size() / 2];
    }
    std::vector<double> cost(names.size(), fallback);
    for (size_t i = 0; i < names.size(); ++i)
    {
        const auto found = costs.find(names[i]);
        if (found != costs.end())
            cost[i] = found->second;
    }
    return cost;
}

// The shard of each item of those costs: dearest first, each to the lightest shard so far.
inline std::vector<int> DealByCost(const std::vector<double>& cost, int count)
{
    std::vector<size_t> order(cost.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cost[a] > cost[b]; });
    std::vector<double> load(static_cast<size_t>(count > 0 ? count : 1), 0.0);
    std::vector<int> shard(cost.size(), 0);
    for (size_t item : order)
    {
        const size_t lightest = static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        shard[item] = static_cast<int>(lightest);
        load[lightest] += cost[item];
    }
    return shard;
}
} // namespace detail

// The shard (0 .. count - 1) of each test, in the order the names are given.
inline std::vector<int> AssignTestShards(const std::vector<std::string>& names, const std::map<std::string, double>& costs,
                                         int count)
{
    return detail::DealByCost(detail::TestSeconds(names, costs), count);
}

// As AssignTestShards, but whole test suites go out ("Suite" of "Suite.Test", a parameterised
// suite's prefix included), each with the seconds of all its tests, and every test goes to its
// suite's shard ("--test-shard-by-suite"): for a program whose suites set up what their tests read
// once a test of the suite is to run (the game suite starts a suite's games then), which a suite
// split between shards would set up, and wait for, in each of them.
inline std::vector<int> AssignTestSuiteShards(const std::vector<std::string>& names,
                                              const std::map<std::string, double>& costs, int count)
{
    const std::vector<double> seconds = detail::TestSeconds(names, costs);
    std::vector<std::string> suites;
    std::vector<double> suiteSeconds;
    std::vector<size_t> suiteOf(names.size());
    for (size_t i = 0; i < names.size(); ++i)
    {
        const std::string suite = names[i].substr(0, names[i].find('.'));
        const size_t found = static_cast<size_t>(std::find(suites.begin(), suites.end(), suite) - suites.begin());
        if (found == suites.size())
        {
            suites.push_back(suite);
            suiteSeconds.push_back(0.0);
        }
        suiteOf[i] = found;
        suiteSeconds[found] += seconds[i];
    }
    const std::vector<int> suiteShards = detail::DealByCost(suiteSeconds, count);
    std::vector<int> shard(names.size(), 0);
    for (size_t i = 0; i < names.size(); ++i)
        shard[i] = suiteShards[suiteOf[i]];
    return shard;
}

// Reads a table of lines "Suite.Test seconds" into costs; blank lines and lines from '#' on are
// skipped. False, with the reason in error, when the file cannot be read or a line is not a name
// and a number of seconds not below zero.
inline bool ReadTestCosts(const std::string& path, std::map<std::string, double>& costs, std::string& error)
{
    FILE* file = fopen(path.c_str(), "r");
    if (file == nullptr)
    {
        error = "cannot read " + path;
        return false;
    }
    char buffer[1024];
    int lineNumber = 0;
    bool good = true;
    while (good && fgets(buffer, sizeof(buffer), file) != nullptr)
    {
        ++lineNumber;
        std::string line(buffer);
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.erase(comment);
        const size_t nameStart = line.find_first_not_of(" \t\r\n");
        if (nameStart == std::string::npos)
            continue;
        const size_t nameEnd = line.find_first_of(" \t", nameStart);
        char* end = nullptr;
        const double seconds = nameEnd == std::string::npos ? -1.0 : strtod(line.c_str() + nameEnd, &end);
        if (nameEnd == std::string::npos || end == line.c_str() + nameEnd || !(seconds >= 0.0) ||
            std::string(end).find_first_not_of(" \t\r\n") != std::string::npos)
        {
            error = path + ":" + std::to_string(lineNumber) + ": wants a test's name and its seconds";
            good = false;
            break;
        }
        costs[line.substr(nameStart, nameEnd - nameStart)] = seconds;
    }
    fclose(file);
    return good;
}
} // namespace testshards

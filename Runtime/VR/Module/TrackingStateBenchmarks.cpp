// goal BM_TrackingState_UpdateNodes16 <= 1.5 x BM_StdMap_CopySixteenRecords

#include "Runtime/VR/Module/TrackingState.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace
{
const int kNodeCount = 16;
NodeRecord g_Records[kNodeCount];

void FillRecords()
{
    for (int i = 0; i < kNodeCount; ++i)
    {
        NodeRecord& record = g_Records[i];
        std::memset(&record, 0, sizeof(record));
        if (i == 0)
            std::strcpy(record.name, "HMD1_LeftEye");
        else if (i == 1)
            std::strcpy(record.name, "HMD1_RightEye");
        else
            std::snprintf(record.name, sizeof(record.name), "HMD1_Tracker%d", i);
        record.position[0] = i == 0 ? -0.032f : 0.032f * static_cast<float>(i);
        record.rotation[3] = 1.0f;
    }
}

bool QueryNode(int32_t index, NodeRecord* record)
{
    if (index >= kNodeCount)
        return false;
    *record = g_Records[index];
    return true;
}

void BM_TrackingState_UpdateNodes16(benchmark::State& state)
{
    FillRecords();
    VRDeviceInfo info;
    std::memset(&info, 0, sizeof(info));
    info.nodeQuery = &QueryNode;
    TrackingState tracking;
    tracking.Init(&info);
    for (auto _ : state)
    {
        tracking.UpdateNodes();
        benchmark::DoNotOptimize(tracking.GetEyeSeparation());
    }
}
BENCHMARK(BM_TrackingState_UpdateNodes16);

// The anchor: the same sixteen records read through the query and copied into a map by name.
void BM_StdMap_CopySixteenRecords(benchmark::State& state)
{
    FillRecords();
    std::map<std::string, NodeRecord> nodes;
    for (auto _ : state)
    {
        NodeRecord record;
        for (int32_t index = 0; QueryNode(index, &record); ++index)
            nodes[std::string(record.name, strnlen(record.name, sizeof(record.name)))] = record;
        benchmark::DoNotOptimize(nodes.size());
    }
}
BENCHMARK(BM_StdMap_CopySixteenRecords);

// Both in one loop, a batch of 64 of each per iteration with the order swapped every time, so that
// the load of a shared machine falls on both alike: apart, a run of each follows the load of its
// own moment more than the code. The batch of updates is the benchmark's time; one update's mean
// is the counter "updateNs", one anchor copy's "anchorNs", and the ratio of the totals
// "ratioToAnchor".
void BM_TrackingState_UpdateNodes16BesideStdMap_Batch64(benchmark::State& state)
{
    constexpr int kBatch = 64;
    FillRecords();
    VRDeviceInfo info;
    std::memset(&info, 0, sizeof(info));
    info.nodeQuery = &QueryNode;
    TrackingState tracking;
    tracking.Init(&info);
    std::map<std::string, NodeRecord> nodes;
    auto update = [&] {
        for (int i = 0; i < kBatch; ++i)
        {
            tracking.UpdateNodes();
            benchmark::DoNotOptimize(tracking.GetEyeSeparation());
        }
    };
    auto anchor = [&] {
        for (int i = 0; i < kBatch; ++i)
        {
            NodeRecord record;
            for (int32_t index = 0; QueryNode(index, &record); ++index)
                nodes[std::string(record.name, strnlen(record.name, sizeof(record.name)))] = record;
            benchmark::DoNotOptimize(nodes.size());
        }
    };
    using Clock = std::chrono::steady_clock;
    Clock::duration updateTotal{}, anchorTotal{};
    bool updateFirst = true;
    for (auto _ : state)
    {
        Clock::duration updateTime{};
        for (int side = 0; side < 2; ++side)
        {
            const Clock::time_point start = Clock::now();
            if ((side == 0) == updateFirst)
            {
                update();
                updateTime = Clock::now() - start;
            }
            else
            {
                anchor();
                anchorTotal += Clock::now() - start;
            }
        }
        updateTotal += updateTime;
        state.SetIterationTime(std::chrono::duration<double>(updateTime).count());
        updateFirst = !updateFirst;
    }
    if (state.iterations() == 0 || anchorTotal.count() == 0)
        return;
    const double updates = static_cast<double>(state.iterations()) * kBatch;
    state.counters["updateNs"] = std::chrono::duration<double, std::nano>(updateTotal).count() / updates;
    state.counters["anchorNs"] = std::chrono::duration<double, std::nano>(anchorTotal).count() / updates;
    state.counters["ratioToAnchor"] = std::chrono::duration<double>(updateTotal) / std::chrono::duration<double>(anchorTotal);
}
BENCHMARK(BM_TrackingState_UpdateNodes16BesideStdMap_Batch64)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace

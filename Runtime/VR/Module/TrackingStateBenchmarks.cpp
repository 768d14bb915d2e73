#include "Runtime/VR/Module/TrackingState.h"

#include <benchmark/benchmark.h>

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
} // namespace

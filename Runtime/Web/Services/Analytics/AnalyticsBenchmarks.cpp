// A ten-parameter custom event written into a queued record beside RapidJSON's Writer writing the
// same members into a string, and the exception reporter's path for a repeated exception beside two
// SpookyHash calls over the same bytes and a std::map lookup.

#include "Runtime/Serialize/JsonDocument.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Web/Services/Analytics/AnalyticsEventRecords.h"
#include "Runtime/Web/Services/Cloud/QueuedEventList.h"
#include "Runtime/Web/Services/Reports/CrashReporter.h"
#include "Tools/Testing/LogCapture.h"

#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <map>
#include <string>

namespace
{
const char* const kParamNames[10] = {"level", "score", "time", "lives", "coins",
                                     "boss", "weapon", "ratio", "hard", "zone"};
const char kMessage[] = "NullReferenceException: Object reference not set to an instance of an object";
const char kStackTrace[] = "Game.Player.Update () (at Assets/Scripts/Player.cs:42)\n"
                           "Game.Level.Tick () (at Assets/Scripts/Level.cs:17)\n";

UserCustomEvent MakeTenParameterEvent()
{
    UserCustomEvent event("level_complete");
    event.AddInt32(kParamNames[0], 12);
    event.AddInt32(kParamNames[1], 48210);
    event.AddDouble(kParamNames[2], 93.25);
    event.AddUInt32(kParamNames[3], 3);
    event.AddInt32(kParamNames[4], 517);
    event.AddString(kParamNames[5], "dragon");
    event.AddString(kParamNames[6], "bow");
    event.AddDouble(kParamNames[7], 0.875);
    event.AddBool(kParamNames[8], true);
    event.AddInteger64(kParamNames[9], 7);
    return event;
}

void BM_UserCustomEvent_SerializeIntoQueuedRecord(benchmark::State& state)
{
    UserCustomEvent event = MakeTenParameterEvent();
    for (auto _ : state)
    {
        event.SetTimestamp(1700000000123ull);
        QueuedCloudEvent* record = QueuedCloudEvent::Create(std::string(), 0);
        event.SerializeInto(*record, 1, "analytics");
        benchmark::DoNotOptimize(record->text.data());
        record->Release();
    }
}
BENCHMARK(BM_UserCustomEvent_SerializeIntoQueuedRecord);

void BM_RapidJsonWriter_SameMembers(benchmark::State& state)
{
    for (auto _ : state)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("type");
        writer.String("analytics.custom.v1");
        writer.Key("msg");
        writer.StartObject();
        writer.Key("ts");
        writer.Uint64(1700000000123ull);
        writer.Key("name");
        writer.String("level_complete");
        writer.Key("custom_params");
        writer.StartObject();
        writer.Key(kParamNames[0]);
        writer.Int(12);
        writer.Key(kParamNames[1]);
        writer.Int(48210);
        writer.Key(kParamNames[2]);
        writer.Double(93.25);
        writer.Key(kParamNames[3]);
        writer.Uint(3);
        writer.Key(kParamNames[4]);
        writer.Int(517);
        writer.Key(kParamNames[5]);
        writer.String("dragon");
        writer.Key(kParamNames[6]);
        writer.String("bow");
        writer.Key(kParamNames[7]);
        writer.Double(0.875);
        writer.Key(kParamNames[8]);
        writer.Bool(true);
        writer.Key(kParamNames[9]);
        writer.Uint64(7);
        writer.EndObject();
        writer.EndObject();
        writer.EndObject();
        std::string text(buffer.GetString(), buffer.GetSize());
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_RapidJsonWriter_SameMembers);

void BM_CrashReporter_OnLogMessageRepeated(benchmark::State& state)
{
    // Without the web request module nothing is sent; the capture keeps its refusal off the output.
    LogCapture quiet;
    CrashReporter reporter("http://127.0.0.1:9/reports", "P");
    reporter.OnLogMessage(kMessage, kStackTrace, kLogTypeException, true);
    int64_t repeats = 0;
    for (auto _ : state)
    {
        reporter.OnLogMessage(kMessage, kStackTrace, kLogTypeException, true);
        // Below the repeat limit, so that every pass counts and none stops the reporter.
        if (++repeats == CrashReporter::kMaxRepeats - 1)
        {
            state.PauseTiming();
            reporter.Flush();
            reporter.OnLogMessage(kMessage, kStackTrace, kLogTypeException, true);
            repeats = 0;
            state.ResumeTiming();
        }
    }
    if (!reporter.IsActive())
        state.SkipWithError("the reporter stopped");
}
BENCHMARK(BM_CrashReporter_OnLogMessageRepeated);

void BM_SpookyHashPairAndMapLookup(benchmark::State& state)
{
    std::map<std::pair<uint64_t, uint64_t>, int32_t> table;
    table[MakeCrashReportKey(kMessage, kStackTrace)] = 0;
    for (auto _ : state)
    {
        uint64_t message1 = 0, message2 = 0, stack1 = 0, stack2 = 0;
        SpookyHash128(kMessage, strnlen(kMessage, 255), message1, message2);
        SpookyHash128(kStackTrace, strnlen(kStackTrace, 4096), stack1, stack2);
        auto found = table.find(std::make_pair(message1, stack1));
        if (found != table.end())
            ++found->second;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SpookyHashPairAndMapLookup);
} // namespace

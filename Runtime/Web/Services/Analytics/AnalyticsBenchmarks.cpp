// A ten-parameter custom event written into a queued record beside RapidJSON's Writer writing the
// same text into one (checked to be the same before it is timed), and the exception reporter's path
// for a repeated exception beside two SpookyHash calls over the same bytes and a std::map lookup.

// goal BM_UserCustomEvent_SerializeIntoQueuedRecord <= 1.5 x BM_RapidJsonWriter_SameMembers
// goal BM_CrashReporter_OnLogMessageRepeated <= 1.5 x BM_SpookyHashPairAndMapLookup

#include "Runtime/Platform/Linux/SystemInfo.h"
#include "Runtime/Serialize/JsonDocument.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Web/Services/Analytics/AnalyticsEventRecords.h"
#include "Runtime/Web/Services/Cloud/QueuedEventList.h"
#include "Runtime/Web/Requests/ZanthWebRequest.h"
#include "Runtime/Web/Services/Reports/CrashReporter.h"

#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
const char* const kParamNames[10] = {"level", "score", "time", "lives", "coins",
                                     "boss", "weapon", "ratio", "hard", "zone"};
const char kPrefix[] = "analytics";
const uint32_t kVersion = 1;
const uint64_t kTimestamp = 1700000000123ull;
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

// The engine's text for the event: the anchor must print exactly this.
std::string EngineText(UserCustomEvent& event)
{
    event.SetTimestamp(kTimestamp);
    QueuedCloudEvent* record = QueuedCloudEvent::Create(std::string(), 0);
    event.SerializeInto(*record, kVersion, kPrefix);
    std::string text = record->text;
    record->Release();
    return text;
}

void BM_UserCustomEvent_SerializeIntoQueuedRecord(benchmark::State& state)
{
    UserCustomEvent event = MakeTenParameterEvent();
    for (auto _ : state)
    {
        event.SetTimestamp(kTimestamp);
        QueuedCloudEvent* record = QueuedCloudEvent::Create(std::string(), 0);
        event.SerializeInto(*record, kVersion, kPrefix);
        benchmark::DoNotOptimize(record->text.data());
        record->Release();
    }
}
BENCHMARK(BM_UserCustomEvent_SerializeIntoQueuedRecord);

// The work a hand-written serializer of the same event has to do: make the type name from the
// prefix, the event name and the version, walk the parameters in insertion order by their type
// codes, and leave the text in a queued record.
struct AnchorParam
{
    std::string name;
    CustomParamValue value;
};

std::vector<AnchorParam> MakeTenAnchorParams()
{
    auto number = [](int32_t type, uint64_t bits) {
        CustomParamValue value;
        value.type = type;
        value.number = bits;
        return value;
    };
    auto text = [](const char* characters) {
        CustomParamValue value;
        value.type = CustomParamValue::kString;
        value.text = characters;
        return value;
    };
    uint64_t time = 0;
    uint64_t ratio = 0;
    const double timeValue = 93.25;
    const double ratioValue = 0.875;
    memcpy(&time, &timeValue, sizeof(time));
    memcpy(&ratio, &ratioValue, sizeof(ratio));
    return {{kParamNames[0], number(CustomParamValue::kInt32, 12)},
            {kParamNames[1], number(CustomParamValue::kInt32, 48210)},
            {kParamNames[2], number(CustomParamValue::kDouble, time)},
            {kParamNames[3], number(CustomParamValue::kUInt32, 3)},
            {kParamNames[4], number(CustomParamValue::kInt32, 517)},
            {kParamNames[5], text("dragon")},
            {kParamNames[6], text("bow")},
            {kParamNames[7], number(CustomParamValue::kDouble, ratio)},
            {kParamNames[8], number(CustomParamValue::kBool, 1)},
            {kParamNames[9], number(CustomParamValue::kInteger64, 7)}};
}

void WriteAnchorEvent(const std::string& eventName, const std::vector<AnchorParam>& params, QueuedCloudEvent& record)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    const std::string typeName = std::string(kPrefix) + ".custom.v" + std::to_string(kVersion);
    writer.StartObject();
    writer.Key("type");
    writer.String(typeName.c_str(), static_cast<rapidjson::SizeType>(typeName.size()));
    writer.Key("msg");
    writer.StartObject();
    writer.Key("ts");
    writer.Uint64(kTimestamp);
    writer.Key("name");
    writer.String(eventName.c_str(), static_cast<rapidjson::SizeType>(eventName.size()));
    writer.Key("custom_params");
    writer.StartObject();
    for (const AnchorParam& param : params)
    {
        writer.Key(param.name.c_str(), static_cast<rapidjson::SizeType>(param.name.size()));
        const CustomParamValue& value = param.value;
        switch (value.type)
        {
        case CustomParamValue::kInt32:
            writer.Int(static_cast<int32_t>(static_cast<uint32_t>(value.number)));
            break;
        case CustomParamValue::kUInt32:
            writer.Uint(static_cast<uint32_t>(value.number));
            break;
        case CustomParamValue::kInteger64:
            writer.Uint64(value.number);
            break;
        case CustomParamValue::kDouble:
        {
            double number;
            memcpy(&number, &value.number, sizeof(number));
            writer.Double(number);
            break;
        }
        case CustomParamValue::kBool:
            writer.Bool((value.number & 0xFF) != 0);
            break;
        default:
            writer.String(value.text.c_str(), static_cast<rapidjson::SizeType>(value.text.size()));
            break;
        }
    }
    writer.EndObject();
    writer.EndObject();
    writer.EndObject();
    record.text.assign(buffer.GetString(), buffer.GetSize());
}

void BM_RapidJsonWriter_SameMembers(benchmark::State& state)
{
    const std::string eventName = "level_complete";
    const std::vector<AnchorParam> params = MakeTenAnchorParams();
    {
        UserCustomEvent event = MakeTenParameterEvent();
        QueuedCloudEvent* record = QueuedCloudEvent::Create(std::string(), 0);
        WriteAnchorEvent(eventName, params, *record);
        const bool same = record->text == EngineText(event);
        record->Release();
        if (!same)
        {
            state.SkipWithError("the anchor does not print the engine's text");
            return;
        }
    }
    for (auto _ : state)
    {
        QueuedCloudEvent* record = QueuedCloudEvent::Create(std::string(), 0);
        WriteAnchorEvent(eventName, params, *record);
        benchmark::DoNotOptimize(record->text.data());
        record->Release();
    }
}
BENCHMARK(BM_RapidJsonWriter_SameMembers);

// Without the web request module every report the reporter sends is refused with one logged line.
// The row counts those lines instead of printing them (a test's log capture would still print each),
// and keeps the first other entry, which means the row's set-up went wrong.
class CountedRefusals
{
public:
    CountedRefusals() : m_Previous(SetLogEntryPoints({&Count, GetLogEntryPoints().console}))
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Refusals() = 0;
        FirstOther().clear();
    }
    ~CountedRefusals() { SetLogEntryPoints(m_Previous); }
    CountedRefusals(const CountedRefusals&) = delete;
    CountedRefusals& operator=(const CountedRefusals&) = delete;

    int64_t RefusalCount() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Refusals();
    }
    // Empty while nothing but refusals was logged.
    std::string FirstOtherMessage() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return FirstOther();
    }

private:
    static void Count(const char* message, int, const char*, int, uint32_t, int, int, int)
    {
        const char* text = message != nullptr ? message : "";
        std::lock_guard<std::mutex> lock(Mutex());
        if (strcmp(text, WebRequestMessages::kNotInitialized) == 0)
            ++Refusals();
        else if (FirstOther().empty())
            FirstOther() = std::string("unexpected log entry: ") + (text[0] != '\0' ? text : "(empty)");
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static int64_t& Refusals()
    {
        static int64_t count = 0;
        return count;
    }
    static std::string& FirstOther()
    {
        static std::string message;
        return message;
    }

    LogEntryPoints m_Previous;
};

void BM_CrashReporter_OnLogMessageRepeated(benchmark::State& state)
{
    CountedRefusals refusals;
    // The refresh below starts a new report, whose system text would run the distribution program:
    // its fork leaves copy-on-write faults in the timed passes after it, which the anchor never pays.
    SystemInfoSources sources = GetSystemInfoSystemSources();
    sources.distributionProgram = nullptr;
    SetSystemInfoSources(&sources);
    CrashReporter reporter("http://127.0.0.1:9/reports", "P");
    reporter.OnLogMessage(kMessage, kStackTrace, kLogTypeException, true);
    int64_t repeats = 0;
    int64_t untimedSends = 1;
    for (auto _ : state)
    {
        reporter.OnLogMessage(kMessage, kStackTrace, kLogTypeException, true);
        // Below the repeat limit, so that every pass counts and none stops the reporter.
        if (++repeats == CrashReporter::kMaxRepeats - 1)
        {
            state.PauseTiming();
            // The flushed count and the new first report: two sends, both outside the timed passes.
            reporter.Flush();
            reporter.OnLogMessage(kMessage, kStackTrace, kLogTypeException, true);
            untimedSends += 2;
            repeats = 0;
            state.ResumeTiming();
        }
    }
    const std::string other = refusals.FirstOtherMessage();
    if (!reporter.IsActive())
        state.SkipWithError("the reporter stopped");
    else if (!other.empty())
        state.SkipWithError(other.c_str());
    else if (reporter.GetReportCount() != 1 || refusals.RefusalCount() != untimedSends)
        state.SkipWithError("the timed passes sent reports instead of counting one repeated report");
    reporter.Stop();
    SetSystemInfoSources(nullptr);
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

// The configuration answer's dispatch beside its anchor: RapidJSON parsing the same text and
// walking the same members into a std::map.

// goal BM_ConfigSectionRegistry_Dispatch <= 1.5 x BM_RapidJson_ParseAndMapMembers

#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"
#include "Runtime/Web/Services/Connect/ConfigSectionRegistry.h"
#include "Runtime/Web/Services/Connect/ConnectConfig.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace
{
// About 64 KiB: a full "connect" section and 500 "prefs" members of the four value kinds.
const std::string& ConfigurationAnswer()
{
    static const std::string* text = [] {
        std::string answer = "{\"connect\":{\"enabled\":true,\"events_end_point\":\"https://127.0.0.1/v1/events\","
                             "\"protocol_version\":2,\"session\":{\"resume_timeout_in_sec\":900,"
                             "\"dispatch_retry_in_sec\":[1,2,30,60],\"grouping\":{\"max_num_in_queue\":250}}},"
                             "\"prefs\":{";
        for (int i = 0; i < 500; ++i)
        {
            answer += (i > 0 ? "," : "") + std::string("\"setting_number_") + std::to_string(i) + "\":";
            switch (i % 4)
            {
            case 0: answer += std::to_string(i * 37); break;
            case 1: answer += std::to_string(i) + ".25"; break;
            case 2: answer += (i % 8 == 2) ? "true" : "false"; break;
            default: answer += "\"text value for setting " + std::to_string(i) + std::string(40, 'x') + "\""; break;
            }
        }
        answer += "}}";
        while (answer.size() < 64 * 1024)
            answer.insert(answer.size() - 1, ",\"padding\":\"" + std::string(200, 'p') + "\"");
        return new std::string(answer);
    }();
    return *text;
}

void BM_ConfigSectionRegistry_Dispatch(benchmark::State& state)
{
    ConfigSectionRegistry* registry = ConfigSectionRegistry::Create();
    ConnectConfigListener listener;
    RemoteSettingsStore store;
    listener.Register(*registry);
    store.Register(registry);
    const std::string& text = ConfigurationAnswer();
    int sinceDrain = 0;
    for (auto _ : state)
    {
        registry->Dispatch(text);
        benchmark::DoNotOptimize(store.HasKey("setting_number_499"));
        // Each update queues its main-thread notice; drain them outside the measurement.
        if (++sinceDrain == 256)
        {
            state.PauseTiming();
            GetBackgroundWorker().RunMainThreadCallbacks();
            sinceDrain = 0;
            state.ResumeTiming();
        }
    }
    store.Unregister(registry);
    listener.Unregister(*registry);
    registry->Release();
    GetBackgroundWorker().RunMainThreadCallbacks();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ConfigSectionRegistry_Dispatch)->Unit(benchmark::kMicrosecond);

struct PlainValue
{
    int type;
    double number;
    std::string text;
};

void BM_RapidJson_ParseAndMapMembers(benchmark::State& state)
{
    const std::string& text = ConfigurationAnswer();
    for (auto _ : state)
    {
        JsonDocument document;
        document.Parse<kJsonParseFlags>(text.c_str(), text.size());
        std::map<std::string, PlainValue> values;
        bool enabled = false;
        if (document.IsObject())
        {
            const auto connect = document.FindMember("connect");
            if (connect != document.MemberEnd() && connect->value.IsObject())
            {
                const auto member = connect->value.FindMember("enabled");
                enabled = member != connect->value.MemberEnd() && member->value.IsBool() && member->value.GetBool();
            }
            const auto prefs = document.FindMember("prefs");
            if (prefs != document.MemberEnd() && prefs->value.IsObject())
            {
                for (auto member = prefs->value.MemberBegin(); member != prefs->value.MemberEnd(); ++member)
                {
                    PlainValue value{0, 0.0, std::string()};
                    if (member->value.IsNumber())
                        value.number = member->value.GetDouble();
                    else if (member->value.IsString())
                        value.text.assign(member->value.GetString(), member->value.GetStringLength());
                    values.emplace(std::string(member->name.GetString(), member->name.GetStringLength()),
                                   std::move(value));
                }
            }
        }
        benchmark::DoNotOptimize(enabled);
        benchmark::DoNotOptimize(values.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RapidJson_ParseAndMapMembers)->Unit(benchmark::kMicrosecond);
} // namespace

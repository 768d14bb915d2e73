// The events-file reader of 10,000 lines through the 2048-byte scratch buffer beside std::getline
// over the same file into strings, and the object body of 1,000 events beside a loop appending the
// same texts and separators to one reserved std::string.

// goal BM_QueuedEventList_ReadFromFile <= 1.5 x BM_StdGetline_ReadLines
// goal BM_EventDataBlock_BuildObjectBody <= 1.5 x BM_ReservedString_AppendTexts

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Web/Services/Cloud/EventDataBlock.h"
#include "Runtime/Web/Services/Cloud/QueuedEventList.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kFileLines = 10000;
constexpr int kBodyEvents = 1000;

// A compact event text of about the size the services send.
std::string EventText(int index)
{
    return "{\"type\":\"analytics.custom.v1\",\"msg\":{\"ts\":1700000000" + std::to_string(100 + index % 900) +
           ",\"name\":\"level_" + std::to_string(index) + "\",\"custom_params\":{\"score\":" + std::to_string(index * 7) +
           "}}}";
}

// The events file, written once per program; every third event carries flags.
const std::string& EventsFile()
{
    static std::string* path = nullptr;
    if (path == nullptr)
    {
        if (!HasFileSystem())
            CreateFileSystem();
        char pattern[] = "/tmp/zanth-cloud-bench-XXXXXX";
        const int fd = mkstemp(pattern);
        std::string bytes;
        for (int i = 0; i < kFileLines; ++i)
            bytes += (i % 3 == 0 ? "(2)" : "") + EventText(i) + "\n";
        if (fd >= 0)
        {
            const ssize_t written = write(fd, bytes.data(), bytes.size());
            (void)written;
            close(fd);
        }
        path = new std::string(pattern);
        atexit([] { unlink(EventsFile().c_str()); });
    }
    return *path;
}

void BM_QueuedEventList_ReadFromFile(benchmark::State& state)
{
    const std::string& path = EventsFile();
    std::vector<char> buffer(2048);
    QueuedEventList list;
    for (auto _ : state)
    {
        FileHandle file;
        file.Open(path.c_str(), kFileOpenRead, 0);
        list.ReadFromFile(file, buffer.data(), buffer.size());
        file.Close();
        benchmark::DoNotOptimize(list.Size());
    }
    if (list.Size() != static_cast<size_t>(kFileLines))
        state.SkipWithError("the reader lost lines");
}
BENCHMARK(BM_QueuedEventList_ReadFromFile)->Unit(benchmark::kMicrosecond);

void BM_StdGetline_ReadLines(benchmark::State& state)
{
    const std::string& path = EventsFile();
    std::vector<std::string> lines;
    for (auto _ : state)
    {
        lines.clear();
        std::ifstream file(path, std::ios::binary);
        std::string line;
        while (std::getline(file, line))
            lines.push_back(line);
        benchmark::DoNotOptimize(lines.size());
    }
}
BENCHMARK(BM_StdGetline_ReadLines)->Unit(benchmark::kMicrosecond);

EventDataBlock& BodyBlock()
{
    static EventDataBlock* block = nullptr;
    if (block == nullptr)
    {
        block = new EventDataBlock();
        block->sessionHeader = "{\"sessionid\":\"5e1a0c3f\",\"platform\":\"LinuxPlayer\",\"build_guid\":\"0a1b2c3d\"}";
        for (int i = 0; i < kBodyEvents; ++i)
        {
            QueuedCloudEvent* event = QueuedCloudEvent::Create(EventText(i), i % 5 == 0 ? 1 : 0);
            block->AddEvent(event);
            event->Release();
        }
    }
    return *block;
}

void BM_EventDataBlock_BuildObjectBody(benchmark::State& state)
{
    const EventDataBlock& block = BodyBlock();
    std::string body;
    for (auto _ : state)
    {
        uint32_t flagged = 0;
        std::string fresh;
        benchmark::DoNotOptimize(block.BuildObjectBody(kBodyEvents, "header", "events", fresh, flagged));
        body.swap(fresh);
    }
    benchmark::DoNotOptimize(body.size());
}
BENCHMARK(BM_EventDataBlock_BuildObjectBody)->Unit(benchmark::kMicrosecond);

void BM_ReservedString_AppendTexts(benchmark::State& state)
{
    const EventDataBlock& block = BodyBlock();
    std::vector<std::string> texts;
    size_t total = block.sessionHeader.size() + 32;
    for (size_t i = 0; i < block.events.Size(); ++i)
    {
        texts.push_back(block.events.At(i)->text);
        total += texts.back().size() + 1;
    }
    std::string body;
    for (auto _ : state)
    {
        std::string fresh;
        fresh.reserve(total);
        fresh += "{\"header\":";
        fresh += block.sessionHeader;
        fresh += ",\"events\":[";
        for (size_t i = 0; i < texts.size(); ++i)
        {
            if (i != 0)
                fresh += ',';
            fresh += texts[i];
        }
        fresh += "]}";
        body.swap(fresh);
    }
    benchmark::DoNotOptimize(body.size());
}
BENCHMARK(BM_ReservedString_AppendTexts)->Unit(benchmark::kMicrosecond);
} // namespace

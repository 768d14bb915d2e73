// archive-writer: packs files into an archive of any layout, or writes a sample data folder whose
// "data.zanth3d" holds serialized files made by the serialized-file writer, for trying the reader
// and the data-archive mount without the code that would normally make them.
//
//   archive-writer [--layout fs|webfs|web|raw|archive] [--kind N] [--streamed] [--chunk N]
//                  [--blocks-info-at-end] [--blocks-info-kind N] [--offset N] OUTPUT [FILE...]
//   archive-writer --sample-data FOLDER [layout options]
//
// Nodes are named after the files' last path parts. The sample data folder gets "data.zanth3d"
// with the nodes "globalgamemanagers", "level0" and "sharedassets0.assets" (flag 4), and the same
// files loose in FOLDER/loose, so that a test can compare what the archive serves.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
// The stored object of every sample: a name and a number.
struct SampleArchiveObject
{
    InlineString m_Name;
    int32_t m_Value = 0;

    static const char* GetTypeName() { return "SampleArchiveObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Value, "m_Value");
    }
};

int Usage()
{
    fprintf(stderr, "usage: archive-writer [--layout fs|webfs|web|raw|archive] [--kind N] [--streamed] [--chunk N]\n"
                    "                      [--blocks-info-at-end] [--blocks-info-kind N] [--offset N] OUTPUT [FILE...]\n"
                    "       archive-writer --sample-data FOLDER [layout options]\n");
    return 2;
}

bool ParseNumber(const char* text, long& value)
{
    char* end = nullptr;
    value = strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= 0;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(file);
    return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

// One serialized file of `objects` sample objects.
bool MakeSampleSerializedFile(int objects, int32_t firstValue, std::vector<uint8_t>& bytes)
{
    SerializedFileWriter writer;
    SampleArchiveObject sample;
    for (int i = 0; i < objects; ++i)
    {
        sample.m_Name = ("Sample " + std::to_string(firstValue + i)).c_str();
        sample.m_Value = firstValue + i;
        writer.AddObject(i + 1, 1000, sample);
    }
    dynamic_array<uint8_t> file(kMemTempAlloc);
    if (!writer.WriteToBuffer(file))
        return false;
    bytes.assign(file.begin(), file.end());
    return true;
}

bool WriteSampleDataFolder(const std::string& folder, ArchiveWriter& writer)
{
    struct Sample
    {
        const char* name;
        int objects;
    };
    const Sample samples[] = {{"globalgamemanagers", 3}, {"level0", 5}, {"sharedassets0.assets", 8}};
    std::string loose = folder + "/loose";
    mkdir(folder.c_str(), 0755);
    mkdir(loose.c_str(), 0755);
    int32_t value = 0;
    for (const Sample& sample : samples)
    {
        std::vector<uint8_t> bytes;
        if (!MakeSampleSerializedFile(sample.objects, value, bytes) || !WriteFile(loose + "/" + sample.name, bytes))
            return false;
        writer.AddNode(sample.name, 4, bytes.data(), bytes.size());
        value += sample.objects;
    }
    return writer.WriteToPath(folder + "/data.zanth3d");
}
} // namespace

int main(int argc, char** argv)
{
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();

    ArchiveWriter writer;
    ArchiveWriterOptions& options = writer.Options();
    ArchiveWriterBlockRun run;
    const char* sampleFolder = nullptr;
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        bool hasValue = i + 1 < argc;
        long number = 0;
        if (strcmp(argument, "--layout") == 0 && hasValue)
        {
            const char* layout = argv[++i];
            if (strcmp(layout, "fs") == 0)
                options.layout = kArchiveWriterZanthFS;
            else if (strcmp(layout, "webfs") == 0)
                options.layout = kArchiveWriterZanthWebCurrent;
            else if (strcmp(layout, "web") == 0)
                options.layout = kArchiveWriterZanthWebStream;
            else if (strcmp(layout, "raw") == 0)
                options.layout = kArchiveWriterZanthRaw;
            else if (strcmp(layout, "archive") == 0)
                options.layout = kArchiveWriterZanthArchive;
            else
                return Usage();
        }
        else if (strcmp(argument, "--kind") == 0 && hasValue && ParseNumber(argv[i + 1], number) && number <= 3)
            run.kind = static_cast<uint32_t>(number), ++i;
        else if (strcmp(argument, "--chunk") == 0 && hasValue && ParseNumber(argv[i + 1], number) && number > 0)
            run.chunkSize = static_cast<uint32_t>(number), ++i;
        else if (strcmp(argument, "--streamed") == 0)
            run.streamed = true;
        else if (strcmp(argument, "--blocks-info-at-end") == 0)
            options.blocksInfoAtTheEnd = true;
        else if (strcmp(argument, "--blocks-info-kind") == 0 && hasValue && ParseNumber(argv[i + 1], number) && number <= 3)
            options.blocksInfoKind = static_cast<uint32_t>(number), ++i;
        else if (strcmp(argument, "--offset") == 0 && hasValue && ParseNumber(argv[i + 1], number))
            options.archiveStart = static_cast<uint64_t>(number), ++i;
        else if (strcmp(argument, "--sample-data") == 0 && hasValue)
            sampleFolder = argv[++i];
        else if (argument[0] != '-')
            positional.push_back(argument);
        else
            return Usage();
    }
    options.runs.assign(1, run);

    CreateFileSystem();
    bool written = false;
    const char* output = sampleFolder;
    if (sampleFolder != nullptr && positional.empty())
    {
        written = WriteSampleDataFolder(sampleFolder, writer);
    }
    else if (sampleFolder == nullptr && !positional.empty())
    {
        output = positional[0];
        written = true;
        for (size_t i = 1; i < positional.size() && written; ++i)
        {
            std::vector<uint8_t> bytes;
            written = ReadFile(positional[i], bytes);
            const char* name = strrchr(positional[i], '/');
            writer.AddNode(name != nullptr ? name + 1 : positional[i], 0, bytes.data(), bytes.size());
        }
        written = written && writer.WriteToPath(output);
    }
    else
    {
        DestroyFileSystem();
        return Usage();
    }
    DestroyFileSystem();
    if (!written)
    {
        fprintf(stderr, "archive-writer: could not write %s\n", output);
        return 1;
    }
    return 0;
}

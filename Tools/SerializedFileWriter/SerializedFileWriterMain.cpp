// serialized-file-writer: writes a serialized file of sample objects, for trying the reader on files
// of any version, byte order and target without the code that would normally make them.
//
//   serialized-file-writer [--version N] [--big-endian] [--target N] [--no-type-trees]
//                          [--engine-version TEXT] [--types N] [--objects N] OUTPUT
//
// Types get class ids 1000, 1001, ...; objects get local ids 1, 2, ... and their types in turn.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The stored object of every sample type: a name, a number and a weight.
struct SampleObject
{
    InlineString m_Name;
    int32_t m_Value = 0;
    float m_Weight = 0.0f;

    static const char* GetTypeName() { return "SampleObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Weight, "m_Weight");
    }
};

constexpr int32_t kFirstSampleClassID = 1000;

int Usage()
{
    fprintf(stderr, "usage: serialized-file-writer [--version N] [--big-endian] [--target N] [--no-type-trees]\n"
                    "                              [--engine-version TEXT] [--types N] [--objects N] OUTPUT\n");
    return 2;
}

bool ParseNumber(const char* text, long& value)
{
    char* end = nullptr;
    value = strtol(text, &end, 10);
    return end != text && *end == '\0';
}
}

int main(int argc, char** argv)
{
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();

    long version = 17, target = 19, types = 1, objects = 1;
    bool bigEndian = false, typeTrees = true;
    const char* engineVersion = nullptr;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        bool hasValue = i + 1 < argc;
        if (strcmp(argument, "--big-endian") == 0)
            bigEndian = true;
        else if (strcmp(argument, "--no-type-trees") == 0)
            typeTrees = false;
        else if (strcmp(argument, "--version") == 0 && hasValue && ParseNumber(argv[i + 1], version))
            ++i;
        else if (strcmp(argument, "--target") == 0 && hasValue && ParseNumber(argv[i + 1], target))
            ++i;
        else if (strcmp(argument, "--types") == 0 && hasValue && ParseNumber(argv[i + 1], types) && types > 0)
            ++i;
        else if (strcmp(argument, "--objects") == 0 && hasValue && ParseNumber(argv[i + 1], objects) && objects >= 0)
            ++i;
        else if (strcmp(argument, "--engine-version") == 0 && hasValue)
            engineVersion = argv[++i];
        else if (argument[0] != '-' && output == nullptr)
            output = argument;
        else
            return Usage();
    }
    if (output == nullptr || version < 0)
        return Usage();

    CreateFileSystem();
    bool written;
    {
        SerializedFileWriter writer;
        writer.SetFormatVersion(static_cast<uint32_t>(version));
        writer.SetBigEndian(bigEndian);
        writer.SetBuildTarget(static_cast<int32_t>(target));
        writer.SetTypeTreesEnabled(typeTrees);
        if (engineVersion != nullptr)
            writer.SetEngineVersion(engineVersion);
        SampleObject sample;
        for (long i = 0; i < objects; ++i)
        {
            sample.m_Name = ("Sample " + std::to_string(i + 1)).c_str();
            sample.m_Value = static_cast<int32_t>(i);
            sample.m_Weight = static_cast<float>(i) * 0.5f;
            writer.AddObject(i + 1, kFirstSampleClassID + static_cast<int32_t>(i % types), sample);
        }
        written = writer.WriteToPath(output);
    }
    DestroyFileSystem();
    if (!written)
    {
        fprintf(stderr, "serialized-file-writer: could not write %s\n", output);
        return 1;
    }
    return 0;
}

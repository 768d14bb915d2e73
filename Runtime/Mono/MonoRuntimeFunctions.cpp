#include "Runtime/Mono/MonoRuntimeFunctions.h"

#include <cstddef>

namespace
{
// Zero-initialised static storage: every entry null until the loader fills it.
constinit MonoRuntimeFunctions g_MonoRuntimeFunctions = {};

struct EntryRecord
{
    const char* name;
    size_t offset;
};

#define ZANTH_MONO_RUNTIME_RECORD(result, name, parameters) {#name, offsetof(MonoRuntimeFunctions, name)},
constexpr EntryRecord kEntries[] = {ZANTH_MONO_RUNTIME_FUNCTIONS(ZANTH_MONO_RUNTIME_RECORD)};
#undef ZANTH_MONO_RUNTIME_RECORD

static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == kMonoRuntimeFunctionCount,
              "the runtime table lists every entry point once");
}

MonoRuntimeFunctions& GetMonoRuntimeFunctions()
{
    return g_MonoRuntimeFunctions;
}

const char* GetMonoRuntimeFunctionName(int index)
{
    return index >= 0 && index < kMonoRuntimeFunctionCount ? kEntries[index].name : nullptr;
}

void** GetMonoRuntimeFunctionEntry(MonoRuntimeFunctions& table, int index)
{
    if (index < 0 || index >= kMonoRuntimeFunctionCount)
        return nullptr;
    return reinterpret_cast<void**>(reinterpret_cast<unsigned char*>(&table) + kEntries[index].offset);
}

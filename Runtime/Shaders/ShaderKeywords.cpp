#include "Runtime/Shaders/ShaderKeywords.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Threads/Primitives/ReadWriteSpinLock.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
const char* const kKeywordOverflowMessage =
    "Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\nYou will have to delete some "
    "shaders or make them use less keywords.\nKeywords used in project now:";
// Parsing copies each token into scratch memory on the stack below this size.
enum { kParseStackScratchBytes = 1999 };
constexpr int kOverflowKeywordIndex = kMaxShaderKeywords - 1;

// In the order of their fixed indices.
const char* const kBuiltinKeywordNames[kBuiltinKeywordCount] = {
    "SPOT",
    "DIRECTIONAL",
    "DIRECTIONAL_COOKIE",
    "POINT",
    "POINT_COOKIE",
    "SHADOWS_DEPTH",
    "SHADOWS_SCREEN",
    "SHADOWS_CUBE",
    "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES",
    "SHADOWS_SINGLE_CASCADE",
    "LIGHTMAP_ON",
    "DIRLIGHTMAP_COMBINED",
    "DIRLIGHTMAP_SEPARATE",
    "DYNAMICLIGHTMAP_ON",
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2",
    "_EMISSION",
    "VERTEXLIGHT_ON",
    "SOFTPARTICLES_ON",
    "ZANTH_HDR_ON",
    "LOD_FADE_PERCENTAGE",
    "LOD_FADE_CROSSFADE",
    "INSTANCING_ON",
    "ZANTH_SINGLE_PASS_STEREO",
    "ETC1_EXTERNAL_ALPHA",
    "STEREO_INSTANCING_ON",
};

// strcmp compares the bytes as unsigned values.
struct KeywordNameLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

typedef std::map<const char*, int, KeywordNameLess, StlAllocator<std::pair<const char* const, int>, kMemShader>>
    KeywordMap;

struct ShaderKeywordRegistry
{
    ReadWriteSpinLock lock;
    // Keys are private copies (label Shader, alignment 16); the index of a new name is the count.
    KeywordMap map;
    // The map's keys by index, so that a name is found without walking the map.
    const char* namesByIndex[kMaxShaderKeywords] = {};
    // Names that found the table full and were reported: each is reported once.
    dynamic_array<char*> reportedOverflow{kMemShader};
};

constinit ShaderKeywordRegistry* g_ShaderKeywordRegistry = nullptr;
// Main thread, as are initialisation and cleanup.
constinit uint32_t g_ShaderKeywordRegistryGeneration = 0;

char* CopyKeywordName(const char* name)
{
    const size_t length = strlen(name) + 1;
    char* copy = static_cast<char*>(ZANTH_MALLOC_ALIGNED(kMemShader, length, 16));
    if (copy != nullptr)
        memcpy(copy, name, length);
    return copy;
}

// The overflow message for name, listing every registered keyword in map order. Under the read side.
InlineString MakeOverflowMessage(const ShaderKeywordRegistry& registry, const char* name)
{
    InlineString message(kMemTempAlloc);
    const size_t length = strlen(kKeywordOverflowMessage) + strlen(name) + 16;
    message.resize(length);
    const int written = FormatBuffer(message.data(), length + 1, kKeywordOverflowMessage, kMaxShaderKeywords, name);
    message.resize(written > 0 && static_cast<size_t>(written) < length ? static_cast<size_t>(written) : length);
    for (const auto& entry : registry.map)
    {
        message.append(" ");
        message.append(entry.first);
    }
    return message;
}

// Logs the overflow of name unless it was reported before.
void ReportOverflow(ShaderKeywordRegistry& registry, const char* name, const InlineString& message)
{
    {
        ReadWriteSpinLock::AutoWriteLock lock(registry.lock);
        for (const char* reported : registry.reportedOverflow)
            if (strcmp(reported, name) == 0)
                return;
        if (char* copy = CopyKeywordName(name))
            registry.reportedOverflow.push_back(copy);
    }
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
}

void SortKeywordNames(dynamic_array<InlineString>& names)
{
    std::sort(names.begin(), names.end(), [](const InlineString& a, const InlineString& b) { return a.compare(b) < 0; });
}

void CollectKeywordNames(const ShaderKeywordSet& set, dynamic_array<InlineString>& out)
{
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        if (set.IsEnabled(i))
            out.push_back(InlineString(GetShaderKeywordName(i), out.get_memory_label()));
    SortKeywordNames(out);
}
} // namespace

bool ShaderKeyword::TryCreate(const char* name, int* index)
{
    ShaderKeywordRegistry* registry = g_ShaderKeywordRegistry;
    if (registry == nullptr || name == nullptr)
        return false;
    InlineString overflowMessage(kMemTempAlloc);
    {
        ReadWriteSpinLock::AutoReadLock lock(registry->lock);
        KeywordMap::const_iterator found = registry->map.find(name);
        if (found != registry->map.end())
        {
            *index = found->second;
            return true;
        }
        if (registry->map.size() >= kMaxShaderKeywords)
            overflowMessage = MakeOverflowMessage(*registry, name);
    }
    if (overflowMessage.empty())
    {
        char* copy = CopyKeywordName(name);
        if (copy == nullptr)
            return false;
        ReadWriteSpinLock::AutoWriteLock lock(registry->lock);
        KeywordMap::const_iterator found = registry->map.find(name);
        if (found != registry->map.end())
        {
            ZANTH_FREE(kMemShader, copy);
            *index = found->second;
            return true;
        }
        const int next = static_cast<int>(registry->map.size());
        if (next < kMaxShaderKeywords)
        {
            registry->map.emplace(copy, next);
            registry->namesByIndex[next] = copy;
            *index = next;
            return true;
        }
        // The last free index went to another thread since the read.
        ZANTH_FREE(kMemShader, copy);
        overflowMessage = MakeOverflowMessage(*registry, name);
    }
    ReportOverflow(*registry, name, overflowMessage);
    return false;
}

int ShaderKeyword::Create(const char* name)
{
    int index = kOverflowKeywordIndex;
    return TryCreate(name, &index) ? index : kOverflowKeywordIndex;
}

const char* GetShaderKeywordName(int index)
{
    ShaderKeywordRegistry* registry = g_ShaderKeywordRegistry;
    if (registry == nullptr || index < 0 || index >= kMaxShaderKeywords)
        return "";
    ReadWriteSpinLock::AutoReadLock lock(registry->lock);
    const char* name = registry->namesByIndex[index];
    return name != nullptr ? name : "";
}

int GetShaderKeywordCount()
{
    ShaderKeywordRegistry* registry = g_ShaderKeywordRegistry;
    if (registry == nullptr)
        return 0;
    ReadWriteSpinLock::AutoReadLock lock(registry->lock);
    return static_cast<int>(registry->map.size());
}

void ParseKeywordString(const char* text, ShaderKeywordSet& set)
{
    set.Reset();
    if (text == nullptr)
        return;
    const size_t length = strlen(text);
    char stackScratch[kParseStackScratchBytes];
    char* scratch = stackScratch;
    if (length + 1 > sizeof(stackScratch))
    {
        scratch = static_cast<char*>(ZANTH_MALLOC(kMemTempAlloc, length + 1));
        if (scratch == nullptr)
            return;
    }
    for (size_t start = 0; start < length;)
    {
        size_t end = start;
        while (end < length && text[end] != ' ')
            ++end;
        if (end > start)
        {
            memcpy(scratch, text + start, end - start);
            scratch[end - start] = '\0';
            int index;
            if (ShaderKeyword::TryCreate(scratch, &index))
                set.Enable(index);
        }
        start = end + 1;
    }
    if (scratch != stackScratch)
        ZANTH_FREE(kMemTempAlloc, scratch);
}

void KeywordSetToString(const ShaderKeywordSet& set, InlineString& out)
{
    dynamic_array<InlineString> names(kMemTempAlloc);
    CollectKeywordNames(set, names);
    JoinKeywordNames(names, out);
}

void KeywordSetToNames(const ShaderKeywordSet& set, dynamic_array<InlineString>& out)
{
    out.clear();
    CollectKeywordNames(set, out);
}

void KeywordNamesToString(const dynamic_array<InlineString>& names, InlineString& out)
{
    dynamic_array<InlineString> sorted(names, kMemTempAlloc);
    SortKeywordNames(sorted);
    JoinKeywordNames(sorted, out);
}

void JoinKeywordNames(const dynamic_array<InlineString>& names, InlineString& out)
{
    out.clear();
    for (const InlineString& name : names)
    {
        if (!out.empty())
            out.append(" ");
        out.append(name);
    }
}

void InitializeShaderKeywords()
{
    if (g_ShaderKeywordRegistry != nullptr)
        return;
    g_ShaderKeywordRegistry = ZANTH_NEW(ShaderKeywordRegistry, kMemShader)();
    ++g_ShaderKeywordRegistryGeneration;
    for (const char* name : kBuiltinKeywordNames)
        ShaderKeyword::Create(name);
}

uint32_t GetShaderKeywordRegistryGeneration()
{
    return g_ShaderKeywordRegistryGeneration;
}

void CleanupShaderKeywords()
{
    ShaderKeywordRegistry* registry = g_ShaderKeywordRegistry;
    if (registry == nullptr)
        return;
    g_ShaderKeywordRegistry = nullptr;
    ++g_ShaderKeywordRegistryGeneration;
    for (const auto& entry : registry->map)
        ZANTH_FREE(kMemShader, const_cast<char*>(entry.first));
    for (char* reported : registry->reportedOverflow)
        ZANTH_FREE(kMemShader, reported);
    ZANTH_DELETE(registry, kMemShader);
}

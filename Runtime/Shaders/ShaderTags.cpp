#include "Runtime/Shaders/ShaderTags.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ReadWriteSpinLock.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>
#include <map>

namespace
{
const char* const kUnknownTagName = "<unknown tag>";

// In the order of their fixed ids.
const char* const kBuiltinTagNames[kBuiltinTagCount] = {
    "LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex", "VertexLM", "VertexLMRGBM", "true",
    "QUEUE", "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT", "PASSFLAGS",
};

struct TagNameLess
{
    bool operator()(const char* a, const char* b) const { return StrICmp(a, b) < 0; }
};

typedef std::map<const char*, int32_t, TagNameLess, StlAllocator<std::pair<const char* const, int32_t>, kMemShader>>
    TagMap;

struct ShaderTagRegistry
{
    ReadWriteSpinLock lock;
    // Keys are private copies (label Shader, alignment 16); the id of a new name is the count.
    TagMap map;
};

constinit ShaderTagRegistry* g_ShaderTagRegistry = nullptr;

void InitializeShaderGlobalsEntry(void*)
{
    InitializeShaderGlobals();
}

void CleanupShaderGlobalsEntry(void*)
{
    CleanupShaderGlobals();
}

RuntimeInitCleanupRegistrar g_ShaderGlobalsRegistrar(&InitializeShaderGlobalsEntry, &CleanupShaderGlobalsEntry, 0,
                                                     nullptr);
} // namespace

int32_t ShaderTagNameToID(const char* name)
{
    ShaderTagRegistry* registry = g_ShaderTagRegistry;
    if (registry == nullptr || name == nullptr)
        return -1;
    {
        ReadWriteSpinLock::AutoReadLock lock(registry->lock);
        TagMap::const_iterator found = registry->map.find(name);
        if (found != registry->map.end())
            return found->second;
    }
    const size_t length = strlen(name) + 1;
    char* copy = static_cast<char*>(ZANTH_MALLOC_ALIGNED(kMemShader, length, 16));
    if (copy == nullptr)
        return -1;
    memcpy(copy, name, length);
    ReadWriteSpinLock::AutoWriteLock lock(registry->lock);
    TagMap::const_iterator found = registry->map.find(name);
    if (found != registry->map.end())
    {
        ZANTH_FREE(kMemShader, copy);
        return found->second;
    }
    const int32_t id = static_cast<int32_t>(registry->map.size());
    registry->map.emplace(copy, id);
    return id;
}

InlineString ShaderTagIDToName(int32_t id)
{
    ShaderTagRegistry* registry = g_ShaderTagRegistry;
    if (registry != nullptr)
    {
        ReadWriteSpinLock::AutoReadLock lock(registry->lock);
        for (const auto& entry : registry->map)
            if (entry.second == id)
                return InlineString(entry.first, kMemShader);
    }
    return InlineString(kUnknownTagName, kMemShader);
}

void InitializeShaderTags()
{
    if (g_ShaderTagRegistry != nullptr)
        return;
    g_ShaderTagRegistry = ZANTH_NEW(ShaderTagRegistry, kMemShader)();
    for (const char* name : kBuiltinTagNames)
        ShaderTagNameToID(name);
}

void CleanupShaderTags()
{
    ShaderTagRegistry* registry = g_ShaderTagRegistry;
    if (registry == nullptr)
        return;
    g_ShaderTagRegistry = nullptr;
    for (const auto& entry : registry->map)
        ZANTH_FREE(kMemShader, const_cast<char*>(entry.first));
    ZANTH_DELETE(registry, kMemShader);
}

void InitializeShaderGlobals()
{
    InitializeShaderKeywords();
    InitializeShaderTags();
}

void CleanupShaderGlobals()
{
    CleanupShaderKeywords();
    CleanupShaderTags();
}

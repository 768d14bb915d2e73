#include "Runtime/Shaders/Asset/ParsedShader.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderMessages.h"
#include "Runtime/Shaders/GraphicsHelper/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace
{
struct PassTypeName
{
    const char* name;
    int group;
};
// Matched in this order, ignoring ASCII case.
const PassTypeName kPassTypeNames[kPassTypeCount] = {
    {"ALWAYS", kRenderPathGroupNone},
    {"VERTEX", 0},
    {"VERTEXLM", 1},
    {"VERTEXLMRGBM", 1},
    {"FORWARDBASE", 2},
    {"FORWARDADD", 2},
    {"PREPASSBASE", 3},
    {"PREPASSFINAL", 3},
    {"SHADOWCASTER", kRenderPathGroupNone},
    {"SHADOWCOLLECTOR", kRenderPathGroupNone},
    {"DEFERRED", 4},
    {"META", kRenderPathGroupNone},
    {"MOTIONVECTORS", 5},
};

struct RenderQueueName
{
    const char* name;
    int32_t value;
};
const RenderQueueName kRenderQueueNames[] = {
    {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
};
constexpr int32_t kDefaultQueue = 2000;

constinit int32_t g_GlobalMaximumLOD = INT_MAX;
constinit bool g_GlobalMaximumLODReset = false;

// Groups 0 (vertex-lit), 2 (forward) and 3 (light pre-pass) light the classic way.
constexpr int32_t kClassicLitMask = 0x1 | 0x4 | 0x8;
// A sub-shader whose passes are all "Always" serves the vertex-lit and forward paths.
constexpr int32_t kAlwaysPassRenderPaths = 0x1 | 0x4;

InlineString UpperCase(const InlineString& text)
{
    InlineString upper(text, kMemTempAlloc);
    char* bytes = upper.data();
    for (size_t i = 0; i < upper.size(); ++i)
    {
        if (bytes[i] >= 'a' && bytes[i] <= 'z')
            bytes[i] = static_cast<char>(bytes[i] - 'a' + 'A');
    }
    return upper;
}

bool TagValueContains(const ShaderTagList& tags, int32_t key, const char* upperNeedle)
{
    const int32_t value = tags.Find(key);
    return value != -1 && strstr(UpperCase(ShaderTagIDToName(value)).c_str(), upperNeedle) != nullptr;
}

void LogUndefinedQueue(const Shader* shader, const char* text)
{
    char message[1024];
    snprintf(message, sizeof(message), kUndefinedQueueMessage, shader != nullptr ? shader->GetName() : "Unknown", text);
    EmitLogMessage(message, 0, "", 0, kLogModeError, shader != nullptr ? shader->GetInstanceID() : 0, 0, 0);
}

bool IsUserProperty(int32_t name)
{
    return name != -1 && (static_cast<uint32_t>(name) & 0xC0000000u) == 0;
}

void AppendOnce(dynamic_array<int32_t>& list, int32_t name)
{
    for (int32_t existing : list)
    {
        if (existing == name)
            return;
    }
    list.push_back(name);
}

// The tag ids of "DisableBatching" and its two values, interned once per process.
struct BatchingTagIDs
{
    int32_t key;
    int32_t trueValue;
    int32_t lodFading;
};
const BatchingTagIDs& GetBatchingTagIDs()
{
    static BatchingTagIDs ids;
    static std::once_flag once;
    std::call_once(once, [] {
        ids.key = ShaderTagNameToID("DisableBatching");
        ids.trueValue = ShaderTagNameToID("true");
        ids.lodFading = ShaderTagNameToID("LodFading");
    });
    return ids;
}
} // namespace

int GetPassTypeRenderPathGroup(int passType)
{
    return passType >= 0 && passType < kPassTypeCount ? kPassTypeNames[passType].group : kRenderPathGroupNone;
}

void PrintShaderSupportMessage(bool error, const char* format, ...)
{
    ConsolePrintf("%s", error ? kShaderErrorPrefix : kShaderWarningPrefix);
    char line[2048];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    ConsolePrintf("%s", line);
}

bool ParseRenderQueue(const char* text, int32_t& outQueue)
{
    if (text == nullptr)
        return false;
    const size_t length = strlen(text);
    const InlineString upper = UpperCase(InlineString(text, length, kMemTempAlloc));
    for (const RenderQueueName& queue : kRenderQueueNames)
    {
        const size_t nameLength = strlen(queue.name);
        if (length < nameLength || strncmp(upper.c_str(), queue.name, nameLength) != 0)
            continue;
        if (length == nameLength)
        {
            outQueue = queue.value;
            return true;
        }
        const char* rest = upper.c_str() + nameLength;
        char* end = nullptr;
        errno = 0;
        const long long offset = strtoll(rest, &end, 10);
        if (end == rest)
            continue;
        // An offset or a sum beyond 32 bits names no queue.
        const long long sum = offset + queue.value;
        if (errno == ERANGE || offset < INT_MIN || offset > INT_MAX || sum < INT_MIN || sum > INT_MAX)
            return false;
        outQueue = static_cast<int32_t>(sum);
        return true;
    }
    return false;
}

int32_t GetGlobalMaximumLOD()
{
    return g_GlobalMaximumLOD;
}

void SetGlobalMaximumLODValue(int32_t lod)
{
    g_GlobalMaximumLOD = lod;
}

void ResetGlobalMaximumLOD()
{
    if (g_GlobalMaximumLODReset)
        return;
    g_GlobalMaximumLODReset = true;
    g_GlobalMaximumLOD = INT_MAX;
}

void RearmGlobalMaximumLOD()
{
    g_GlobalMaximumLODReset = false;
}

// ---- Tags ----

int32_t ShaderTagList::Find(int32_t key) const
{
    for (const Entry& entry : m_Tags)
    {
        if (entry.key == key)
            return entry.value;
        if (entry.key > key)
            break;
    }
    return -1;
}

void ShaderTagList::Set(int32_t key, int32_t value)
{
    Entry* position = m_Tags.begin();
    while (position != m_Tags.end() && position->key < key)
        ++position;
    if (position != m_Tags.end() && position->key == key)
    {
        position->value = value;
        return;
    }
    m_Tags.insert(position, Entry{key, value});
}

// ---- Passes ----

namespace
{
constinit std::atomic<uint32_t> g_NextPassSerial{1};
}

Pass::Pass(int passKind)
    : kind(passKind), refCount(1), passFlags(0), grabTextureName(-1), usedNames(kMemShader), hasInstancingVariant(0),
      serial(g_NextPassSerial.fetch_add(1, std::memory_order_relaxed))
{
}

Pass* Pass::Create(int passKind)
{
    return ZANTH_NEW(Pass, kMemShader)(passKind);
}

void Pass::Release()
{
    if (--refCount > 0)
        return;
    this->~Pass();
    FreeWithLabel(this, kMemShader);
}

void Pass::UpdatePassType()
{
    state.passType = kPassAlways;
    const int32_t lightMode = tags.Find(kTagLightMode);
    if (lightMode != -1)
    {
        const InlineString value = ShaderTagIDToName(lightMode);
        int type = -1;
        for (int t = 0; t < kPassTypeCount && type < 0; ++t)
        {
            if (StrICmp(value.c_str(), kPassTypeNames[t].name) == 0)
                type = t;
        }
        if (type < 0)
        {
            char message[1024];
            snprintf(message, sizeof(message), "%s%s", kInvalidLightModeMessage, value.c_str());
            EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
            type = kPassAlways;
        }
        state.passType = type;
    }
    passFlags = 0;
    if (TagValueContains(tags, kTagRequireOptions, "SOFTVEGETATION"))
        passFlags |= kPassFlagSoftVegetation;
    if (TagValueContains(tags, kTagPassFlags, "ONLYDIRECTIONAL"))
        passFlags |= kPassFlagOnlyDirectional;
}

bool Pass::UsesShadowKeywords() const
{
    for (ShaderProgram* program : state.programs)
    {
        if (program != nullptr && program->UsesShadowKeywords())
            return true;
    }
    return false;
}

// ---- Sub-shaders ----

SubShader::SubShader()
    : passes(kMemDynamicArray), passCount(0), lod(0), renderPathMask(0), hasForwardAdd(0),
      forwardBaseOnlyDirectional(0), forwardAddShadows(0), hasClassicLitPass(0), castsShadows(1),
      shadowCasterPass(-1), queue(-1)
{
}

SubShader* SubShader::Copy(const SubShader& other)
{
    SubShader* copy = ZANTH_NEW(SubShader, kMemShader)();
    copy->passes.reserve(other.passes.size());
    for (Pass* pass : other.passes)
    {
        pass->Retain();
        copy->passes.push_back(pass);
    }
    copy->passCount = static_cast<int32_t>(copy->passes.size());
    copy->tags = other.tags;
    copy->lod = other.lod;
    copy->castsShadows = other.castsShadows;
    copy->shadowCasterPass = other.shadowCasterPass;
    return copy;
}

SubShader::~SubShader()
{
    for (Pass* pass : passes)
        pass->Release();
    passes.free_memory();
    tags.clear();
}

void SubShader::AddPass(Pass* pass)
{
    passes.push_back(pass);
    passCount = static_cast<int32_t>(passes.size());
}

void SubShader::RemovePassAt(int index)
{
    passes[index]->Release();
    passes.erase(passes.begin() + index);
    passCount = static_cast<int32_t>(passes.size());
}

bool SubShader::RemoveUnsupportedPasses(const char* shaderName)
{
    uint32_t removedTypes = 0;
    uint32_t removedGroups = 0;
    bool removedAnything = false;
    for (int index = 0; index < static_cast<int>(passes.size());)
    {
        Pass& pass = *passes[index];
        pass.UpdatePassType();
        if (pass.IsSupported(shaderName))
        {
            ++index;
            continue;
        }
        const int32_t lightMode = pass.tags.Find(kTagLightMode);
        // Vertex-lit and untagged passes have nothing to fall back to within their sub-shader.
        if (lightMode == -1 || lightMode == kTagVertex || lightMode == kTagVertexLM || lightMode == kTagVertexLMRGBM)
            return false;
        const int type = pass.state.passType;
        removedTypes |= 1u << type;
        const int group = GetPassTypeRenderPathGroup(type);
        if (group != kRenderPathGroupNone)
            removedGroups |= 1u << group;
        RemovePassAt(index);
        removedAnything = true;
        index = 0;
    }
    if (removedTypes != 0)
    {
        for (int index = 0; index < static_cast<int>(passes.size());)
        {
            const int type = passes[index]->state.passType;
            const int group = GetPassTypeRenderPathGroup(type);
            const bool belongs = (removedTypes & (1u << type)) != 0 ||
                                 (group != kRenderPathGroupNone && (removedGroups & (1u << group)) != 0);
            if (belongs)
                RemovePassAt(index);
            else
                ++index;
        }
    }
    if (shadowCasterPass >= 0 && removedAnything)
        shadowCasterPass = FindShadowCasterPass();
    if (passes.empty())
    {
        PrintShaderSupportMessage(false, kAllPassesRemovedMessage, shaderName);
        return false;
    }
    return true;
}

void SubShader::UpdatePassSummary(const Shader* shader)
{
    renderPathMask = 0;
    hasClassicLitPass = 0;
    forwardAddShadows = 0;
    bool hasAlwaysPass = false;
    for (Pass* pass : passes)
    {
        const int type = pass->state.passType;
        const int group = GetPassTypeRenderPathGroup(type);
        if (group != kRenderPathGroupNone)
            renderPathMask |= 1 << group;
        if ((renderPathMask & kClassicLitMask) != 0)
            hasClassicLitPass = 1;
        if (type == kPassForwardAdd)
        {
            hasForwardAdd = 1;
            if (pass->UsesShadowKeywords() || pass->tags.Has(kTagShadowSupport))
                forwardAddShadows = 1;
        }
        if (type == kPassForwardBase && (pass->passFlags & kPassFlagOnlyDirectional) != 0)
            forwardBaseOnlyDirectional = 1;
        if (type == kPassAlways)
            hasAlwaysPass = true;
    }
    if (renderPathMask == 0 && hasAlwaysPass)
        renderPathMask = kAlwaysPassRenderPaths;
    shadowCasterPass = FindShadowCasterPass();
    if (tags.empty())
    {
        queue = -1;
        return;
    }
    if (tags.Find(kTagForceNoShadowCasting) == kTagTrue)
        castsShadows = 0;
    queue = -1;
    const int32_t queueTag = tags.Find(kTagQueue);
    if (queueTag != -1)
    {
        const InlineString text = ShaderTagIDToName(queueTag);
        if (!ParseRenderQueue(text.c_str(), queue))
            LogUndefinedQueue(shader, text.c_str());
    }
}

int SubShader::FindShadowCasterPass() const
{
    for (size_t index = 0; index < passes.size(); ++index)
    {
        const int32_t lightMode = passes[index]->tags.Find(kTagLightMode);
        if (lightMode != -1 && StrICmp(ShaderTagIDToName(lightMode).c_str(), "SHADOWCASTER") == 0)
            return static_cast<int>(index);
    }
    return -1;
}

void SubShader::CollectPassesByName(const char* passName, size_t length, SubShader& out) const
{
    for (Pass* pass : passes)
    {
        if (pass->name.size() == length && memcmp(pass->name.data(), passName, length) == 0)
        {
            pass->Retain();
            out.AddPass(pass);
        }
    }
}

// ---- Parsed shaders ----

ParsedShader::ParsedShader()
    : subShaders(kMemDynamicArray), setAsideSubShaders(kMemDynamicArray), activeSubShader(0), queue(kDefaultQueue),
      maximumLOD(-1), ignoreProjector(0), batchingMode(0), hasClassicLitPass(0), stateProperties(kMemDynamicArray),
      defaultProperties(nullptr), dependencies(kMemDynamicArray)
{
    for (int32_t& index : pathSubShaders)
        index = -1;
}

ParsedShader::~ParsedShader()
{
    if (defaultProperties != nullptr)
        defaultProperties->Release();
    SetAsideUnsupportedSubShaders();
    DestroySetAsideSubShaders();
    for (SubShader* subShader : subShaders)
        ZANTH_DELETE(subShader, kMemShader);
    subShaders.free_memory();
}

void DestroyParsedShader(ParsedShader* parsed)
{
    if (parsed != nullptr)
        ZANTH_DELETE(parsed, kMemShader);
}

int32_t ParsedShader::GetTag(int32_t key, bool activeSubShaderOnly) const
{
    if (activeSubShaderOnly)
    {
        const SubShader* active = GetActiveSubShader();
        return active != nullptr ? active->tags.Find(key) : -1;
    }
    for (const SubShader* subShader : subShaders)
    {
        const int32_t value = subShader->tags.Find(key);
        if (value != -1)
            return value;
    }
    return -1;
}

int32_t ParsedShader::GetSubShaderQueue(int index) const
{
    const int32_t own = subShaders[index]->queue;
    return own != -1 ? own : queue;
}

const LabelledString* ParsedShader::FindDependency(const char* dependencyName) const
{
    const size_t length = strlen(dependencyName);
    for (const ShaderDependencyName& pair : dependencies)
    {
        if (pair.dependency.size() == length && memcmp(pair.dependency.data(), dependencyName, length) == 0)
            return &pair.shader;
    }
    return nullptr;
}

ShaderPropertySheet* ParsedShader::CopyDefaultProperties(MemoryLabel label) const
{
    ShaderPropertySheet* sheet = ShaderPropertySheet::Create(label);
    if (defaultProperties != nullptr)
        sheet->CopyFrom(*defaultProperties);
    return sheet;
}

void ParsedShader::SetAsideUnsupportedSubShaders()
{
    for (int index = static_cast<int>(subShaders.size()) - 1; index >= 0; --index)
    {
        SubShader* subShader = subShaders[index];
        if (subShader->RemoveUnsupportedPasses(name.c_str()))
            continue;
        setAsideSubShaders.push_back(subShader);
        subShaders.erase(subShaders.begin() + index);
    }
}

void ParsedShader::DestroySetAsideSubShaders()
{
    for (SubShader* subShader : setAsideSubShaders)
        ZANTH_DELETE(subShader, kMemShader);
    setAsideSubShaders.free_memory();
}

void ParsedShader::ResolveActiveSubShader(const Shader* shader)
{
    hasClassicLitPass = 0;
    for (SubShader* subShader : subShaders)
    {
        subShader->UpdatePassSummary(shader);
        hasClassicLitPass |= subShader->hasClassicLitPass;
    }
    const int32_t maximum = maximumLOD == -1 ? g_GlobalMaximumLOD : maximumLOD;
    const int count = GetSubShaderCount();
    activeSubShader = -1;
    for (int group = 0; group < kRenderPathGroupCount; ++group)
    {
        pathSubShaders[group] = -1;
        for (int index = 0; index < count; ++index)
        {
            const SubShader& subShader = *subShaders[index];
            if (subShader.passCount <= 0 || subShader.lod > maximum)
                continue;
            if (activeSubShader == -1)
                activeSubShader = index;
            if ((subShader.renderPathMask & (1 << group)) != 0)
            {
                pathSubShaders[group] = index;
                break;
            }
        }
        // Group 1 always keeps its own: lightmapped vertex-lit has no lower group to defer to.
        if (group == 1 || pathSubShaders[group] == -1)
            continue;
        for (int lower = 0; lower < group; ++lower)
        {
            if (pathSubShaders[lower] != -1 && pathSubShaders[lower] < pathSubShaders[group])
            {
                pathSubShaders[group] = -1;
                break;
            }
        }
    }
    if (activeSubShader == -1)
        activeSubShader = 0;

    queue = kDefaultQueue;
    ignoreProjector = 0;
    batchingMode = 0;
    const SubShader* active = GetActiveSubShader();
    if (active == nullptr)
        return;
    const int32_t queueTag = active->tags.Find(kTagQueue);
    if (queueTag != -1)
    {
        const InlineString text = ShaderTagIDToName(queueTag);
        if (!ParseRenderQueue(text.c_str(), queue))
        {
            LogUndefinedQueue(shader, text.c_str());
            queue = kDefaultQueue;
        }
    }
    ignoreProjector = active->tags.Find(kTagIgnoreProjector) == kTagTrue ? 1 : 0;
    const BatchingTagIDs& batching = GetBatchingTagIDs();
    const int32_t batchingValue = active->tags.Find(batching.key);
    if (batchingValue != -1)
        batchingMode = batchingValue == batching.trueValue ? 1 : batchingValue == batching.lodFading ? 2 : 0;
}

void ParsedShader::SetMaximumLOD(const Shader* shader, int32_t lod)
{
    if (lod == maximumLOD)
        return;
    maximumLOD = lod;
    ResolveActiveSubShader(shader);
}

void ParsedShader::ResolveFallback(const char* shaderName, dynamic_array<ShaderReference>& list, bool listOnly)
{
    if (fallbackName.empty())
        return;
    Shader* fallback = FindReferencedShader(fallbackName.c_str(), list, listOnly);
    if (fallback == nullptr)
    {
        ConsolePrintf(kFallbackNotFoundMessage, shaderName, fallbackName.c_str());
        return;
    }
    const ParsedShader* parsed = fallback->GetParsedShader();
    // A shader whose own parse is under way (a fallback chain that comes back to it) has no form yet.
    if (parsed == nullptr)
    {
        ConsolePrintf(kFallbackFailedMessage, shaderName, fallbackName.c_str());
        return;
    }
    subShaders.reserve(subShaders.size() + parsed->subShaders.size());
    setAsideSubShaders.reserve(setAsideSubShaders.size() + parsed->subShaders.size());
    for (const SubShader* subShader : parsed->subShaders)
        subShaders.push_back(SubShader::Copy(*subShader));
}

void ParsedShader::ResolveDependencies(const char* shaderName, dynamic_array<ShaderReference>& list, bool listOnly)
{
    for (const ShaderDependencyName& pair : dependencies)
    {
        if (FindReferencedShader(pair.shader.c_str(), list, listOnly) == nullptr)
            ConsolePrintf(kDependencyNotFoundMessage, shaderName, pair.dependency.c_str(), pair.shader.c_str());
    }
    SetAsideUnsupportedSubShaders();
    DestroySetAsideSubShaders();
    for (SubShader* subShader : subShaders)
    {
        for (int index = 0; index < subShader->passCount; ++index)
            subShader->passes[index]->state.CollectStateProperties(defaultProperties, stateProperties);
    }
}

void ParsedShader::PrepareStateObjects(uint32_t key, const ShaderPropertySheet* local, const ShaderPropertySheet* global)
{
    for (SubShader* subShader : subShaders)
    {
        for (Pass* pass : subShader->passes)
            pass->state.PrepareStateObjects(key, local, global);
    }
}

void PassState::CollectStateProperties(const ShaderPropertySheet* defaults, dynamic_array<int32_t>& shaderList)
{
    stateProperties.clear();
    perDrawStates = 0;
    auto visit = [&](const PassStateValue& value) {
        if (!IsUserProperty(value.property))
            return;
        AppendOnce(stateProperties, value.property);
        if (defaults == nullptr || defaults->Find(kShaderPropertyFloat, value.property) < 0)
            perDrawStates = 1;
    };
    const int targets = rtSeparateBlend ? kMaxSupportedRenderTargets : 1;
    for (int target = 0; target < targets; ++target)
    {
        const PassBlendValues& blend = rtBlend[target];
        for (const PassStateValue* value : {&blend.srcBlend, &blend.destBlend, &blend.srcBlendAlpha,
                                            &blend.destBlendAlpha, &blend.colMask, &blend.blendOp, &blend.blendOpAlpha})
            visit(*value);
    }
    for (const PassStateValue* value : {&alphaToMask, &zWrite, &zTest, &culling, &offsetUnits, &offsetFactor,
                                        &stencilReadMask, &stencilWriteMask})
        visit(*value);
    for (const PassStencilOpValues* op : {&stencilOp, &stencilOpFront, &stencilOpBack})
    {
        visit(op->comp);
        visit(op->pass);
        visit(op->fail);
        visit(op->zFail);
    }
    for (int32_t name : stateProperties)
        AppendOnce(shaderList, name);
}

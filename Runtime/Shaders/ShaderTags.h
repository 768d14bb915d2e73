#pragma once
// Shader tags: the (key, value) pairs of sub-shaders and passes ("LightMode" = "ShadowCaster",
// "Queue" = "Transparent"), held at run time as pairs of tag ids. One process-wide registry interns
// keys and values alike, giving ids densely in order of first registration; names compare ignoring
// ASCII case, and the spelling registered first is kept. The thirteen built-in names hold the ids
// of ShaderBuiltinTag.
//
// Any thread: lookups under the read side of the registry's spin lock, new names under the write
// side. The registry lives between the shader globals' start-up and shutdown, which also make and
// free the keyword registry (keywords first).

#include "Runtime/Utilities/InlineString.h"

#include <cstdint>

enum ShaderBuiltinTag
{
    kTagLightMode = 0,
    kTagShadowCaster = 1,
    kTagShadowCollector = 2,
    kTagVertex = 3,
    kTagVertexLM = 4,
    kTagVertexLMRGBM = 5,
    kTagTrue = 6,
    kTagQueue = 7,
    kTagRequireOptions = 8,
    kTagForceNoShadowCasting = 9,
    kTagIgnoreProjector = 10,
    kTagShadowSupport = 11,
    kTagPassFlags = 12,
    kBuiltinTagCount = 13,
};

// The id of a name, registering it when it is new (the empty name too).
int32_t ShaderTagNameToID(const char* name);
// The registered spelling of an id, or "<unknown tag>" for an id no name has.
InlineString ShaderTagIDToName(int32_t id);

void InitializeShaderTags();
void CleanupShaderTags();

// The start-up and shutdown step of the shader globals (the runtime initialisation entry of order
// 0): keywords, then tags; shutdown frees keywords, then tags.
void InitializeShaderGlobals();
void CleanupShaderGlobals();

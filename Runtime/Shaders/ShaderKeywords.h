#pragma once
// Shader keywords: the words ("SHADOWS_SCREEN", "FOG_LINEAR") that select program variants. One
// process-wide registry gives each distinct name (case-sensitive) a small index, 0 to 255, in order
// of first registration, so that any combination fits a fixed 256-bit ShaderKeywordSet; the 28
// built-in keywords are registered first and keep the indices of ShaderBuiltinKeyword. Materials
// store their keywords as one space-separated string.
//
// Any thread may register and convert: the registry's map is read under the read side of its spin
// lock and grows under the write side. Sets carry no lock; their owners guard them. The registry
// lives from the shader globals' start-up to their shutdown (ShaderTags.h).

#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

enum ShaderBuiltinKeyword
{
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordDirectionalCookie = 2,
    kKeywordPoint = 3,
    kKeywordPointCookie = 4,
    kKeywordShadowsDepth = 5,
    kKeywordShadowsScreen = 6,
    kKeywordShadowsCube = 7,
    kKeywordShadowsSoft = 8,
    kKeywordShadowsSplitSpheres = 9,
    kKeywordShadowsSingleCascade = 10,
    kKeywordLightmapOn = 11,
    kKeywordDirLightmapCombined = 12,
    kKeywordDirLightmapSeparate = 13,
    kKeywordDynamicLightmapOn = 14,
    kKeywordFogLinear = 15,
    kKeywordFogExp = 16,
    kKeywordFogExp2 = 17,
    kKeywordEmission = 18,
    kKeywordVertexLightOn = 19,
    kKeywordSoftParticlesOn = 20,
    kKeywordHDROn = 21,
    kKeywordLODFadePercentage = 22,
    kKeywordLODFadeCrossfade = 23,
    kKeywordInstancingOn = 24,
    kKeywordSinglePassStereo = 25,
    kKeywordEtc1ExternalAlpha = 26,
    kKeywordStereoInstancingOn = 27,
    kBuiltinKeywordCount = 28,
};

enum { kMaxShaderKeywords = 256 };

// Keyword i is bit (i mod 32) of word (i / 32); all zero is no keyword. Compared, copied and hashed
// as its 32 bytes.
struct ShaderKeywordSet
{
    uint32_t words[kMaxShaderKeywords / 32] = {};

    void Enable(int keyword) { words[keyword >> 5] |= 1u << (keyword & 31); }
    void Disable(int keyword) { words[keyword >> 5] &= ~(1u << (keyword & 31)); }
    bool IsEnabled(int keyword) const { return (words[keyword >> 5] & (1u << (keyword & 31))) != 0; }
    void Reset()
    {
        for (uint32_t& word : words)
            word = 0;
    }
    bool IsEmpty() const
    {
        uint32_t any = 0;
        for (uint32_t word : words)
            any |= word;
        return any == 0;
    }
};

inline bool operator==(const ShaderKeywordSet& a, const ShaderKeywordSet& b)
{
    for (int i = 0; i < kMaxShaderKeywords / 32; ++i)
        if (a.words[i] != b.words[i])
            return false;
    return true;
}

namespace ShaderKeyword
{
// The index of a keyword, registering it when it is new. When all 256 indices are taken, a new
// name is not registered: the error naming it and every registered keyword is logged once per
// name, and the answer is 255, which belongs to another keyword.
int Create(const char* name);
// As Create, but false (and no index) for a name that got none: what every builder of a set
// calls, so that an overflowing keyword sets no bit.
bool TryCreate(const char* name, int* index);
} // namespace ShaderKeyword

// The name of a registered index; "" for an index no keyword has.
const char* GetShaderKeywordName(int index);
// How many keywords are registered.
int GetShaderKeywordCount();

// Clears the set, then sets the bit of every keyword of the space-separated string (empty pieces
// skipped), registering new names; an overflowing name sets nothing.
void ParseKeywordString(const char* text, ShaderKeywordSet& set);
// The names of the set's keywords, sorted by their bytes, joined by single spaces; a set bit that
// no keyword has gives an empty name.
void KeywordSetToString(const ShaderKeywordSet& set, InlineString& out);
// The same names, sorted, in a list emptied first.
void KeywordSetToNames(const ShaderKeywordSet& set, dynamic_array<InlineString>& out);
// The names sorted and joined by single spaces.
void KeywordNamesToString(const dynamic_array<InlineString>& names, InlineString& out);
// Clears out, then appends each name with one space before it unless out is still empty.
void JoinKeywordNames(const dynamic_array<InlineString>& names, InlineString& out);

// The registry with the built-in keywords; shutdown frees it. The shader globals' start-up and
// shutdown call them; tests call them for a fresh registry.
void InitializeShaderKeywords();
void CleanupShaderKeywords();
// Changes at each initialisation and cleanup: an index kept while it is unchanged still names the
// keyword it named, since a registry never renames an index (a fresh one may give it another).
uint32_t GetShaderKeywordRegistryGeneration();

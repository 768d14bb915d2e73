#include "Runtime/Shaders/BuiltinShaderParams.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Shaders/ShaderNameHash.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <new>

namespace
{
const char* const kNonInitName = "<noninit>";

// Canonical names in slot order: the device state's slots follow these tables.
const char* const kPerDrawMatrixNames[kBuiltinPerDrawMatrixCount] = {
    "glstate_matrix_mvp",          "glstate_matrix_modelview0",           "zanth_ObjectToWorld",
    "zanth_WorldToObject",         "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
};

const char* const kVectorNames[kBuiltinVectorCount] = {
    "zanth_LightColor0", "zanth_LightColor1", "zanth_LightColor2", "zanth_LightColor3", "zanth_LightColor4",
    "zanth_LightColor5", "zanth_LightColor6", "zanth_LightColor7",
    "zanth_LightPosition0", "zanth_LightPosition1", "zanth_LightPosition2", "zanth_LightPosition3",
    "zanth_LightPosition4", "zanth_LightPosition5", "zanth_LightPosition6", "zanth_LightPosition7",
    "zanth_SpotDirection0", "zanth_SpotDirection1", "zanth_SpotDirection2", "zanth_SpotDirection3",
    "zanth_SpotDirection4", "zanth_SpotDirection5", "zanth_SpotDirection6", "zanth_SpotDirection7",
    "zanth_LightAtten0", "zanth_LightAtten1", "zanth_LightAtten2", "zanth_LightAtten3", "zanth_LightAtten4",
    "zanth_LightAtten5", "zanth_LightAtten6", "zanth_LightAtten7",
    "zanth_VertexLightParams", "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0",
    "_WorldSpaceCameraPos", "zanth_WorldTransformParams", "_ProjectionParams", "_ScreenParams", "_ZBufferParams",
    "zanth_OrthoParams", "_LightPositionRange", "zanth_Ambient", "zanth_LightmapFade",
    "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3",
    "_LightShadowData", "zanth_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar",
    "zanth_ShadowSplitSpheres0", "zanth_ShadowSplitSpheres1", "zanth_ShadowSplitSpheres2", "zanth_ShadowSplitSpheres3",
    "zanth_ShadowSplitSqRadii", "zanth_ShadowCascadeScales", "zanth_ShadowFadeCenterAndType", "zanth_LODFade",
    "zanth_LightmapST", "zanth_DynamicLightmapST", "zanth_SHAr", "zanth_SHAg", "zanth_SHAb", "zanth_SHBr",
    "zanth_SHBg", "zanth_SHBb", "zanth_SHC",
    "_Time", "_SinTime", "_CosTime", "_PiTime", "zanth_DeltaTime",
    "zanth_4LightPosX0", "zanth_4LightPosY0", "zanth_4LightPosZ0", "zanth_4LightAtten0",
    "zanth_FogStart", "zanth_FogEnd", "zanth_FogDensity", "zanth_FogColor", "zanth_FogParams", "zanth_NPOTScale",
    "zanth_CameraWorldClipPlanes0", "zanth_CameraWorldClipPlanes1", "zanth_CameraWorldClipPlanes2",
    "zanth_CameraWorldClipPlanes3", "zanth_CameraWorldClipPlanes4", "zanth_CameraWorldClipPlanes5",
    "zanth_AmbientSky", "zanth_AmbientEquator", "zanth_AmbientGround", "zanth_IndirectSpecColor",
    "zanth_SpecCube0_HDR", "zanth_SpecCube0_BoxMax", "zanth_SpecCube0_BoxMin", "zanth_SpecCube0_ProbePosition",
    "zanth_SpecCube1_HDR", "zanth_SpecCube1_BoxMax", "zanth_SpecCube1_BoxMin", "zanth_SpecCube1_ProbePosition",
    "zanth_BillboardNormal", "zanth_BillboardTangent", "zanth_BillboardCameraParams",
    "zanth_ProbeVolumeMin", "zanth_ProbeVolumeSizeInv", "zanth_ProbeVolumeParams", "zanth_StereoEyeIndex",
};

const char* const kMatrixNames[kBuiltinMatrixCount] = {
    "glstate_matrix_projection", "zanth_MatrixV", "zanth_MatrixInvV", "zanth_MatrixVP", "zanth_WorldToCamera",
    "zanth_CameraToWorld", "zanth_WorldToShadow0", "zanth_WorldToShadow1", "zanth_WorldToShadow2",
    "zanth_WorldToShadow3", "zanth_LightmapMatrix", "zanth_Projector", "zanth_ProjectorDistance",
    "zanth_ProjectorClip", "zanth_GUIClipTextureMatrix", "zanth_WorldToLight", "zanth_CameraProjection",
    "zanth_CameraInvProjection", "zanth_ProbeVolumeWorldToObject",
};

const char* const kTextureNames[kBuiltinTextureCount] = {
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump", "blackCube", "lightmap",
    "zanth_Lightmap", "zanth_LightmapInd", "zanth_DynamicLightmap", "zanth_DynamicDirectionality",
    "zanth_DynamicNormal", "_DitherMaskLOD", "_DitherMaskLOD2D", "zanth_RandomRotation16", "zanth_NHxRoughness",
    "zanth_SpecCube0", "zanth_SpecCube1", "zanth_ProbeVolumeSH",
};

struct NamedSlot
{
    const char* name;
    int index;
};

// Older spellings shaders still use.
const NamedSlot kPerDrawMatrixAliases[] = {{"_Object2World", 2}, {"_World2Object", 3}};

const NamedSlot kVectorAliases[] = {
    {"glstate_light0_diffuse", 0},       {"glstate_light1_diffuse", 1},       {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3},       {"glstate_light0_position", 8},      {"glstate_light1_position", 9},
    {"glstate_light2_position", 10},     {"glstate_light3_position", 11},     {"glstate_light0_attenuation", 24},
    {"glstate_light1_attenuation", 25},  {"glstate_light2_attenuation", 26},  {"glstate_light3_attenuation", 27},
    {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18},
    {"glstate_light3_spotDirection", 19},
};

const NamedSlot kMatrixAliases[] = {
    {"_World2Shadow", 6},      {"_World2Shadow0", 6},      {"_World2Shadow1", 7},      {"_World2Shadow2", 8},
    {"_World2Shadow3", 9},     {"zanth_World2Shadow", 6},  {"zanth_World2Shadow0", 6}, {"zanth_World2Shadow1", 7},
    {"zanth_World2Shadow2", 8}, {"zanth_World2Shadow3", 9}, {"_WorldToCamera", 4},      {"_CameraToWorld", 5},
    {"_GUIClipTextureMatrix", 14}, {"_LightMatrix0", 15},  {"_Projector", 11},         {"_ProjectorDistance", 12},
    {"_ProjectorClip", 13},
};

// Arrays: the name finds the first slot, and the element count sits at that slot.
struct NamedArray
{
    const char* name;
    int count;
    int first;
};

const NamedArray kVectorArrays[] = {
    {"zanth_LightColor", 8, 0},      {"zanth_LightPosition", 8, 8},        {"zanth_SpotDirection", 8, 16},
    {"zanth_LightAtten", 8, 24},     {"_ShadowOffsets", 4, 45},            {"zanth_ShadowSplitSpheres", 4, 53},
    {"zanth_CameraWorldClipPlanes", 6, 85},
};

const NamedArray kMatrixArrays[] = {{"zanth_WorldToShadow", 4, 6}};

// One kind's names sorted by strcmp, canonical names, aliases and array names together, with a
// hash table over them: the shader property code asks for every property it loads, most of which
// are not built in, and a binary search costs several string compares where the table costs one
// hash and usually one compare. The sorted rows stay the record; the table only finds a row.
struct SortedNames
{
    dynamic_array<NamedSlot> rows{kMemDynamicArray};
    // Row number + 1 per bucket, 0 when empty; a power of two at least twice the rows.
    dynamic_array<uint16_t> buckets{kMemDynamicArray};
};

struct BuiltinShaderParamRegistry
{
    SortedNames perDrawMatrices;
    SortedNames vectors;
    SortedNames matrices;
    SortedNames textures;
    uint16_t vectorArraySizes[kBuiltinVectorCount];
    uint16_t matrixArraySizes[kBuiltinMatrixCount];
};

constinit BuiltinShaderParamRegistry* g_BuiltinShaderParamRegistry = nullptr;

// Reserved for the canonical names; the aliases and array names grow it.
void FillSorted(SortedNames& sorted, const char* const* canonical, size_t canonicalCount, const NamedSlot* aliases,
                size_t aliasCount, const NamedArray* arrays, size_t arrayCount)
{
    dynamic_array<NamedSlot>& names = sorted.rows;
    names.reserve(canonicalCount);
    for (size_t i = 0; i < canonicalCount; ++i)
        names.push_back(NamedSlot{canonical[i], static_cast<int>(i)});
    for (size_t i = 0; i < aliasCount; ++i)
        names.push_back(aliases[i]);
    for (size_t i = 0; i < arrayCount; ++i)
        names.push_back(NamedSlot{arrays[i].name, arrays[i].first});
    std::sort(names.begin(), names.end(),
              [](const NamedSlot& a, const NamedSlot& b) { return strcmp(a.name, b.name) < 0; });

    size_t bucketCount = 16;
    while (bucketCount < names.size() * 2)
        bucketCount *= 2;
    sorted.buckets.resize(bucketCount, 0);
    for (size_t row = 0; row < names.size(); ++row)
    {
        size_t bucket = HashShaderName(names[row].name) & (bucketCount - 1);
        while (sorted.buckets[bucket] != 0)
            bucket = (bucket + 1) & (bucketCount - 1);
        sorted.buckets[bucket] = static_cast<uint16_t>(row + 1);
    }
}

bool FindSorted(const SortedNames& sorted, const char* name, int* outIndex)
{
    if (name == nullptr || sorted.buckets.empty())
        return false;
    const size_t mask = sorted.buckets.size() - 1;
    for (size_t bucket = HashShaderName(name) & mask; sorted.buckets[bucket] != 0; bucket = (bucket + 1) & mask)
    {
        const NamedSlot& row = sorted.rows[sorted.buckets[bucket] - 1];
        if (strcmp(row.name, name) == 0)
        {
            *outIndex = row.index;
            return true;
        }
    }
    return false;
}

template<size_t kCount>
const char* NameOf(const char* const (&names)[kCount], int index)
{
    if (index < 0 || static_cast<size_t>(index) >= kCount)
        return kNonInitName;
    return names[index];
}

template<size_t kCount>
void FillArraySizes(uint16_t (&sizes)[kCount], const NamedArray* arrays, size_t arrayCount)
{
    for (uint16_t& size : sizes)
        size = 1;
    for (size_t i = 0; i < arrayCount; ++i)
        sizes[arrays[i].first] = static_cast<uint16_t>(arrays[i].count);
}
} // namespace

void InitBuiltinShaderParamRegistry()
{
    if (g_BuiltinShaderParamRegistry != nullptr)
        return;
    void* storage = AllocateOrEndProcess(sizeof(BuiltinShaderParamRegistry), alignof(BuiltinShaderParamRegistry),
                                         kMemShader, __FILE__, __LINE__);
    BuiltinShaderParamRegistry* registry = new (storage) BuiltinShaderParamRegistry();
    FillSorted(registry->perDrawMatrices, kPerDrawMatrixNames, kBuiltinPerDrawMatrixCount, kPerDrawMatrixAliases,
               std::size(kPerDrawMatrixAliases), nullptr, 0);
    FillSorted(registry->vectors, kVectorNames, kBuiltinVectorCount, kVectorAliases, std::size(kVectorAliases),
               kVectorArrays, std::size(kVectorArrays));
    FillSorted(registry->matrices, kMatrixNames, kBuiltinMatrixCount, kMatrixAliases, std::size(kMatrixAliases),
               kMatrixArrays, std::size(kMatrixArrays));
    FillSorted(registry->textures, kTextureNames, kBuiltinTextureCount, nullptr, 0, nullptr, 0);
    FillArraySizes(registry->vectorArraySizes, kVectorArrays, std::size(kVectorArrays));
    FillArraySizes(registry->matrixArraySizes, kMatrixArrays, std::size(kMatrixArrays));
    g_BuiltinShaderParamRegistry = registry;
}

void CleanupBuiltinShaderParamRegistry()
{
    BuiltinShaderParamRegistry* registry = g_BuiltinShaderParamRegistry;
    if (registry == nullptr)
        return;
    g_BuiltinShaderParamRegistry = nullptr;
    registry->~BuiltinShaderParamRegistry();
    FreeWithLabel(registry, kMemShader);
}

bool FindBuiltinPerDrawMatrix(const char* name, int* outIndex)
{
    return g_BuiltinShaderParamRegistry != nullptr && FindSorted(g_BuiltinShaderParamRegistry->perDrawMatrices, name, outIndex);
}

bool FindBuiltinVector(const char* name, int* outIndex)
{
    return g_BuiltinShaderParamRegistry != nullptr && FindSorted(g_BuiltinShaderParamRegistry->vectors, name, outIndex);
}

bool FindBuiltinMatrix(const char* name, int* outIndex)
{
    return g_BuiltinShaderParamRegistry != nullptr && FindSorted(g_BuiltinShaderParamRegistry->matrices, name, outIndex);
}

bool FindBuiltinTexture(const char* name, int* outIndex)
{
    return g_BuiltinShaderParamRegistry != nullptr && FindSorted(g_BuiltinShaderParamRegistry->textures, name, outIndex);
}

const char* GetBuiltinPerDrawMatrixName(int index)
{
    return NameOf(kPerDrawMatrixNames, index);
}

const char* GetBuiltinVectorName(int index)
{
    return NameOf(kVectorNames, index);
}

const char* GetBuiltinMatrixName(int index)
{
    return NameOf(kMatrixNames, index);
}

const char* GetBuiltinTextureName(int index)
{
    return NameOf(kTextureNames, index);
}

int GetBuiltinVectorArraySize(int index)
{
    if (g_BuiltinShaderParamRegistry == nullptr || index < 0 || index >= kBuiltinVectorCount)
        return 0;
    return g_BuiltinShaderParamRegistry->vectorArraySizes[index];
}

int GetBuiltinMatrixArraySize(int index)
{
    if (g_BuiltinShaderParamRegistry == nullptr || index < 0 || index >= kBuiltinMatrixCount)
        return 0;
    return g_BuiltinShaderParamRegistry->matrixArraySizes[index];
}

bool SetBuiltinPerDrawParamBinding(BuiltinPerDrawParamBinding* bindings, const char* name, int32_t location,
                                   int16_t rowCount, int16_t columnCount, int32_t arraySize, uint8_t type)
{
    int index = -1;
    if (!FindBuiltinPerDrawMatrix(name, &index))
        return false;
    BuiltinPerDrawParamBinding& binding = bindings[index];
    binding.location = location;
    binding.rowCount = rowCount;
    binding.columnCount = columnCount;
    binding.arraySize = arraySize;
    binding.type = type;
    return true;
}

uint8_t GetVertexChannelByName(const std::string& name)
{
    static const char* const kChannelNames[] = {"VERTEX",    "NORMAL",    "COLOR",     "TEXCOORD",
                                                "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT"};
    for (size_t channel = 0; channel < std::size(kChannelNames); ++channel)
    {
        const char* expected = kChannelNames[channel];
        size_t i = 0;
        while (i < name.size() && expected[i] != '\0' && toupper(static_cast<unsigned char>(name[i])) == expected[i])
            ++i;
        if (i == name.size() && expected[i] == '\0')
            return static_cast<uint8_t>(channel);
    }
    return 255;
}

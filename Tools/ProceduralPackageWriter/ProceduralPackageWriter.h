#pragma once
// ProceduralPackageWriter: lays out the procedural-texture kit's "ZSBS" packages
// (Platform/ProceduralKit/ProceduralKitFormat.h) from graphs described field by field, for tests,
// benchmarks, fuzz seeds and sample data. Nothing is checked, so tests can write packages the kit
// must refuse (an operand past the node list, a cycle, an unknown type); cutting or damaging the
// bytes is left to the caller. One thread per call.

#include <cstdint>
#include <string>
#include <vector>

struct ProceduralPackageEnumItem
{
    int32_t value;
    std::string text;
};

struct ProceduralPackageInput
{
    uint32_t uid = 0;
    std::string name;
    std::string label;
    uint32_t type = 0;
    // Floats as their bits for types 0-3, signed integers for 4 and 8-10.
    uint32_t defaultValue[4] = {0, 0, 0, 0};
    float minimum = 0.0f;
    float maximum = 1.0f;
    std::vector<ProceduralPackageEnumItem> enumItems;
    std::string visibleIf;
};

struct ProceduralPackageOutput
{
    uint32_t uid = 0;
    uint32_t usage = 0;
    uint32_t format = 0;
    // 0: the full chain.
    uint32_t mipCount = 1;
    uint32_t node = 0;
};

struct ProceduralPackageNode
{
    uint32_t op = 0;
    std::vector<uint32_t> operands;
    // Input references are input UIDs; floats travel as their bits (PackageFloat).
    std::vector<uint32_t> parameters;
};

struct ProceduralPackageGraph
{
    std::string prototypeName;
    std::vector<ProceduralPackageInput> inputs;
    std::vector<ProceduralPackageOutput> outputs;
    std::vector<ProceduralPackageNode> nodes;
};

std::vector<uint8_t> WriteProceduralPackage(const std::vector<ProceduralPackageGraph>& graphs);

uint32_t PackageFloat(float value);
ProceduralPackageInput PackageFloatInput(uint32_t uid, const char* name, uint32_t type, const float value[4]);
ProceduralPackageInput PackageIntegerInput(uint32_t uid, const char* name, uint32_t type, const int32_t value[4]);
// "$outputsize" (int2) with the log2 sides, and "$randomseed" (int1).
ProceduralPackageInput PackageOutputSizeInput(uint32_t uid, int32_t log2Width, int32_t log2Height);
ProceduralPackageInput PackageRandomSeedInput(uint32_t uid, int32_t seed);

// The checker graph of the sample and the tests: inputs "$outputsize" (UID 1), "$randomseed" (2),
// "color1" (3) and "color2" (4), both float4; nodes 0 and 1 their input colours, node 2 a checker of
// `tiles` squares per side over them; one RGBA8 output, UID 10, usage 0 (diffuse), full mip chain.
ProceduralPackageGraph MakeCheckerPackageGraph(const char* prototypeName, const float color1[4], const float color2[4],
                                               uint32_t tiles, int32_t log2Size);
// Value noise: "$outputsize" (1), "$randomseed" (2); node 0 the noise (cells, octaves); one RGBA8
// output, UID 10, one level.
ProceduralPackageGraph MakeNoisePackageGraph(const char* prototypeName, uint32_t cells, uint32_t octaves,
                                             int32_t log2Size, int32_t seed);

#pragma once
// Writes the compiled-program side of shader assets for tests and sample data: sub-program blobs in
// the layout the player's blob reader takes (SubProgramBlob.h), the program data that lists them,
// and its LZ4HC compression, the form a shader asset stores per compiler platform. The player only
// reads these; the descriptions here say exactly which words a blob holds, so tests can also write
// damaged ones.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>
#include <vector>

struct SubProgramBlobParameter
{
    std::string name;
    uint32_t type = 0;
    uint32_t rowCount = 1;
    uint32_t columnCount = 4;
    bool isMatrix = false;
    uint32_t arraySize = 0;
    uint32_t index = 0;
};

// Record 0 of a blob's constant-buffer records holds the global parameters (its name and size are
// stored but make no buffer).
struct SubProgramBlobConstantBuffer
{
    std::string name;
    uint32_t size = 0;
    std::vector<SubProgramBlobParameter> parameters;
};

// kind: SubProgramBlobBindingKind (or any other word, which readers pass over).
struct SubProgramBlobBinding
{
    std::string name;
    uint32_t kind = 0;
    uint32_t index = 0;
    uint32_t extra = 0;
};

struct SubProgramBlobDescription
{
    uint32_t programType = 0;
    uint32_t reserved[4] = {0, 0, 0, 0};
    std::vector<std::string> keywords;
    std::string code;
    uint32_t sourceMap = 0;
    // (source channel, target input); 0xFFFFFFFF is -1.
    std::vector<std::pair<uint32_t, uint32_t>> channels;
    std::vector<SubProgramBlobConstantBuffer> constantBuffers;
    std::vector<SubProgramBlobBinding> bindings;
};

// The blob's bytes, strings and code padded to multiples of 4 from its first byte.
std::vector<uint8_t> WriteSubProgramBlob(const SubProgramBlobDescription& description);

// The program data of the blobs: the count, the (offset, length) table, then each blob from the next
// multiple of 4.
std::vector<uint8_t> WriteProgramData(const std::vector<std::vector<uint8_t>>& blobs);

// LZ4HC at the highest level; empty when the data cannot be compressed.
std::vector<uint8_t> CompressProgramData(const std::vector<uint8_t>& data);

// Helpers for bytes in a dynamic_array, as the engine's readers take them.
dynamic_array<uint8_t> ToDynamicArray(const std::vector<uint8_t>& bytes);

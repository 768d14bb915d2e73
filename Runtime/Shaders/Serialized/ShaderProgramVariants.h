#pragma once
// GPU program variants from the stored shader: while a pass is built from its stored form, each
// stored sub-program of a stage becomes at most one run-time variant (ShaderSubProgram) with its
// code, keywords and parameter table, and each stage's variants one ShaderProgram. The operations
// themselves are SerializedSubProgram::CreateProgramVariant and SerializedProgram::CreateVariantSet
// (SerializedShader.h); this header holds what they share with their callers.
//
// Runs on the thread that converts the shader (the main thread); it touches the pass's used-name
// set (under its lock), the current device's constant-buffer declarations and the log.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class GpuProgramParameters;
struct MatrixParameter;
struct ShaderPropertyNameSet;
struct VectorParameter;

// What of the shader the conversion needs: its decompressed program data with the sub-program
// blobs (null or empty: none), its name for messages (null: "<unknown shader>") and its instance id,
// which every message carries.
struct ShaderVariantSource
{
    const dynamic_array<uint8_t>* programData = nullptr;
    const char* shaderName = nullptr;
    int32_t instanceID = 0;
};

enum GpuProgramTypeCheck
{
    kGpuProgramTypeCreate = 0,
    kGpuProgramTypeSkip = 1,
};

// Whether programs of a type can work on the current device, decided before one is made: on the
// null device always; type 1 never; 2 to 8 only on an OpenGL-family device that listed the type;
// 9 to 25 never; any other type is created, to fail in the device's program creation with its
// own message.
GpuProgramTypeCheck CheckGpuProgramType(int programType);

// Every vector parameter in stored order, then every matrix parameter (four columns), into the
// global list (constantBuffer -1) or that constant buffer's list.
void RegisterValueParameters(GpuProgramParameters& parameters, const dynamic_array<VectorParameter>& vectors,
                             const dynamic_array<MatrixParameter>& matrices, int constantBuffer,
                             ShaderPropertyNameSet* usedNames);

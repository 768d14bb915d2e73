#pragma once
// Reflection of a linked GLSL program into the shader runtime's parameter table: its uniforms,
// uniform blocks, storage blocks and atomic counters under their property names, with the names
// the cross-compiler gives undone ("hlslcc_mtx" column vectors, "hlslcc_zcmp" shadow samplers,
// "ZanthInstancing" blocks, "_counter" counters). Sampler units and block bind points are fixed
// here, so that uploads later look nothing up. The program must be current (sampler units are set
// with glUniform1i). Device thread.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class GLStateCache;
class GpuProgramParameters;
struct ShaderPropertyNameSet;

struct GLSLReflectionCaps
{
    bool uniformBuffers;
    // Storage blocks, atomic counters and program interface queries.
    bool compute;
};

// Adds everything found to the table, recording the property names in usedNames (when given), and
// makes the table ready. Unsupported uniforms are left out; false only when the table cannot be
// made ready (more parameters than a prepared buffer can name).
bool ReflectProgramParameters(GLStateCache& cache, const GLSLReflectionCaps& caps, uint32_t program,
                              GpuProgramParameters& parameters, ShaderPropertyNameSet* usedNames);

#pragma once
// The parsed form of a shader from its stored form: names, fallback and dependencies, the default
// property sheet, and every stored sub-shader and pass (normal passes with their render state,
// tags and programs, passes borrowed from other shaders by name, grab passes), finished by the
// fallback, the dependency checks and the support tests. Runs once per load on the main thread;
// finding a fallback or a borrowed pass may convert that shader first (nested).

#include "Runtime/Utilities/dynamic_array.h"

class ParsedShader;
class Pass;
class PassState;
class Shader;
class SubShader;
struct SerializedPass;
struct SerializedShader;
struct SerializedShaderState;
struct SerializedSubShader;
struct ShaderPropertyNameSet;
struct ShaderReference;

// The parsed form with at least one sub-shader, or null after "ERROR: Shader " and the not-supported
// line (unless the stored shader disables it). `shader` provides the program data and names logs.
ParsedShader* CreateParsedShader(const SerializedShader& stored, dynamic_array<ShaderReference>& dependencies,
                                 bool dependenciesComplete, Shader* shader);
// The same without the final check.
ParsedShader* BuildParsedShader(const SerializedShader& stored, dynamic_array<ShaderReference>& dependencies,
                                bool dependenciesComplete, Shader* shader);
// Null when one of its use-passes borrows nothing.
SubShader* CreateSubShader(const SerializedSubShader& stored, dynamic_array<ShaderReference>& dependencies,
                           bool dependenciesComplete, Shader* shader);
// Null for a deferred pass on a device without deferred shading.
Pass* CreatePass(const SerializedPass& stored, Shader* shader);
// Appends the passes "shader name/pass name" names to `subShader`; false when none was added.
bool ResolveUsePass(const char* useName, SubShader& subShader, dynamic_array<ShaderReference>& dependencies,
                    bool dependenciesComplete);
void ConvertShaderState(PassState& state, const SerializedShaderState& stored, ShaderPropertyNameSet& usedNames);

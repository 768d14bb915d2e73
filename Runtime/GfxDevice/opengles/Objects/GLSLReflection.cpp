#include "Runtime/GfxDevice/opengles/Objects/GLSLReflection.h"

#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramUtilities.h"
#include "Runtime/Shaders/ShaderPropertyNameSet.h"

#include <cstdio>
#include <cstring>

namespace
{
const char* const kUnsupportedArrayFormat = "GLSL: unsupported array parameter '%s'";
const char* const kMatrixPrefix = "hlslcc_mtx";
const char* const kShadowSamplerPrefix = "hlslcc_zcmp";
const char* const kCounterSuffix = "_counter";

constexpr int kNameBufferSize = 1024;
constexpr uint8_t kMatrixFlags = 1;
constexpr uint8_t kColumnVectorMatrixFlags = 3;
// Binding points beyond this are not real (drivers allow a few dozen): such blocks are left out.
constexpr int kMaxStorageBinding = 4096;

enum ValueType
{
    kValueFloat = 0,
    kValueInt = 1,
    kValueBool = 2,
    kValueUInt = 5,
};

struct PendingCounter
{
    int32_t nameIndex;
    int32_t binding;
    int32_t offset;
};

struct StorageEntry
{
    int32_t nameIndex;
    int32_t binding;
    int32_t counterBinding;
    int32_t counterOffset;
};

// What a GL uniform type becomes.
enum UniformKind
{
    kKindIgnored,
    kKindVector,
    kKindMatrix,
    kKindTexture,
    kKindImage,
    kKindCounter,
};

struct UniformShape
{
    UniformKind kind;
    int valueType;
    int rows;
    int columns;
    int dimension;
};

UniformShape ShapeOf(GLenum type)
{
    switch (type)
    {
        case GL_FLOAT: return {kKindVector, kValueFloat, 1, 1, 0};
        case GL_FLOAT_VEC2: return {kKindVector, kValueFloat, 1, 2, 0};
        case GL_FLOAT_VEC3: return {kKindVector, kValueFloat, 1, 3, 0};
        case GL_FLOAT_VEC4: return {kKindVector, kValueFloat, 1, 4, 0};
        case GL_INT: return {kKindVector, kValueInt, 1, 1, 0};
        case GL_INT_VEC2: return {kKindVector, kValueInt, 1, 2, 0};
        case GL_INT_VEC3: return {kKindVector, kValueInt, 1, 3, 0};
        case GL_INT_VEC4: return {kKindVector, kValueInt, 1, 4, 0};
        case GL_UNSIGNED_INT: return {kKindVector, kValueUInt, 1, 1, 0};
        case GL_UNSIGNED_INT_VEC2: return {kKindVector, kValueUInt, 1, 2, 0};
        case GL_UNSIGNED_INT_VEC3: return {kKindVector, kValueUInt, 1, 3, 0};
        case GL_UNSIGNED_INT_VEC4: return {kKindVector, kValueUInt, 1, 4, 0};
        case GL_BOOL: return {kKindVector, kValueBool, 1, 1, 0};
        case GL_BOOL_VEC2: return {kKindVector, kValueBool, 1, 2, 0};
        case GL_BOOL_VEC3: return {kKindVector, kValueBool, 1, 3, 0};
        case GL_BOOL_VEC4: return {kKindVector, kValueBool, 1, 4, 0};
        // GL_FLOAT_MATcxr: c columns, r rows.
        case GL_FLOAT_MAT2: return {kKindMatrix, kValueFloat, 2, 2, 0};
        case GL_FLOAT_MAT2x3: return {kKindMatrix, kValueFloat, 3, 2, 0};
        case GL_FLOAT_MAT2x4: return {kKindMatrix, kValueFloat, 4, 2, 0};
        case GL_FLOAT_MAT3x2: return {kKindMatrix, kValueFloat, 2, 3, 0};
        case GL_FLOAT_MAT3: return {kKindMatrix, kValueFloat, 3, 3, 0};
        case GL_FLOAT_MAT3x4: return {kKindMatrix, kValueFloat, 4, 3, 0};
        case GL_FLOAT_MAT4x2: return {kKindMatrix, kValueFloat, 2, 4, 0};
        case GL_FLOAT_MAT4x3: return {kKindMatrix, kValueFloat, 3, 4, 0};
        case GL_FLOAT_MAT4: return {kKindMatrix, kValueFloat, 4, 4, 0};
        case GL_SAMPLER_2D:
        case GL_SAMPLER_2D_SHADOW:
        case GL_INT_SAMPLER_2D:
        case GL_UNSIGNED_INT_SAMPLER_2D:
        case GL_SAMPLER_2D_MULTISAMPLE:
        case GL_INT_SAMPLER_2D_MULTISAMPLE:
        case GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE: return {kKindTexture, 0, 0, 0, 2};
        case GL_SAMPLER_3D:
        case GL_INT_SAMPLER_3D:
        case GL_UNSIGNED_INT_SAMPLER_3D: return {kKindTexture, 0, 0, 0, 3};
        case GL_SAMPLER_CUBE:
        case GL_SAMPLER_CUBE_SHADOW:
        case GL_INT_SAMPLER_CUBE:
        case GL_UNSIGNED_INT_SAMPLER_CUBE: return {kKindTexture, 0, 0, 0, 4};
        case GL_SAMPLER_2D_ARRAY: return {kKindTexture, 0, 0, 0, 5};
        case GL_SAMPLER_CUBE_MAP_ARRAY: return {kKindTexture, 0, 0, 0, 6};
        case GL_IMAGE_2D:
        case GL_IMAGE_3D:
        case GL_IMAGE_CUBE:
        case GL_IMAGE_2D_ARRAY:
        case GL_INT_IMAGE_2D:
        case GL_INT_IMAGE_3D:
        case GL_INT_IMAGE_CUBE:
        case GL_INT_IMAGE_2D_ARRAY:
        case GL_UNSIGNED_INT_IMAGE_2D:
        case GL_UNSIGNED_INT_IMAGE_3D:
        case GL_UNSIGNED_INT_IMAGE_CUBE:
        case GL_UNSIGNED_INT_IMAGE_2D_ARRAY: return {kKindImage, 0, 0, 0, 0};
        case GL_UNSIGNED_INT_ATOMIC_COUNTER: return {kKindCounter, 0, 0, 0, 0};
        default: return {kKindIgnored, 0, 0, 0, 0};
    }
}

GLenum FloatMatrixType(int columns, int rows)
{
    static const GLenum kTypes[3][3] = {{GL_FLOAT_MAT2, GL_FLOAT_MAT2x3, GL_FLOAT_MAT2x4},
                                        {GL_FLOAT_MAT3x2, GL_FLOAT_MAT3, GL_FLOAT_MAT3x4},
                                        {GL_FLOAT_MAT4x2, GL_FLOAT_MAT4x3, GL_FLOAT_MAT4}};
    return kTypes[columns - 2][rows - 2];
}

int32_t ReflectedNameIndex(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

// A name as GL reported it: the length GL returns, bounded by the buffer, never the terminator.
struct ReportedName
{
    char text[kNameBufferSize];
    size_t length;

    void Take(GLsizei reported)
    {
        length = reported < 0 ? 0 : static_cast<size_t>(reported);
        if (length > kNameBufferSize - 1)
            length = kNameBufferSize - 1;
        text[length] = 0;
    }
    bool StartsWith(const char* prefix) const
    {
        const size_t size = strlen(prefix);
        return length >= size && memcmp(text, prefix, size) == 0;
    }
    bool EndsWith(const char* suffix) const
    {
        const size_t size = strlen(suffix);
        return length >= size && memcmp(text + length - size, suffix, size) == 0;
    }
    void DropFront(size_t count)
    {
        memmove(text, text + count, length - count + 1);
        length -= count;
    }
    void DropBack(size_t count)
    {
        length -= count;
        text[length] = 0;
    }
};

GLint ProgramResource(GLStateCache& cache, uint32_t program, GLenum interface, GLuint index, GLenum property)
{
    GLint value = -1;
    cache.gl.glGetProgramResourceiv(program, interface, index, 1, &property, 1, nullptr, &value);
    return value;
}

void ReflectUniformBlocks(GLStateCache& cache, uint32_t program, GpuProgramParameters& parameters, ReportedName& name)
{
    GLint count = 0;
    cache.gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &count);
    parameters.ClearConstantBuffers();
    for (GLint block = 0; block < count; ++block)
    {
        GLsizei length = 0;
        name.text[0] = 0;
        cache.gl.glGetActiveUniformBlockName(program, static_cast<GLuint>(block), kNameBufferSize, &length, name.text);
        name.Take(length);
        GLint size = 0;
        cache.gl.glGetActiveUniformBlockiv(program, static_cast<GLuint>(block), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        // Block i always binds to point i; the instancing kind follows from the name.
        cache.gl.glUniformBlockBinding(program, static_cast<GLuint>(block), static_cast<GLuint>(block));
        parameters.AddConstantBuffer(name.text, ReflectedNameIndex(name.text), size, block);
    }
}

void ReflectAtomicCounterBuffers(GLStateCache& cache, uint32_t program, GpuProgramParameters& parameters)
{
    GLint count = 0;
    cache.gl.glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &count);
    if (count <= 0)
        return;
    parameters.ClearAtomicCounterBindings();
    for (GLint buffer = 0; buffer < count; ++buffer)
        parameters.AddAtomicCounterBinding(
            ProgramResource(cache, program, GL_ATOMIC_COUNTER_BUFFER, static_cast<GLuint>(buffer), GL_BUFFER_BINDING));
}

// Undoes the cross-compiler's split of matrices into column vectors: "hlslcc_mtx<r>x<c><name>". A
// column that is not a digit 1-9 leaves the uniform as it is.
void JoinMatrixColumns(ReportedName& name, GLenum& type, GLint& arraySize, uint8_t& flags)
{
    const size_t prefix = strlen(kMatrixPrefix);
    if (!name.StartsWith(kMatrixPrefix) || name.length < prefix + 3)
        return;
    const int rows = name.text[prefix] - '0';
    const int columns = name.text[prefix + 2] - '0';
    if (columns < 1 || columns > 9)
        return;
    if (rows >= 2 && rows <= 4 && columns >= 2 && columns <= 4)
        type = FloatMatrixType(columns, rows);
    arraySize /= columns;
    name.DropFront(prefix + 3);
    flags = kColumnVectorMatrixFlags;
    if (arraySize == 1 && name.EndsWith("[0]"))
        name.DropBack(3);
}

void ReflectUniforms(GLStateCache& cache, const GLSLReflectionCaps& caps, uint32_t program,
                     GpuProgramParameters& parameters, ShaderPropertyNameSet* usedNames, ReportedName& name,
                     dynamic_array<PendingCounter>& counters)
{
    GLint count = 0;
    cache.gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint uniform = 0; uniform < count; ++uniform)
    {
        const GLuint index = static_cast<GLuint>(uniform);
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        name.text[0] = 0;
        cache.gl.glGetActiveUniform(program, index, kNameBufferSize, &length, &arraySize, &type, name.text);
        name.Take(length);
        if (name.StartsWith("gl_"))
            continue;

        GLint location = cache.gl.glGetUniformLocation(program, name.text);
        GLint block = -1;
        if (location == -1 && caps.uniformBuffers)
        {
            cache.gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &location);
            cache.gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
            if (block < 0 && caps.compute)
                block = ProgramResource(cache, program, GL_UNIFORM, index, GL_ATOMIC_COUNTER_BUFFER_INDEX);
        }
        uint8_t flags = kMatrixFlags;
        JoinMatrixColumns(name, type, arraySize, flags);

        bool bracket = false;
        if (IsArrayUniformName(name.text, name.length, arraySize, &bracket))
        {
            if (!bracket)
            {
                char message[kNameBufferSize + 64];
                snprintf(message, sizeof(message), kUnsupportedArrayFormat, name.text);
                EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
                continue;
            }
            name.DropBack(3);
        }
        else
        {
            arraySize = 0;
            if (name.StartsWith(kShadowSamplerPrefix))
                name.DropFront(strlen(kShadowSamplerPrefix));
        }

        const UniformShape shape = ShapeOf(type);
        switch (shape.kind)
        {
            case kKindVector:
                parameters.AddVectorParam(name.text, location, arraySize, shape.valueType, shape.columns, block,
                                          usedNames);
                break;
            case kKindMatrix:
                parameters.AddDeviceValueParam(name.text, location, arraySize, shape.valueType, shape.rows,
                                               shape.columns, block, flags, usedNames);
                break;
            case kKindTexture:
            {
                const int unit = static_cast<int>(parameters.GetTextureParameters().size());
                cache.gl.glUniform1i(location, unit);
                parameters.AddTextureParam(name.text, unit, -1, shape.dimension, usedNames);
                break;
            }
            case kKindImage:
            {
                GLint unit = 0;
                cache.gl.glGetUniformiv(program, location, &unit);
                parameters.AddImageUnit(ReflectedNameIndex(name.text), unit);
                break;
            }
            case kKindCounter:
            {
                const size_t suffix = strlen(kCounterSuffix);
                if (!caps.compute || name.length <= suffix || !name.EndsWith(kCounterSuffix))
                    break;
                name.DropBack(suffix);
                const dynamic_array<int32_t>& bindings = parameters.GetAtomicCounterBindings();
                const int32_t binding =
                    block >= 0 && static_cast<size_t>(block) < bindings.size() ? bindings[static_cast<size_t>(block)] : -1;
                counters.push_back(PendingCounter{ReflectedNameIndex(name.text), binding, location});
                break;
            }
            case kKindIgnored: break;
        }
    }
}

void ReflectStorageBlocks(GLStateCache& cache, uint32_t program, GpuProgramParameters& parameters,
                          ShaderPropertyNameSet* usedNames, ReportedName& name,
                          dynamic_array<PendingCounter>& counters)
{
    GLint count = 0;
    cache.gl.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &count);
    dynamic_array<StorageEntry> entries(kMemShader);
    for (GLint block = 0; block < count; ++block)
    {
        GLsizei length = 0;
        name.text[0] = 0;
        cache.gl.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(block),
                                          kNameBufferSize, &length, name.text);
        name.Take(length);
        const GLint binding =
            ProgramResource(cache, program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(block), GL_BUFFER_BINDING);
        if (binding < 0 || binding >= kMaxStorageBinding)
            continue;
        const int32_t nameIndex = ReflectedNameIndex(name.text);
        StorageEntry entry = {nameIndex, binding, -1, 0};
        for (size_t i = 0; i < counters.size(); ++i)
        {
            if (counters[i].nameIndex != nameIndex)
                continue;
            entry.counterBinding = counters[i].binding;
            entry.counterOffset = counters[i].offset;
            counters.erase(counters.begin() + i);
            break;
        }
        while (entries.size() <= static_cast<size_t>(binding))
            entries.push_back(StorageEntry{-1, 0, -1, -1});
        entries[static_cast<size_t>(binding)] = entry;
    }
    for (const StorageEntry& entry : entries)
        parameters.AddBufferParam(entry.nameIndex, entry.binding, usedNames, entry.counterBinding, entry.counterOffset);
    for (const PendingCounter& counter : counters)
        parameters.AddBufferParam(counter.nameIndex, -1, usedNames, counter.binding, counter.offset);
}
} // namespace

bool ReflectProgramParameters(GLStateCache& cache, const GLSLReflectionCaps& caps, uint32_t program,
                              GpuProgramParameters& parameters, ShaderPropertyNameSet* usedNames)
{
    ReportedName name;
    name.text[0] = 0;
    name.length = 0;
    if (caps.uniformBuffers)
        ReflectUniformBlocks(cache, program, parameters, name);
    if (caps.compute)
        ReflectAtomicCounterBuffers(cache, program, parameters);
    dynamic_array<PendingCounter> counters(kMemShader);
    ReflectUniforms(cache, caps, program, parameters, usedNames, name, counters);
    if (caps.compute)
        ReflectStorageBlocks(cache, program, parameters, usedNames, name, counters);
    return parameters.MakeReady();
}

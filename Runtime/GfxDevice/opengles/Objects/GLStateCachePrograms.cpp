// The state cache's shader and program objects: compiling stages with their failures printed,
// making, linking and checking programs, making one current and deleting them.

#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Logging/Log.h"

#include <cstdio>
#include <cstring>

namespace
{
const char* const kNoInfoLogMessage = "GLSL compilation failed, no infolog provided";
const char* const kCompileFailedHeading = "-------- Shader compilation failed\n";
const char* const kFailedCompilingHeading = "-------- failed compiling:\n";
const char* const kLinkErrorFormat = "-------- GLSL link error: %s\n\n";
const char* const kLinkFailedMessage = "-------- GLSL link failed, no info log provided.";

constexpr uint32_t kDeletedObjectName = 0xFFFFFFFFu;

void LogProgramError(const char* message, uint32_t extraMode = 0)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError | extraMode, 0, 0, 0);
}

// A zeroed text buffer of length + 1 bytes (label Shader); null when memory runs out.
char* AllocateText(GLint length)
{
    char* text = static_cast<char*>(ZANTH_MALLOC(kMemShader, static_cast<size_t>(length) + 1));
    if (text != nullptr)
        memset(text, 0, static_cast<size_t>(length) + 1);
    return text;
}
} // namespace

// --- State cache program operations ---

uint32_t GLStateCache::CompileShader(int stage, const char* source)
{
    const GLuint shader = gl.glCreateShader(GLTranslationTables::GetShaderType(stage));
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

bool GLStateCache::CheckShaderCompiled(uint32_t& shader)
{
    GLint status = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_FALSE)
        return true;

    GLint logLength = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength <= 0)
    {
        LogProgramError(kNoInfoLogMessage);
    }
    else if (char* log = AllocateText(logLength))
    {
        gl.glGetShaderInfoLog(shader, logLength, nullptr, log);
        GLint sourceLength = 0;
        gl.glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        if (sourceLength > 0)
        {
            if (char* source = AllocateText(sourceLength))
            {
                gl.glGetShaderSource(shader, sourceLength, nullptr, source);
                GLint type = 0;
                gl.glGetShaderiv(shader, GL_SHADER_TYPE, &type);
                const uint32_t stage = GLTranslationTables::GetShaderStage(static_cast<uint32_t>(type));
                ConsolePrintf("%s", kCompileFailedHeading);
                ConsolePrintLongText(source);
                ConsolePrintf("%s", kFailedCompilingHeading);
                if (stage < kGLShaderStageCount)
                    ConsolePrintLongText(GLTranslationTables::GetShaderStageName(static_cast<int>(stage)));
                ZANTH_FREE(kMemShader, source);
            }
        }
        ConsolePrintf("%s\n", log);
        ZANTH_FREE(kMemShader, log);
    }
    DeleteShader(shader);
    return false;
}

void GLStateCache::DeleteShader(uint32_t& shader)
{
    if (shader == 0 || shader == kDeletedObjectName)
        return;
    gl.glDeleteShader(shader);
    shader = kDeletedObjectName;
}

uint32_t GLStateCache::CreateProgram()
{
    return gl.glCreateProgram();
}

uint32_t GLStateCache::CreateProgramWithShaders(uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry,
                                                uint32_t fragment)
{
    const GLuint program = gl.glCreateProgram();
    for (uint32_t shader : {vertex, hull, domain, geometry, fragment})
        if (shader != 0)
            gl.glAttachShader(program, shader);
    return program;
}

uint32_t GLStateCache::CreateProgramFromShader(uint32_t shader)
{
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, shader);
    gl.glLinkProgram(program);
    return program;
}

void GLStateCache::LinkProgram(uint32_t program)
{
    gl.glLinkProgram(program);
}

bool GLStateCache::CheckProgramLinked(uint32_t& program)
{
    GLint status = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_FALSE)
        return true;
    GLint logLength = 0;
    gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    char* log = logLength > 0 ? AllocateText(logLength) : nullptr;
    if (log != nullptr)
    {
        gl.glGetProgramInfoLog(program, logLength, nullptr, log);
        const size_t size = strlen(kLinkErrorFormat) + strlen(log) + 1;
        if (char* message = AllocateText(static_cast<GLint>(size)))
        {
            snprintf(message, size, kLinkErrorFormat, log);
            LogProgramError(message);
            ZANTH_FREE(kMemShader, message);
        }
        ZANTH_FREE(kMemShader, log);
    }
    else
    {
        LogProgramError(kLinkFailedMessage);
    }
    DeleteProgram(program);
    return false;
}

void GLStateCache::UseProgram(uint32_t program, bool hasTessellation)
{
    if (m_Valid && m_Program == program)
        return;
    SetCurrentProgram(program, hasTessellation);
    gl.glUseProgram(program);
}

void GLStateCache::DeleteProgram(uint32_t& program)
{
    if (program == 0 || program == kDeletedObjectName)
        return;
    if (program == m_Program)
    {
        SetCurrentProgram(0, false);
        gl.glUseProgram(0);
    }
    gl.glDeleteProgram(program);
    program = kDeletedObjectName;
}

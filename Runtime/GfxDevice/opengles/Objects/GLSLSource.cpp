#include "Runtime/GfxDevice/opengles/Objects/GLSLSource.h"

#include "Runtime/GfxDevice/opengles/Objects/GLDeviceCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Shaders/GpuProgramUtilities.h"

#include <cstdio>
#include <cstring>

namespace
{
const char* const kVertexTexturesMessage = "GLES20: vprog textures are used, but not supported.\n";
const char* const kAttributeLimitFormat = "Shader uses too many vertex attributes for this platform (max is %i)";
const char* const kAdrenoES3Define = "#define ZANTH_ADRENO_ES3 1\n";
const char* const kVersionLine = "#version 100\n";
const char* const kHighPrecisionLine = "precision highp float;\n";
const char* const kMediumPrecisionLine = "precision mediump float;\n";

struct VertexInputName
{
    const char* name;
    int channel;
};

// Both spellings of a channel may appear; each found name takes its own location.
const VertexInputName kVertexInputNames[] = {
    {"_glesVertex", 0},         {"in_POSITION0", 0},        {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0},
    {"_glesNormal", 1},         {"in_NORMAL0", 1},          {"_glesColor", 2},           {"in_COLOR0", 2},
    {"_glesMultiTexCoord0", 3}, {"in_TEXCOORD0", 3},        {"_glesMultiTexCoord1", 4},  {"in_TEXCOORD1", 4},
    {"_glesMultiTexCoord2", 5}, {"in_TEXCOORD2", 5},        {"_glesMultiTexCoord3", 6},  {"in_TEXCOORD3", 6},
    {"_glesTANGENT", 7},        {"in_TANGENT0", 7},
};

bool IsESLevel(int contextLevel)
{
    return contextLevel >= 1 && contextLevel <= 4;
}

bool IsTrimmedCharacter(char c)
{
    return c == ' ' || c == '\n' || c == '\t';
}

void TrimStageSource(LabelledString& text)
{
    size_t end = text.size();
    while (end > 0 && IsTrimmedCharacter(text[end - 1]))
        --end;
    size_t start = 0;
    while (start < end && IsTrimmedCharacter(text[start]))
        ++start;
    text = text.substr(start, end - start);
}

bool SourceContains(const LabelledString& text, const char* part)
{
    return text.find(part) != LabelledString::npos;
}

LabelledString InsertAfterHeader(const LabelledString& source, const char* line)
{
    LabelledString header;
    LabelledString body;
    SplitShaderHeader(source, header, body);
    header += line;
    header += body;
    return header;
}

void LogSourceError(const char* message)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}
} // namespace

void SplitStageSources(const char* source, size_t length, GLSLStageSources& stages)
{
    LabelledString rest(source != nullptr ? source : "", source != nullptr ? length : 0);
    LabelledString vertex = ExtractStageSection("VERTEX", rest, &rest);
    LabelledString fragment = ExtractStageSection("FRAGMENT", rest, &rest);
    LabelledString geometry = ExtractStageSection("GEOMETRY", rest, &rest);
    LabelledString domain = ExtractStageSection("DOMAIN", rest, &rest);
    LabelledString hull = ExtractStageSection("HULL", rest, &rest);

    stages.vertex = rest + vertex;
    stages.fragment = rest + fragment;
    stages.geometry = geometry.size() > 2 ? rest + geometry : geometry;
    stages.domain = domain.size() > 2 ? rest + domain : domain;
    stages.hull = hull.size() > 2 ? rest + hull : hull;
    for (LabelledString* stage : {&stages.vertex, &stages.fragment, &stages.geometry, &stages.hull, &stages.domain})
        TrimStageSource(*stage);
}

void SplitShaderHeader(const LabelledString& source, LabelledString& header, LabelledString& body)
{
    const size_t size = source.size();
    size_t position = 0;
    for (;;)
    {
        size_t cursor = position;
        while (cursor < size && (source[cursor] == ' ' || (source[cursor] >= 9 && source[cursor] <= 13)))
            ++cursor;
        if (cursor + 4 <= size && (source.compare(cursor, 4, "#ver") == 0 || source.compare(cursor, 4, "#ext") == 0))
        {
            while (cursor < size && source[cursor] != '\r' && source[cursor] != '\n')
                ++cursor;
            position = cursor;
            continue;
        }
        // Blank lines before the body belong to the header.
        position = cursor;
        break;
    }
    header = source.substr(0, position);
    body = source.substr(position);
}

LabelledString AddAdrenoES3Define(const LabelledString& source)
{
    return InsertAfterHeader(source, kAdrenoES3Define);
}

void AddESVersionLine(LabelledString& source, int contextLevel)
{
    if (!IsESLevel(contextLevel) || SourceContains(source, "#version"))
        return;
    source.insert(0, kVersionLine);
}

LabelledString AddDefaultFloatPrecision(const LabelledString& source, int contextLevel, bool hasHighpFragment)
{
    if (!IsESLevel(contextLevel) || SourceContains(source, "precision highp float") ||
        SourceContains(source, "precision mediump float"))
        return source;
    return InsertAfterHeader(source, hasHighpFragment ? kHighPrecisionLine : kMediumPrecisionLine);
}

bool RejectVertexTextures(const LabelledString& vertexSource, const GLDeviceCaps& caps)
{
    if (caps.hasVertexTextures || (!SourceContains(vertexSource, "texture2D") && !SourceContains(vertexSource, "tex2D")))
        return false;
    LogSourceError(kVertexTexturesMessage);
    return true;
}

uint32_t PrepareAndCompileFragmentShader(GLStateCache& cache, const GLDeviceCaps& caps, const LabelledString& source)
{
    const LabelledString prepared = AddDefaultFloatPrecision(source, caps.contextLevel, caps.hasHighpFragment);
    return cache.CompileShader(4, prepared.c_str());
}

bool BindVertexAttributesFromSource(GLStateCache& cache, const char* vertexSource, uint32_t program,
                                    int maxAttributes, uint32_t& channelMask)
{
    if (vertexSource == nullptr)
        return true;
    int location = 0;
    for (const VertexInputName& input : kVertexInputNames)
    {
        if (strstr(vertexSource, input.name) == nullptr)
            continue;
        if (location >= maxAttributes)
        {
            char message[128];
            snprintf(message, sizeof(message), kAttributeLimitFormat, maxAttributes);
            LogSourceError(message);
            return false;
        }
        cache.gl.glBindAttribLocation(program, static_cast<GLuint>(location), input.name);
        channelMask |= 1u << input.channel;
        ++location;
    }
    return true;
}

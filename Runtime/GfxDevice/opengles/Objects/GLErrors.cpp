#include "Runtime/GfxDevice/opengles/Objects/GLErrors.h"

#include "Runtime/GfxDevice/opengles/Objects/GLEntryPoints.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <cstdio>

namespace
{
// The first error and ten more; a driver stuck in an error state must not flood the log.
constexpr int kMaxReportedErrors = 10;
} // namespace

const char* GetGLErrorText(unsigned int errorCode)
{
    switch (errorCode)
    {
        case 0x0500: return "GL_INVALID_ENUM: enum argument out of range";
        case 0x0501: return "GL_INVALID_VALUE: Numeric argument out of range";
        case 0x0502: return "GL_INVALID_OPERATION: Operation illegal in current state";
        case 0x0503: return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
        case 0x0504: return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
        case 0x0505: return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
        case 0x0506:
            return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
        default: return "Unknown error";
    }
}

void ReportGLError(const char* message, const char* errorText, const char* file, int line)
{
    if (message == nullptr)
    {
        EmitLogMessage(errorText, 0, file, line, kLogModeAssert, 0, 0, 0);
        return;
    }
    // Stack text: the longest message is a short heading plus the longest error text.
    char text[512];
    snprintf(text, sizeof(text), "%s: %s", message, errorText);
    EmitLogMessage(text, 0, file, line, kLogModeAssert, 0, 0, 0);
}

bool CheckGLErrors(const GLEntryPoints& gl, const char* message, const char* file, int line)
{
    if (gl.glGetError == nullptr)
        return true;
    GLenum error = gl.glGetError();
    if (error == GL_NO_ERROR)
        return true;
    ReportGLError(message, GetGLErrorText(error), file, line);
    for (int reported = 0; reported < kMaxReportedErrors; ++reported)
    {
        error = gl.glGetError();
        if (error == GL_NO_ERROR)
            return false;
        ReportGLError(message, GetGLErrorText(error), file, line);
    }
    ConsolePrintf("GLES: error count exceeds %i, stop reporting errors\n", kMaxReportedErrors);
    return false;
}

#pragma once
// Draining and reporting the GL error queue of the current context. The device runs the check
// around calls into native plug-ins, whose GL calls it cannot see, so that what they leave behind
// is reported under their heading and not at some unrelated device call later.

struct GLEntryPoints;

// The text of a GL error code ("Unknown error" for codes GL does not define).
const char* GetGLErrorText(unsigned int errorCode);

// Reads the error queue through the table's glGetError; each pending error is logged with the
// message (may be null), file and line. At most 11 are reported in one call; after the 11th the
// console gets "GLES: error count exceeds 10, stop reporting errors" and the rest stay queued.
// True when no error was pending (also when glGetError was never loaded).
bool CheckGLErrors(const GLEntryPoints& gl, const char* message, const char* file, int line);

// One assert-mode log entry: "message: errorText", or errorText alone when message is null.
void ReportGLError(const char* message, const char* errorText, const char* file, int line);

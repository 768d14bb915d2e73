#pragma once
// Texts and log modes the scripting layer's units share (each unit keeps its own other texts).

#include <cstdint>

namespace ScriptingMessages
{
constexpr const char* kThreadNotAttached = "Thread is not attached to scripting runtime";
constexpr const char* kEngineNamespace = "ZanthEngine";
// An error entry that collects no managed stack trace.
constexpr uint32_t kLogModeErrorWithoutStackTrace = 0x40001;
}

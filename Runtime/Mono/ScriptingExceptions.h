#pragma once
// Managed exceptions in both directions. Bindings refuse bad calls by raising a managed exception
// by class name into the calling script (the raise operations below never return: the runtime
// unwinds straight into managed code, past every native frame, without running their C++
// destructors, so a binding releases what it holds before it raises). An exception that script
// code throws while the engine calls it comes back as an object and is logged, as text extracted
// by the engine assembly's StackTraceUtility, against the engine object the call was made for.
//
// Raises run on the thread of the binding; logging calls into managed code, so it runs on threads
// attached to the runtime.

#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdarg>
#include <cstdint>
#include <string>

// Messages of the raise operations are formatted into this many bytes (longer text is cut).
enum { kScriptingExceptionMessageBytes = 5120 };

[[noreturn]] void RaiseZanthException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidCastException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNotImplementedException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The common step of the "System" rows: a class of the core library's System namespace.
[[noreturn]] void RaiseSystemException(const char* className, const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));
[[noreturn]] void RaiseManagedException(const char* classNamespace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void RaiseNullReferenceExceptionEmpty();
[[noreturn]] void RaiseObjectDisposedException(const char* objectName, const char* message);
[[noreturn]] void RaiseArgumentNullException(const char* parameterName);
[[noreturn]] void ScriptingRaiseException(ScriptingObjectPtr exception);

// A non-null pointer unchanged; null raises NullReferenceException "(null)".
template<class T>
T* ReturnIfNotNullElseRaise(T* pointer)
{
    if (pointer == nullptr)
        RaiseNullReferenceException("(null)");
    return pointer;
}
template<class T>
void RaiseNullReferenceIfNull(T* pointer)
{
    if (pointer == nullptr)
        RaiseNullReferenceException("(null)");
}

// The text of one managed exception.
struct ManagedExceptionInfo
{
    std::string message;
    std::string stackTrace;    // after the managed post-processing, shown to log listeners
    std::string rawStackTrace; // as extracted, printed on the console and in the log file
    int32_t errorNumber = 0;
    std::string file;          // the script file of the chosen frame, "/" separated; empty for none
    int32_t line = -1;
};

void ExtractExceptionInfo(ScriptingObjectPtr exception, ManagedExceptionInfo& info);
// Sets file and line from the first "(at <path>:<line>" frame, or from a later frame when the
// first names an absolute path with a drive colon outside the current directory. Does nothing
// while the file system does not exist.
void ExtractFileAndLineFromStackTrace(const std::string& stackTrace, int32_t& line, std::string& file);
// Logs the exception as one Exception entry (mode 0x20104) against the context object; the prefix,
// when given, is put in front of the message. Without the engine assembly the texts are empty.
void LogManagedException(ScriptingObjectPtr exception, int32_t contextInstanceID, const char* prefix);
// A new object and its parameterless constructor; a thrown exception is logged with no context.
ScriptingObjectPtr ScriptingObjectNewAndConstructLogged(ScriptingClassPtr klass);

// What is known of one managed code address.
struct ManagedFrameInfo
{
    int32_t line = 0;
    std::string sourceFile;
    std::string methodName;
    std::string fullMethodName;
    std::string imageName;
};
// True when the address lies in compiled managed code of the current domain (the record left
// alone otherwise); file and line keep the caller's values without debug information.
bool DescribeManagedFrame(void* address, ManagedFrameInfo& info);

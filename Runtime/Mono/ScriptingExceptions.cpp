#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingMessages.h"

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogEntry.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace
{
constexpr const char* kSystemNamespace = "System";
constexpr const char* kEngineExceptionClass = "ZanthException";
constexpr const char* kExtractionFailedFormat =
    "Couldn't extract exception string from exception (another exception of class '%s' was thrown while processing "
    "the stack trace)";
constexpr const char* kFrameSourceMarker = "(at ";
// Log type Exception, laid out with file name and line.
constexpr uint32_t kManagedExceptionLogMode = 0x20104;

// No C++ object with a destructor may be alive here: the runtime unwinds past this frame.
[[noreturn]] void RaiseFromImage(MonoImage* image, const char* classNamespace, const char* className, const char* message)
{
    ScriptingRaiseException(GetMonoRuntimeFunctions().mono_exception_from_name_msg(image, classNamespace, className, message));
}

[[noreturn]] void RaiseFormattedSystem(const char* className, const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));
[[noreturn]] void RaiseFormattedSystem(const char* className, const char* format, va_list arguments)
{
    char message[kScriptingExceptionMessageBytes];
    vsnprintf(message, sizeof(message), format, arguments);
    RaiseFromImage(GetMonoRuntimeFunctions().mono_get_corlib(), kSystemNamespace, className, message);
}

void ReplaceBackslashes(std::string& path)
{
    for (char& c : path)
    {
        if (c == '\\')
            c = '/';
    }
}

// The colon between a frame's path and its line: the last one before the frame's closing parenthesis
// (or line end), so that a drive letter's colon stays in the path; npos when there is none.
size_t FindLineColon(const std::string& text, size_t pathStart)
{
    size_t end = text.find_first_of(")\n", pathStart);
    if (end == std::string::npos)
        end = text.size();
    if (end == pathStart)
        return std::string::npos;
    const size_t colon = text.rfind(':', end - 1);
    return colon != std::string::npos && colon >= pathStart ? colon : std::string::npos;
}

int32_t ParseLine(const std::string& text, size_t position)
{
    int32_t line = 0;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9')
    {
        line = line * 10 + (text[position] - '0');
        ++position;
    }
    return line;
}

std::string ManagedStringText(ScriptingStringPtr string)
{
    return string != nullptr ? ScriptingStringToUtf8(string) : std::string();
}
} // namespace

// --- Raising -------------------------------------------------------------------------------------

void ScriptingRaiseException(ScriptingObjectPtr exception)
{
#if defined(__SANITIZE_ADDRESS__)
    // The frames the runtime unwinds past never return: their stack poisoning goes now.
    __asan_handle_no_return();
#endif
    GetMonoRuntimeFunctions().mono_raise_exception(exception);
    abort(); // the runtime does not come back
}

void RaiseSystemException(const char* className, const char* format, va_list arguments)
{
    RaiseFormattedSystem(className, format, arguments);
}

#define ZANTH_DEFINE_SYSTEM_RAISE(function, className)             \
    void function(const char* format, ...)                         \
    {                                                              \
        va_list arguments;                                         \
        va_start(arguments, format);                               \
        RaiseFormattedSystem(className, format, arguments);        \
    }

ZANTH_DEFINE_SYSTEM_RAISE(RaiseIndexOutOfRangeException, "IndexOutOfRangeException")
ZANTH_DEFINE_SYSTEM_RAISE(RaiseNullReferenceException, "NullReferenceException")
ZANTH_DEFINE_SYSTEM_RAISE(RaiseArgumentException, "ArgumentException")
ZANTH_DEFINE_SYSTEM_RAISE(RaiseInvalidOperationException, "InvalidOperationException")
ZANTH_DEFINE_SYSTEM_RAISE(RaiseInvalidCastException, "InvalidCastException")
ZANTH_DEFINE_SYSTEM_RAISE(RaiseNotImplementedException, "NotImplementedException")
#undef ZANTH_DEFINE_SYSTEM_RAISE

void RaiseZanthException(const char* format, ...)
{
    char message[kScriptingExceptionMessageBytes];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    const ScriptingEngineAssembly* engine = GetScriptingEngineAssembly();
    if (engine != nullptr)
        RaiseFromImage(engine->image, ScriptingMessages::kEngineNamespace, kEngineExceptionClass, message);
    // Without the engine assembly its exception class does not exist; the core library's base
    // exception carries the message instead.
    RaiseFromImage(GetMonoRuntimeFunctions().mono_get_corlib(), kSystemNamespace, "Exception", message);
}

void RaiseSecurityException(const char* format, ...)
{
    char message[kScriptingExceptionMessageBytes];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    RaiseFromImage(GetMonoRuntimeFunctions().mono_get_corlib(), "System.Security", "SecurityException", message);
}

void RaiseManagedException(const char* classNamespace, const char* className, const char* format, ...)
{
    char message[kScriptingExceptionMessageBytes];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    RaiseFromImage(GetMonoRuntimeFunctions().mono_get_corlib(), classNamespace, className, message);
}

void RaiseNullReferenceExceptionEmpty()
{
    RaiseFromImage(GetMonoRuntimeFunctions().mono_get_corlib(), kSystemNamespace, "NullReferenceException", "");
}

void RaiseObjectDisposedException(const char* objectName, const char* message)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    ScriptingStringPtr name = ScriptingStringNew(objectName != nullptr ? objectName : "");
    ScriptingStringPtr text = ScriptingStringNew(message != nullptr ? message : "");
    ScriptingRaiseException(runtime.mono_exception_from_name_two_strings(runtime.mono_get_corlib(), kSystemNamespace,
                                                                         "ObjectDisposedException", name, text));
}

void RaiseArgumentNullException(const char* parameterName)
{
    ScriptingRaiseException(GetMonoRuntimeFunctions().mono_get_exception_argument_null(parameterName));
}

// --- Exception text ------------------------------------------------------------------------------

void ExtractExceptionInfo(ScriptingObjectPtr exception, ManagedExceptionInfo& info)
{
    ScriptingStringPtr message = nullptr;
    ScriptingStringPtr stackTrace = nullptr;
    const ScriptingEngineAssembly* engine = GetScriptingEngineAssembly();
    if (engine != nullptr && !engine->extractStringFromException.IsNull())
    {
        ManagedMethodCall call;
        call.Init(engine->extractStringFromException);
        call.logException = false;
        call.arguments.AddObject(exception);
        call.arguments.AddOutArgument(&message);
        call.arguments.AddOutArgument(&stackTrace);
        ScriptingObjectPtr thrown = nullptr;
        call.Invoke(thrown);
        if (thrown != nullptr)
        {
            char text[kScriptingExceptionMessageBytes];
            snprintf(text, sizeof(text), kExtractionFailedFormat,
                     ScriptingClassGetName(ScriptingObjectGetClass(thrown)));
            EmitLogMessage(text, 0, "", 0, kLogModeError, 0, 0, 0);
            return;
        }
    }
    info.message = ManagedStringText(message);
    info.rawStackTrace = ManagedStringText(stackTrace);
    if (!info.rawStackTrace.empty())
    {
        PostprocessManagedStackTrace(info.rawStackTrace, info.stackTrace);
        ExtractFileAndLineFromStackTrace(info.stackTrace, info.line, info.file);
    }
    info.errorNumber = 0;
}

void ExtractFileAndLineFromStackTrace(const std::string& stackTrace, int32_t& line, std::string& file)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return;
    size_t start = stackTrace.find(kFrameSourceMarker);
    if (start == std::string::npos)
        return;
    start += strlen(kFrameSourceMarker);
    size_t colon = FindLineColon(stackTrace, start);
    if (colon == std::string::npos)
        return;
    file = stackTrace.substr(start, colon - start);
    line = ParseLine(stackTrace, colon + 1);
    ReplaceBackslashes(file);

    const std::string currentDirectory = fileSystem->GetCurrentDirectory();
    const bool insideCurrentDirectory =
        !currentDirectory.empty() && file.compare(0, currentDirectory.size(), currentDirectory) == 0;
    if (insideCurrentDirectory || file.empty() ||
        file.find(':') == std::string::npos)
        return;

    // An absolute path with a drive colon outside the current directory: a later frame with a
    // relative path, when there is one, names the script instead.
    size_t searchFrom = colon;
    for (;;)
    {
        size_t next = stackTrace.find(kFrameSourceMarker, searchFrom);
        if (next == std::string::npos)
            return;
        next += strlen(kFrameSourceMarker);
        size_t nextColon = FindLineColon(stackTrace, next);
        if (nextColon == std::string::npos)
            return;
        std::string candidate = stackTrace.substr(next, nextColon - next);
        ReplaceBackslashes(candidate);
        if (candidate.empty() || candidate.find(':') == std::string::npos)
        {
            file = candidate;
            line = ParseLine(stackTrace, nextColon + 1);
            return;
        }
        searchFrom = nextColon;
    }
}

void LogManagedException(ScriptingObjectPtr exception, int32_t contextInstanceID, const char* prefix)
{
    ManagedExceptionInfo info;
    ExtractExceptionInfo(exception, info);
    LogEntry entry;
    entry.message = prefix != nullptr ? std::string(prefix) + info.message : info.message;
    entry.stackTrace = info.stackTrace;
    entry.consoleStackTrace = info.rawStackTrace;
    entry.errorNumber = info.errorNumber;
    entry.file = info.file;
    entry.line = info.line;
    entry.mode = kManagedExceptionLogMode;
    entry.instanceID = contextInstanceID;
    ProcessLogEntry(entry);
}

ScriptingObjectPtr ScriptingObjectNewAndConstructLogged(ScriptingClassPtr klass)
{
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr object = ScriptingObjectNewAndConstruct(klass, exception);
    if (exception != nullptr)
        LogManagedException(exception, 0, nullptr);
    return object;
}

bool DescribeManagedFrame(void* address, ManagedFrameInfo& info)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    if (GetScriptingEngineAssembly() == nullptr || runtime.mono_domain_get == nullptr)
        return false;
    MonoDomain* domain = runtime.mono_domain_get();
    if (domain == nullptr)
        return false;
    MonoJitInfo* entry = runtime.mono_jit_info_table_find(domain, address);
    if (entry == nullptr)
        return false;
    // The table has no method query; a compiled-code entry begins with its method.
    MonoMethod* method = nullptr;
    memcpy(&method, entry, sizeof(method));
    if (method == nullptr)
        return false;
    info.methodName = runtime.mono_method_get_name(method);
    char* fullName = runtime.mono_method_full_name(method, 1);
    info.fullMethodName = fullName != nullptr ? fullName : "";
    runtime.g_free(fullName);
    const char* imageName = runtime.mono_image_get_name(runtime.mono_class_get_image(runtime.mono_method_get_class(method)));
    info.imageName = imageName != nullptr ? imageName : "";
    const uintptr_t offset = reinterpret_cast<uintptr_t>(address) -
                             reinterpret_cast<uintptr_t>(runtime.mono_jit_info_get_code_start(entry));
    MonoDebugSourceLocation* location =
        runtime.mono_debug_lookup_source_location(method, static_cast<uint32_t>(offset), domain);
    if (location != nullptr)
    {
        info.sourceFile = location->source_file != nullptr ? location->source_file : "";
        info.line = static_cast<int32_t>(location->row);
        runtime.mono_debug_free_source_location(location);
    }
    return true;
}

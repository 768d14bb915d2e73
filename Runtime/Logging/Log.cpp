#include "Runtime/Logging/Log.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogEntry.h"
#include "Runtime/Platform/Linux/NativeStackTrace.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/PathUtilities.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Every text the log itself prints.
constexpr const char* kCleanedLineFormat = "%s\n\n";
constexpr const char* kCleanedLineWithErrorFormat = "%s (Error: %d)\n\n";
constexpr const char* kConsoleLineFormat = "%s %s(%sFilename: %s Line: %i)%s";
constexpr const char* kShortConsoleLineFormat = "%s\n";
constexpr const char* kErrorNumberFormat = "Error: %i ";
constexpr const char* kRedirectStdoutFailed = "Failed to redirect stdout to the console file %s.\n";
constexpr const char* kRedirectStderrFailed = "Failed to redirect stderr to the console file %s.\n";
constexpr const char* kOpenConsoleFileUnsupported = "Opening Console File is not supported on this platform.";
constexpr const char* kDefaultLogFolder = ".config/zanth3d";
constexpr const char* kDefaultLogFileName = "Player.log";
constexpr const char* kLogFileVariable = "ZANTH_LOG_FILE";
constexpr const char* kCleanedLogFileVariable = "ZANTH_CLEANED_LOG_FILE";
constexpr int kDefaultLongTextPieceLength = 1023;

// Channels of the console line.
enum
{
    kConsoleChannelError = 0,
    kConsoleChannelAssert = 1,
    kConsoleChannelWarning = 2,
    kConsoleChannelLog = 3,
};

struct LogOutputCallbackNode
{
    LogOutputCallback callback;
    LogOutputCallbackNode* next;
};

// The console stream: unset until the first output fixes it or a redirection chooses it.
std::atomic<FILE*> g_ConsoleStream{nullptr};
// Only one thread builds the default console at a time; the others print to standard output.
std::atomic<bool> g_OpeningDefaultConsole{false};

// The standard output the process was started with, while it is redirected.
int g_SavedStdoutDescriptor = -1;

char* g_ConsoleFilePath = nullptr;

ConsolePrintfOverride g_ConsolePrintfOverride = nullptr;
LogEntryHook g_LogEntryHook = nullptr;
ScriptStackTraceProvider g_ScriptStackTraceProvider = nullptr;
RemoveLogEntriesHook g_RemoveLogEntriesHook = nullptr;
LogIdentifierHook g_LogIdentifierHook = nullptr;
LogNotifyHook g_LogNotifyHook = nullptr;
PlayerLogSettingQuery g_PlayerLogSettingQuery = nullptr;
LogDirectoryMaker g_LogDirectoryMaker = nullptr;

LogOutputCallbackNode* g_LogOutputCallbacks = nullptr;
FILE* g_CleanedLogFile = nullptr;

// Set while the thread is inside the log; a message logged meanwhile is dropped.
thread_local bool t_InsideLog = false;

// Indexed by LogType; index 5 has no type.
std::atomic<int32_t> g_StackTraceLogTypes[kStackTraceLogTypeSettingCount] = {
    kStackTraceLogScriptOnly, kStackTraceLogScriptOnly, kStackTraceLogScriptOnly,
    kStackTraceLogNone,       kStackTraceLogScriptOnly, kStackTraceLogScriptOnly,
};

int ConsoleChannelForMode(uint32_t mode)
{
    if (mode & 0x404)
        return kConsoleChannelLog;
    if (mode & 0x280)
        return kConsoleChannelWarning;
    if (mode & 0x200002)
        return kConsoleChannelAssert;
    return kConsoleChannelError;
}

// The console behind the entry points: the override, then the console stream.
void WriteConsole(int channel, const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));

void ConsolePrintfOnChannel(int channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ConsolePrintfOnChannel(int channel, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteConsole(channel, format, arguments);
    va_end(arguments);
}

void CallLogOutputCallback(LogOutputCallback callback, LogType type, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void CallLogOutputCallback(LogOutputCallback callback, LogType type, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    callback(type, format, arguments);
    va_end(arguments);
}

// Makes `path` and its parents; the file layer's maker replaces this once it exists.
bool MakeLogDirectoryTree(const char* path)
{
    if (g_LogDirectoryMaker != nullptr)
        return g_LogDirectoryMaker(path);

    size_t length = strlen(path);
    if (length == 0)
        return false;
    char* partial = static_cast<char*>(ZANTH_MALLOC(kMemTempAlloc, length + 1));
    if (partial == nullptr)
        return false;
    memcpy(partial, path, length + 1);
    for (size_t i = 1; i <= length; ++i)
    {
        if (partial[i] != '/' && partial[i] != '\0')
            continue;
        char kept = partial[i];
        partial[i] = '\0';
        if (mkdir(partial, 0755) != 0 && errno != EEXIST)
            break;
        partial[i] = kept;
    }
    struct stat status;
    bool made = stat(path, &status) == 0 && S_ISDIR(status.st_mode);
    ZANTH_FREE(kMemTempAlloc, partial);
    return made;
}

// Remembers the standard output the process was started with. A second redirection keeps the
// first saved copy: replacing it would leak the descriptor and lose the original console, which the
// batch-mode abort needs to reach.
void SaveStandardOutput()
{
    if (g_SavedStdoutDescriptor >= 0)
        return;
    fflush(stdout);
    g_SavedStdoutDescriptor = dup(STDOUT_FILENO);
}

// Points the standard output and standard error descriptors at the file, so that every writer of
// the process shares its one file position.
void RedirectStandardStreamsToFile(FILE* file, const char* path)
{
    fflush(stdout);
    fflush(stderr);
    int descriptor = fileno(file);
    if (dup2(descriptor, STDOUT_FILENO) < 0)
        fprintf(stderr, kRedirectStdoutFailed, path);
    if (dup2(descriptor, STDERR_FILENO) < 0)
        fprintf(stderr, kRedirectStderrFailed, path);
}

// Closes a console stream that the log opened itself.
void CloseConsoleStream(FILE* stream)
{
    if (stream != nullptr && stream != stdout && stream != stderr)
        fclose(stream);
}

// The console stream, choosing the default when none is set. Null when the default log file
// cannot be opened; standard output without fixing the stream while the project settings do not
// exist yet, so that the question is asked again on the next output.
FILE* OpenDefaultConsoleFile()
{
    FILE* stream = g_ConsoleStream.load();
    if (stream != nullptr)
        return stream;

    PlayerLogSetting setting = g_PlayerLogSettingQuery != nullptr ? g_PlayerLogSettingQuery() : kPlayerLogSettingsNotLoaded;
    if (setting == kPlayerLogSettingsNotLoaded)
        return stdout;
    if (setting == kPlayerLogDisabled)
    {
        g_ConsoleStream.store(stdout);
        return stdout;
    }

    if (g_OpeningDefaultConsole.exchange(true))
        return stdout;
    stream = g_ConsoleStream.load();
    if (stream != nullptr)
    {
        g_OpeningDefaultConsole.store(false);
        return stream;
    }

    std::string path;
    const char* home = GetEnvironmentText("HOME");
    if (home[0] != '\0')
    {
        std::string folder = JoinPath(home, kDefaultLogFolder);
        MakeLogDirectoryTree(folder.c_str());
        const char* chosen = GetLogFileEnvironmentText();
        path = chosen[0] != '\0' ? std::string(chosen) : JoinPath(folder, kDefaultLogFileName);
    }
    SetConsoleFilePath(path.c_str());

    FILE* file = path.empty() ? nullptr : fopen(path.c_str(), "w+");
    if (file != nullptr)
    {
        SaveStandardOutput();
        RedirectStandardStreamsToFile(file, path.c_str());
        g_ConsoleStream.store(file);
    }
    g_OpeningDefaultConsole.store(false);
    return file;
}

// Runs the capture of stack traces inside the log, so that anything it logs is dropped instead of
// starting another capture.
void FillStackTraces(LogEntry& entry)
{
    entry.stackTrace.clear();
    entry.consoleStackTrace.clear();
    if (entry.mode & kLogModeDontExtractStacktrace)
        return;
    int setting = GetStackTraceLogType(LogTypeForMode(entry.mode));
    if (setting == kStackTraceLogScriptOnly)
    {
        ScriptStackTraceProvider provider = g_ScriptStackTraceProvider;
        if (provider != nullptr)
            provider(entry.message, entry.stackTrace, entry.consoleStackTrace, entry.errorNumber, entry.file, entry.line,
                     entry.mode, entry.instanceID);
    }
    else if (setting == kStackTraceLogFull)
    {
        entry.stackTrace = GetNativeStackTrace(0);
        entry.consoleStackTrace = entry.stackTrace;
    }
}

void PrintConsoleLine(const LogEntry& entry, LogType type)
{
    int channel = ConsoleChannelForMode(entry.mode);
    bool longForm = GetStackTraceLogType(type) != kStackTraceLogNone || (entry.mode & (0x100 | 0x200)) != 0;
    if (!longForm)
    {
        ConsolePrintfOnChannel(channel, kShortConsoleLineFormat, entry.message.c_str());
        return;
    }

    std::string text = entry.message;
    text += '\n';
    text += entry.consoleStackTrace;
    char errorText[128] = "";
    if (entry.errorNumber != 0)
        snprintf(errorText, sizeof(errorText), kErrorNumberFormat, entry.errorNumber);
    bool multiLine = text.find('\n') != std::string::npos;
    ConsolePrintfOnChannel(channel, kConsoleLineFormat, text.c_str(), multiLine ? "\n" : "", errorText, entry.file.c_str(),
                           entry.line, multiLine ? "\n\n" : "\n");
}
}

namespace
{
void EmitLogEntry(const char* message, int errorNumber, const char* file, int line, uint32_t mode, int instanceID,
                  int identifier, int extra)
{
    // Dropped here rather than in ProcessLogEntry so that building the entry (which allocates) can
    // never recurse through a log call of the allocator.
    if (t_InsideLog)
        return;
    t_InsideLog = true;
    LogEntry entry;
    entry.message = message != nullptr ? message : "";
    entry.errorNumber = errorNumber;
    entry.file = file != nullptr ? file : "";
    entry.line = line;
    entry.mode = mode;
    entry.instanceID = instanceID;
    entry.identifier = identifier;
    entry.extra = extra;
    FillStackTraces(entry);
    t_InsideLog = false;
    ProcessLogEntry(entry);
}

} // namespace

void DispatchLogEntry(LogEntry& entry)
{
    if (t_InsideLog)
        return;
    t_InsideLog = true;
    FillStackTraces(entry);
    t_InsideLog = false;
    ProcessLogEntry(entry);
}

void ProcessLogEntry(const LogEntry& entry)
{
    LogType type = LogTypeForMode(entry.mode);
    if (t_InsideLog)
        return;
    t_InsideLog = true;

    bool isMainThread = CurrentThreadIsMainThread();
    GetEngineCallbackLists().logMessage.Invoke(entry.message.c_str(), entry.stackTrace.c_str(), type, isMainThread);

    for (LogOutputCallbackNode* node = g_LogOutputCallbacks; node != nullptr; node = node->next)
    {
        if (entry.errorNumber != 0)
            CallLogOutputCallback(node->callback, type, kCleanedLineWithErrorFormat, entry.message.c_str(), entry.errorNumber);
        else
            CallLogOutputCallback(node->callback, type, kCleanedLineFormat, entry.message.c_str());
    }

    PrintConsoleLine(entry, type);

    LogEntryHook hook = g_LogEntryHook;
    if (hook != nullptr)
    {
        std::string messageAndStackTrace = entry.message;
        messageAndStackTrace += '\n';
        messageAndStackTrace += entry.stackTrace;
        hook(messageAndStackTrace.c_str(), entry.errorNumber, entry.file.c_str(), entry.line, entry.mode, entry.instanceID,
             entry.identifier, entry.extra);
    }

    t_InsideLog = false;
}

void InstallLog()
{
    SetLogEntryPoints({EmitLogEntry, WriteConsole});
}

namespace
{
void WriteConsole(int channel, const char* format, va_list arguments)
{
    ConsolePrintfOverride override = g_ConsolePrintfOverride;
    if (override != nullptr)
    {
        va_list copy;
        va_copy(copy, arguments);
        bool carryOn = override(channel, format, copy);
        va_end(copy);
        if (!carryOn)
            return;
    }

    FILE* stream = g_ConsoleStream.load();
    if (stream == nullptr)
    {
        if (OpenDefaultConsoleFile() == nullptr)
            return;
        stream = g_ConsoleStream.load();
        if (stream == nullptr)
            stream = stdout;
    }
    // One formatted write and one flush per call, so that lines of different threads do not mix
    // within a call.
    vfprintf(stream, format, arguments);
    fflush(stream);
}
} // namespace

void ConsolePrintLongText(const char* text, int maxPieceLength)
{
    if (text == nullptr)
        return;
    // A limit that could never make progress counts as the default.
    size_t limit = static_cast<size_t>(maxPieceLength >= 1 ? maxPieceLength : kDefaultLongTextPieceLength);

    char stackPiece[kDefaultLongTextPieceLength + 1];
    char* piece = stackPiece;
    if (limit > kDefaultLongTextPieceLength)
    {
        piece = static_cast<char*>(ZANTH_MALLOC(kMemTempAlloc, limit + 1));
        if (piece == nullptr)
            return;
    }

    const char* cursor = text + strspn(text, "\r\n");
    while (*cursor != '\0')
    {
        size_t lineLength = strcspn(cursor, "\r\n");
        size_t pieceLength = lineLength > limit ? limit : lineLength;
        memcpy(piece, cursor, pieceLength);
        piece[pieceLength] = '\0';
        ConsolePrintf("%s\n", piece);
        cursor += pieceLength;
        if (pieceLength == lineLength)
            cursor += strspn(cursor, "\r\n");
    }

    if (piece != stackPiece)
        ZANTH_FREE(kMemTempAlloc, piece);
}

void SetStackTraceLogType(int logType, int stackTraceLogType)
{
    if (logType < 0 || logType >= kStackTraceLogTypeSettingCount)
        return;
    g_StackTraceLogTypes[logType].store(stackTraceLogType, std::memory_order_relaxed);
}

int GetStackTraceLogType(int logType)
{
    if (logType < 0 || logType >= kStackTraceLogTypeSettingCount)
        return kStackTraceLogNone;
    return g_StackTraceLogTypes[logType].load(std::memory_order_relaxed);
}

void SetAllStackTraceLogTypes(int stackTraceLogType)
{
    for (int i = 0; i < kStackTraceLogTypeSettingCount; ++i)
        SetStackTraceLogType(i, stackTraceLogType);
}

bool RedirectConsoleToFile(const char* path)
{
    SaveStandardOutput();
    FILE* previous = g_ConsoleStream.exchange(nullptr);

    if (path == nullptr || path[0] == '\0' || strcmp(path, "-") == 0)
    {
        CloseConsoleStream(previous);
        g_ConsoleStream.store(stdout);
        return true;
    }

    FILE* file = fopen(path, "w");
    const int openError = errno;
    if (file != nullptr)
        RedirectStandardStreamsToFile(file, path);
    CloseConsoleStream(previous);
    g_ConsoleStream.store(file);
    errno = openError;
    return file != nullptr;
}

void RestoreConsoleOutput()
{
    if (g_SavedStdoutDescriptor < 0)
        return;
    fflush(stdout);
    dup2(g_SavedStdoutDescriptor, STDOUT_FILENO);
    close(g_SavedStdoutDescriptor);
    clearerr(stdout);
    // The stream continues where the descriptor stands. Going back to the position saved at the
    // redirection would overwrite what was written to the original output meanwhile; the two only
    // differ in that case. Terminals and pipes have no position and keep none.
    off_t position = lseek(STDOUT_FILENO, 0, SEEK_CUR);
    if (position >= 0)
        fseeko(stdout, position, SEEK_SET);
    g_SavedStdoutDescriptor = -1;
}

void WriteToSavedStdout(const char* bytes, size_t length)
{
    if (bytes == nullptr)
        return;
    if (g_SavedStdoutDescriptor < 0)
    {
        fwrite(bytes, 1, length, stdout);
        fflush(stdout);
        return;
    }
    while (length > 0)
    {
        ssize_t written = write(g_SavedStdoutDescriptor, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

void AddLogOutputCallback(LogOutputCallback callback)
{
    if (callback == nullptr)
        return;
    void* storage = ZANTH_MALLOC(kMemLog, sizeof(LogOutputCallbackNode));
    if (storage == nullptr)
        return;
    LogOutputCallbackNode* node = new (storage) LogOutputCallbackNode{callback, nullptr};
    LogOutputCallbackNode** tail = &g_LogOutputCallbacks;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
}

void RemoveLogOutputCallback(LogOutputCallback callback)
{
    LogOutputCallbackNode** link = &g_LogOutputCallbacks;
    while (*link != nullptr)
    {
        LogOutputCallbackNode* node = *link;
        if (node->callback == callback)
        {
            *link = node->next;
            ZANTH_FREE(kMemLog, node);
        }
        else
        {
            link = &node->next;
        }
    }
}

void AddCleanedLogFile(FILE* file)
{
    if (file == nullptr)
        return;
    g_CleanedLogFile = file;
    AddLogOutputCallback(&WriteCleanedLogLine);
}

bool WriteCleanedLogLine(LogType, const char* format, va_list arguments)
{
    FILE* file = g_CleanedLogFile;
    if (file != nullptr)
    {
        vfprintf(file, format, arguments);
        fflush(file);
    }
    return true;
}

void CleanupLogOutputs()
{
    LogOutputCallbackNode* node = g_LogOutputCallbacks;
    g_LogOutputCallbacks = nullptr;
    while (node != nullptr)
    {
        LogOutputCallbackNode* next = node->next;
        ZANTH_FREE(kMemLog, node);
        node = next;
    }
    g_CleanedLogFile = nullptr;
    ClearConsoleFilePath();
}

void SetConsolePrintfOverride(ConsolePrintfOverride override)
{
    g_ConsolePrintfOverride = override;
}

ConsolePrintfOverride GetConsolePrintfOverride()
{
    return g_ConsolePrintfOverride;
}

void SetLogEntryHook(LogEntryHook hook)
{
    g_LogEntryHook = hook;
}

void ClearLogEntryHook(LogEntryHook hook)
{
    if (g_LogEntryHook == hook)
        g_LogEntryHook = nullptr;
}

void SetScriptStackTraceProvider(ScriptStackTraceProvider provider)
{
    g_ScriptStackTraceProvider = provider;
}

void SetRemoveLogEntriesHook(RemoveLogEntriesHook hook)
{
    g_RemoveLogEntriesHook = hook;
}

void RemoveLogEntriesWithIdentifier(int identifier)
{
    RemoveLogEntriesHook hook = g_RemoveLogEntriesHook;
    if (hook != nullptr)
        hook(identifier);
}

void SetLogIdentifierHook(LogIdentifierHook hook)
{
    g_LogIdentifierHook = hook;
}

void NotifyLogIdentifierHook(int identifier)
{
    LogIdentifierHook hook = g_LogIdentifierHook;
    if (hook != nullptr)
        hook(identifier);
}

void SetLogNotifyHook(LogNotifyHook hook)
{
    g_LogNotifyHook = hook;
}

void CallLogNotifyHook()
{
    LogNotifyHook hook = g_LogNotifyHook;
    if (hook != nullptr)
        hook();
}

const char* GetConsoleFilePath()
{
    return g_ConsoleFilePath != nullptr ? g_ConsoleFilePath : "";
}

void SetConsoleFilePath(const char* path)
{
    ClearConsoleFilePath();
    if (path == nullptr)
        return;
    size_t length = strlen(path) + 1;
    char* copy = static_cast<char*>(ZANTH_MALLOC(kMemLog, length));
    if (copy == nullptr)
        return;
    memcpy(copy, path, length);
    g_ConsoleFilePath = copy;
}

void ClearConsoleFilePath()
{
    if (g_ConsoleFilePath == nullptr)
        return;
    ZANTH_FREE(kMemLog, g_ConsoleFilePath);
    g_ConsoleFilePath = nullptr;
}

bool HasConsoleFilePath()
{
    return g_ConsoleFilePath != nullptr;
}

const char* GetEnvironmentText(const char* name)
{
    const char* value = name != nullptr ? getenv(name) : nullptr;
    return value != nullptr ? value : "";
}

const char* GetLogFileEnvironmentText()
{
    return GetEnvironmentText(kLogFileVariable);
}

const char* GetCleanedLogFileEnvironmentText()
{
    return GetEnvironmentText(kCleanedLogFileVariable);
}

bool IsBreakOnErrorEnabled()
{
    return false;
}

void OpenConsoleFile()
{
    EmitLogMessage(kOpenConsoleFileUnsupported, 0, "", 1470, kLogModeError, 0, 0, 0);
}

void SetPlayerLogSettingQuery(PlayerLogSettingQuery query)
{
    g_PlayerLogSettingQuery = query;
}

void SetLogDirectoryMaker(LogDirectoryMaker maker)
{
    g_LogDirectoryMaker = maker;
}

#pragma once
// Exception reports: while a player session runs, and when the project's crash reporting is on,
// every distinct script exception taken from the log is posted at once to the project's report
// endpoint as one JSON object; repeats are only counted, and the counts are posted when the session
// pauses or ends, when the player quits or when a limit stops the capture. CrashReportManager
// (class 304, global slot 23) follows the session and owns at most one CrashReporter.
//
// Threads: OnLogMessage runs on whatever thread logs, under the reporter's recursive mutex (a stop
// from inside it flushes under the same lock); the capture flags are plain bytes read unlocked.
// Everything else runs on the main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Threads/Primitives/Mutex.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

class TypeRegistry;

// The first halves of SpookyHash V2 128 (seeds 0) over the first 255 bytes of the message and the
// first 4096 bytes of the stack trace.
typedef std::pair<uint64_t, uint64_t> CrashReportKey;
CrashReportKey MakeCrashReportKey(const char* message, const char* stackTrace);

struct CrashReport
{
    // The compact object in member order: project_id, message, stack_trace, version, os, cpu, gfx,
    // counter.
    std::string ToJson() const;

    std::string projectId;
    std::string message;
    std::string stackTrace;
    std::string version;
    std::string operatingSystem;
    std::string processor;
    std::string graphicsDevice;
    // In the table: the occurrences not yet sent.
    int32_t counter = 1;
};

// The first maxCharacters UTF-8 characters of the text, never cutting one in two.
std::string TruncateUtf8Characters(const char* text, size_t maxCharacters);

class CrashReporter
{
public:
    static constexpr size_t kMaxDistinctReports = 100;
    static constexpr int32_t kMaxRepeats = 10000;

    // Posts to "<eventUrl>/<projectId>"; registers the flush, the log listener and the scripts hook.
    CrashReporter(const std::string& eventUrl, const std::string& projectId);
    ~CrashReporter();
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    void OnLogMessage(const char* message, const char* stackTrace, LogType type, bool mainThread);
    // Posts every entry with a count, empties the table; the number posted.
    int32_t Flush();
    // For good: the hooks go, the table is flushed.
    void Stop();
    void OnScriptsLoaded();

    bool IsActive() const { return m_Active; }
    bool GetCaptureExceptions() const { return m_CaptureExceptions; }
    void SetCaptureExceptions(bool capture) { m_CaptureExceptions = capture; }
    const std::string& GetUrl() const { return m_Url; }
    size_t GetReportCount();

private:
    void RegisterCallbacks();
    void UnregisterCallbacks();
    bool SendReport(const CrashReport& report);

    bool m_Active = true;
    bool m_CaptureExceptions = true;
    std::string m_Url;
    std::string m_ProjectId;
    Mutex m_Lock;
    std::map<CrashReportKey, CrashReport> m_Reports;
};

class CrashReportManager : public GlobalGameManager
{
public:
    enum { kClassID = 304 };

    CrashReportManager(MemoryLabel label, ObjectCreationMode mode);
    ~CrashReportManager() override;
    const ClassRecord* GetClassRecord() const override;

    DECLARE_OBJECT_SERIALIZE();

    // 0 ends the reporter, 2 flushes it, 1 makes one when the project has an id and crash
    // reporting and the connected services are on.
    void OnSessionStateChanged(int32_t state);
    CrashReporter* GetReporter() const { return m_Reporter; }

private:
    CrashReporter* m_Reporter = nullptr;
};

CrashReportManager& GetCrashReportManager();
CrashReportManager* GetCrashReportManagerPtr();
void RegisterCrashReportManagerClass(TypeRegistry& registry);
// Class 304, the bindings of area 83 and the module's callbacks; once per process.
void RegisterCrashReportModule();

extern ClassRecord g_CrashReportManagerClassRecord;

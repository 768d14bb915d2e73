#include "Runtime/Web/Services/Reports/CrashReporter.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Web/Requests/UploadHandler.h"
#include "Runtime/Web/Requests/ZanthWebRequest.h"
#include "Runtime/Web/Services/Connect/ConfigJson.h"
#include "Runtime/Web/Services/Connect/ZanthConnectSettings.h"
#include "Runtime/Web/Services/Session/SystemInformation.h"

#include <cstring>

// Generated from the manifest of area 83.
void InstallCrashReportHandlerScriptingBindings();

constinit ClassRecord g_CrashReportManagerClassRecord = {
    nullptr, nullptr, "[UNREGISTERED]", "", -1, -1, kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace
{
const size_t kMessageHashBytes = 255;
const size_t kStackTraceHashBytes = 4096;
const size_t kMessageCharacters = 255;
const size_t kStackTraceCharacters = 65535;
const char kJsonContentType[] = "application/json";
const int32_t kHttpMethodPost = 1;

constinit bool g_CrashReportModuleRegistered = false;

uint64_t FirstHalfOfHash(const char* text, size_t limit)
{
    const size_t length = text != nullptr ? strnlen(text, limit) : 0;
    uint64_t first = 0;
    uint64_t second = 0;
    SpookyHash128(text != nullptr ? text : "", length, first, second);
    return first;
}

void FlushReporter(void* reporter)
{
    static_cast<CrashReporter*>(reporter)->Flush();
}

void ForwardLogMessage(void* reporter, const char* message, const char* stackTrace, LogType type, bool mainThread)
{
    static_cast<CrashReporter*>(reporter)->OnLogMessage(message, stackTrace, type, mainThread);
}

void ForwardScriptsLoaded(void* reporter)
{
    static_cast<CrashReporter*>(reporter)->OnScriptsLoaded();
}

void OnSessionNotice(int state, uint64_t sessionId, uint64_t elapsedMs, bool changed, bool paused)
{
    (void)sessionId;
    (void)elapsedMs;
    (void)changed;
    (void)paused;
    if (CrashReportManager* manager = GetCrashReportManagerPtr())
        manager->OnSessionStateChanged(state);
}

void RegisterCrashReportBindings()
{
    InstallCrashReportHandlerScriptingBindings();
}
void InitializeCrashReportModule() {}
void CleanupCrashReportModule() {}
} // namespace

CrashReportKey MakeCrashReportKey(const char* message, const char* stackTrace)
{
    return CrashReportKey(FirstHalfOfHash(message, kMessageHashBytes), FirstHalfOfHash(stackTrace, kStackTraceHashBytes));
}

std::string TruncateUtf8Characters(const char* text, size_t maxCharacters)
{
    if (text == nullptr)
        return std::string();
    size_t characters = 0;
    size_t end = 0;
    for (; text[end] != '\0'; ++end)
    {
        // A lead byte starts a character; continuation bytes (10xxxxxx) belong to the one before.
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80)
        {
            if (characters == maxCharacters)
                break;
            ++characters;
        }
    }
    return std::string(text, end);
}

std::string CrashReport::ToJson() const
{
    JsonStringBuffer buffer;
    CompactJsonWriter writer(buffer);
    writer.StartObject();
    WriteJsonString(writer, "project_id", projectId);
    WriteJsonString(writer, "message", message);
    WriteJsonString(writer, "stack_trace", stackTrace);
    WriteJsonString(writer, "version", version);
    WriteJsonString(writer, "os", operatingSystem);
    WriteJsonString(writer, "cpu", processor);
    WriteJsonString(writer, "gfx", graphicsDevice);
    writer.Key("counter");
    writer.Int(counter);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

CrashReporter::CrashReporter(const std::string& eventUrl, const std::string& projectId)
    : m_Url(eventUrl + "/" + projectId), m_ProjectId(projectId)
{
    RegisterCallbacks();
}

CrashReporter::~CrashReporter()
{
    Stop();
}

void CrashReporter::RegisterCallbacks()
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    lists.applicationQuit.Register(&FlushReporter, this);
    lists.registrationOnly31.Register(&FlushReporter, this);
    lists.logMessage.Register(&ForwardLogMessage, this);
    lists.scriptAssembliesLoaded.Register(&ForwardScriptsLoaded, this);
}

void CrashReporter::UnregisterCallbacks()
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    lists.applicationQuit.Unregister(&FlushReporter, this);
    lists.registrationOnly31.Unregister(&FlushReporter, this);
    lists.logMessage.Unregister(&ForwardLogMessage, this);
    lists.scriptAssembliesLoaded.Unregister(&ForwardScriptsLoaded, this);
}

void CrashReporter::OnScriptsLoaded()
{
    CallbackList<const char*, const char*, LogType, bool>& list = GetEngineCallbackLists().logMessage;
    if (!list.IsRegistered(&ForwardLogMessage, this))
        list.Register(&ForwardLogMessage, this);
}

void CrashReporter::OnLogMessage(const char* message, const char* stackTrace, LogType type, bool mainThread)
{
    (void)mainThread;
    if (type != kLogTypeException || !m_Active || !m_CaptureExceptions)
        return;
    const CrashReportKey key = MakeCrashReportKey(message, stackTrace);
    Mutex::AutoLock lock(m_Lock);
    bool stop = false;
    auto found = m_Reports.find(key);
    if (found != m_Reports.end())
        stop = ++found->second.counter > kMaxRepeats;
    else
    {
        CrashReport report;
        report.projectId = m_ProjectId;
        report.message = TruncateUtf8Characters(message, kMessageCharacters);
        report.stackTrace = TruncateUtf8Characters(stackTrace, kStackTraceCharacters);
        report.version = GetAppVersionText();
        report.operatingSystem = GetOperatingSystemDescriptionText();
        report.processor = GetProcessorText();
        report.graphicsDevice = GetGraphicsDeviceNameText();
        report.counter = 1;
        if (SendReport(report))
            report.counter = 0;
        m_Reports.emplace(key, report);
    }
    if (stop || m_Reports.size() > kMaxDistinctReports)
    {
        if (m_Active)
            Stop();
    }
}

int32_t CrashReporter::Flush()
{
    Mutex::AutoLock lock(m_Lock);
    int32_t sent = 0;
    for (auto& entry : m_Reports)
    {
        if (entry.second.counter == 0)
            continue;
        if (SendReport(entry.second))
        {
            entry.second.counter = 0;
            ++sent;
        }
    }
    m_Reports.clear();
    return sent;
}

void CrashReporter::Stop()
{
    if (!m_Active)
        return;
    m_Active = false;
    UnregisterCallbacks();
    Flush();
}

size_t CrashReporter::GetReportCount()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Reports.size();
}

bool CrashReporter::SendReport(const CrashReport& report)
{
    const std::string body = report.ToJson();
    ZanthWebRequest* request = ZanthWebRequest::Create();
    if (request == nullptr)
        return true;
    UploadHandlerRaw* upload =
        ZANTH_NEW(UploadHandlerRaw, kMemWebRequest)(body.data(), static_cast<uint32_t>(body.size()));
    upload->SetContentType(kJsonContentType);
    if (request->GetState() == kWebRequestCreated)
    {
        request->SetUrl(m_Url);
        request->SetMethod(kHttpMethodPost);
        request->SetRequestHeader("Content-Type", kJsonContentType);
        request->SetUploadHandler(upload);
    }
    upload->Release();
    // The transfer holds its own reference until it ends; its answer is never read.
    if (request->GetState() == kWebRequestCreated)
        request->Begin(nullptr);
    request->Release();
    return true;
}

CrashReportManager::CrashReportManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    GetEngineCallbackLists().analyticsSessionChanged.Register(&OnSessionNotice);
}

CrashReportManager::~CrashReportManager()
{
    GetEngineCallbackLists().analyticsSessionChanged.Unregister(&OnSessionNotice);
    if (m_Reporter != nullptr)
        ZANTH_DELETE(m_Reporter, kMemCloudService);
    m_Reporter = nullptr;
}

const ClassRecord* CrashReportManager::GetClassRecord() const
{
    return &g_CrashReportManagerClassRecord;
}

template<class TransferFunction>
void CrashReportManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(CrashReportManager);

void CrashReportManager::OnSessionStateChanged(int32_t state)
{
    switch (state)
    {
    case 0:
        if (m_Reporter != nullptr)
            ZANTH_DELETE(m_Reporter, kMemCloudService);
        m_Reporter = nullptr;
        break;
    case 2:
        if (m_Reporter != nullptr)
            m_Reporter->Flush();
        break;
    case 1:
    {
        const std::string projectId = GetCloudProjectIdText();
        const ZanthConnectSettings* settings = GetZanthConnectSettingsPtr();
        // The services' master switch gates the reports as it gates the analytics session.
        if (projectId.empty() || settings == nullptr || !settings->m_Enabled ||
            !settings->m_CrashReportingSettings.m_Enabled || m_Reporter != nullptr)
            break;
        m_Reporter = ZANTH_NEW(CrashReporter, kMemCloudService)(settings->m_CrashReportingSettings.m_EventUrl.c_str(),
                                                                  projectId);
        break;
    }
    default:
        break;
    }
}

CrashReportManager& GetCrashReportManager()
{
    return *static_cast<CrashReportManager*>(GetGlobalManager(kCrashReportManagerSlot));
}

CrashReportManager* GetCrashReportManagerPtr()
{
    return static_cast<CrashReportManager*>(GetGlobalManagerOrNull(kCrashReportManagerSlot));
}

void RegisterCrashReportManagerClass(TypeRegistry& registry)
{
    if (registry.FindByID(CrashReportManager::kClassID) == nullptr)
        RegisterClass(registry, ClassRegistration{&g_GlobalGameManagerClassRecord, &ObjectFactory<CrashReportManager>,
                                                  "CrashReportManager", "", CrashReportManager::kClassID,
                                                  static_cast<int32_t>(sizeof(CrashReportManager)),
                                                  kClassRecordUnnumbered, 0, false, false, false, false, false,
                                                  &g_CrashReportManagerClassRecord, nullptr, nullptr, nullptr});
}

void RegisterCrashReportModule()
{
    if (g_CrashReportModuleRegistered)
        return;
    g_CrashReportModuleRegistered = true;
    if (TypeRegistry* registry = GetTypeRegistry())
        RegisterCrashReportManagerClass(*registry);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterCrashReportBindings);
    callbacks.moduleInitialize.Register(&InitializeCrashReportModule);
    callbacks.moduleCleanup.Register(&CleanupCrashReportModule);
}

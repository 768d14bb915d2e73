#include "Runtime/Mono/Manager/MonoManager.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Logging/LogEntry.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassServices.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Mono/ScriptingRuntimeHost.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Utilities/PathUtilities.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/time.h>
#include <type_traits>

using namespace MonoManagerMessages;

namespace
{
// One stored reference of m_Scripts: an instance id in memory, a "PPtr<MonoScript>" when stored.
struct MonoScriptReference
{
    int32_t instanceID = 0;
};

// m_Scripts and m_CustomDlls are stored as sets: the same layout as a vector under the type "set".
template<class Element>
struct StoredSet : dynamic_array<Element>
{
    explicit StoredSet(MemoryLabel label) : dynamic_array<Element>(label) {}
};

constinit MonoBehaviourInstanceReleaser g_BehaviourInstanceReleaser = nullptr;
constinit MonoScriptClassQuery g_MonoScriptClassQuery = nullptr;
constinit MonoScriptClassNameQuery g_MonoScriptClassNameQuery = nullptr;

int64_t WallClockNanoseconds()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + static_cast<int64_t>(now.tv_usec) * 1000LL;
}

bool HasRuntime()
{
    return IsScriptingDomainInitialized() && GetMonoRuntimeFunctions().mono_class_from_name != nullptr;
}

ScriptingClassPtr FindClassThroughManager(const std::string& assemblyName, const std::string& classNamespace,
                                          const std::string& className)
{
    const MonoManager* manager = GetMonoManagerIfExists();
    if (manager == nullptr)
        return FindClassInLoadedAssembly(assemblyName, classNamespace, className);
    return manager->FindClassInAssembly(className.c_str(), classNamespace.c_str(), assemblyName.c_str());
}

std::string ManagedPath(const InlineString& name)
{
    return JoinPath(kManagedFolder, name.c_str());
}

// The objects of m_Scripts that exist or can be loaded, in stored order.
template<class Visit>
void ForEachScript(const dynamic_array<int32_t>& scripts, Visit visit)
{
    for (int32_t id : scripts)
    {
        if (id == 0)
            continue;
        Object* script = Object::FindByInstanceID(id);
        if (script == nullptr)
            script = ReadObjectByInstanceID(id);
        if (script != nullptr && !visit(*script))
            return;
    }
}

std::string SlashedAbsolutePath(const std::string& path)
{
    std::string absolute = ResolveAbsolutePath(path);
    std::replace(absolute.begin(), absolute.end(), '\\', '/');
    return absolute;
}
} // namespace

template<class Element>
struct SerializeTraits<StoredSet<Element>>
{
    static const char* GetTypeName() { return "set"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(StoredSet<Element>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(static_cast<dynamic_array<Element>&>(data));
    }
};

template<>
struct SerializeTraits<MonoScriptReference>
{
    static const char* GetTypeName() { return "PPtr<MonoScript>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(MonoScriptReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

// --- Assembly masks ------------------------------------------------------------------------------

AssemblyMask::AssemblyMask(size_t bits) : words(kMemMono), bitCount(bits)
{
    words.resize((bits + 31) / 32, 0u);
}

void AssemblyMask::Set(size_t index, bool value)
{
    if (index >= bitCount)
        return;
    const uint32_t bit = 1u << (index % 32);
    words[index / 32] = value ? (words[index / 32] | bit) : (words[index / 32] & ~bit);
}

bool AssemblyMask::Any() const
{
    for (size_t i = 0; i < bitCount; ++i)
    {
        if (Get(i))
            return true;
    }
    return false;
}

// --- The manager ---------------------------------------------------------------------------------

MonoManager::MonoManager(MemoryLabel label, ObjectCreationMode mode)
    : ScriptClassRegistry(label, mode), m_AssemblyImages(kMemMono), m_AssemblyNames(kMemMono), m_ClassUserDataOffset(0),
      m_EngineAssemblyFailed(false)
{
    m_NativeTypeClasses.clear();
    m_CommonClasses = CommonScriptingClasses();
    SetScriptingClassFinder(&FindClassThroughManager);
    if (!HasRuntime())
        return;
    RegisterScriptingHostHooks();
    InstallScriptClassObjectModelServices();
    InstallMonoScriptObjectModelServices();
    m_ClassUserDataOffset = GetMonoRuntimeFunctions().mono_class_get_userdata_offset();
}

MonoManager::~MonoManager()
{
    if (GetMonoManagerIfExists() == nullptr || GetMonoManagerIfExists() == this)
        SetScriptingClassFinder(nullptr);
}

void MonoManager::PrepareForDestruction()
{
    SetScriptStackTraceProvider(nullptr);
    ClearGlobalManagerSlots(this);
}

void MonoManager::AfterLoad(int32_t mode)
{
    (void)mode;
    // A program that never started the scripting runtime keeps the lists and loads nothing.
    if (HasRuntime())
        m_EngineAssemblyFailed = ReloadAssembly() == kReloadEngineAssemblyFailed;
}

const ClassRecord* MonoManager::GetClassRecord() const
{
    return &g_MonoManagerClassRecord;
}

void MonoManager::InstallClassHooks()
{
    InstallCoreClassHooks(g_MonoManagerClassRecord, CoreClassHooks{&ObjectFactory<MonoManager>, nullptr, nullptr, nullptr});
}

void MonoManager::SetAssemblyNames(const dynamic_array<InlineString>& names)
{
    m_AssemblyNames.clear();
    for (const InlineString& name : names)
        m_AssemblyNames.push_back(InlineString(name.c_str(), kMemMono));
}

// --- Stored form ---------------------------------------------------------------------------------

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(2);

    StoredSet<MonoScriptReference> scripts(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
    {
        scripts.resize(m_Scripts.size());
        for (size_t i = 0; i < m_Scripts.size(); ++i)
            scripts[i].instanceID = m_Scripts[i];
    }
    transfer.Transfer(scripts, "m_Scripts");
    bool scriptsStored = true;
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
        scriptsStored = transfer.DidReadLastField();
    if constexpr (TransferFunction::kIsReading)
    {
        if (scriptsStored)
        {
            // A set: ascending and free of duplicates, whatever the file held.
            m_Scripts.clear();
            for (const MonoScriptReference& reference : scripts)
                m_Scripts.push_back(reference.instanceID);
            std::sort(m_Scripts.begin(), m_Scripts.end());
            m_Scripts.resize(static_cast<size_t>(std::unique(m_Scripts.begin(), m_Scripts.end()) - m_Scripts.begin()));
        }
    }

    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");

    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
    {
        if (!transfer.IsStoredVersion(1))
            return;
        // Index 0 became the engine assembly and index 1 the reserved slot; the custom assemblies
        // joined the list, each once, in ascending byte order.
        if (m_AssemblyNames.size() >= 2)
        {
            m_AssemblyNames[0] = InlineString(kEngineAssembly, kMemMono);
            m_AssemblyNames[1] = InlineString(kMemMono);
        }
        StoredSet<InlineString> customDlls(kMemTempAlloc);
        transfer.Transfer(customDlls, "m_CustomDlls");
        std::sort(customDlls.begin(), customDlls.end(),
                  [](const InlineString& a, const InlineString& b) { return strcmp(a.c_str(), b.c_str()) < 0; });
        for (size_t i = 0; i < customDlls.size(); ++i)
        {
            if (i > 0 && strcmp(customDlls[i].c_str(), customDlls[i - 1].c_str()) == 0)
                continue;
            if (GetAssemblyIndex(customDlls[i].c_str()) < 0)
                m_AssemblyNames.push_back(InlineString(customDlls[i].c_str(), kMemMono));
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(MonoManager);

void MonoManager::SerializeRemap(PPtrRemapper& transfer)
{
    StoredSet<MonoScriptReference> scripts(kMemTempAlloc);
    scripts.resize(m_Scripts.size());
    for (size_t i = 0; i < m_Scripts.size(); ++i)
        scripts[i].instanceID = m_Scripts[i];
    transfer.Transfer(scripts, "m_Scripts");
    for (size_t i = 0; i < m_Scripts.size(); ++i)
        m_Scripts[i] = scripts[i].instanceID;
}

// --- Loading -------------------------------------------------------------------------------------

namespace
{
// The runtime's status for a failure of the system's, its errno kept.
constexpr int32_t kImageStatusErrno = 1;

// Says why the runtime refused an assembly. A refusal for want of memory ends a start as the
// runtime's own refused allocations do: the game would otherwise play on without its scripts.
void ReportAssemblyLoadFailure(const std::string& relativePath, int32_t status, int savedErrno)
{
    const std::string reason = DescribeScriptingImageStatus(status, savedErrno);
    ConsolePrintf(kRuntimeReasonFormat, reason.c_str());
    if (status == kImageStatusErrno && savedErrno == ENOMEM)
    {
        char message[1200];
        snprintf(message, sizeof(message), kAssemblyWithoutMemoryFormat, relativePath.c_str(), reason.c_str());
        ReportScriptingRuntimeFatalError(message);
    }
}
} // namespace

AssemblyLoadResult MonoManager::LoadAssemblies(const AssemblyMask& mask)
{
    if (m_AssemblyNames.empty() || !mask.Any() || !HasRuntime())
        return kAssemblyLoadSucceeded;
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    bool anyFailed = false;
    bool runInitializer = false;
    const size_t end = std::min(m_AssemblyNames.size(), mask.bitCount);
    for (size_t i = 0; i < end; ++i)
    {
        if (!mask.Get(i))
        {
            if (i < m_AssemblyImages.size())
                m_AssemblyImages[i] = nullptr;
            continue;
        }
        if (m_AssemblyImages.size() < i + 1)
            m_AssemblyImages.resize(i + 1, nullptr);
        if (i <= 1)
        {
            // Loaded once and kept.
            if (m_AssemblyImages[i] != nullptr)
                continue;
            runInitializer = true;
        }
        const std::string relativePath = ManagedPath(m_AssemblyNames[i]);
        const std::string absolutePath = ResolveAbsolutePath(relativePath);
        m_AssemblyImages[i] = nullptr;

        bool loaded = false;
        dynamic_array<uint8_t> bytes(kMemMono);
        if (LoadFileIntoArray(bytes, absolutePath.c_str()) && bytes.size() <= UINT32_MAX)
        {
            int32_t status = 0;
            errno = 0;
            MonoImage* image = runtime.mono_image_open_from_data_with_name(reinterpret_cast<char*>(bytes.data()),
                                                                          static_cast<uint32_t>(bytes.size()), 1, &status,
                                                                          0, absolutePath.c_str());
            int savedErrno = errno;
            if (image == nullptr || status != 0)
            {
                if (image != nullptr)
                    runtime.mono_image_close(image);
                ConsolePrintf(kFailedLoadingImageFormat, relativePath.c_str());
                ReportAssemblyLoadFailure(relativePath, status, savedErrno);
            }
            else
            {
                ConsolePrintf(kLoadingIntoDomainFormat, absolutePath.c_str());
                errno = 0;
                MonoAssembly* assembly = runtime.mono_assembly_load_from_full(image, absolutePath.c_str(), &status, 0);
                savedErrno = errno;
                runtime.mono_image_close(image);
                if (assembly == nullptr || status != 0)
                {
                    ConsolePrintf(kFailedLoadingAssemblyFormat, relativePath.c_str());
                    ReportAssemblyLoadFailure(relativePath, status, savedErrno);
                }
                else
                {
                    m_AssemblyImages[i] = runtime.mono_assembly_get_image(assembly);
                    loaded = m_AssemblyImages[i] != nullptr;
                }
            }
        }
        if (loaded)
        {
            // Exception texts and engine exceptions need the engine assembly as soon as it is in.
            if (i == 0)
                BindScriptingEngineAssembly(m_AssemblyImages[0]);
            continue;
        }
        char message[1200];
        snprintf(message, sizeof(message), kLoadingScriptAssemblyFailedFormat, relativePath.c_str());
        EmitLogMessage(message, 0, kSourceFile, 0, kLoadingScriptAssemblyFailedMode, GetInstanceID(), 0, 0);
        anyFailed = true;
    }

    if (runInitializer)
    {
        ManagedMethodCall call;
        call.InitByFullName(kEngineAssembly, "ZanthEngine", "ClassLibraryInitializer", "Init");
        if (!call.method.IsNull())
        {
            ScriptingObjectPtr exception = nullptr;
            call.Invoke(exception);
        }
    }
    return anyFailed ? kAssemblyLoadFailed : kAssemblyLoadSucceeded;
}

AssemblyMask MonoManager::GetAvailableAssemblyMask() const
{
    AssemblyMask mask(m_AssemblyNames.size());
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
        mask.Set(i, i == 0 || (i >= 2 && FileExists(ManagedPath(m_AssemblyNames[i]))));
    return mask;
}

// --- The reload transaction ----------------------------------------------------------------------

ReloadAssemblyStatus MonoManager::ReloadAssembly()
{
    ReloadAssemblyRecord record;
    const ReloadAssemblyStatus begun = BeginReloadAssembly(record);
    if (begun == kReloadEngineAssemblyFailed)
        return begun;
    const AssemblyMask mask = GetAvailableAssemblyMask();
    return EndReloadAssembly(record, mask) == kAssemblyLoadFailed ? kReloadScriptAssemblyFailed : kReloadSucceeded;
}

ReloadAssemblyStatus MonoManager::BeginReloadAssembly(ReloadAssemblyRecord& record)
{
    ConsolePrintf("%s", kBeginReload);
    if (PreloadManager* preload = GetPreloadManagerIfExists())
        preload->WaitForAllOperations();
    record.startNanoseconds = WallClockNanoseconds();
    NotifyLogIdentifierHook(GetInstanceID());
    if (!m_AssemblyImages.empty())
        EmitLogMessage(kReloadMultipleTimes, 0, "", 0, kLogModeError, 0, 0, 0);

    // Every managed object native objects hold goes: the behaviours' instances first.
    CollectInstanceIDsOfType(&g_MonoBehaviourClassRecord, record.resetBehaviours, false);
    for (int32_t id : record.resetBehaviours)
    {
        Object* behaviour = Object::FindByInstanceID(id);
        if (behaviour == nullptr)
            behaviour = ReadObjectByInstanceID(id);
        if (behaviour != nullptr && g_BehaviourInstanceReleaser != nullptr)
            g_BehaviourInstanceReleaser(*behaviour);
    }
    dynamic_array<Object*> objects(kMemTempAlloc);
    CollectObjectsOfType(&g_ObjectClassRecord, objects, false);
    for (Object* object : objects)
    {
        if (object->GetCachedScriptingObject() != nullptr)
            object->SetCachedScriptingObject(nullptr);
    }

    ClearCommonScriptingClasses(m_CommonClasses);
    ClearScriptingEngineAssembly();
    for (ScriptingImagePtr& image : m_AssemblyImages)
        image = nullptr;
    if (HasRuntime())
        ConfigureRuntimeSecurity();

    AssemblyMask engineOnly(2);
    engineOnly.Set(0, true);
    const AssemblyLoadResult loaded = LoadAssemblies(engineOnly);
    if (HasRuntime())
        ScriptingGCCollect(ScriptingGCMaxGeneration());

    if (loaded == kAssemblyLoadFailed || !HasRuntime())
    {
        for (size_t i = 0; i < m_AssemblyImages.size() && i < 2; ++i)
            m_AssemblyImages[i] = nullptr;
        m_NativeTypeClasses.clear();
        m_CommonClasses = CommonScriptingClasses();
        return kReloadEngineAssemblyFailed;
    }
    return kReloadSucceeded;
}

AssemblyLoadResult MonoManager::EndReloadAssembly(ReloadAssemblyRecord& record, const AssemblyMask& mask)
{
    const AssemblyMask requested = mask;
    const AssemblyLoadResult loaded = LoadAssemblies(requested);
    InitializeDomainClasses();
    RebuildScriptClassTables(*this);

    dynamic_array<Object*> scriptObjects(kMemTempAlloc);
    const int32_t scriptClassIDs[] = {g_MonoBehaviourClassRecord.classID, g_MonoScriptClassRecord.classID, -1};
    CollectObjectsOfTypes(scriptObjects, scriptClassIDs);
    if (!scriptObjects.empty())
        EmitLogMessage(kInstancesDuringReload, 0, "", 0, kLogModeError, 0, 0, 0);

    GetEngineCallbackLists().scriptAssembliesLoaded.Invoke();

    const int64_t elapsed = WallClockNanoseconds() - record.startNanoseconds;
    ConsolePrintf(kCompletedReloadFormat, static_cast<double>(static_cast<float>(static_cast<double>(elapsed) * 1e-9)));
    return loaded;
}

void MonoManager::InitializeDomainClasses()
{
    SetupCommonScriptingClasses(m_CommonClasses);
    const ScriptingMethod setProjectFolder = GetCoreManagedClasses().stackTraceUtility_SetProjectFolder;
    if (setProjectFolder.IsNull())
        return;
    std::string folder = GetCurrentDirectoryPath();
    if (!folder.empty())
        folder += "/";
    ManagedMethodCall call;
    call.Init(setProjectFolder);
    call.arguments.AddManagedString(ScriptingStringNewFromStdString(folder));
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
}

// --- Lookups -------------------------------------------------------------------------------------

ScriptingClassPtr MonoManager::FindClassInAssembly(const char* className, const char* classNamespace,
                                                   const char* assemblyName) const
{
    if (className == nullptr || classNamespace == nullptr || assemblyName == nullptr || !HasRuntime())
        return nullptr;
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    ScriptingImagePtr image = nullptr;
    if (strcmp(assemblyName, "mscorlib.dll") == 0)
        image = runtime.mono_get_corlib();
    else
    {
        const int index = GetAssemblyIndex(assemblyName);
        if (index >= 0)
        {
            if (static_cast<size_t>(index) >= m_AssemblyImages.size())
                return nullptr;
            image = m_AssemblyImages[index];
        }
        else
            return FindClassInLoadedAssembly(assemblyName, classNamespace, className);
    }
    return image != nullptr ? runtime.mono_class_from_name(image, classNamespace, className) : nullptr;
}

int MonoManager::GetAssemblyIndexFromImage(ScriptingImagePtr image) const
{
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
    {
        if (m_AssemblyImages[i] == image && image != nullptr)
            return static_cast<int>(i);
    }
    return -1;
}

void MonoManager::RegisterScript(int32_t scriptInstanceID)
{
    int32_t* position = std::lower_bound(m_Scripts.begin(), m_Scripts.end(), scriptInstanceID);
    if (position != m_Scripts.end() && *position == scriptInstanceID)
        return;
    m_Scripts.insert(position, scriptInstanceID);
}

std::string MonoManager::GetAssemblyName(int index) const
{
    return GetAssemblyImage(index) != nullptr ? std::string(m_AssemblyNames[index].c_str()) : std::string();
}

std::string MonoManager::GetAssemblyPath(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_AssemblyNames.size())
        return std::string();
    return ManagedPath(m_AssemblyNames[index]);
}

ScriptingImagePtr MonoManager::GetAssemblyImage(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_AssemblyImages.size() || static_cast<size_t>(index) >= m_AssemblyNames.size())
        return nullptr;
    return m_AssemblyImages[index];
}

MonoAssembly* MonoManager::GetAssembly(int index) const
{
    ScriptingImagePtr image = GetAssemblyImage(index);
    return image != nullptr ? GetMonoRuntimeFunctions().mono_image_get_assembly(image) : nullptr;
}

std::string MonoManager::GetAssemblyNameOfImage(ScriptingImagePtr image) const
{
    const int index = GetAssemblyIndexFromImage(image);
    return index >= 0 && static_cast<size_t>(index) < m_AssemblyNames.size() ? std::string(m_AssemblyNames[index].c_str())
                                                                              : std::string();
}

int MonoManager::GetAssemblyIndex(const char* name) const
{
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (strcmp(m_AssemblyNames[i].c_str(), name) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool MonoManager::IsScriptAssemblyFile(const std::string& path) const
{
    const std::string absolute = SlashedAbsolutePath(path);
    for (size_t i = 2; i < m_AssemblyNames.size(); ++i)
    {
        if (SlashedAbsolutePath(ManagedPath(m_AssemblyNames[i])) == absolute)
            return true;
    }
    return false;
}

ScriptingClassPtr MonoManager::FindClassCaseInsensitive(const char* classNamespace, const char* name) const
{
    if (!HasRuntime())
        return nullptr;
    for (ScriptingImagePtr image : m_AssemblyImages)
    {
        if (image == nullptr)
            continue;
        if (ScriptingClassPtr klass = GetMonoRuntimeFunctions().mono_class_from_name_case(image, classNamespace, name))
            return klass;
    }
    return nullptr;
}

ScriptingClassPtr MonoManager::GetEngineClass(const char* name, bool optional) const
{
    return GetClass("ZanthEngine", name, optional);
}

ScriptingClassPtr MonoManager::GetClass(const char* classNamespace, const char* name, bool optional) const
{
    ScriptingImagePtr engine = GetAssemblyImage(0);
    ScriptingClassPtr klass = engine != nullptr ? ScriptingClassFromName(engine, classNamespace, name) : nullptr;
    if (klass == nullptr && !optional)
    {
        char message[1024];
        snprintf(message, sizeof(message), kClassNotFoundFormat, name);
        EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
    }
    return klass;
}

void MonoManager::GetAllScripts(dynamic_array<Object*>& scripts) const
{
    ForEachScript(m_Scripts, [&scripts](Object& script) {
        scripts.push_back(&script);
        return true;
    });
}

void MonoManager::CompactScripts()
{
    dynamic_array<int32_t> kept(kMemScriptManager);
    for (int32_t id : m_Scripts)
    {
        if (Object::InstanceIDExists(id))
            kept.push_back(id);
    }
    std::sort(kept.begin(), kept.end());
    m_Scripts = kept;
}

MonoManager* GetMonoManagerIfExists()
{
    // A stand-in that answers with the MonoManager's record (the script class tests' registry) is no
    // MonoManager: its fields are not there to read.
    Object* manager = GetGlobalManagerOrNull(kMonoManagerSlot);
    return manager != nullptr && manager->GetClassRecord() == &g_MonoManagerClassRecord ? dynamic_cast<MonoManager*>(manager)
                                                                                         : nullptr;
}

MonoManager& GetMonoManager()
{
    return *static_cast<MonoManager*>(GetGlobalManager(kMonoManagerSlot));
}

Object* FindMonoScriptForClass(ScriptingClassPtr klass)
{
    const MonoManager* manager = GetMonoManagerIfExists();
    if (manager == nullptr || g_MonoScriptClassQuery == nullptr)
        return nullptr;
    Object* found = nullptr;
    ForEachScript(manager->m_Scripts, [&](Object& script) {
        if (g_MonoScriptClassQuery(script) != klass)
            return true;
        found = &script;
        return false;
    });
    return found;
}

Object* FindMonoScriptByClassName(const char* className)
{
    const MonoManager* manager = GetMonoManagerIfExists();
    if (manager == nullptr || g_MonoScriptClassNameQuery == nullptr || className == nullptr)
        return nullptr;
    Object* found = nullptr;
    ForEachScript(manager->m_Scripts, [&](Object& script) {
        const char* name = g_MonoScriptClassNameQuery(script);
        if (name == nullptr || strcmp(name, className) != 0)
            return true;
        found = &script;
        return false;
    });
    return found;
}

ScriptingMethodPtr FindMethodInImage(ScriptingImagePtr image, const char* classNamespace, const char* className,
                                     const char* methodName)
{
    if (image == nullptr)
        return nullptr;
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    MonoClass* klass = runtime.mono_class_from_name(image, classNamespace, className);
    return klass != nullptr ? runtime.mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
}

void SetMonoBehaviourInstanceReleaser(MonoBehaviourInstanceReleaser releaser)
{
    g_BehaviourInstanceReleaser = releaser;
}

void SetMonoScriptQueries(MonoScriptClassQuery classQuery, MonoScriptClassNameQuery nameQuery)
{
    g_MonoScriptClassQuery = classQuery;
    g_MonoScriptClassNameQuery = nameQuery;
}

#pragma once
// MonoManager (class 116, global manager slot 5): owns the game's script assemblies. It holds the
// MonoScript objects of the game (`m_Scripts`) and the file names of the managed assemblies
// (`m_AssemblyNames`, the position is the assembly index), loads those assemblies from the data
// folder's "Managed" folder into the managed runtime (one image per index), and answers the class
// and script lookups of the scripting layer. Its after-load step runs the reload transaction: the
// engine assembly (index 0), then every script assembly found in "Managed" (index 2 and above;
// index 1 is reserved and never loaded), then the class tables and the reload callbacks.
//
// Main thread. The managed runtime's domain is running before a MonoManager is made; without one
// (programs that never start scripting) the manager keeps its lists and loads nothing.

#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Utilities/InlineString.h"

#include <cstdint>
#include <string>

class PPtrRemapper;

// A bit per assembly index (bit i of word i / 32) and the number of bits.
struct AssemblyMask
{
    AssemblyMask() : words(kMemMono), bitCount(0) {}
    // bitCount bits, all clear.
    explicit AssemblyMask(size_t bits);

    bool Get(size_t index) const { return index < bitCount && (words[index / 32] >> (index % 32) & 1u) != 0; }
    void Set(size_t index, bool value);
    bool Any() const;

    dynamic_array<uint32_t> words;
    size_t bitCount;
};

// Whether a load failed: true for failure, as the file loads answer.
enum AssemblyLoadResult : bool
{
    kAssemblyLoadSucceeded = false,
    kAssemblyLoadFailed = true,
};

// The reload transaction's answers.
enum ReloadAssemblyStatus : int32_t
{
    kReloadSucceeded = 0,
    kReloadScriptAssemblyFailed = 1,
    kReloadEngineAssemblyFailed = 2,
};

// What one reload transaction carries from its first half to its second.
struct ReloadAssemblyRecord
{
    ReloadAssemblyRecord() : resetBehaviours(kMemMono), startNanoseconds(0) {}
    dynamic_array<int32_t> resetBehaviours;
    // Wall-clock time.
    int64_t startNanoseconds;
};

class MonoManager : public ScriptClassRegistry
{
public:
    MonoManager(MemoryLabel label, ObjectCreationMode mode);
    ~MonoManager() override;

    // The stack-trace provider goes, then every slot that holds this manager is cleared.
    void PrepareForDestruction() override;
    // Runs the reload transaction; the mode is ignored, and of the status only whether the engine
    // assembly failed is kept (EngineAssemblyFailedToLoad).
    void AfterLoad(int32_t mode) override;
    // True when the after-load reload could not load the engine assembly into a running scripting
    // runtime: no script can run, so the player cannot play its game.
    bool EngineAssemblyFailedToLoad() const { return m_EngineAssemblyFailed; }
    const ClassRecord* GetClassRecord() const override;

    // "m_Scripts" (a "set" of "PPtr<MonoScript>"), then "m_AssemblyNames" (a "vector" of "string");
    // version 2. The checked read also converts version 1 data (see the source).
    DECLARE_OBJECT_SERIALIZE();
    // Every element of m_Scripts.
    void SerializeRemap(PPtrRemapper& transfer) override;

    // The post-load step of the reload: the common classes (and with them the core class table),
    // then StackTraceUtility.SetProjectFolder with the file layer's current directory and "/".
    virtual void InitializeDomainClasses();

    // Loads every assembly whose bit is set (see the source); kAssemblyLoadFailed when any of them
    // failed, also when the others loaded.
    AssemblyLoadResult LoadAssemblies(const AssemblyMask& mask);
    // Bit 0 always, bit 1 never, bit i (i >= 2) when "Managed/<name i>" exists.
    AssemblyMask GetAvailableAssemblyMask() const;

    // The transaction and its halves.
    ReloadAssemblyStatus ReloadAssembly();
    ReloadAssemblyStatus BeginReloadAssembly(ReloadAssemblyRecord& record);
    AssemblyLoadResult EndReloadAssembly(ReloadAssemblyRecord& record, const AssemblyMask& mask);

    // "mscorlib.dll" is the core library; a listed name is its index's image (null when not loaded);
    // another name is asked of the runtime's loaded assemblies by its name without ".dll".
    ScriptingClassPtr FindClassInAssembly(const char* className, const char* classNamespace, const char* assemblyName) const;
    // The index whose image is the given one, or -1.
    int GetAssemblyIndexFromImage(ScriptingImagePtr image) const;
    // Inserts the script's instance id at its sorted place unless it is there.
    void RegisterScript(int32_t scriptInstanceID);

    // Queries nothing in the player needs, part of the manager's interface.
    // The name when the index has a loaded image, else "".
    std::string GetAssemblyName(int index) const;
    std::string GetAssemblyPath(int index) const;
    ScriptingImagePtr GetAssemblyImage(int index) const;
    MonoAssembly* GetAssembly(int index) const;
    std::string GetAssemblyNameOfImage(ScriptingImagePtr image) const;
    // Exact match; -1 when absent.
    int GetAssemblyIndex(const char* name) const;
    // True when the absolute form of the path equals that of "Managed/<name i>" for some i >= 2.
    bool IsScriptAssemblyFile(const std::string& path) const;
    // The first loaded image in index order that has the class, ignoring case.
    ScriptingClassPtr FindClassCaseInsensitive(const char* classNamespace, const char* name) const;
    // The class of the engine assembly (index 0); a missing class is logged unless optional.
    ScriptingClassPtr GetEngineClass(const char* name, bool optional) const;
    ScriptingClassPtr GetClass(const char* classNamespace, const char* name, bool optional) const;
    // Appends every MonoScript of m_Scripts that is in memory or can be loaded.
    void GetAllScripts(dynamic_array<Object*>& scripts) const;
    // Drops the ids whose objects no longer exist; the rest stay sorted.
    void CompactScripts();

    void SetAssemblyNames(const dynamic_array<InlineString>& names);
    const dynamic_array<InlineString>& GetAssemblyNames() const { return m_AssemblyNames; }
    size_t GetImageCount() const { return m_AssemblyImages.size(); }
    int32_t GetClassUserDataOffset() const { return m_ClassUserDataOffset; }

    // The factory of class 116, installed before the core classes register.
    static void InstallClassHooks();

private:
    // Element i is the image of assembly i, or null; grows while loading, never shrinks.
    dynamic_array<ScriptingImagePtr> m_AssemblyImages;
    dynamic_array<InlineString> m_AssemblyNames;
    int32_t m_ClassUserDataOffset;
    bool m_EngineAssemblyFailed;
};

// The MonoManager of slot 5, or null when none exists.
MonoManager* GetMonoManagerIfExists();
// The MonoManager of slot 5; callers that run while the global managers live.
MonoManager& GetMonoManager();

// The first MonoScript of m_Scripts whose class is the given one / whose class name is the text.
Object* FindMonoScriptForClass(ScriptingClassPtr klass);
Object* FindMonoScriptByClassName(const char* className);
// The method of the name (any parameter count) of the class in the image; null when either is missing.
ScriptingMethodPtr FindMethodInImage(ScriptingImagePtr image, const char* classNamespace, const char* className,
                                     const char* methodName);

// Reload step 6 releases the managed instance of every loaded script behaviour through the
// behaviours' own operation, which the behaviour classes install; without one nothing is released.
typedef void (*MonoBehaviourInstanceReleaser)(Object& behaviour);
void SetMonoBehaviourInstanceReleaser(MonoBehaviourInstanceReleaser releaser);

// What the MonoScript class answers for the lookups above; installed with its class, null before.
typedef ScriptingClassPtr (*MonoScriptClassQuery)(Object& script);
typedef const char* (*MonoScriptClassNameQuery)(Object& script);
void SetMonoScriptQueries(MonoScriptClassQuery classQuery, MonoScriptClassNameQuery nameQuery);

// The texts of the manager and its reload, kept together.
namespace MonoManagerMessages
{
constexpr const char* kSourceFile = "Runtime/Mono/MonoManager";
constexpr const char* kManagedFolder = "Managed";
constexpr const char* kEngineAssembly = "ZanthEngine.dll";
constexpr const char* kFailedLoadingImageFormat = "Failed loading assembly %s\n";
constexpr const char* kLoadingIntoDomainFormat = "Loading %s into Zanth Child Domain\n";
constexpr const char* kFailedLoadingAssemblyFormat = "Failed loading assembly '%s'\n";
// Follows either line above with the runtime's own words for its failure.
constexpr const char* kRuntimeReasonFormat = "The scripting runtime's reason: %s\n";
// What the start's fatal-error handler is told when the runtime refused an assembly for want of
// memory.
constexpr const char* kAssemblyWithoutMemoryFormat = "Failed loading assembly %s: %s";
constexpr const char* kLoadingScriptAssemblyFailedFormat = "Loading script assembly \"%s\" failed!";
constexpr uint32_t kLoadingScriptAssemblyFailedMode = 0x44;
constexpr const char* kBeginReload = "Begin MonoManager ReloadAssembly\n";
constexpr const char* kReloadMultipleTimes = "Reload Assembly may not be called multiple times in the player";
constexpr const char* kInstancesDuringReload = "Instances of MonoBehaviour or MonoScript found during assembly reload.";
constexpr const char* kCompletedReloadFormat = "- Completed reload, in %6.3f seconds\n";
constexpr const char* kClassNotFoundFormat = "Mono Class %s couldn't be found! This might lead to random crashes later on!";
}

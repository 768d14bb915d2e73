#include "Runtime/SceneManager/Settings/BuildSettings.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Utilities/EngineVersion.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

const char* const kOldestBuildSettingsVersion = "5.0.0a1";
const char* const kIncompatibleBuildSettingsMessage = "Incompatible build settings.";

namespace
{
const char kAssetsFolderPrefix[] = "Assets/";
const char kSceneExtension[] = ".zanth";
const char* const kDefaultDataVersion = "1.6.0";

constinit PreloadNativePluginsFunction g_PreloadNativePlugins = nullptr;

// The entry each construction registers: the shell's preloading, when it is installed.
void PreloadNativePluginsOnceManagersLoaded()
{
    if (g_PreloadNativePlugins != nullptr)
        g_PreloadNativePlugins();
}

// At least 7 characters, the first 7 "Assets/" in any letter case.
bool StartsWithAssetsFolder(const char* path, size_t length)
{
    const size_t prefixLength = sizeof(kAssetsFolderPrefix) - 1;
    return length >= prefixLength && StrNICmp(path, kAssetsFolderPrefix, prefixLength) == 0;
}

std::string SceneNameOfPath(const InlineString& path)
{
    return StripPathExtension(GetPathLastComponent(std::string_view(path.c_str(), path.size())));
}

std::string ShortPathOfPath(const InlineString& path)
{
    std::string withoutExtension = StripPathExtension(std::string_view(path.c_str(), path.size()));
    if (StartsWithAssetsFolder(path.c_str(), path.size()))
        return GetPathAfterFirstComponent(withoutExtension);
    return withoutExtension;
}

bool EqualsIgnoringCase(const std::string& candidate, const char* query, size_t queryLength)
{
    return candidate.size() == queryLength && StrICmp(candidate.c_str(), query) == 0;
}

bool RuntimeClassHashLess(const RuntimeClassHash& a, const RuntimeClassHash& b)
{
    // Any fixed order of the records serves; the address order is the one sort and lookup share.
    if (a.type != b.type)
        return std::less<const ClassRecord*>()(a.type, b.type);
    return a.hash < b.hash;
}

// A class record, stored as its persistent class id in 4 bytes ("Type*"), -1 for none.
struct StoredClassRecord
{
    const ClassRecord* record;
};

const ClassRecord* ClassRecordOfStoredID(int32_t classID)
{
    if (classID == -1)
        return nullptr;
    const ClassRecord* record = FindClassByID(classID);
    return record != nullptr ? record : FindClassByIDOrPlaceholder(classID);
}

// The stored pairs of a sorted array, under the type name "map".
template<class Element>
struct StoredMap
{
    dynamic_array<Element>& entries;

    static const char* GetTypeName() { return "map"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(entries);
    }
};

void EndOnIncompatibleData()
{
    EmitLogMessage(kIncompatibleBuildSettingsMessage, 0, "", 0, kLogModeError, 0, 0, 0);
    exit(1);
}
}

template<>
struct SerializeTraits<StoredClassRecord>
{
    static const char* GetTypeName() { return "Type*"; }
    static constexpr bool kIsBasicType = false;
    // Array traits: this file holds no array of the type, but one would read them.
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(StoredClassRecord& data, TransferFunction& transfer)
    {
        if constexpr (TransferFunction::kGeneratesTypeTree)
            transfer.SetCurrentByteSize(4);
        else if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
            data.record = ReadStoredClassRecord(transfer);
        else if constexpr (TransferFunction::kIsReading)
        {
            int32_t classID = -1;
            transfer.TransferBasicData(classID);
            data.record = ClassRecordOfStoredID(classID);
        }
        else if constexpr (TransferFunction::kIsWriting)
        {
            int32_t classID = data.record != nullptr ? data.record->classID : -1;
            transfer.TransferBasicData(classID);
        }
    }

    // The id as stored: 4 bytes, or the 2 of older data (all bits set meaning no class); any other
    // width names no class.
    static const ClassRecord* ReadStoredClassRecord(SafeBinaryReader& reader)
    {
        TypeTreeIterator stored = reader.GetCurrentStoredNode();
        if (stored.IsNull())
            return nullptr;
        const int32_t byteSize = stored.GetNode().m_ByteSize;
        if (byteSize == 4)
        {
            int32_t classID = -1;
            return reader.ReadStoredValue(classID) ? ClassRecordOfStoredID(classID) : nullptr;
        }
        if (byteSize == 2)
        {
            uint16_t bits = 0xFFFF;
            if (!reader.ReadStoredValue(bits) || bits == 0xFFFF)
                return nullptr;
            const bool isSigned = strcmp(stored.Type(), "SInt16") == 0;
            return ClassRecordOfStoredID(isSigned ? int32_t(int16_t(bits)) : int32_t(bits));
        }
        return nullptr;
    }
};

template<>
struct SerializeTraits<RuntimeClassHash>
{
    static const char* GetTypeName() { return "pair"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4 + 16;

    template<class TransferFunction>
    static void Transfer(RuntimeClassHash& data, TransferFunction& transfer)
    {
        StoredClassRecord first = {data.type};
        transfer.Transfer(first, "first");
        data.type = first.record;
        transfer.Transfer(data.hash, "second");
    }
};

template<>
struct SerializeTraits<ScriptHash>
{
    static const char* GetTypeName() { return "pair"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 16 + 16;

    template<class TransferFunction>
    static void Transfer(ScriptHash& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.scriptID, "first");
        transfer.Transfer(data.hash, "second");
    }
};

BuildSettings::BuildSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), scenes(label), sceneFileNames(label), preloadedPlugins(label),
      enabledVRDevices(label), runtimeClassHashes(label), scriptHashes(label), enableDynamicBatching(true),
      isEmbedded(false), hasShadows(true), hasSoftShadows(true), hasLocalLightShadows(true), isDebugBuild(true),
      usesOnMouseEvents(true), hasClusterRendering(false), m_Version(kDefaultDataVersion, kMemString),
      m_GraphicsAPIs(label)
{
    GetEngineCallbackLists().initializedEngineNoGraphics.Register(&PreloadNativePluginsOnceManagersLoaded);
}

BuildSettings::~BuildSettings()
{
}

const ClassRecord* BuildSettings::GetClassRecord() const
{
    return &g_BuildSettingsClassRecord;
}

void BuildSettings::InstallClassHooks()
{
    InstallCoreClassHooks(g_BuildSettingsClassRecord,
                          CoreClassHooks{&ObjectFactory<BuildSettings>, nullptr, nullptr, nullptr});
}

void BuildSettings::AfterLoad(int32_t mode)
{
    (void)mode;
    RebuildSceneFileNames();
}

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(scenes, "scenes");
    transfer.Transfer(preloadedPlugins, "preloadedPlugins");
    transfer.Transfer(enabledVRDevices, "enabledVRDevices");
    transfer.Transfer(isEmbedded, "isEmbedded");
    transfer.Transfer(hasShadows, "hasShadows");
    transfer.Transfer(hasSoftShadows, "hasSoftShadows");
    transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(hasClusterRendering, "hasClusterRendering");
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");

    if constexpr (TransferFunction::kIsReading)
    {
        // Data without a version keeps "1.6.0" and is refused like any data that is too old.
        EngineVersion dataVersion;
        EngineVersion oldest;
        dataVersion.Parse(m_Version.c_str(), m_Version.size());
        oldest.Parse(kOldestBuildSettingsVersion);
        if (dataVersion < oldest)
            EndOnIncompatibleData();
    }

    StoredMap<RuntimeClassHash> classHashes = {runtimeClassHashes};
    transfer.Transfer(classHashes, "runtimeClassHashes");
    StoredMap<ScriptHash> storedScriptHashes = {scriptHashes};
    transfer.Transfer(storedScriptHashes, "scriptHashes");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");

    if constexpr (TransferFunction::kIsReading)
        std::sort(runtimeClassHashes.begin(), runtimeClassHashes.end(), &RuntimeClassHashLess);
}

IMPLEMENT_OBJECT_SERIALIZE(BuildSettings);

int32_t BuildSettings::FindSceneIndex(const char* nameOrPath) const
{
    if (nameOrPath == nullptr)
        return -1;
    const size_t length = strlen(nameOrPath);
    const int32_t count = GetSceneCount();
    if (strchr(nameOrPath, '/') == nullptr)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            if (EqualsIgnoringCase(SceneNameOfPath(scenes[i]), nameOrPath, length))
                return i;
        }
        return -1;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (StrICmp(scenes[i].c_str(), nameOrPath) == 0)
            return i;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (EqualsIgnoringCase(ShortPathOfPath(scenes[i]), nameOrPath, length))
            return i;
    }
    return -1;
}

InlineString BuildSettings::MakeSceneAssetPath(const char* name)
{
    if (name == nullptr)
        name = "";
    const size_t length = strlen(name);
    InlineString path(kMemString);
    if (!StartsWithAssetsFolder(name, length))
        path.assign(kAssetsFolderPrefix);
    path.append(name, length);
    if (!EndsWithCaseInsensitive(name, length, kSceneExtension, sizeof(kSceneExtension) - 1))
        path.append(kSceneExtension, sizeof(kSceneExtension) - 1);
    return path;
}

InlineString BuildSettings::GetSceneFileName(int32_t buildIndex) const
{
    if (buildIndex < 0 || buildIndex >= static_cast<int32_t>(sceneFileNames.size()))
        return InlineString(kMemString);
    return sceneFileNames[buildIndex];
}

void BuildSettings::RebuildSceneFileNames()
{
    sceneFileNames.resize(scenes.size());
    for (size_t i = 0; i < sceneFileNames.size(); ++i)
        sceneFileNames[i] = FormatString("level%d", static_cast<int>(i)).c_str();
}

Hash128 BuildSettings::FindRuntimeClassHash(const ClassRecord* type) const
{
    const RuntimeClassHash key = {type, Hash128()};
    const RuntimeClassHash* found =
        std::lower_bound(runtimeClassHashes.begin(), runtimeClassHashes.end(), key, &RuntimeClassHashLess);
    if (found != runtimeClassHashes.end() && found->type == type)
        return found->hash;
    return Hash128();
}

Hash128 BuildSettings::FindScriptHash(const Hash128& scriptID) const
{
    const ScriptHash* found = std::lower_bound(
        scriptHashes.begin(), scriptHashes.end(), scriptID,
        [](const ScriptHash& entry, const Hash128& key) { return entry.scriptID < key; });
    if (found != scriptHashes.end() && found->scriptID == scriptID)
        return found->hash;
    return Hash128();
}

BuildSettings& GetBuildSettings()
{
    return *static_cast<BuildSettings*>(GetGlobalManager(kBuildSettingsSlot));
}

BuildSettings* GetBuildSettingsPtr()
{
    // An object of another class in the slot is no BuildSettings.
    Object* manager = GetGlobalManagerOrNull(kBuildSettingsSlot);
    return manager != nullptr && manager->IsDerivedFrom(g_BuildSettingsClassRecord) ? static_cast<BuildSettings*>(manager) : nullptr;
}

void SetPreloadNativePluginsFunction(PreloadNativePluginsFunction function)
{
    g_PreloadNativePlugins = function;
}

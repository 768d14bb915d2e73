#pragma once
// BuildSettings: the global game manager of slot 10 that records what the build step decided: the
// scenes of the build in build-index order (scene i is stored in the data folder's file
// "level<i>"), the native plug-ins to load at start-up, the VR devices to try, feature switches
// read by the renderers and the player loop, the engine version that produced the data, the
// type-tree hashes of the engine classes and scripts of the build, and the graphics device kinds
// to try. Reading it refuses data older than engine version "5.0.0a1": the process ends.
//
// Read once from "globalgamemanagers" and only read afterwards; main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// One engine class's type-tree hash; no class (stored id -1) is a null record.
struct RuntimeClassHash
{
    const ClassRecord* type;
    Hash128 hash;
};

// One script's layout hash, keyed by the script's id.
struct ScriptHash
{
    Hash128 scriptID;
    Hash128 hash;
};

class BuildSettings : public GlobalGameManager
{
public:
    // Registers the shell's plug-in preloading for the moment the global managers have loaded
    // (one entry per construction, engine callback list 10).
    BuildSettings(MemoryLabel label, ObjectCreationMode mode);
    ~BuildSettings() override;
    const ClassRecord* GetClassRecord() const override;
    // Rebuilds the scene file names.
    void AfterLoad(int32_t mode) override;

    // Version 2. The three reading kinds check m_Version right after reading it (before the
    // hashes): data older than "5.0.0a1" logs "Incompatible build settings." and ends the process
    // with status 1. Class ids stored in the hashes become class records (placeholders for ids no
    // class registered), and the class hashes are sorted again.
    DECLARE_OBJECT_SERIALIZE();

    // The factory of class 141, installed before the core classes register.
    static void InstallClassHooks();

    // The build index of a scene given by name (no '/': compared with each scene's last path
    // component without extension), or by path (compared with each full stored path, then with
    // each short path: without extension and without a leading "Assets/"). ASCII case-insensitive;
    // the lowest index wins; -1 when none matches.
    int32_t FindSceneIndex(const char* nameOrPath) const;
    // "Assets/" in front unless the name starts with it, ".zanth" behind unless it ends with it.
    static InlineString MakeSceneAssetPath(const char* name);
    // The data folder's file of the scene; empty outside 0 .. scene count - 1.
    InlineString GetSceneFileName(int32_t buildIndex) const;
    int32_t GetSceneCount() const { return static_cast<int32_t>(scenes.size()); }
    // "level" followed by each build index, one per scene.
    void RebuildSceneFileNames();

    // The stored hash, or the all-zero hash when the key is absent.
    Hash128 FindRuntimeClassHash(const ClassRecord* type) const;
    Hash128 FindScriptHash(const Hash128& scriptID) const;

    // What the other subsystems read directly.
    dynamic_array<InlineString> scenes;
    dynamic_array<InlineString> sceneFileNames;
    dynamic_array<InlineString> preloadedPlugins;
    dynamic_array<InlineString> enabledVRDevices;
    // Sorted by (class record address, hash).
    dynamic_array<RuntimeClassHash> runtimeClassHashes;
    // Sorted by script id, as stored.
    dynamic_array<ScriptHash> scriptHashes;
    bool enableDynamicBatching;
    bool isEmbedded;
    bool hasShadows;
    bool hasSoftShadows;
    bool hasLocalLightShadows;
    bool isDebugBuild;
    bool usesOnMouseEvents;
    bool hasClusterRendering;
    InlineString m_Version;
    dynamic_array<int32_t> m_GraphicsAPIs;
};

// The manager of slot 10; GetBuildSettingsPtr for callers that may run before it is loaded.
BuildSettings& GetBuildSettings();
BuildSettings* GetBuildSettingsPtr();

// The player shell's plug-in preloading (PreloadNativePlugins), which lives above the settings:
// installed by the engine's class registration; until then the registered entry does nothing.
typedef void (*PreloadNativePluginsFunction)();
void SetPreloadNativePluginsFunction(PreloadNativePluginsFunction function);

// The oldest data this player reads, and what it says before it ends on older data.
extern const char* const kOldestBuildSettingsVersion;
extern const char* const kIncompatibleBuildSettingsMessage;

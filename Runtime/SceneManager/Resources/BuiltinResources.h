#pragma once
// The built-in resources: the assets every game may use without listing them in its own files (the
// internal shaders, the default font with its material, texture and shader, the primitive meshes,
// a soft texture, the splash image, the default GUI skin with its textures and a few scripts), all
// stored in one serialized file, "Library/zanth default resources". The process-wide manager names
// them: for each a name, a class and the object's local id in that file, with the instance id the
// persistent object manager gives it; it answers requests for the object of a class under a name,
// loading the object on demand. Names compare case-sensitively; rows match on the exact class id.
//
// The manager is a plain structure, not an engine object: a runtime initialisation entry (order 0)
// makes it empty, the engine's graphics start-up fills it (InitializeBuiltinResources) and its
// graphics shutdown empties it (DestroyAllResources); the entry's clean-up frees it. Scripts reach
// it through "ZanthEngine.Resources::GetBuiltinResource".
//
// Main thread only; lookups may load an object, with the locking of ReadObjectByInstanceID.

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Object;
struct ClassRecord;

// One row of the table.
struct BuiltinResource
{
    // A program constant; not owned.
    const char* name;
    // Null when the class is not registered in this program.
    const ClassRecord* type;
    int64_t localFileID;
    int32_t instanceID;
    // Kept with the row; no lookup reads it.
    bool flag;
};

class BuiltinResourceManager
{
public:
    BuiltinResourceManager();

    // The object of that class registered under that name, from memory or loaded from the
    // built-in resource file, when it is of that class or a derived one. Otherwise null, after
    // logging "The resource <name> could not be loaded from the resource file!"; before the table
    // is filled every name but "Soft.psd" gives null silently.
    Object* GetResource(const ClassRecord* type, const char* name);
    // The instance id of the row of that name and exactly that class, or 0; loads nothing.
    int32_t FindInstanceID(const ClassRecord* type, const char* name) const;
    // GetResource for every row, in row order (null where a row cannot be loaded).
    dynamic_array<Object*> GetAllResources();
    // Appends a row (the name must live for the whole run) and returns its instance id; the object
    // is not loaded. The shorthand registers a Shader.
    int32_t RegisterResource(int64_t localFileID, const char* name, const ClassRecord* type, bool flag);
    int32_t RegisterShader(int64_t localFileID, const char* name, bool flag);
    // The path, lookups allowed, every row of the table, then the rows sorted (by name with strcmp,
    // then by class id, a row without class first).
    void InitializeResources();
    // Destroys every built-in object in memory (loading none) and empties the rows; the flags stay.
    void DestroyAllResources();

    // The request of scripts: null for no resource or one that is no instance of the requested
    // managed type; an empty path raises the managed argument exception "Invalid path".
    ScriptingObjectPtr GetResourceForManagedType(ScriptingObjectPtr managedType, const char* path);

    const dynamic_array<BuiltinResource>& GetResources() const { return m_Resources; }
    // "Library/zanth default resources" once initialised, empty before.
    const InlineString& GetResourceFilePath() const { return m_ResourceFilePath; }
    bool AreLookupsAllowed() const { return m_AllowLookups; }
    // Changes whenever rows are registered, filled in or emptied (and differs between managers):
    // a caller that remembers a request the table could not answer asks again once it changed.
    uint32_t GetTableGeneration() const { return m_TableGeneration; }

private:
    // The first 16 bytes of a name as two big-endian words, zero after its end: comparing them
    // orders names as strcmp does over those bytes.
    struct NamePrefix
    {
        uint64_t high;
        uint64_t low;
    };
    // The rows of one name, which sorted rows keep together, under a hash of the whole name.
    struct NameRun
    {
        uint64_t nameHash;
        uint32_t nameLength;
        uint32_t first;
        uint32_t count;
    };
    static NamePrefix PrefixOf(const char* name);
    static uint64_t HashOfName(const char* name, size_t length);
    // strcmp's answer for a row, through its prefix first.
    int CompareWithRow(size_t row, const char* name, const NamePrefix& prefix) const;
    // The lower bound of (name, class) in the row order, and whether the row there has the name:
    // a binary search over every row.
    size_t SearchLowerBound(const ClassRecord* type, const char* name, bool& sameName) const;
    // The same through the runs: the name's run, walked by class.
    size_t IndexedLowerBound(const ClassRecord* type, const char* name, bool& sameName) const;
    // Rebuilt whenever the rows are sorted; rows appended afterwards make it stale.
    void RebuildNameRuns();

    dynamic_array<BuiltinResource> m_Resources;
    // One per row, in row order: most comparisons of the search end in the prefixes.
    dynamic_array<NamePrefix> m_NamePrefixes;
    // An open-addressed table of the runs (a power of two of slots, an empty slot counts 0 rows):
    // a lookup hashes the name once and compares it with one row, where a search would take a
    // branch per halving of the table. Used only while m_NameRunsValid holds, that is while the
    // rows stand as sorted.
    dynamic_array<NameRun> m_NameRuns;
    bool m_NameRunsValid;
    InlineString m_ResourceFilePath;
    bool m_AllowLookups;
    uint32_t m_TableGeneration;
};

// Null before the runtime initialisation made the manager and after its clean-up.
BuiltinResourceManager* GetBuiltinResourceManager();
void CreateBuiltinResourceManager(void* userData);
void DestroyBuiltinResourceManager(void* userData);
// The graphics start-up's call: the table filled, then the process-wide registered flag set.
void InitializeBuiltinResources();
bool AreBuiltinResourcesInitialized();

// BuiltinResourceManager::GetResourceForManagedType on the global manager; null without one.
ScriptingObjectPtr GetBuiltinResourceForManagedType(ScriptingObjectPtr managedType, const char* path);
// The script binding: a null type raises the managed null-reference error "(null)".
ScriptingObjectPtr ScriptingGetBuiltinResource(ScriptingObjectPtr managedType, const char* path);

// The file's path as the engine names it, and the text of a failed request.
extern const char* const kBuiltinResourceFilePath;
extern const char* const kBuiltinResourceMissingPrefix;
extern const char* const kBuiltinResourceMissingSuffix;

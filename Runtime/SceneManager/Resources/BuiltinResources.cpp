#include "Runtime/SceneManager/Resources/BuiltinResources.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ScriptingObjectModel.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <algorithm>
#include <cstring>
#include <string>

const char* const kBuiltinResourceFilePath = "Library/zanth default resources";
const char* const kBuiltinResourceMissingPrefix = "The resource ";
const char* const kBuiltinResourceMissingSuffix = " could not be loaded from the resource file!";

namespace
{
const char* const kInvalidPathMessage = "Invalid path";
const char* const kNullTypeMessage = "(null)";
// The one name asked for before the table exists (render settings ask early).
const char* const kSoftTextureName = "Soft.psd";

// The table of built-in resources, in registration order; classes by their registry names.
struct BuiltinResourceRow
{
    int64_t localFileID;
    const char* name;
    const char* className;
    bool flag;
};

const BuiltinResourceRow kBuiltinResourceRows[] = {
    {17, "Internal-ErrorShader.shader", "Shader", false},
    {68, "Internal-Clear.shader", "Shader", false},
    {69, "Internal-Colored.shader", "Shader", false},
    {12101, "Internal-BlitCopy.shader", "Shader", false},
    {12102, "Internal-BlitCopyDepth.shader", "Shader", false},
    {12103, "Internal-CubeBlend.shader", "Shader", false},
    {12104, "Internal-CubeCopy.shader", "Shader", false},
    {12105, "Internal-CubeBlur.shader", "Shader", false},
    {12106, "Internal-ScreenSpaceShadows.shader", "Shader", false},
    {12115, "Internal-StencilWrite.shader", "Shader", false},
    {12118, "Skybox-6Sided.shader", "Shader", false},
    {12110, "Internal-MotionVectors.shader", "Shader", false},
    {12107, "Internal-DepthNormalsTexture.shader", "Shader", false},
    {12108, "Internal-CombineDepthNormals.shader", "Shader", false},
    {12119, "Internal-PrePassLighting.shader", "Shader", false},
    {12114, "Internal-DeferredReflections.shader", "Shader", false},
    {12113, "Internal-DeferredShading.shader", "Shader", false},
    {12120, "Internal-GUITexture.shader", "Shader", false},
    {12141, "Internal-Halo.shader", "Shader", false},
    {12142, "Internal-Flare.shader", "Shader", false},
    {12143, "Internal-GIDebug-UV1sAsPositions.shader", "Shader", false},
    {12144, "Internal-GIDebug-TextureUV.shader", "Shader", false},
    {12145, "Internal-GIDebug-VertexColors.shader", "Shader", false},
    {12147, "BillboardTree.shader", "Shader", false},
    {12150, "Internal-GUITextureClip.shader", "Shader", false},
    {12151, "Internal-GUITextureClipText.shader", "Shader", false},
    {12152, "Internal-GUITextureBlit.shader", "Shader", false},
    {10001, "Soft.psd", "Texture2D", false},
    {10100, "Arial.ttf", "Material", false},
    {10101, "Font.shader", "Shader", true},
    {10102, "Arial.ttf", "Font", true},
    {10103, "Arial.ttf", "Texture2D", false},
    {10202, "Cube.fbx", "Mesh", true},
    {10206, "New-Cylinder.fbx", "Mesh", true},
    {10207, "New-Sphere.fbx", "Mesh", true},
    {10208, "New-Capsule.fbx", "Mesh", true},
    {10209, "New-Plane.fbx", "Mesh", true},
    {10210, "Quad.fbx", "Mesh", true},
    {10211, "icosphere.fbx", "Mesh", false},
    {10212, "icosahedron.fbx", "Mesh", false},
    {10213, "pyramid.fbx", "Mesh", false},
    {10200, "Sphere.fbx", "Mesh", false},
    {10203, "Cylinder.fbx", "Mesh", false},
    {10204, "Plane.fbx", "Mesh", false},
    {10205, "Capsule.fbx", "Mesh", false},
    {10401, "EscToExit_back.png", "Texture2D", false},
    {10402, "EscToExit_text.png", "Texture2D", false},
    {10411, "WarningSign.psd", "Texture2D", false},
    {10403, "ZanthSplash-cube.png", "Texture2D", false},
    {10404, "ZanthSplash-cube.png", "Sprite", false},
    {11000, "GameSkin/GameSkin.guiskin", "MonoBehaviour", false},
};

// The skin textures, local ids 11001 onwards in this order (the "slidert humb" typo is the file's).
const char* const kGameSkinTextureNames[] = {
    "GameSkin/box.png",
    "GameSkin/button active.png",
    "GameSkin/button hover.png",
    "GameSkin/button on hover.png",
    "GameSkin/button on.png",
    "GameSkin/button.png",
    "GameSkin/horizontal scrollbar thumb.png",
    "GameSkin/horizontal scrollbar.png",
    "GameSkin/horizontalslider.png",
    "GameSkin/slider thumb active.png",
    "GameSkin/slider thumb.png",
    "GameSkin/slidert humb hover.png",
    "GameSkin/toggle active.png",
    "GameSkin/toggle hover.png",
    "GameSkin/toggle on hover.png",
    "GameSkin/toggle on.png",
    "GameSkin/toggle on active.png",
    "GameSkin/toggle.png",
    "GameSkin/vertical scrollbar thumb.png",
    "GameSkin/vertical scrollbar.png",
    "GameSkin/verticalslider.png",
    "GameSkin/window on.png",
    "GameSkin/window.png",
    "GameSkin/textfield.png",
    "GameSkin/textfield on.png",
    "GameSkin/textfield hover.png",
};
constexpr int64_t kFirstGameSkinTextureID = 11001;
static_assert(sizeof(kGameSkinTextureNames) / sizeof(kGameSkinTextureNames[0]) == 26, "26 skin textures");

const BuiltinResourceRow kBuiltinScriptRows[] = {
    {11998, "DeveloperConsole", "MonoScript", false},
    {11999, "UserAuthorizationDialog", "MonoScript", false},
    {12001, "GUISkin", "MonoScript", false},
};

constinit BuiltinResourceManager* g_BuiltinResourceManager = nullptr;
constinit bool g_BuiltinResourcesRegistered = false;

RuntimeInitCleanupRegistrar g_BuiltinResourceManagerRegistrar(&CreateBuiltinResourceManager,
                                                               &DestroyBuiltinResourceManager, 0, nullptr);

const ClassRecord* ClassNamed(const char* className)
{
    const TypeRegistry* registry = GetTypeRegistry();
    return registry != nullptr ? registry->FindByName(className, false) : nullptr;
}

// strcmp's order; most names already differ in their first byte, which is tested inline.
int CompareNames(const char* a, const char* b)
{
    const unsigned char first = static_cast<unsigned char>(a[0]);
    const unsigned char other = static_cast<unsigned char>(b[0]);
    if (first != other)
        return first < other ? -1 : 1;
    return first == 0 ? 0 : strcmp(a, b);
}

// A row without a class before rows with one, then by class id.
bool ClassLess(const ClassRecord* a, const ClassRecord* b)
{
    if (a == nullptr || b == nullptr)
        return a == nullptr && b != nullptr;
    return a->classID < b->classID;
}

// By name with strcmp, then by class.
bool BuiltinResourceLess(const BuiltinResource& a, const BuiltinResource& b)
{
    const int names = CompareNames(a.name, b.name);
    return names != 0 ? names < 0 : ClassLess(a.type, b.type);
}

uint64_t LoadWord(const char* bytes)
{
    uint64_t word;
    memcpy(&word, bytes, 8);
    return word;
}

// A name shorter than a word, zero-filled.
uint64_t ShortWord(const char* bytes, size_t length)
{
    uint64_t word = 0;
    for (size_t i = 0; i < length; ++i)
        word |= uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return word;
}

uint64_t MixWord(uint64_t hash, uint64_t word)
{
    hash = (hash ^ word) * 0xC2B2AE3D27D4EB4Full;
    return hash ^ (hash >> 29);
}

// Two names of one length, compared a word at a time (the last word overlapping the one before).
bool SameBytes(const char* a, const char* b, size_t length)
{
    if (length < 8)
        return ShortWord(a, length) == ShortWord(b, length);
    for (size_t at = 0; at + 8 < length; at += 8)
    {
        if (LoadWord(a + at) != LoadWord(b + at))
            return false;
    }
    return LoadWord(a + length - 8) == LoadWord(b + length - 8);
}

Object* FindBuiltinInMemory(int32_t instanceID)
{
    InstanceIDMap* map = GetInstanceIDMap();
    return map != nullptr && instanceID != 0 ? map->Find(instanceID) : nullptr;
}

// Main thread only, like the managers: one count for all of them, so that a new manager never
// repeats an earlier one's generation.
constinit uint32_t g_LastTableGeneration = 0;

uint32_t NextTableGeneration()
{
    return ++g_LastTableGeneration;
}

void LogMissingResource(const char* name)
{
    std::string message = std::string(kBuiltinResourceMissingPrefix) + name + kBuiltinResourceMissingSuffix;
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
}

bool IsManagedClassOrSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr requested)
{
    if (klass == nullptr || requested == nullptr)
        return false;
    if (klass == requested)
        return true;
    ScriptingObjectModelFunctions& scripting = GetScriptingObjectModelFunctions();
    return scripting.ScriptingClassIsSubclassOf != nullptr && scripting.ScriptingClassIsSubclassOf(klass, requested, false);
}
}

BuiltinResourceManager::BuiltinResourceManager()
    : m_Resources(kMemResource), m_NamePrefixes(kMemResource), m_NameRuns(kMemResource),
      m_NameRunsValid(false), m_ResourceFilePath(kMemResource), m_AllowLookups(false),
      m_TableGeneration(NextTableGeneration())
{
}

BuiltinResourceManager::NamePrefix BuiltinResourceManager::PrefixOf(const char* name)
{
    char bytes[16] = {};
    memcpy(bytes, name, strnlen(name, sizeof(bytes)));
    uint64_t high;
    uint64_t low;
    memcpy(&high, bytes, 8);
    memcpy(&low, bytes + 8, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    high = __builtin_bswap64(high);
    low = __builtin_bswap64(low);
#endif
    return NamePrefix{high, low};
}

int BuiltinResourceManager::CompareWithRow(size_t row, const char* name, const NamePrefix& prefix) const
{
    const NamePrefix& stored = m_NamePrefixes[row];
    if (stored.high != prefix.high)
        return stored.high < prefix.high ? -1 : 1;
    if (stored.low != prefix.low)
        return stored.low < prefix.low ? -1 : 1;
    // Equal over 16 bytes: a name that ends within them ends both; otherwise the rest decides.
    if ((prefix.low & 0xFF) == 0)
        return 0;
    return strcmp(m_Resources[row].name + 16, name + 16);
}

uint64_t BuiltinResourceManager::HashOfName(const char* name, size_t length)
{
    // Eight bytes a step, the last step over the last eight (overlapping the one before), the
    // length folded in: names differing anywhere spread apart.
    uint64_t hash = length * 0x9E3779B97F4A7C15ull;
    if (length < 8)
        return MixWord(hash, ShortWord(name, length));
    for (size_t at = 0; at + 8 < length; at += 8)
        hash = MixWord(hash, LoadWord(name + at));
    return MixWord(hash, LoadWord(name + length - 8));
}

size_t BuiltinResourceManager::SearchLowerBound(const ClassRecord* type, const char* name, bool& sameName) const
{
    sameName = false;
    const NamePrefix prefix = PrefixOf(name);
    const BuiltinResource* rows = m_Resources.data();
    size_t first = 0;
    size_t count = m_Resources.size();
    while (count > 0)
    {
        const size_t step = count / 2;
        const int names = CompareWithRow(first + step, name, prefix);
        if (names < 0 || (names == 0 && ClassLess(rows[first + step].type, type)))
        {
            first += step + 1;
            count -= step + 1;
        }
        else
        {
            // The bound is the row last compared as not less.
            sameName = names == 0;
            count = step;
        }
    }
    return first;
}

size_t BuiltinResourceManager::IndexedLowerBound(const ClassRecord* type, const char* name, bool& sameName) const
{
    sameName = false;
    const size_t length = strlen(name);
    const uint64_t nameHash = HashOfName(name, length);
    const size_t mask = m_NameRuns.size() - 1;
    for (size_t slot = nameHash & mask;; slot = (slot + 1) & mask)
    {
        const NameRun& run = m_NameRuns[slot];
        if (run.count == 0)
            break;
        if (run.nameHash != nameHash || run.nameLength != length ||
            !SameBytes(m_Resources[run.first].name, name, length))
            continue;
        // Every row of the name is in the run, sorted by class; the rows before it sort before
        // the name, the row after it after.
        const size_t end = size_t(run.first) + run.count;
        for (size_t row = run.first; row < end; ++row)
        {
            if (!ClassLess(m_Resources[row].type, type))
            {
                sameName = true;
                return row;
            }
        }
        return end;
    }
    // No row has the name: the bound lies on a row of another name (which one does not matter).
    return m_Resources.size();
}

void BuiltinResourceManager::RebuildNameRuns()
{
    size_t slots = 16;
    while (slots < 2 * m_Resources.size())
        slots *= 2;
    m_NameRuns.clear();
    m_NameRuns.resize(slots, NameRun{0, 0, 0, 0});
    const size_t mask = slots - 1;
    for (size_t row = 0; row < m_Resources.size();)
    {
        const char* name = m_Resources[row].name;
        size_t end = row + 1;
        while (end < m_Resources.size() && strcmp(m_Resources[end].name, name) == 0)
            ++end;
        const size_t length = strlen(name);
        const uint64_t nameHash = HashOfName(name, length);
        size_t slot = nameHash & mask;
        while (m_NameRuns[slot].count != 0)
            slot = (slot + 1) & mask;
        m_NameRuns[slot] = NameRun{nameHash, static_cast<uint32_t>(length), static_cast<uint32_t>(row),
                                   static_cast<uint32_t>(end - row)};
        row = end;
    }
    m_NameRunsValid = true;
}

int32_t BuiltinResourceManager::FindInstanceID(const ClassRecord* type, const char* name) const
{
    if (name == nullptr)
        return 0;
    bool sameName = false;
    const size_t first =
        m_NameRunsValid ? IndexedLowerBound(type, name, sameName) : SearchLowerBound(type, name, sameName);
    if (first == m_Resources.size() || !sameName)
        return 0;
    const BuiltinResource* found = m_Resources.data() + first;
    if (found->type == nullptr)
        return found->instanceID;
    if (type == nullptr || found->type->classID > type->classID)
        return 0;
    return found->instanceID;
}

Object* BuiltinResourceManager::GetResource(const ClassRecord* type, const char* name)
{
    if (name == nullptr)
        name = "";
    if (!m_AllowLookups && strcmp(name, kSoftTextureName) != 0)
        return nullptr;
    const int32_t instanceID = FindInstanceID(type, name);
    if (instanceID != 0)
    {
        Object* object = FindBuiltinInMemory(instanceID);
        if (object == nullptr)
            object = ReadObjectByInstanceID(instanceID);
        if (object != nullptr && type != nullptr && object->IsDerivedFrom(*type))
            return object;
    }
    LogMissingResource(name);
    return nullptr;
}

dynamic_array<Object*> BuiltinResourceManager::GetAllResources()
{
    dynamic_array<Object*> objects(kMemResource);
    objects.reserve(m_Resources.size());
    // Loading may not change the rows, but a copy keeps the walk independent of them.
    dynamic_array<BuiltinResource> rows(m_Resources, kMemTempAlloc);
    for (const BuiltinResource& row : rows)
        objects.push_back(GetResource(row.type, row.name));
    return objects;
}

int32_t BuiltinResourceManager::RegisterResource(int64_t localFileID, const char* name, const ClassRecord* type,
                                                 bool flag)
{
    PersistentObjectManager* manager = GetPersistentObjectManager();
    const int32_t instanceID =
        manager != nullptr ? manager->InstanceIDFromPathAndFileID(m_ResourceFilePath.c_str(), localFileID) : 0;
    m_Resources.push_back(BuiltinResource{name, type, localFileID, instanceID, flag});
    m_NamePrefixes.push_back(PrefixOf(name));
    // The new row stands where it was appended, not where it sorts.
    m_NameRunsValid = false;
    m_TableGeneration = NextTableGeneration();
    return instanceID;
}

int32_t BuiltinResourceManager::RegisterShader(int64_t localFileID, const char* name, bool flag)
{
    return RegisterResource(localFileID, name, &g_ShaderClassRecord, flag);
}

void BuiltinResourceManager::InitializeResources()
{
    m_ResourceFilePath = kBuiltinResourceFilePath;
    m_AllowLookups = true;
    m_TableGeneration = NextTableGeneration();
    for (const BuiltinResourceRow& row : kBuiltinResourceRows)
        RegisterResource(row.localFileID, row.name, ClassNamed(row.className), row.flag);
    const ClassRecord* texture = ClassNamed("Texture2D");
    int64_t localFileID = kFirstGameSkinTextureID;
    for (const char* name : kGameSkinTextureNames)
        RegisterResource(localFileID++, name, texture, false);
    for (const BuiltinResourceRow& row : kBuiltinScriptRows)
        RegisterResource(row.localFileID, row.name, ClassNamed(row.className), row.flag);
    std::sort(m_Resources.begin(), m_Resources.end(), &BuiltinResourceLess);
    for (size_t i = 0; i < m_Resources.size(); ++i)
        m_NamePrefixes[i] = PrefixOf(m_Resources[i].name);
    RebuildNameRuns();
}

void BuiltinResourceManager::DestroyAllResources()
{
    for (const BuiltinResource& row : m_Resources)
    {
        if (Object* object = FindBuiltinInMemory(row.instanceID))
            DestroyObjectNow(object);
    }
    m_Resources.clear();
    m_NamePrefixes.clear();
    RebuildNameRuns();
    m_TableGeneration = NextTableGeneration();
}

ScriptingObjectPtr BuiltinResourceManager::GetResourceForManagedType(ScriptingObjectPtr managedType, const char* path)
{
    ScriptingObjectModelFunctions& scripting = GetScriptingObjectModelFunctions();
    if (path == nullptr || path[0] == '\0')
    {
        if (scripting.RaiseArgumentException != nullptr)
            scripting.RaiseArgumentException(kInvalidPathMessage);
        return nullptr;
    }
    if (scripting.ScriptingClassFromReflectionType == nullptr || scripting.NativeTypeForManagedClass == nullptr ||
        scripting.GetManagedWrapper == nullptr || scripting.ScriptingObjectGetClass == nullptr)
        return nullptr;
    ScriptingClassPtr requested = scripting.ScriptingClassFromReflectionType(managedType);
    Object* resource = GetResource(scripting.NativeTypeForManagedClass(requested), path);
    ScriptingObjectPtr wrapper = resource != nullptr ? scripting.GetManagedWrapper(resource) : nullptr;
    if (wrapper == nullptr)
        return nullptr;
    // The engine class found may stand for a base of the requested managed type.
    return IsManagedClassOrSubclassOf(scripting.ScriptingObjectGetClass(wrapper), requested) ? wrapper : nullptr;
}

BuiltinResourceManager* GetBuiltinResourceManager()
{
    return g_BuiltinResourceManager;
}

void CreateBuiltinResourceManager(void*)
{
    g_BuiltinResourcesRegistered = false;
    if (g_BuiltinResourceManager == nullptr)
        g_BuiltinResourceManager = ZANTH_NEW(BuiltinResourceManager, kMemResource)();
}

void DestroyBuiltinResourceManager(void*)
{
    g_BuiltinResourcesRegistered = false;
    ZANTH_DELETE(g_BuiltinResourceManager, kMemResource);
    g_BuiltinResourceManager = nullptr;
}

void InitializeBuiltinResources()
{
    if (g_BuiltinResourceManager == nullptr)
        return;
    g_BuiltinResourceManager->InitializeResources();
    g_BuiltinResourcesRegistered = true;
}

bool AreBuiltinResourcesInitialized()
{
    return g_BuiltinResourcesRegistered;
}

ScriptingObjectPtr GetBuiltinResourceForManagedType(ScriptingObjectPtr managedType, const char* path)
{
    BuiltinResourceManager* manager = GetBuiltinResourceManager();
    return manager != nullptr ? manager->GetResourceForManagedType(managedType, path) : nullptr;
}

ScriptingObjectPtr ScriptingGetBuiltinResource(ScriptingObjectPtr managedType, const char* path)
{
    if (managedType == nullptr)
    {
        ScriptingObjectModelFunctions& scripting = GetScriptingObjectModelFunctions();
        if (scripting.RaiseNullReferenceException != nullptr)
            scripting.RaiseNullReferenceException(kNullTypeMessage);
        return nullptr;
    }
    return GetBuiltinResourceForManagedType(managedType, path);
}

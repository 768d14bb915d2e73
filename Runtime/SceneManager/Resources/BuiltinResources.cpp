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

Object* FindBuiltinInMemory(int32_t instanceID)
{
    InstanceIDMap* map = GetInstanceIDMap();
    return map != nullptr && instanceID != 0 ? map->Find(instanceID) : nullptr;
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
    : m_Resources(kMemResource), m_NamePrefixes(kMemResource), m_ResourceFilePath(kMemResource),
      m_AllowLookups(false)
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

int32_t BuiltinResourceManager::FindInstanceID(const ClassRecord* type, const char* name) const
{
    if (name == nullptr)
        return 0;
    // The lower bound of (name, class), remembering whether the row it ends on has the name.
    const BuiltinResource* rows = m_Resources.data();
    const NamePrefix prefix = PrefixOf(name);
    size_t first = 0;
    size_t count = m_Resources.size();
    bool sameName = false;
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
            sameName = names == 0;
            count = step;
        }
    }
    // The bound is the row last compared as not less, whose comparison told whether it has the
    // name, or the end.
    if (first == m_Resources.size() || !sameName)
        return 0;
    const BuiltinResource* found = rows + first;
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

#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"

#include <new>

namespace
{
constinit CoreManagedClasses* g_CoreManagedClasses = nullptr;
constinit bool g_CallbacksRegistered = false;

ScriptingClassPtr LookupClassRow(const char* classNamespace, const char* type, bool logged)
{
    const char* assembly = ScriptClassRegistryMessages::kEngineAssembly;
    return logged ? GetManagedClassChecked(assembly, classNamespace, type) : LookupManagedClass(assembly, classNamespace, type);
}

ScriptingMethod LookupMethodRow(const char* classNamespace, const char* type, const char* method, bool logged)
{
    const char* assembly = ScriptClassRegistryMessages::kEngineAssembly;
    return logged ? GetManagedMethodChecked(assembly, classNamespace, type, method)
                  : LookupManagedMethod(assembly, classNamespace, type, method);
}

#define ZANTH_CORE_CLASS_COUNT(field, classNamespace, type, logged) +1
#define ZANTH_CORE_METHOD_NONE(field, classNamespace, type, method, logged)
#define ZANTH_CORE_CLASS_NONE(field, classNamespace, type, logged)
#define ZANTH_CORE_METHOD_COUNT(field, classNamespace, type, method, logged) +1
static_assert(0 ZANTH_CORE_MANAGED_CLASS_ROWS(ZANTH_CORE_CLASS_COUNT, ZANTH_CORE_METHOD_NONE) == kCoreManagedClassFieldCount,
              "71 class rows");
static_assert(0 ZANTH_CORE_MANAGED_CLASS_ROWS(ZANTH_CORE_CLASS_NONE, ZANTH_CORE_METHOD_COUNT) == kCoreManagedMethodFieldCount,
              "36 method rows");
#undef ZANTH_CORE_CLASS_COUNT
#undef ZANTH_CORE_METHOD_NONE
#undef ZANTH_CORE_CLASS_NONE
#undef ZANTH_CORE_METHOD_COUNT
} // namespace

const CoreManagedClasses& GetCoreManagedClasses()
{
    if (g_CoreManagedClasses == nullptr)
    {
        BuildCoreManagedClasses();
        if (!g_CallbacksRegistered)
        {
            g_CallbacksRegistered = true;
            RegisterInitCleanupCallbacks(&BuildCoreManagedClasses, &ReleaseCoreManagedClasses);
        }
    }
    if (g_CoreManagedClasses == nullptr)
    {
        // Out of memory (already reported): users see every row missing.
        static constexpr CoreManagedClasses kEmpty = {};
        return kEmpty;
    }
    return *g_CoreManagedClasses;
}

void BuildCoreManagedClasses()
{
    void* storage = NewWithLabel(sizeof(CoreManagedClasses), kMemScriptManager, alignof(CoreManagedClasses), __FILE__, __LINE__);
    if (storage == nullptr)
        return;
    ReleaseCoreManagedClasses();
    CoreManagedClasses* table = new (storage) CoreManagedClasses();
    // Current before filling: a lookup that reaches the table during the build sees this one.
    g_CoreManagedClasses = table;
#define ZANTH_CORE_CLASS_LOOKUP(field, classNamespace, type, logged) table->field = LookupClassRow(classNamespace, type, logged);
#define ZANTH_CORE_METHOD_LOOKUP(field, classNamespace, type, method, logged) \
    table->field = LookupMethodRow(classNamespace, type, method, logged);
    ZANTH_CORE_MANAGED_CLASS_ROWS(ZANTH_CORE_CLASS_LOOKUP, ZANTH_CORE_METHOD_LOOKUP)
#undef ZANTH_CORE_CLASS_LOOKUP
#undef ZANTH_CORE_METHOD_LOOKUP
}

void ReleaseCoreManagedClasses()
{
    CoreManagedClasses* table = g_CoreManagedClasses;
    g_CoreManagedClasses = nullptr;
    if (table != nullptr)
        DeleteWithLabel(table, kMemScriptManager);
}

bool HasCoreManagedClasses()
{
    return g_CoreManagedClasses != nullptr;
}

#include "Runtime/Terrain/Bindings/TerrainScriptingClasses.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Terrain/TerrainMessages.h"

namespace
{
constinit TerrainScriptingClasses* g_TerrainScriptingClasses = nullptr;
// The pair goes on the domain's lists once: a second entry would build a second record at the next
// domain load and lose the first.
constinit bool g_CallbacksRegistered = false;

ScriptingClassPtr EngineClass(const char* name)
{
    return LookupManagedClass("ZanthEngine.dll", "ZanthEngine", name);
}
} // namespace

void BuildTerrainScriptingClasses()
{
    ReleaseTerrainScriptingClasses();
    TerrainScriptingClasses* classes = ZANTH_NEW(TerrainScriptingClasses, kMemScriptManager)();
    g_TerrainScriptingClasses = classes;
    classes->detailPrototype = EngineClass("DetailPrototype");
    classes->splatPrototype = EngineClass("SplatPrototype");
    classes->terrain = EngineClass("Terrain");
    classes->treeInstance = EngineClass("TreeInstance");
    classes->treePrototype = EngineClass("TreePrototype");
}

void ReleaseTerrainScriptingClasses()
{
    ZANTH_DELETE(g_TerrainScriptingClasses, kMemScriptManager);
    g_TerrainScriptingClasses = nullptr;
}

const TerrainScriptingClasses* FindTerrainScriptingClasses()
{
    return g_TerrainScriptingClasses;
}

const TerrainScriptingClasses& GetTerrainScriptingClasses()
{
    if (g_TerrainScriptingClasses == nullptr)
    {
        BuildTerrainScriptingClasses();
        if (!g_CallbacksRegistered)
            RegisterInitCleanupCallbacks(&BuildTerrainScriptingClasses, &ReleaseTerrainScriptingClasses);
        g_CallbacksRegistered = true;
    }
    return *g_TerrainScriptingClasses;
}

ScriptingClassPtr TerrainScriptingClassOrRaise(ScriptingClassPtr TerrainScriptingClasses::*field)
{
    ScriptingClassPtr klass = GetTerrainScriptingClasses().*field;
    if (klass == nullptr)
        RaiseNullReferenceException("%s", TerrainMessages::kNullReference);
    return klass;
}

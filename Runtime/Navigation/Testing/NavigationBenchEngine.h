#pragma once
// The navigation benchmarks share one program, so the object model starts once for all of them,
// whichever row runs first: the runtime initialisations, the core classes with the transform and
// the navigation classes, the game-object, transform, agent and obstacle class callbacks and the
// message table resolved after them. A second start would register every class again, each one
// logged as a conflict, and rerun the runtime initialisations under the rows already set up.
// The navigation runtime itself is left to the rows that need one.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/Transform.h"

namespace NavigationBenchEngine
{
inline void StartNavigationBenchEngine()
{
    static const bool started = [] {
        ExecuteRuntimeInitializations();
        // The registration takes each class's hooks as it goes: hooks installed later are never seen.
        Transform::InstallClassHooks();
        NavMeshData::InstallClassHooks();
        RegisterCoreClasses();
        RegisterNavigationClasses(*GetTypeRegistry());
        GetTypeRegistry()->InitializeAllTypes();
        GameObject::InitializeClass();
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        Transform::InitializeClass();
        NavMeshAgent::InitializeClass();
        NavMeshObstacle::InitializeClass();
        // Classes add their handlers while they initialise, so the table is resolved only now.
        table.ResolveHandlers();
        return true;
    }();
    (void)started;
}
} // namespace NavigationBenchEngine

#pragma once
// The scene manager's benchmarks share one program, so the engine starts once for all of them: the
// hooks of every class they load, the core classes, then each benchmark file's own classes (added
// while the program starts, by the benchmark file itself: Tools/Testing/TestListAdditions.h), before
// the types are initialised.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/Settings/ProjectSettings.h"
#include "Runtime/Serialize/Persistent/Testing/PersistentBenchSupport.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/TestListAdditions.h"

#include <vector>

namespace SceneBenchEngine
{
typedef void (*ClassRegistration)();

inline std::vector<ClassRegistration>& BenchClassRegistrations()
{
    static std::vector<ClassRegistration> registrations;
    return registrations;
}

inline bool AddBenchClassRegistration(ClassRegistration registration, const char* file = __builtin_FILE())
{
    testenvironments::NoteListAddition("a benchmark class registration", file);
    BenchClassRegistrations().push_back(registration);
    return true;
}

inline void RegisterSceneBenchClasses()
{
    Transform::InstallClassHooks();
    RectTransform::InstallClassHooks();
    InstallProjectSettingsClassHooks();
    PreloadData::InstallClassHooks();
    RegisterCoreClasses();
    for (ClassRegistration registration : BenchClassRegistrations())
        registration();
    GetTypeRegistry()->InitializeAllTypes();
    GameObject::InitializeClass();
    MessageTable& table = GetMessageTable();
    table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    table.ResolveHandlers();
    Transform::InitializeClass();
}

// The engine as the player starts it with those classes; calls after the first do nothing.
inline void StartSceneBenchEngine()
{
    PersistentBenchSupport::StartPersistentBenchEngine(&RegisterSceneBenchClasses);
}
} // namespace SceneBenchEngine

#pragma once
// The object model's benchmarks share one program, so the object module starts once for all of
// them, as the player starts it without the classes above it: the runtime initialisation table, the
// core classes, then each benchmark file's own classes (added while the program starts, by the
// benchmark file itself: Tools/Testing/TestListAdditions.h), before the types are numbered.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/TestListAdditions.h"

#include <algorithm>
#include <vector>

namespace BenchObjectModule
{
typedef void (*BenchClassRegistration)(TypeRegistry& registry);

inline std::vector<BenchClassRegistration>& BenchClassRegistrations()
{
    static std::vector<BenchClassRegistration> registrations;
    return registrations;
}

inline bool AddBenchClassRegistration(BenchClassRegistration registration, const char* file = __builtin_FILE())
{
    testenvironments::NoteListAddition("a benchmark class registration", file);
    // Two benchmark files of one program may both need the same classes; registered twice, a class
    // would conflict with itself.
    std::vector<BenchClassRegistration>& registrations = BenchClassRegistrations();
    if (std::find(registrations.begin(), registrations.end(), registration) == registrations.end())
        registrations.push_back(registration);
    return true;
}

inline void StartObjectModuleOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ExecuteRuntimeInitializations();
    RegisterCoreClasses();
    for (BenchClassRegistration registration : BenchClassRegistrations())
        registration(*GetTypeRegistry());
    GetTypeRegistry()->InitializeAllTypes();
    GameObject::InitializeClass();
}
} // namespace BenchObjectModule

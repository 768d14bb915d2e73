#pragma once
// The programs that test scripts through the bindings install this library's areas and those of
// the binding libraries above it that they link: each of those libraries' test support adds its
// install function here where the program asks for it (Tools/Testing/TestListAdditions.h), and the
// test environment and the benchmarks' world call them all once the engine is up.

#include "Runtime/Mono/ObjectBindings/ObjectBindings.h"
#include "Tools/Testing/TestListAdditions.h"

#include <vector>

namespace ObjectBindingTestSupport
{
inline std::vector<void (*)()>& BindingInstallersForTests()
{
    static std::vector<void (*)()> installers;
    return installers;
}

// Installing twice is harmless.
inline bool AddBindingInstallerForTests(void (*install)(), const char* file = __builtin_FILE())
{
    testenvironments::NoteListAddition("a binding installer", file);
    BindingInstallersForTests().push_back(install);
    return true;
}

// This library's areas, then those of every library that added its installer.
inline void InstallBindingsForTests()
{
    InstallObjectScriptingBindings();
    for (void (*install)() : BindingInstallersForTests())
        install();
}
} // namespace ObjectBindingTestSupport

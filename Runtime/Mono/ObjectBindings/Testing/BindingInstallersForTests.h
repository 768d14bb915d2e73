#pragma once
// The programs that test scripts through the bindings install this library's areas and those of
// the binding libraries above it that they link: each of those libraries' test support adds its
// install function here as the program starts, and the test environment and the benchmarks' world
// call them all once the engine is up.

#include "Runtime/Mono/ObjectBindings/ObjectBindings.h"

#include <vector>

namespace ObjectBindingTestSupport
{
inline std::vector<void (*)()>& BindingInstallersForTests()
{
    static std::vector<void (*)()> installers;
    return installers;
}

// For an inline variable of a library's test support; installing twice is harmless.
inline bool AddBindingInstallerForTests(void (*install)())
{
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

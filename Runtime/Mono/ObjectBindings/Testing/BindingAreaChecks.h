#pragma once
// Checks of an installed binding area: exactly the given names, in order, each with its function.

#include "Runtime/Mono/ScriptingBindings.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

template<size_t N>
void ExpectAreaRegistersExactly(int32_t number, const char* const (&names)[N])
{
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(number);
    ASSERT_NE(nullptr, area);
    size_t count = 0;
    while (area->names[count] != nullptr)
        ++count;
    ASSERT_EQ(N, count);
    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_STREQ(names[i], area->names[i]) << i;
        EXPECT_NE(nullptr, area->functions[i]) << i;
    }
}

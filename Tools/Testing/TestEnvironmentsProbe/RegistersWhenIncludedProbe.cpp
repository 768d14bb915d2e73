// A test program that includes a header which registers by being included (when the variable
// asks it to); its one test says that it ran.

#include "Tools/Testing/TestEnvironmentsProbe/RegistersWhenIncluded.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(RegistersWhenIncluded, Runs)
{
    printf("the probe's test ran\n");
}

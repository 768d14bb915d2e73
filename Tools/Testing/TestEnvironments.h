#pragma once
// The global environments of a test program start where the program asks for them, never because a
// header was included. Tools/Testing/TestEnvironments.cmake declares the environments of the test
// support (each with its header, the call that registers it and the environments it builds on) and
// names, for each test program, those it needs in the order they start (they stop in reverse); the
// build writes the program's RegisterProgramTestEnvironments from that line. An environment of a
// test file's own is declared in that file with ZANTH_TEST_ENVIRONMENT(Type) and starts after the
// program's, on which it builds.
//
// The test main registers both before the tests run (RegisterTestEnvironments), and refuses to run
// a program in which anything registered an environment or a listener with GoogleTest before it
// started: a header that registers by being included, or a registration at a file's namespace
// scope. It sees them through GoogleTest's own registration functions, which the test main's
// libraries wrap at link time. The same holds for the lists of classes, class hooks and binding
// areas that the test support fills for its environments (TestListAdditions.h): a header adds to
// them only when the program asks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The environments the program's line in TestEnvironments.cmake names, registered in its order
// (written by the build for each test program).
void RegisterProgramTestEnvironments();

namespace testenvironments
{
typedef testing::Environment* (*EnvironmentFactory)();

// Keeps an environment of the test file `file` for the test main, which registers it after the
// program's own (ZANTH_TEST_ENVIRONMENT). Always true.
bool DeclareFileEnvironment(EnvironmentFactory make, const char* file);

// For the test main, once, before the tests run: the program's environments, then those of its
// test files in the order they were declared. False, registering nothing, when an environment or a
// listener other than GoogleTest's own was registered with GoogleTest before, a header declared a
// file environment, or a header added to one of the test support's lists (TestListAdditions.h);
// `refusals` then says which ("environment <type> was registered before ...").
bool RegisterTestEnvironments(std::vector<std::string>& refusals);
} // namespace testenvironments

#define ZANTH_TEST_ENVIRONMENT_JOIN2(a, b) a##b
#define ZANTH_TEST_ENVIRONMENT_JOIN(a, b) ZANTH_TEST_ENVIRONMENT_JOIN2(a, b)
// Declares an environment of this test file; its type has a default constructor.
#define ZANTH_TEST_ENVIRONMENT(Type)                                                                    \
    static const bool ZANTH_TEST_ENVIRONMENT_JOIN(g_TestFileEnvironment, __COUNTER__) =                \
        ::testenvironments::DeclareFileEnvironment([]() -> ::testing::Environment* { return new Type(); }, \
                                                   __FILE__)

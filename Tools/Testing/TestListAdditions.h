#pragma once
// The lists that the test support fills for the environments which start the engine (the classes
// the object module registers, the class hooks installed before the core classes, the binding
// areas installed once the scripting runtime is up, the persistence the object module starts and
// its class callbacks) are filled where a program asks for them: by the calls that its line in
// Tools/Testing/TestEnvironments.cmake names, which the test main makes as it starts, or at a test
// file's own namespace scope. A header that filled one by being included would fill it in every
// program that includes the header, in an order the compiler chooses across files.
//
// Each function that adds to such a list notes the file of its caller; the test main refuses to run
// a program in which a file other than a test file added before it started
// (RegisterTestEnvironments). Header only: the benchmark programs fill the same lists without the
// test main, and nothing reads their notes.

#include <cstring>
#include <string>
#include <vector>

namespace testenvironments
{
// What was added before the test main started, and from which file ("class registration added by
// <file>").
inline std::vector<std::string>& EarlyListAdditions()
{
    static std::vector<std::string> additions;
    return additions;
}

// Set by the test main as it starts; the additions after it are the ones the program asked for.
inline bool& ListAdditionsStarted()
{
    static bool started = false;
    return started;
}

// For the functions that add to a list: `file` is their caller's (a default argument of
// __builtin_FILE()), since a header's inline variable calls from the header itself.
inline void NoteListAddition(const char* list, const char* file)
{
    if (ListAdditionsStarted())
        return;
    const size_t length = strlen(file);
    if (length >= 4 && strcmp(file + length - 4, ".cpp") == 0)
        return;
    EarlyListAdditions().push_back(std::string(list) + " added by " + file);
}
} // namespace testenvironments

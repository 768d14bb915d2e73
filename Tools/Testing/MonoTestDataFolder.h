#pragma once
// The scripting tests' data folder ("MonoTestData", written by Tools/MonoTestData), which the build
// puts beside its test and benchmark programs. A program finds it beside its own file when it runs,
// rather than by a path compiled in, so that one commit builds to the same program wherever its
// tree and build folder lie. A copy of a program run from another folder finds the folder beside
// the copy (the frame-row comparison links one there); a program whose path cannot be read looks in
// the current folder.

#include <string>
#include <unistd.h>

inline const std::string& MonoTestDataFolder()
{
    static const std::string folder = [] {
        char self[4096];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        std::string program = length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string();
        const size_t slash = program.rfind('/');
        return (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) + "/MonoTestData";
    }();
    return folder;
}

#pragma once
// A data folder for the screen selector's tests that ships the tests' dialog library as
// "Plugins/x86/ScreenSelector.so" (a link to the built library).

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ScreenSelectorTestFolder
{
// False when the link could not be made.
inline bool ShipTestLibrary(const std::string& folder)
{
    mkdir((folder + "/Plugins").c_str(), 0755);
    mkdir((folder + "/Plugins/x86").c_str(), 0755);
    return symlink(ZANTH_SCREEN_SELECTOR_TEST_LIBRARY, (folder + "/Plugins/x86/ScreenSelector.so").c_str()) == 0;
}

// The link, its folders and the folder itself.
inline void Remove(const std::string& folder)
{
    unlink((folder + "/Plugins/x86/ScreenSelector.so").c_str());
    rmdir((folder + "/Plugins/x86").c_str());
    rmdir((folder + "/Plugins").c_str());
    rmdir(folder.c_str());
}
} // namespace ScreenSelectorTestFolder

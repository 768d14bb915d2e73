#pragma once
// Folders of the player's data folder that the player shell hands to other layers. Main thread.

#include <string>

// The folder that holds the managed runtime library: the data folder's "Mono/x86" when that
// folder exists, else its "Mono".
std::string GetMonoFolder();
std::string GetMonoFolderOf(const std::string& dataFolder);

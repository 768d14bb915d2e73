#pragma once
// The sample writer's look into a game's assembly before it names the assembly and a class of it
// in the first scene: the player finds the class by its name in the global namespace of the
// assembly's file in "Managed", and a name it does not find leaves the scene without its game.

#include <string>
#include <vector>

// The names of the types the assembly file at path defines in its global namespace, nested types
// left out, read from its metadata tables. False, with the reason, when the file cannot be read or
// holds no assembly's metadata (every count and offset in it is checked against the file's bytes).
bool ReadGlobalTypeNames(const std::string& path, std::vector<std::string>& names, std::string& reason);

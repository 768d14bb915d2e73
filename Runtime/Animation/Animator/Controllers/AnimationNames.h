#pragma once
// Name texts of the Animator code: the display text of a state-machine transition and the file name
// of an asset path. Stateless; any thread.

#include <string>
#include <string_view>

// "source -> destination", "Entry" standing for an empty source and "Exit" for an empty destination.
std::string TransitionDisplayName(std::string_view source, std::string_view destination);
// The text after the last separator, backslashes counting as "/"; the whole path without one,
// empty when the path ends in one.
std::string PathFileName(std::string_view path);
// PathFileName without the text from its last "." on.
std::string PathFileNameWithoutExtension(std::string_view path);

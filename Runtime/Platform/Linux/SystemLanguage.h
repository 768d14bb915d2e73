#pragma once
// The user's language, from the locale environment variables, determined once per process: later
// changes of the environment have no effect. Main thread during start-up, then any thread.

#include "Runtime/Utilities/PlatformIdentity.h"

#include <string>

// The first two characters of the first of "LC_MESSAGES", "LC_ALL", "LANG" that is set (even when
// empty; "en" when none is set or the value is shorter), matched exactly against the language codes
// ("iw", "in" and "sr" included). kSystemLanguageUnknown when no code matches.
SystemLanguage GetSystemLanguage();
// The two-character code the language is looked up with, by the same rule ("en" when no variable
// is set or the value is shorter); asked anew on each call.
std::string GetSystemLanguageCode();

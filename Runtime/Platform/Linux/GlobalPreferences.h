#pragma once
// Settings of the engine that outlive one game: string entries of the file "global.prefs" in the
// user configuration folder, kept in the player preferences format. Yes/no flags are stored as
// the strings "yes" and "no"; the hardware statistics report keeps "StandaloneStatsDone" here.
//
// The file is read (and written) whole on every call; nothing is cached. Main thread.

#include <string>

// The string stored under name; empty when the file cannot be read, the entry is missing or it
// holds no string.
std::string ReadGlobalPref(const char* name);
// Reads the file (a missing or unreadable one counts as empty), stores value under name and writes
// the file back. A failed write is silent. Without a configuration folder nothing is written.
void WriteGlobalPref(const char* name, const char* value);

// True for "yes", false for "no", defaultValue for anything else (a missing file or entry too).
bool ReadGlobalPrefYesNo(const char* name, bool defaultValue);
void WriteGlobalPrefYesNo(const char* name, bool value);

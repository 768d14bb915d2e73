#pragma once
// The process's command line, stored as the entry point passes it and queried by switch name: a
// switch is an argument equal to "-" followed by its name, compared without regard to ASCII case,
// and its values are the arguments after its first occurrence up to the next switch. The command
// line is outside input: nothing here trusts its shape. Main thread, after ParseCommandLine.

#include <string>
#include <vector>

// Stores the arguments (not copied: they must outlive the process's use of them) and reads the
// start-up switches "batchmode", "runTests"/"runEditorTests", "automated" and "stackTraceLogType".
void ParseCommandLine(int argc, const char* const* argv);

bool HasARGV(const char* name);
// The arguments after the first occurrence of the switch, up to the next argument that starts
// with "-" and has another character; a lone "-" is a value. Empty when the switch is absent.
std::vector<std::string> GetValuesForARGV(const char* name);
// The first value of the switch, or the empty text.
std::string GetSwitchValue(const char* name);

bool IsBatchmode();
void SetBatchmode(bool batchmode);
bool IsTestRun();
// False in batch mode or in an automated run.
bool IsHumanControllingUs();

int GetArgumentCount();
const char* const* GetArguments();

// Prints every argument on its own line; the value after a "-password" switch (in any letter case)
// is printed as "(hidden)".
void LogCommandLine();
// Logs the message as an error; in batch mode then prints it on the console the process started
// with and exits with status 1. An empty message does nothing.
void AbortBatchmodeOnFailure(const char* message);

#pragma once
// Warnings that would repeat every frame are logged once per distinct (message, mode, instance
// id). The seen-set exists from the runtime initialisation to the runtime clean-up; before it
// exists (start-up) every call logs. Main thread only.

#include <cstdint>

// Logs through EmitLogMessage (error number 0, no file, line 0) unless the triple was seen.
void LogMessageOnce(const char* message, uint32_t mode, int instanceID);
// Forgets every seen triple, so that each message can appear once more; the clean-up after a
// scene load calls it.
void ClearLogMessagesOnce();

// The runtime initialisation and clean-up entries of the seen-set; start-up runs them, tests call
// them directly for a known state.
void CreateLogMessageOnceSet();
void DestroyLogMessageOnceSet();

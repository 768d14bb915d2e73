#pragma once
// The transport's log entries: printf-style texts of TransportMessages.h formatted into one entry of
// the given type (error, warning or plain log). Console lines go through ConsolePrintf directly.

void LogTransportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogTransportWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogTransportMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

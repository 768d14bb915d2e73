#pragma once
// The log gates of the legacy networking. Each formats its printf-style text, attaches the
// instance id of the context object when one is given, and reads the debug level of the global
// network manager (0 while there is none): NetworkError logs an Error from level 0, NetworkInfo a
// Log entry from level 1, NetworkLogFull a Log entry from level 2. A gate that is closed formats
// nothing. The "always logged" lines go straight to the log, whatever the level.
//
// Main thread, like the manager whose level they read; the always-logged forms on any thread.

#include "Platform/RakNetKit/RakNetTypes.h"

#include <cstdint>

class Object;

// An address as the log lines print it: dotted, with ":port" unless asked otherwise.
struct AddressText
{
    explicit AddressText(const RakNetKit::SystemAddress& address, bool withPort = true)
    {
        address.ToString(withPort, text, sizeof(text));
    }
    const char* c_str() const { return text; }
    char text[32];
};

// A GUID's decimal text.
struct GUIDText
{
    explicit GUIDText(const RakNetKit::RakNetGUID& guid) { guid.ToString(text, sizeof(text)); }
    const char* c_str() const { return text; }
    char text[24];
};

int GetNetworkDebugLevel();
inline bool IsNetworkInfoLogged()
{
    return GetNetworkDebugLevel() >= 1;
}
inline bool IsNetworkFullLogged()
{
    return GetNetworkDebugLevel() >= 2;
}

void NetworkError(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NetworkInfo(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NetworkLogFull(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));

// An Error entry whatever the debug level; the context object's id is attached when given.
void LogNetworkErrorAlways(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A plain Log entry whatever the debug level.
void LogNetworkMessageAlways(const char* format, ...) __attribute__((format(printf, 1, 2)));

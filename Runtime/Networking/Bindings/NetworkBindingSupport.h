#pragma once
// What the networking natives share: managed strings to text and back, and the kit's address texts
// that scripts read and set. Main thread, as scripts run.

#include "Platform/RakNetKit/RakNetTypes.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Networking/NetworkManager.h"

#include <cstdint>
#include <string>

namespace NetworkBindingSupport
{
// A game whose managers hold no network manager raises in the script instead of crashing.
inline NetworkManager& NetworkManagerOrRaise()
{
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return *manager;
}

// A null string is the empty text.
inline std::string ManagedText(ScriptingObject* string)
{
    ScriptingObjectRef holder;
    StoreScriptingObjectRef(holder, string);
    return ScriptingStringToCpp(holder);
}

template <class Text>
ScriptingObject* NewManagedText(const Text& text)
{
    return ScriptingStringNewLength(text.data(), text.size());
}

// The kit's text of the address: "UNASSIGNED_SYSTEM_ADDRESS", or the dotted address with ":" and
// the port when asked.
inline ScriptingObject* NewAddressText(const RakNetKit::SystemAddress& address, bool withPort)
{
    char text[32];
    address.ToString(withPort, text, sizeof(text));
    return ScriptingStringNew(text);
}

// Text that does not resolve leaves the address as it was, as the kit does.
inline void SetAddressFromText(RakNetKit::SystemAddress& address, ScriptingObject* text)
{
    address.FromString(ManagedText(text).c_str());
}

// Ports travel as ints and are cut to their low 16 bits.
inline void SetAddressPort(RakNetKit::SystemAddress& address, int32_t port)
{
    address.port = static_cast<uint16_t>(static_cast<uint32_t>(port) & 0xFFFFu);
}
} // namespace NetworkBindingSupport

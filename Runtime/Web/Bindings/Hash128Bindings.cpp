// The natives of the managed value Hash128: its text form and its parse. The value crosses the
// boundary as its four 32-bit words, which are the 16 bytes in memory order on this platform, so the
// engine's own hash reads and writes it unchanged.
//
// Any thread the runtime knows; no state.

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>
#include <string>

// The parse never fails: short text gives zeros, long text is read as its first 32 characters.
void Hash128_CUSTOM_INTERNAL_CALL_Parse(ScriptingObject* hashString, Hash128* value)
{
    const std::string text = ScriptingStringToUtf8(hashString);
    *value = HexStringToHash128(text.data(), text.size());
}

ScriptingObject* Hash128_CUSTOM_Internal_Hash128ToString(uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3)
{
    const std::string text = Hash128WordsToString(d0, d1, d2, d3);
    return ScriptingStringNewLength(text.data(), text.size());
}

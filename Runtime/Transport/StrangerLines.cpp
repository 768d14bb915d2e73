#include "Runtime/Transport/StrangerLines.h"

namespace
{
const uint32_t kSecondMs = 1000;
}

bool StrangerLineLedger::Tell(StrangerLine kind, uint32_t now, uint32_t* heldBack)
{
    Kind& line = m_Kinds[kind];
    *heldBack = 0;
    if (line.open && now - line.secondStart < kSecondMs)
    {
        ++line.heldBack;
        return false;
    }
    if (line.open)
    {
        *heldBack = line.heldBack;
        line.flooded = line.heldBack != 0;
    }
    // The count line of a flood names its kind in full: telling the text again each second would
    // only double what the flood writes.
    const bool goesOn = line.flooded && now - line.secondStart < 2 * kSecondMs;
    line.open = true;
    line.secondStart = now;
    line.heldBack = goesOn ? 1 : 0;
    return !goesOn;
}

uint32_t StrangerLineLedger::TakeHeldBack(StrangerLine kind, uint32_t now)
{
    Kind& line = m_Kinds[kind];
    if (!line.open || now - line.secondStart < kSecondMs)
        return 0;
    // The next tell opens a second with a count of its own.
    line.open = false;
    line.flooded = line.heldBack != 0;
    return line.heldBack;
}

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
    *heldBack = line.heldBack;
    line.open = true;
    line.secondStart = now;
    line.heldBack = 0;
    return true;
}

uint32_t StrangerLineLedger::TakeHeldBack(StrangerLine kind, uint32_t now)
{
    Kind& line = m_Kinds[kind];
    if (!line.open || now - line.secondStart < kSecondMs)
        return 0;
    const uint32_t heldBack = line.heldBack;
    line.open = false;
    line.heldBack = 0;
    return heldBack;
}

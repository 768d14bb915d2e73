#pragma once
// Whether one of the timer wheel's circular lists is empty, for tests that check which list an
// entry went to.

#include "Runtime/Transport/TransportRecords.h"

inline bool IsTimerListEmpty(const TimerLink* list)
{
    return list->next == list;
}

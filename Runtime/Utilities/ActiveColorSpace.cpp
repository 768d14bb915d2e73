#include "Runtime/Utilities/ActiveColorSpace.h"

constinit ActiveColorSpaceQuery ActiveColorSpaceDetail::g_Query = nullptr;

void SetActiveColorSpaceQuery(ActiveColorSpaceQuery query)
{
    ActiveColorSpaceDetail::g_Query = query;
}

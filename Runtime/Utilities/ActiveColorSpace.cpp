#include "Runtime/Utilities/ActiveColorSpace.h"

namespace
{
constexpr int kNoPlayerSettingsColorSpace = -1;

constinit ActiveColorSpaceQuery g_ActiveColorSpaceQuery = nullptr;
}

int GetActiveColorSpace()
{
    return g_ActiveColorSpaceQuery != nullptr ? g_ActiveColorSpaceQuery() : kNoPlayerSettingsColorSpace;
}

void SetActiveColorSpaceQuery(ActiveColorSpaceQuery query)
{
    g_ActiveColorSpaceQuery = query;
}

#include "Runtime/Screen/DisplayFunctions.h"

namespace
{
const DisplayFunctions* g_DisplayFunctions = nullptr;
} // namespace

void SetDisplayFunctions(const DisplayFunctions* functions)
{
    g_DisplayFunctions = functions;
}

const DisplayFunctions* GetDisplayFunctions()
{
    return g_DisplayFunctions;
}

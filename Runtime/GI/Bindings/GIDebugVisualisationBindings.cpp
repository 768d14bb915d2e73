// GIDebugVisualisation: scripts drive the GI debug view. Every binding does nothing (getters answer
// 0) while the view does not exist; the input reset reaches the runtime manager only when it exists.
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"

#include <cstdint>

void GIDebugVisualisation_CUSTOM_ResetRuntimeInputTextures()
{
    GIDebugVisualisation* view = GetGIDebugVisualisation();
    if (view == nullptr)
        return;
    if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
        manager->ResetRuntimeInputTextures();
    view->ResetTexture();
}

void GIDebugVisualisation_CUSTOM_PlayCycleMode()
{
    if (GIDebugVisualisation* view = GetGIDebugVisualisation())
    {
        view->SetCycleMode(true);
        view->SetPauseCycleMode(false);
    }
}

void GIDebugVisualisation_CUSTOM_PauseCycleMode()
{
    if (GIDebugVisualisation* view = GetGIDebugVisualisation())
        view->SetPauseCycleMode(true);
}

void GIDebugVisualisation_CUSTOM_StopCycleMode()
{
    if (GIDebugVisualisation* view = GetGIDebugVisualisation())
    {
        view->SetCycleMode(false);
        view->SetPauseCycleMode(false);
    }
}

bool GIDebugVisualisation_Get_Custom_PropCycleMode()
{
    const GIDebugVisualisation* view = GetGIDebugVisualisation();
    return view != nullptr && view->GetCycleMode();
}

bool GIDebugVisualisation_Get_Custom_PropPauseCycleMode()
{
    const GIDebugVisualisation* view = GetGIDebugVisualisation();
    return view != nullptr && view->GetPauseCycleMode();
}

int32_t GIDebugVisualisation_Get_Custom_PropTexType()
{
    const GIDebugVisualisation* view = GetGIDebugVisualisation();
    return view != nullptr ? view->GetTexType() : 0;
}

void GIDebugVisualisation_Set_Custom_PropTexType(int32_t value)
{
    if (GIDebugVisualisation* view = GetGIDebugVisualisation())
        view->SetTexType(value);
}

void GIDebugVisualisation_CUSTOM_CycleSkipInstances(int32_t skip)
{
    if (GIDebugVisualisation* view = GetGIDebugVisualisation())
        view->CycleSkipInstances(skip);
}

void GIDebugVisualisation_CUSTOM_CycleSkipSystems(int32_t skip)
{
    if (GIDebugVisualisation* view = GetGIDebugVisualisation())
        view->CycleSkipSystems(skip);
}

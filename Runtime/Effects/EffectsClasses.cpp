#include "Runtime/Effects/EffectsClasses.h"

#include "Runtime/Effects/Billboard.h"
#include "Runtime/Effects/Halo.h"
#include "Runtime/Effects/LensFlare.h"
#include "Runtime/Effects/LineRenderer.h"
#include "Runtime/Effects/TrailRenderer.h"
#include "Runtime/Effects/Projector.h"

void InstallEffectsClassHooks()
{
    Projector::InstallClassHooks();
    Flare::InstallClassHooks();
    LensFlare::InstallClassHooks();
    FlareLayer::InstallClassHooks();
    Halo::InstallClassHooks();
    HaloLayer::InstallClassHooks();
    LineRenderer::InstallClassHooks();
    TrailRenderer::InstallClassHooks();
    BillboardAsset::InstallClassHooks();
    BillboardRenderer::InstallClassHooks();
}

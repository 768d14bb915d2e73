#include "Runtime/ParticleSystem/Modules/UVModule.h"

UVModule::UVModule() : ParticleSystemModule(false)
{
    Reset();
}

UVModule::~UVModule() = default;

void UVModule::Reset()
{
    enabled = false;
    frameOverTime = MinMaxCurve();
    frameOverTime.Rebuild();
    startFrame = MinMaxCurve();
    startFrame.Rebuild();
    tilesX = 0;
    tilesY = 0;
    animationType = 0;
    rowIndex = 0;
    cycles = 0.0f;
    uvChannelMask = 0;
    flipU = 0.0f;
    flipV = 0.0f;
    randomRow = false;
}

void UVModule::CheckConsistency()
{
    // Every change of a curve value ends with the rebuild of its fast form.
    frameOverTime.Rebuild();
    startFrame.Rebuild();
}

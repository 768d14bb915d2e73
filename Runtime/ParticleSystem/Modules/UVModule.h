#pragma once
// UVModule: texture-sheet animation frames.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled" and the consistency check; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class UVModule : public ParticleSystemModule
{
public:
    UVModule();
    ~UVModule() override;
    static const char* GetTypeName() { return "UVModule"; }

    // The defaults.
    void Reset();
    // Repairs stored values; run after every transfer of the component.
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxCurve frameOverTime;
    MinMaxCurve startFrame;
    int32_t tilesX;
    int32_t tilesY;
    int32_t animationType;
    int32_t rowIndex;
    float cycles;
    int32_t uvChannelMask;
    float flipU;
    float flipV;
    bool randomRow;
};

template<class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(frameOverTime, "frameOverTime");
    transfer.Transfer(startFrame, "startFrame");
    transfer.Transfer(tilesX, "tilesX");
    transfer.Transfer(tilesY, "tilesY");
    transfer.Transfer(animationType, "animationType");
    transfer.Transfer(rowIndex, "rowIndex");
    transfer.Transfer(cycles, "cycles");
    transfer.Transfer(uvChannelMask, "uvChannelMask");
    transfer.Transfer(flipU, "flipU");
    transfer.Transfer(flipV, "flipV");
    transfer.Transfer(randomRow, "randomRow");
    transfer.Align();
}

#pragma once
// LightsModule: lights attached to a share of the particles.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled" and the consistency check; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct LightCullingDepthContext;
struct CameraCullData;
struct ActiveLights;

class LightsModule : public ParticleSystemModule
{
public:
    LightsModule();
    ~LightsModule() override;
    static const char* GetTypeName() { return "LightsModule"; }

    // The defaults.
    void Reset();
    // Repairs stored values; run after every transfer of the component.
    void CheckConsistency();

    void AfterLoad(ParticleSystem& system, ParticleSystemMainState& mainState);
    // Unlinks every entry of the two light lists; nothing yet.
    void PrepareForDestruction();
    // Gives every light it holds back to its pool; nothing until the module lands.
    void ReturnLightsToPool();
    // Adds the lights of its particles to a light pass of the culling; nothing until the module
    // lands.
    void GatherVisibleLights(const LightCullingDepthContext* depth, CameraCullData* cullData, ActiveLights* lights,
                         int32_t* count, int32_t firstIndex);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float ratio;
    ParticleObjectReference<kParticleRefLight> light;
    bool randomDistribution;
    bool color;
    bool range;
    bool intensity;
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    int32_t maxLights;
    Rand random;
};

template<class TransferFunction>
void LightsModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(ratio, "ratio");
    transfer.Transfer(light, "light");
    transfer.Transfer(randomDistribution, "randomDistribution");
    transfer.Transfer(color, "color");
    transfer.Transfer(range, "range");
    transfer.Transfer(intensity, "intensity");
    transfer.Align();
    transfer.Transfer(rangeCurve, "rangeCurve");
    transfer.Transfer(intensityCurve, "intensityCurve");
    transfer.Transfer(maxLights, "maxLights");
}

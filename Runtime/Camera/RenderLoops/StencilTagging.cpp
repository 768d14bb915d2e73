#include "Runtime/Camera/RenderLoops/StencilTagging.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Asset/Material.h"


namespace
{
// The device's codes for the tagging states.
enum : uint8_t
{
    kTaggingLessEqual = 4,
    kTaggingNotEqual = 6,
    kTaggingAlways = 8,
    kTaggingKeep = 0,
    kTaggingInvert = 5,
    kTaggingCullOff = 0,
};

} // namespace

StencilTaggingStates MakeStencilTaggingStates(uint32_t layerBits, uint32_t extraRef)
{
    StencilTaggingStates states;
    // Compared byte by byte by the caches: every byte, the spare ones too, starts from its default.
    states.blend = GfxBlendState{};
    for (int target = 0; target < kMaxSupportedRenderTargets; ++target)
    {
        GfxRenderTargetBlendState& blend = states.blend.renderTarget[target];
        blend.writeMask = target == 0 ? 0 : 15;
        blend.srcBlend = 1;
        blend.dstBlend = 0;
        blend.srcBlendAlpha = 1;
        blend.dstBlendAlpha = 0;
        blend.blendOp = 0;
        blend.blendOpAlpha = 0;
    }
    // Target 0 differs from the others, so every entry is read.
    states.blend.flags = kBlendStateSeparateMRTBlend;
    states.raster = GfxRasterState{};
    states.raster.cullMode = kTaggingCullOff;
    states.raster.depthBias = 0;
    states.raster.slopeScaledDepthBias = 0.0f;
    states.depth = GfxDepthState{};
    states.depth.depthWrite = 0;
    states.depth.depthFunc = kTaggingLessEqual;
    states.stencil = GfxStencilState{};
    states.stencil.stencilEnable = 1;
    states.stencil.readMask = 255;
    states.stencil.writeMask = 16;
    GfxStencilFaceState face;
    face.func = layerBits != 0 ? kTaggingNotEqual : kTaggingAlways;
    face.pass = kTaggingKeep;
    face.fail = kTaggingKeep;
    face.depthFail = kTaggingInvert;
    states.stencil.front = face;
    states.stencil.back = face;
    states.stencilRef = static_cast<int>(layerBits | extraRef);
    return states;
}

const uint32_t* ApplyStencilTaggingPass(GfxDevice& device, ShaderPassContext& state, uint32_t layerBits,
                                        uint32_t extraRef)
{
    Material* material = GetStencilWriteMaterial();
    if (material == nullptr)
        return nullptr;
    const uint32_t* channels = material->SetPassWithShader(0, state, 0, false);
    const StencilTaggingStates states = MakeStencilTaggingStates(layerBits, extraRef);
    device.SetBlendState(device.CreateBlendState(states.blend));
    device.SetRasterState(device.CreateRasterState(states.raster));
    device.SetDepthState(device.CreateDepthState(states.depth));
    device.SetStencilState(device.CreateStencilState(states.stencil), states.stencilRef);
    return channels;
}

#include "Runtime/Camera/Lighting/ReflectionProbeFaceRenderer.h"

namespace
{
// What the probes render through while no renderer that draws is installed.
class NothingDrawnFaceRenderer : public ReflectionProbeFaceRenderer
{
public:
    void RenderCubeFaces(ReflectionProbe&, RenderTexture*, int, bool) override {}
    void RenderFlat(ReflectionProbe&, RenderTexture*, bool) override {}
    void Convolve(RenderTexture*, RenderTexture*, int, uint32_t, bool) override {}
    void Copy(RenderTexture*, Texture*) override {}
};

constinit NothingDrawnFaceRenderer g_NothingDrawnFaceRenderer;
constinit ReflectionProbeFaceRenderer* g_DrawingFaceRenderer = nullptr;
} // namespace

ReflectionProbeFaceRenderer& GetDrawingReflectionProbeFaceRenderer()
{
    return g_DrawingFaceRenderer != nullptr ? *g_DrawingFaceRenderer : g_NothingDrawnFaceRenderer;
}

void SetDrawingReflectionProbeFaceRenderer(ReflectionProbeFaceRenderer* renderer)
{
    g_DrawingFaceRenderer = renderer;
}

// 1,000 bordered GUI textures through a GUI layer pass on the null device, whose transient geometry
// is its own, beside a loop writing the same 16 vertices and 54 indices per element into the same
// transient geometry and making the same pass set-up and draw for each: the layer's queue, sort,
// culling, rectangles and matrices must stay within 1.5 times the bare writes and draws.
// goal BM_GUILayer_Draw1000BorderedGUITextures <= 1.5 x BM_WriteAndDraw1000NineCellGrids

#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/GfxDevice/Testing/WritableBuffersDevice.h"
#include "Runtime/Graphics/GUITextureGeometry.h"
#include "Runtime/IMGUI/Rendering/DrawGUITexture.h"
#include "Runtime/IMGUI/Rendering/GUILayer.h"
#include "Runtime/IMGUI/Rendering/GUITexture.h"
#include "Runtime/IMGUI/Rendering/Testing/GUIDrawingTestSupport.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForGUILayerBenchmarks =
    (CameraTestFixtures::AddCameraClassesForTests(),
     LightingTestFixtures::AddLightingTextureClassesForTests(),
     AddTransformClassesForTests(),
     AddGUIDrawingClassesForTests(), true);

namespace
{
constexpr int kBenchmarkElements = 1000;
constexpr int kBenchmarkBorder = 8;
// The topology the GUI texture writes its grid in.
constexpr int kBenchTriangleList = 0;
const Rectf kBenchmarkCameraRect(0.0f, 0.0f, 1920.0f, 1080.0f);

const bool g_GUILayerBenchClasses = (AddCoreClassHookInstallerForTests(&GUILayer::InstallClassHooks),
                                     AddCoreClassHookInstallerForTests(&GUITexture::InstallClassHooks), true);

// Accepts the GUI shader's programs and takes buffer writes into memory, so that both sides pay for
// real vertex writes; draws go nowhere. The transient geometry is the device's own.
using GUIBenchDevice = WritableBuffersDeviceOf<ScriptedProgramDevice>;

// The camera test's object module, made outside a test: a camera with a GUI layer and 1,000 GUI
// textures of one 64 x 64 texture with 8-pixel borders on a grid of local z 0 to 9, registered by
// one pass.
struct GUILayerBenchScene : CameraTestFixtures::CameraTest
{
    void TestBody() override {}
    void Build()
    {
        StartObjectModuleForBenchmarks();
        SetUp();
        environment = std::make_unique<GUIDrawingEnvironmentOf<GUIBenchDevice>>();
        GUILayer::InitializeClass();
        camera = NewCamera();
        camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        static_cast<GUILayer*>(AddComponentTo(*camera, g_GUILayerClassRecord))->AfterLoad(0);
        texture = environment->NewTexture(64, 64);
        for (int i = 0; i < kBenchmarkElements; ++i)
        {
            const Vector3f position(static_cast<float>(i % 40) / 40.0f, static_cast<float>(i / 40) / 25.0f,
                                    static_cast<float>(i % 10));
            GameObject* gameObject = NewGameObject(position);
            static_cast<Transform*>(gameObject->GetTransformComponent())->SetLocalScale(Vector3f(0.02f, 0.03f, 1.0f));
            GUITexture* element = static_cast<GUITexture*>(AddComponentTo(*gameObject, g_GUITextureClassRecord));
            element->SetBorders(kBenchmarkBorder, kBenchmarkBorder, kBenchmarkBorder, kBenchmarkBorder);
            element->SetTexture(texture);
            element->AfterLoad(0);
            elements.push_back(element);
        }
        Frame();
    }
    void Tear()
    {
        elements.clear();
        DestroyObjects();
        GUILayer::CleanupClass();
        environment.reset();
        TearDown();
    }
    void Frame()
    {
        GUILayer::DrawElementsForCamera(kBenchmarkCameraRect, ~0u, *GetDefaultShaderPassContext());
        benchmark::ClobberMemory();
        environment->device.EndDynamicGeometryFrame(static_cast<int>(AdvanceMainThreadGeometryFrame()));
    }

    std::unique_ptr<GUIDrawingEnvironmentOf<GUIBenchDevice>> environment;
    Camera* camera = nullptr;
    Texture2D* texture = nullptr;
    std::vector<GUITexture*> elements;
};

void BM_GUILayer_Draw1000BorderedGUITextures(benchmark::State& state)
{
    GUILayerBenchScene scene;
    scene.Build();
    DynamicGeometry* geometry = scene.environment->device.GetDynamicGeometry();
    for (auto _ : state)
        scene.Frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * kBenchmarkElements);
    if (geometry == nullptr)
        state.SkipWithError("no transient geometry");
    scene.Tear();
}
BENCHMARK(BM_GUILayer_Draw1000BorderedGUITextures);

// The anchor: each element's grid, written from its rectangle, and the GUI shader's pass applied
// with the element's own sheet before its draw.
void BM_WriteAndDraw1000NineCellGrids(benchmark::State& state)
{
    GUILayerBenchScene scene;
    scene.Build();
    struct Grid
    {
        float x[4], y[4], u[4], v[4];
        const ShaderPropertySheet* sheet;
    };
    std::vector<Grid> grids;
    const float border = static_cast<float>(kBenchmarkBorder);
    const float fraction = border / 64.0f;
    for (GUITexture* element : scene.elements)
    {
        const Rectf r = element->GetScreenRect(kBenchmarkCameraRect);
        const float x0 = std::floor(r.x + 0.5f), x1 = std::floor(r.x + r.width + 0.5f);
        const float y0 = std::floor(r.y + 0.5f), y1 = std::floor(r.y + r.height + 0.5f);
        grids.push_back(Grid{{x0, x0 + border, x1 - border, x1}, {y0, y0 + border, y1 - border, y1},
                             {0.0f, fraction, 1.0f - fraction, 1.0f}, {0.0f, fraction, 1.0f - fraction, 1.0f},
                             element->GetPropertySheet()});
    }
    Shader* shader = scene.environment->guiShader;
    ParsedShader* parsed = shader->GetParsedShader();
    DynamicGeometry* geometry = scene.environment->device.GetDynamicGeometry();
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0 || geometry == nullptr)
    {
        state.SkipWithError("no GUI shader or transient geometry");
        scene.Tear();
        return;
    }
    Pass& pass = *parsed->GetSubShader(0).GetPass(0);
    ShaderPassContext& context = *GetDefaultShaderPassContext();
    int64_t written = 0;
    for (auto _ : state)
    {
        for (const Grid& grid : grids)
        {
            DynamicGeometryChunk block;
            if (!geometry->BeginWrite(sizeof(GUITextureVertex), 16, 54, kBenchTriangleList, block))
                continue;
            ++written;
            WriteNineCellGrid(static_cast<GUITextureVertex*>(block.vertices), static_cast<uint16_t*>(block.indices), grid.x,
                              grid.y, grid.u, grid.v, 0x80808080u);
            geometry->EndWrite(block, 16, 54);
            const uint32_t* channels = Pass::ApplyPass(pass, 0, grid.sheet, context, shader, 0, nullptr, nullptr);
            if (channels != nullptr)
                geometry->DrawChunk(block, channels, kGUITextureVertexChannels, GetGUITextureDeclaration(channels), nullptr, 0);
        }
        benchmark::ClobberMemory();
        scene.environment->device.EndDynamicGeometryFrame(static_cast<int>(AdvanceMainThreadGeometryFrame()));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBenchmarkElements);
    if (written != int64_t(state.iterations()) * kBenchmarkElements)
        state.SkipWithError("a grid could not be written");
    scene.Tear();
}
BENCHMARK(BM_WriteAndDraw1000NineCellGrids);
} // namespace

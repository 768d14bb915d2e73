// A repaint of 50 labels and 50 buttons through the dispatcher (its layout pass, the windows' turn
// and the repaint of one listener whose OnGUI draws the controls through their styles) on the
// recording device, beside a plain loop over the same 100 rectangles that picks each style's state
// and draws its background with DrawGUITexture, then looks its text up in the text module's cache and
// draws it, as the controls end up doing. Each control carries a text of its own in a 16-pixel
// dynamic font. The dispatch must stay within 1.5 times the plain loop.
// goal BM_IMGUIDispatcher_Repaint100LabelsAndButtons <= 1.5 x BM_PlainLoop_100StyleStatesBackgroundsAndTexts

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Rendering/DrawGUITexture.h"
#include "Runtime/IMGUI/Rendering/GUIClipDrawing.h"
#include "Runtime/IMGUI/Rendering/GUIContent.h"
#include "Runtime/IMGUI/Rendering/GUIControls.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/IMGUI/Rendering/GUIStyleDrawing.h"
#include "Runtime/IMGUI/Rendering/GUIStyleMeasurement.h"
#include "Runtime/IMGUI/Rendering/IMGUIDispatcher.h"
#include "Runtime/IMGUI/Rendering/Testing/GUIDrawingTestSupport.h"
#include "Runtime/IMGUI/Rendering/GUIStyleResources.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/TextRendering/OSFonts.h"
#include "Runtime/TextRendering/TextMeshCache.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/TextRendering/Testing/DynamicFontSupport.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForIMGUIDispatcherBenchmarks = (AddGUIDrawingClassesForTests(), AddFontClassesForTests(), true);

namespace
{
constexpr int kControlsOfEachKind = 50;

// The controls' rectangles, in rows down a 400-wide clip.
std::vector<Rectf> ControlRects()
{
    std::vector<Rectf> rects;
    for (int i = 0; i < 2 * kControlsOfEachKind; ++i)
        rects.push_back(Rectf(static_cast<float>((i % 4) * 100), static_cast<float>((i / 4) * 11), 90.0f, 10.0f));
    return rects;
}

// Counts the texts drawn: each sets its view once and puts the caller's back.
class TextCountingDevice : public GUIDrawingDevice
{
public:
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        view = matrix;
        ++viewSets;
    }
    const Matrix4x4f& GetViewMatrix() const override { return view; }
    int TextsDrawn() const { return viewSets / 2; }

    Matrix4x4f view = Matrix4x4f::kIdentity;
    int viewSets = 0;
};

const bool g_MeshClassForRepaint = (AddCoreClassHookInstallerForTests(&InstallMeshAssetClassHooks), true);

// What both benchmarks draw with: the recording device, the clip and clip-text shaders, the text
// module with a dynamic font as the styles' default, two styles whose normal state has a
// background, and each control's text.
struct ObjectModuleStarted
{
    ObjectModuleStarted()
    {
        (void)g_MeshClassForRepaint;
        StartObjectModuleForBenchmarks();
        static const bool fonts = (BuildOSFontTableFrom("/nonexistent"), true);
        (void)fonts;
    }
};

struct RepaintSetup : ObjectModuleStarted
{
    RepaintSetup()
    {
        for (const char* name : {"Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureClipText"})
        {
            Shader* shader = NewTwoStageShader(name, 1);
            environment.objects.push_back(shader);
            GetScriptMapperPtr()->GetShaders().Add(*shader);
        }
        GetGraphicsCaps()->maxTextureSize = 4096;
        GetTextureDeviceCaps().maxTextureSize = 4096;
        InitializeTextRendering();
        font = static_cast<Font*>(Object::CreateByFactory(&g_FontClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        Texture2D* fontTexture =
            static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        environment.objects.push_back(fontTexture);
        environment.objects.push_back(font);
        FontTestSupport::SetUpDynamicFont(*font, *fontTexture, FontTestSupport::kDejaVuSans, 16);
        SetGUIStyleDefaultFont(font);
        for (int i = 0; i < 2 * kControlsOfEachKind; ++i)
        {
            const std::string text = (i < kControlsOfEachKind ? "Label " : "Button ") + std::to_string(i);
            texts.emplace_back(text.begin(), text.end());
        }
        for (const std::vector<uint16_t>& text : texts)
        {
            GUIContent content;
            content.text = text.data();
            content.textLength = static_cast<int32_t>(text.size());
            contents.push_back(content);
        }
        const int32_t background = environment.NewTexture(8, 8)->GetInstanceID();
        label.m_States[0].background.instanceID = background;
        button.m_States[0].background.instanceID = background;
        button.m_Offsets[0] = RectOffset{2, 2, 2, 2};
    }
    ~RepaintSetup()
    {
        SetGUIStyleDefaultFont(nullptr);
        CleanupTextRendering();
        for (Material* material : {GetGUIBlendMaterial(), GetGUIBlitMaterial(), GetGUIClipTextMaterial()})
            DestroyObjectNow(material);
        DestroyObjectNow(GetGUIClipTexture());
    }

    GUIDrawingEnvironmentOf<TextCountingDevice> environment;
    GUIStyle label;
    GUIStyle button;
    std::vector<Rectf> rects = ControlRects();
    Font* font = nullptr;
    std::vector<std::vector<uint16_t>> texts;
    std::vector<GUIContent> contents;
};
RepaintSetup* g_Setup = nullptr;

struct ControlsListener
{
    BehaviourListNode node;
    ControlIDRegistry registry;
};

bool DrawControls(Behaviour* behaviour, int, int, int display)
{
    ControlsListener& listener = *reinterpret_cast<ControlsListener*>(behaviour);
    GUIDisplayState& state = *GetGUIDisplayState(display);
    BeginOnGUI(state.clip, *state.event);
    BeginGUIState(state, &listener.registry);
    const RepaintSetup& setup = *g_Setup;
    for (int i = 0; i < kControlsOfEachKind; ++i)
        DoLabelControl(state, setup.rects[i], setup.contents[i], setup.label);
    for (int i = kControlsOfEachKind; i < 2 * kControlsOfEachKind; ++i)
    {
        const int id = GetControlIDWithRect(state, kGUIButtonHint, 0, setup.rects[i]);
        DoButtonControl(state, setup.rects[i], setup.contents[i], setup.button, id);
    }
    EndGUIState(state);
    EndOnGUI(state.clip, *state.event);
    return false;
}
ControlIDRegistry* ListenerRegistry(Behaviour* behaviour)
{
    return &reinterpret_cast<ControlsListener*>(behaviour)->registry;
}
bool UsesLayout(Behaviour*)
{
    return true;
}
int32_t FirstDisplay(Behaviour*)
{
    return 1;
}
Behaviour* NoDialog()
{
    return nullptr;
}
constexpr GUIListenerOperations kControlsOperations = {&DrawControls, &ListenerRegistry, &UsesLayout, &FirstDisplay,
                                                       &NoDialog};

void BM_IMGUIDispatcher_Repaint100LabelsAndButtons(benchmark::State& benchmarkState)
{
    RepaintSetup setup;
    g_Setup = &setup;
    CreateGUIDisplayStates();
    {
        IMGUIDispatcher dispatcher(kControlsOperations);
        ControlsListener listener;
        listener.node.owner = reinterpret_cast<Behaviour*>(&listener);
        dispatcher.RegisterOnGUIListener(listener.node);
        InputEvent repaint(0);
        repaint.type = InputEvent::kRepaint;
        repaint.mousePosition[0] = -100.0f;
        repaint.mousePosition[1] = -100.0f;
        dispatcher.DispatchGUIEvent(repaint, false);
        // The repaint's own view set and restore count as one more.
        if (setup.environment.device.TextsDrawn() < 2 * kControlsOfEachKind)
            benchmarkState.SkipWithError("the repaint drew not every control's text");
        for (auto _ : benchmarkState)
        {
            repaint.type = InputEvent::kRepaint;
            dispatcher.DispatchGUIEvent(repaint, false);
        }
        benchmarkState.counters["draws"] = static_cast<double>(setup.environment.Geometry().begins);
        repaint.ReleaseBuffers();
        BehaviourUpdateManager::RemoveBehaviour(listener.node);
    }
    DestroyGUIDisplayStates();
    g_Setup = nullptr;
}
BENCHMARK(BM_IMGUIDispatcher_Repaint100LabelsAndButtons);

void BM_PlainLoop_100StyleStatesBackgroundsAndTexts(benchmark::State& benchmarkState)
{
    RepaintSetup setup;
    CreateGUIDisplayStates();
    GUIDisplayState& state = *GetGUIDisplayState(0);
    state.event->type = InputEvent::kRepaint;
    BeginOnGUI(state.clip, *state.event);
    const GUIDrawFlags idle;
    TextRenderingInterface& text = *GetTextRenderingInterface();
    FontImpl& font = *setup.font->GetImpl();
    const auto drawAll = [&] {
        for (size_t i = 0; i < setup.rects.size(); ++i)
        {
            const GUIStyle& style = i < kControlsOfEachKind ? setup.label : setup.button;
            const GUIStyleState& chosen = GetGUIStyleState(style, state, idle);
            SetGUIClipRect(state.clip.visibleRect);
            Texture* texture = static_cast<Texture*>(Object::FindByInstanceID(chosen.background.instanceID));
            const RectOffset& border = style.m_Offsets[0];
            DrawGUITexture(setup.rects[i], texture, border.left, border.right, border.top, border.bottom,
                           PackGUIColor(state.backgroundColor), GetGUIBlendMaterial(), -1);
            const GUIContent& content = setup.contents[i];
            CachedTextMesh* layout = text.GetCachedTextMesh(
                content.text, content.textLength, font, style.m_Alignment, kTextAlignmentFromAnchor, 0.0f, 16.0f, 1.0f,
                style.m_RichText, true, ColorRGBA32(255, 255, 255, 255), 1.0f, style.m_FontSize, style.m_FontStyle);
            if (layout != nullptr)
                DrawStyleText(style, setup.rects[i], *layout);
        }
    };
    drawAll();
    if (setup.environment.device.TextsDrawn() != 2 * kControlsOfEachKind)
        benchmarkState.SkipWithError("the loop drew not every control's text");
    for (auto _ : benchmarkState)
        drawAll();
    benchmarkState.counters["draws"] = static_cast<double>(setup.environment.Geometry().begins);
    ClearClipStack(state.clip);
    DestroyGUIDisplayStates();
}
BENCHMARK(BM_PlainLoop_100StyleStatesBackgroundsAndTexts);
} // namespace

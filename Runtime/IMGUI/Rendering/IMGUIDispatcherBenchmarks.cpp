// A repaint of 50 labels and 50 buttons through the dispatcher (its layout pass, the windows' turn
// and the repaint of one listener whose OnGUI draws the controls through their styles) on the
// recording device, beside a plain loop over the same 100 rectangles that picks each style's state
// and draws its background with DrawGUITexture, as the controls end up doing. The controls carry no
// text: the benchmark program has no font to lay text out with. The dispatch must stay within 1.5
// times the plain loop.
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
#include "Runtime/Input/Events/InputEvent.h"

#include <benchmark/benchmark.h>

#include <vector>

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

// What both benchmarks draw with: the recording device, the clip shader and two styles whose
// normal state has a background.
struct ObjectModuleStarted
{
    ObjectModuleStarted() { StartObjectModuleForBenchmarks(); }
};

struct RepaintSetup : ObjectModuleStarted
{
    RepaintSetup()
    {
        Shader* clip = NewTwoStageShader("Hidden/Internal-GUITextureClip", 1);
        environment.objects.push_back(clip);
        GetScriptMapperPtr()->GetShaders().Add(*clip);
        const int32_t background = environment.NewTexture(8, 8)->GetInstanceID();
        label.m_States[0].background.instanceID = background;
        button.m_States[0].background.instanceID = background;
        button.m_Offsets[0] = RectOffset{2, 2, 2, 2};
    }
    ~RepaintSetup()
    {
        for (Material* material : {GetGUIBlendMaterial(), GetGUIBlitMaterial(), GetGUIClipTextMaterial()})
            DestroyObjectNow(material);
        DestroyObjectNow(GetGUIClipTexture());
    }

    GUIDrawingEnvironment environment;
    GUIStyle label;
    GUIStyle button;
    std::vector<Rectf> rects = ControlRects();
    GUIContent content;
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
        DoLabelControl(state, setup.rects[i], setup.content, setup.label);
    for (int i = kControlsOfEachKind; i < 2 * kControlsOfEachKind; ++i)
    {
        const int id = GetControlIDWithRect(state, kGUIButtonHint, 0, setup.rects[i]);
        DoButtonControl(state, setup.rects[i], setup.content, setup.button, id);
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

void BM_PlainLoop_100StyleStatesAndBackgrounds(benchmark::State& benchmarkState)
{
    RepaintSetup setup;
    CreateGUIDisplayStates();
    GUIDisplayState& state = *GetGUIDisplayState(0);
    state.event->type = InputEvent::kRepaint;
    BeginOnGUI(state.clip, *state.event);
    const GUIDrawFlags idle;
    for (auto _ : benchmarkState)
    {
        for (size_t i = 0; i < setup.rects.size(); ++i)
        {
            const GUIStyle& style = i < kControlsOfEachKind ? setup.label : setup.button;
            const GUIStyleState& chosen = GetGUIStyleState(style, state, idle);
            SetGUIClipRect(state.clip.visibleRect);
            Texture* texture = static_cast<Texture*>(Object::FindByInstanceID(chosen.background.instanceID));
            const RectOffset& border = style.m_Offsets[0];
            DrawGUITexture(setup.rects[i], texture, border.left, border.right, border.top, border.bottom,
                           PackGUIColor(state.backgroundColor), GetGUIBlendMaterial(), -1);
        }
    }
    benchmarkState.counters["draws"] = static_cast<double>(setup.environment.Geometry().begins);
    ClearClipStack(state.clip);
    DestroyGUIDisplayStates();
}
BENCHMARK(BM_PlainLoop_100StyleStatesAndBackgrounds);
} // namespace

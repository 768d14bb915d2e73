// The screen overlays' script interface under the real scripting runtime, through the bridge's
// area 17: an element's rectangle and hit test for a camera and for the whole screen, the layer's
// hit test, the GUI texture's colour, inset, texture and border copies, and the exceptions of gone
// components and a null border; then the GUI's own areas, and the dispatcher over real script
// behaviours.

#include "Runtime/BaseClasses/BehaviourUpdateManager.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/IMGUI/ControlIDRegistry.h"
#include "Runtime/IMGUI/GUIInterface.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Rendering/Bindings/GUIBindings.h"
#include "Runtime/IMGUI/Rendering/Bindings/GUIElementBindings.h"
#include "Runtime/IMGUI/Rendering/Bindings/Testing/GUIScriptTestFixtures.h"
#include "Runtime/IMGUI/Rendering/Bindings/ScratchGUIContent.h"
#include "Runtime/IMGUI/Rendering/GUIContent.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/IMGUI/Rendering/IMGUIDispatcher.h"
#include "Runtime/IMGUI/Rendering/IMGUIModule.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/IMGUI/Rendering/GUILayer.h"
#include "Runtime/IMGUI/Rendering/GUITexture.h"
#include "Runtime/IMGUI/Rendering/GUIWindows.h"
#include "Runtime/IMGUI/Rendering/Testing/GUIDrawingTestSupport.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/GUIBindingFunctions.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptClasses/TextAsset.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"

#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Natives the engine's own managed code calls, which test scripts cannot reach.
bool GUIUtility_Get_Custom_PropMouseUsed();
void GUIUtility_Set_Custom_PropMouseUsed(uint8_t value);
void GUIStyle_CUSTOM_Internal_DrawWithTextSelection(ScriptingObject* content, const void* arguments);
void GUIClip_CUSTOM_INTERNAL_CALL_Push(const float* rect, const float* scrollOffset, const float* renderOffset,
                                       uint8_t resetOffset);
void GUIClip_CUSTOM_Pop();
void GUIClip_CUSTOM_Reapply();
void GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix(const float* value);
float GUIUtility_CUSTOM_Internal_GetPixelsPerPoint();
ScriptingObject* GUIStyleState_CUSTOM_GetBackgroundInternalFromDeserialization(ScriptingObject* self);

namespace gui_element_binding_tests
{
const bool g_GUIElementClassesForTests = (AddCoreClassHookInstallerForTests(&GUILayer::InstallClassHooks),
                                          AddCoreClassHookInstallerForTests(&GUITexture::InstallClassHooks), true);

class GUIElementBindingsTest : public CameraTestFixtures::CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        ASSERT_NE(nullptr, ScriptsImage());
        InstallIMGUIBindingFunctions();
        InstallGUIElementBindingFunctions();
        m_Environment = std::make_unique<GUIDrawingEnvironment>();
        GUILayer::InitializeClass();
        m_Camera = NewCamera();
        m_Camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        m_Layer = static_cast<GUILayer*>(AddComponentTo(*m_Camera, g_GUILayerClassRecord));
        m_Layer->AfterLoad(0);
        // Half the screen each way about its middle: (480, 270) to (1440, 810) on 1920 x 1080.
        GameObject* gameObject = NewGameObject(Vector3f(0.5f, 0.5f, 0.0f));
        static_cast<Transform*>(gameObject->GetTransformComponent())->SetLocalScale(Vector3f(0.5f, 0.5f, 1.0f));
        m_Element = static_cast<GUITexture*>(AddComponentTo(*gameObject, g_GUITextureClassRecord));
        m_Element->AfterLoad(0);
        m_Texture = m_Environment->NewTexture(64, 64);
        ShaderPassContext* context = GetDefaultShaderPassContext();
        GUILayer::DrawElementsForCamera(Rectf(0.0f, 0.0f, 1920.0f, 1080.0f), ~0u, *context);
    }
    void TearDown() override
    {
        DestroyObjects();
        GUILayer::CleanupClass();
        m_Environment.reset();
        CameraTest::TearDown();
    }

    // A static method of ZanthGUIElementTests.GUIElementChecks with object arguments.
    static ScriptingObjectPtr Call(const char* method, std::initializer_list<ScriptingObjectPtr> arguments)
    {
        return ScriptingTestData::CallScriptCheck(ScriptsImage(), "ZanthGUIElementTests", "GUIElementChecks", method,
                                                  static_cast<int>(arguments.size()), [&](ManagedArgumentList& list) {
                                                      for (ScriptingObjectPtr argument : arguments)
                                                          argument != nullptr ? list.AddManagedObject(argument) : list.AddNull();
                                                  });
    }
    static std::string Text(ScriptingObjectPtr result) { return result != nullptr ? ScriptingStringToUtf8(result) : "(null)"; }

    std::unique_ptr<GUIDrawingEnvironment> m_Environment;
    Camera* m_Camera = nullptr;
    GUILayer* m_Layer = nullptr;
    GUITexture* m_Element = nullptr;
    Texture2D* m_Texture = nullptr;
};

TEST_F(GUIElementBindingsTest, ScriptsMeasureAndHitElementsForACameraOrTheWholeScreen)
{
    ScriptingObjectPtr element = WrapperOf(m_Element, "GUITexture");
    EXPECT_EQ("(480, 270, 960, 540) (480, 270, 960, 540) TrueTrueFalse", Text(Call("Rectangles", {element, WrapperOf(m_Camera, "Camera")})));
    // A camera over the left half measures against its own pixels; a null camera is the screen.
    m_Camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ("(240, 270, 480, 540) (480, 270, 960, 540) TrueTrueFalse", Text(Call("Rectangles", {element, WrapperOf(m_Camera, "Camera")})));
    // A camera destroyed since the script took it is no camera: the whole screen again.
    Camera* gone = NewCamera();
    gone->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    ScriptingObjectPtr goneWrapper = WrapperOf(gone, "Camera");
    DestroyObjectWithRules(gone, false);
    EXPECT_EQ("(480, 270, 960, 540) (480, 270, 960, 540) TrueTrueFalse", Text(Call("Rectangles", {element, goneWrapper})));
    // Nor is a camera's wrapper whose object is another component (here the GUI layer).
    EXPECT_EQ("(480, 270, 960, 540) (480, 270, 960, 540) TrueTrueFalse",
              Text(Call("Rectangles", {element, WrapperOf(m_Layer, "Camera")})));
    m_Camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ("True True", Text(Call("LayerHits", {WrapperOf(m_Layer, "GUILayer"), element})));
}

TEST_F(GUIElementBindingsTest, ScriptsSetTheTexturesColourInsetAndTexture)
{
    EXPECT_EQ("0.25 2 -1 0.5 (-32, -16, 64, 48) True True",
              Text(Call("Fields", {WrapperOf(m_Element, "GUITexture"), WrapperOf(m_Texture, "Texture2D")})));
    EXPECT_EQ(2.0f, m_Element->GetColor().g) << "kept as given, unclamped";
    EXPECT_EQ(0, m_Element->GetTextureInstanceID());
}

TEST_F(GUIElementBindingsTest, TheBorderIsACopyEachWay)
{
    m_Element->SetBorders(1, 2, 3, 4);
    ScriptingObjectPtr element = WrapperOf(m_Element, "GUITexture");
    ScriptingObjectPtr border = Call("GetBorder", {element});
    RectOffset* record = static_cast<RectOffset*>(GetScriptingRecordPointer(border));
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(1, record->left);
    EXPECT_EQ(2, record->right);
    EXPECT_EQ(3, record->top);
    EXPECT_EQ(4, record->bottom);
    record->left = 9;
    EXPECT_EQ(1, m_Element->GetLeftBorder()) << "the script's copy is its own";
    record->bottom = -5;
    Call("SetBorder", {element, border});
    EXPECT_EQ(9, m_Element->GetLeftBorder());
    EXPECT_EQ(-5, m_Element->GetBottomBorder());
}

TEST_F(GUIElementBindingsTest, GoneComponentsAndANullBorderRaise)
{
    GameObject* gameObject = NewGameObject(Vector3f(0.5f, 0.5f, 0.0f));
    GUITexture* gone = static_cast<GUITexture*>(AddComponentTo(*gameObject, g_GUITextureClassRecord));
    GUILayer* goneLayer = static_cast<GUILayer*>(AddComponentTo(*NewGameObject(), g_GUILayerClassRecord));
    ScriptingObjectPtr wrappers[] = {WrapperOf(gone, "GUITexture"), WrapperOf(goneLayer, "GUILayer")};
    DestroyObjectWithRules(gone, false);
    DestroyObjectWithRules(goneLayer, false);
    const std::string empty = "NullReferenceException ''";
    EXPECT_EQ(empty + " " + empty + " " + empty + " " + empty + " " + empty + " NullReferenceException 'GetRef'",
              Text(Call("Failures", {wrappers[0], wrappers[1], WrapperOf(m_Element, "GUITexture")})));
}
} // namespace gui_element_binding_tests
using gui_element_binding_tests::GUIEventBindingsTest;

TEST_F(GUIEventBindingsTest, ScriptsReadAndWriteTheirEventsRecords)
{
    EXPECT_EQ("Ignore 3 '' | KeyDown 300 x 65 4 Paste | Used ''", Check("Fields"));
    // Until an OnGUI has placed the mouse in the root clip, clicks lie outside every clip.
    EXPECT_EQ("Ignore MouseDown Repaint Ignore", Check("DisabledTypes"));
    GUIDisplayState* state = GetGUIDisplayState(0);
    ASSERT_NE(nullptr, state);
    BeginOnGUI(state->clip, *state->event);
    EndOnGUI(state->clip, *state->event);
    EXPECT_EQ("Ignore MouseDown Repaint MouseDown", Check("DisabledTypes"));
    EXPECT_EQ("NullReferenceException 'GetRef' NullReferenceException 'GetRef' False", Check("WithoutRecord"));
}

// The mouse-used switch the engine's layout code sets and reads (an internal row): any non-zero value
// stores as 1 and reads as true, 0 as false, on the current display.
TEST_F(GUIEventBindingsTest, TheMouseUsedSwitchReadsBackBothWays)
{
    GUIDisplayState* state = GetGUIDisplayState(0);
    ASSERT_NE(nullptr, state);
    ASSERT_EQ(state, GetCurrentGUIDisplayState());
    const struct
    {
        uint8_t value;
        bool read;
        int stored;
    } cases[] = {{1, true, 1}, {0, false, 0}, {7, true, 1}, {0, false, 0}};
    for (const auto& c : cases)
    {
        GUIUtility_Set_Custom_PropMouseUsed(c.value);
        EXPECT_EQ(c.read, GUIUtility_Get_Custom_PropMouseUsed()) << int(c.value);
        EXPECT_EQ(c.stored, state->mouseUsed) << int(c.value);
    }
}

// The pixels per point are the current display's own.
TEST_F(GUIEventBindingsTest, ThePixelsPerPointAreTheCurrentDisplays)
{
    GUIDisplayState* state = GetGUIDisplayState(0);
    ASSERT_NE(nullptr, state);
    ASSERT_EQ(state, GetCurrentGUIDisplayState());
    for (const float pixels : {2.0f, 1.0f, 1.5f})
    {
        state->pixelsPerPoint = pixels;
        EXPECT_EQ(pixels, GUIUtility_CUSTOM_Internal_GetPixelsPerPoint());
    }
    state->pixelsPerPoint = 1.0f;
}

TEST_F(GUIEventBindingsTest, StyleRowsReadAndWriteTheStylesRecord)
{
    // The style records' Init and Cleanup, which the module's shutdown takes back.
    InstallIMGUIBindingFunctions();
    EXPECT_EQ("'' (0 0 0 1) True UpperLeft False True Overflow ImageLeft 0 Normal True False True | label 24 (1 1 1 1) "
              "(0.5 0 0 1) 3 | copy 24 | NullReferenceException 'GetRef'",
              Check("StyleRows"));
    // Every switch both ways, from the default of either value (stretch width and rich text start
    // on, the others off).
    EXPECT_EQ("stretchWidth True False | stretchHeight True False | wordWrap True False | richText True False",
              Check("StyleSwitches"));
}

// The managed hooks are built on first use and released with the scripting classes when the domain
// unloads; the pair of callbacks that does so is registered with the first build alone, however often
// the record is rebuilt after a release. In a run of its own, which no earlier build has touched.
TEST_F(GUIEventBindingsTest, RebuildingTheManagedHooksRegistersTheirReloadCallbacksOnce)
{
    RunChecksInFreshProcess("hooks", [] {
        const int initBefore = GetScriptingInitCallbackCount();
        const int cleanupBefore = GetScriptingCleanupCallbackCount();
        EXPECT_NE(nullptr, GetIMGUIManagedHooks().styleClass);
        EXPECT_EQ(initBefore + 1, GetScriptingInitCallbackCount());
        EXPECT_EQ(cleanupBefore + 1, GetScriptingCleanupCallbackCount());
        // This program keeps no class registry: the lists run over a record of the test's own.
        CommonScriptingClasses common{};
        for (int rebuild = 1; rebuild <= 2; ++rebuild)
        {
            ClearCommonScriptingClasses(common);
            // Used between the unload and the next load: rebuilt on the spot, registering nothing.
            // (The next load's lists may take other modules' first registrations.)
            const int init = GetScriptingInitCallbackCount();
            const int cleanup = GetScriptingCleanupCallbackCount();
            EXPECT_NE(nullptr, GetIMGUIManagedHooks().styleClass) << "rebuild " << rebuild;
            EXPECT_EQ(init, GetScriptingInitCallbackCount()) << "rebuild " << rebuild;
            EXPECT_EQ(cleanup, GetScriptingCleanupCallbackCount()) << "rebuild " << rebuild;
            SetupCommonScriptingClasses(common);
        }
    });
}

TEST_F(GUIEventBindingsTest, ClipRowsActOnTheCurrentDisplaysClipStack)
{
    GUIDisplayState* state = GetGUIDisplayState(0);
    ASSERT_NE(nullptr, state);
    state->event->type = InputEvent::kMouseDown;
    state->event->mousePosition[0] = 15.0f;
    state->event->mousePosition[1] = 20.0f;
    BeginOnGUI(state->clip, *state->event);
    PushClip(state->clip, *state->event, Rectf(10, 10, 100, 50), Vector2f(0, 0), Vector2f(0, 0), false);
    LogCapture log;
    // A matrix flat in z is refused and the identity stays.
    EXPECT_EQ("0 0 100 50 | 5 10 | 11 12 | True 1", Check("ClipRows"));
    EXPECT_EQ(1, log.Count("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did "
                           "you scale by 0 on Z-axis?"));
    ClearClipStack(state->clip);
}

// The clip rows that change the stack act through the display's current event: with it a push, a
// matrix and a pop each change the stack, and while the display has no event (it went away) each of
// them leaves the stack as it was.
TEST_F(GUIEventBindingsTest, TheClipRowsThatChangeTheStackDoNothingWhileTheDisplayHasNoEvent)
{
    GUIDisplayState* state = GetGUIDisplayState(0);
    ASSERT_NE(nullptr, state);
    ASSERT_EQ(state, GetCurrentGUIDisplayState());
    state->event->type = InputEvent::kRepaint;
    BeginOnGUI(state->clip, *state->event);
    PushClip(state->clip, *state->event, Rectf(10, 10, 100, 50), Vector2f(0, 0), Vector2f(0, 0), false);
    const float rect[4] = {5, 5, 20, 20};
    const float offset[2] = {0, 0};
    Matrix4x4f doubled = Matrix4x4f::kIdentity;
    doubled.m_Data[0] = 2.0f;
    doubled.m_Data[5] = 2.0f;
    InputEvent* const event = state->event;
    for (const bool withEvent : {false, true})
    {
        state->event = withEvent ? event : nullptr;
        const size_t clips = state->clip.clips.size();
        GUIClip_CUSTOM_INTERNAL_CALL_Push(rect, offset, offset, 0);
        EXPECT_EQ(withEvent ? clips + 1 : clips, state->clip.clips.size()) << "push, event " << withEvent;
        GUIClip_CUSTOM_Reapply();
        GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix(doubled.GetPtr());
        EXPECT_FLOAT_EQ(withEvent ? 2.0f : 1.0f, state->clip.matrix.m_Data[0]) << "matrix, event " << withEvent;
        GUIClip_CUSTOM_Pop();
        EXPECT_EQ(clips, state->clip.clips.size()) << "pop, event " << withEvent;
    }
    state->event = event;
    ClearClipStack(state->clip);
}

// The clip is enabled while the mouse lies inside the top clip, and not while it lies outside.
TEST_F(GUIEventBindingsTest, TheClipIsEnabledOnlyWithTheMouseInsideTheTopClip)
{
    GUIDisplayState* state = GetGUIDisplayState(0);
    ASSERT_NE(nullptr, state);
    const struct
    {
        float x, y;
        const char* enabled;
    } cases[] = {{15.0f, 20.0f, "True"}, {200.0f, 20.0f, "False"}, {15.0f, 70.0f, "False"}, {109.0f, 59.0f, "True"}};
    for (const auto& c : cases)
    {
        state->event->type = InputEvent::kMouseDown;
        state->event->mousePosition[0] = c.x;
        state->event->mousePosition[1] = c.y;
        BeginOnGUI(state->clip, *state->event);
        PushClip(state->clip, *state->event, Rectf(10, 10, 100, 50), Vector2f(0, 0), Vector2f(0, 0), false);
        EXPECT_EQ(c.enabled, Check("ClipEnabled")) << c.x << ", " << c.y;
        ClearClipStack(state->clip);
    }
}

TEST_F(GUIEventBindingsTest, TheDispatchersEventBecomesEventCurrentOfItsDisplay)
{
    InputEvent key(3);
    key.type = InputEvent::kKeyDown;
    key.keyCode = 13;
    GUIDisplayState* state = GetGUIDisplayState(3);
    ASSERT_NE(nullptr, state);
    SetCurrentEvent(*state, key);
    EXPECT_EQ("KeyDown 13 3", Check("Current"));
    // The master event's record is now the state's current event.
    EXPECT_FALSE(state->ownsEvent);
    EXPECT_EQ(13, state->event->keyCode);
    key.ReleaseBuffers();
}

TEST_F(GUIEventBindingsTest, StateRowsActOnTheCurrentDisplay)
{
    // The tooltip reads "" until one is set, then the one set.
    EXPECT_EQ("5 0.5 42 1 0 '' 'tip'", Check("StateRows"));
    EXPECT_EQ(5, GetGUIDisplayState(0)->depth);
    EXPECT_EQ(42, GetSharedControlState()->hotControl);
}

TEST_F(GUIEventBindingsTest, TheTargetAttributeGivesTheDisplayMaskAndItsAbsenceTheFirstDisplay)
{
    GUIInterface& gui = GetIMGUIModuleInterface();
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    EXPECT_EQ(6, gui.GetGUITargetDisplayMask(runtime.mono_class_from_name(gui_element_binding_tests::ScriptsImage(), "ZanthGUIElementTests", "TargetedGUI")));
    EXPECT_EQ(1, gui.GetGUITargetDisplayMask(runtime.mono_class_from_name(gui_element_binding_tests::ScriptsImage(), "ZanthGUIElementTests", "UntargetedGUI")));
    // A query that throws answers the first display too, and the throw is the query's own: nothing is
    // logged for it.
    DeliveredLogCapture delivered;
    EXPECT_EQ(1, gui.GetGUITargetDisplayMask(runtime.mono_class_from_name(gui_element_binding_tests::ScriptsImage(), "ZanthGUIElementTests", "AmbiguousGUI")));
    EXPECT_TRUE(delivered.Entries().empty()) << delivered.Entries().front().messageAndStackTrace;
}

namespace gui_element_binding_tests
{
// The native controls, the content conversion, the style's drawing and measuring rows and the rect
// offsets' rows under the real runtime, over display 0 with a registry attached as an OnGUI would.
class GUIControlBindingsTest : public GUIEventBindingsTest
{
protected:
    void SetUp() override
    {
        GUIEventBindingsTest::SetUp();
        // The style and offset records behind the shells, which the module's shutdown takes back.
        InstallIMGUIBindingFunctions();
        m_State = GetGUIDisplayState(0);
        ASSERT_NE(nullptr, m_State);
    }
    void TearDown() override
    {
        ClearClipStack(m_State->clip);
        GUIEventBindingsTest::TearDown();
    }

    // One OnGUI call of the check for an event at the mouse position.
    std::string RunOnGUI(const char* method, int type, float x, float y)
    {
        m_State->event->type = type;
        m_State->event->mousePosition[0] = x;
        m_State->event->mousePosition[1] = y;
        BeginOnGUI(m_State->clip, *m_State->event);
        BeginGUIState(*m_State, &m_Registry);
        const std::string result = Control(method);
        EndGUIState(*m_State);
        EndOnGUI(m_State->clip, *m_State->event);
        return result;
    }

    static std::string Control(const char* method)
    {
        ScriptingObjectPtr result = ScriptingTestData::CallScriptCheck(ScriptsImage(), "ZanthGUIElementTests", "GUIControlChecks",
                                                                       method, 0, [](ManagedArgumentList&) {});
        return result != nullptr ? ScriptingStringToUtf8(result) : "(null)";
    }
    static std::string Text(const uint16_t* units, int32_t length) { return std::string(units, units + length); }

    // The clip shader, found by name as the style drawing looks it up, gone with the environment.
    static void AddClipShader(GUIDrawingEnvironment& environment)
    {
        Shader* clip = NewTwoStageShader("Hidden/Internal-GUITextureClip", 1);
        environment.objects.push_back(clip);
        GetScriptMapperPtr()->GetShaders().Add(*clip);
    }
    // The record of the style the drawing checks draw.
    static GUIStyle* DrawnStyleRecord()
    {
        ScriptingObjectPtr style = ScriptingTestData::CallScriptCheck(ScriptsImage(), "ZanthGUIElementTests", "GUIControlChecks",
                                                                      "DrawnStyle", 0, [](ManagedArgumentList&) {});
        return static_cast<GUIStyle*>(GetScriptingRecordPointer(style));
    }
    // The GUI materials and the clip texture that drawing made.
    static void DestroyGUIDrawingObjects()
    {
        for (Material* material : {GetGUIBlendMaterial(), GetGUIBlitMaterial(), GetGUIClipTextMaterial()})
            DestroyObjectNow(material);
        DestroyObjectNow(GetGUIClipTexture());
    }

    GUIDisplayState* m_State = nullptr;
    ControlIDRegistry m_Registry;
};
} // namespace gui_element_binding_tests
using gui_element_binding_tests::GUIControlBindingsTest;

TEST_F(GUIControlBindingsTest, AManagedContentIsReadInPlaceAndANullOneIsReportedAsEmpty)
{
    ScriptingObjectPtr content = ScriptingTestData::CallScriptCheck(gui_element_binding_tests::ScriptsImage(), "ZanthGUIElementTests",
                                                                    "GUIControlChecks", "Content", 0,
                                                                    [](ManagedArgumentList&) {});
    ASSERT_NE(nullptr, content);
    const GUIContent* converted = ToScratchGUIContent(content);
    EXPECT_EQ("Hi", Text(converted->text, converted->textLength));
    EXPECT_EQ("tip", Text(converted->tooltip, converted->tooltipLength));
    EXPECT_EQ(0, converted->image);

    LogCapture log;
    converted = ToScratchGUIContent(nullptr);
    EXPECT_EQ(0, converted->textLength);
    EXPECT_EQ(0, converted->tooltipLength);
    EXPECT_EQ(1, log.Count("GUIContent is null. Use GUIContent.none."));
    // The controls still run with it.
    EXPECT_EQ("done", RunOnGUI("Label", InputEvent::kLayout, 0, 0));
    EXPECT_EQ(2, log.Count("GUIContent is null. Use GUIContent.none."));
}

TEST_F(GUIControlBindingsTest, AScriptsButtonAnswersTrueOnceForAPressAndReleaseInside)
{
    EXPECT_EQ("False True False", RunOnGUI("Button", InputEvent::kMouseDown, 50, 30));
    EXPECT_EQ(InputEvent::kUsed, m_State->event->type);
    EXPECT_EQ("True False True", RunOnGUI("Button", InputEvent::kMouseUp, 50, 30));
    // A press outside takes nothing.
    EXPECT_EQ("False False False", RunOnGUI("Button", InputEvent::kMouseDown, 300, 30));
    EXPECT_EQ(InputEvent::kMouseDown, m_State->event->type);

    EXPECT_EQ("True", RunOnGUI("Toggle", InputEvent::kMouseDown, 50, 30));
    EXPECT_EQ("False", RunOnGUI("Toggle", InputEvent::kMouseUp, 50, 30));

    // A press inside controls whose style has no record takes nothing.
    GetSharedControlState()->hotControl = 0;
    EXPECT_EQ("False True False False", RunOnGUI("WithoutStyleRecord", InputEvent::kMouseDown, 50, 30));
    EXPECT_EQ(InputEvent::kMouseDown, m_State->event->type);
}

TEST_F(GUIControlBindingsTest, AScriptsStyleDrawsItsBackgroundAndAShellWithoutItsRecordDrawsNothing)
{
    GUIDrawingEnvironment environment;
    AddClipShader(environment);
    GUIStyle* record = DrawnStyleRecord();
    ASSERT_NE(nullptr, record);
    Texture2D* texture = environment.NewTexture(8, 8);
    record->m_States[0].background.instanceID = texture->GetInstanceID();

    EXPECT_EQ("drawn", RunOnGUI("Draw", InputEvent::kRepaint, 0, 0));
    EXPECT_EQ(1, environment.Geometry().begins);
    EXPECT_EQ("returned", RunOnGUI("DrawWithoutStyleRecord", InputEvent::kRepaint, 0, 0));
    EXPECT_EQ(1, environment.Geometry().begins);
    // Nor do a label, a button and toggles of a shell in a repaint: each answers as it was given.
    EXPECT_EQ("False True False False", RunOnGUI("WithoutStyleRecord", InputEvent::kRepaint, 50, 30));
    EXPECT_EQ(1, environment.Geometry().begins);

    // Read while the loading thread restores the style, the background is its texture's wrapper, or
    // none without one.
    ScriptingObjectPtr normal = ScriptingTestData::CallScriptCheck(gui_element_binding_tests::ScriptsImage(), "ZanthGUIElementTests",
                                                                   "GUIControlChecks", "DrawnStyleNormal", 0, [](ManagedArgumentList&) {});
    ASSERT_NE(nullptr, normal);
    const ScriptingObjectPtr wrapper = gui_element_binding_tests::WrapperOf(texture, "Texture2D");
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(wrapper, GUIStyleState_CUSTOM_GetBackgroundInternalFromDeserialization(normal));

    record->m_States[0].background.instanceID = 0;
    EXPECT_EQ(nullptr, GUIStyleState_CUSTOM_GetBackgroundInternalFromDeserialization(normal));
    DestroyGUIDrawingObjects();
}

// A control's draw with its id shows the style's on look (its onNormal background) when asked on and
// its normal look when not, one after the other in both orders.
TEST_F(GUIControlBindingsTest, AScriptsControlDrawShowsTheOnLookOnlyWhenAskedOn)
{
    GUIDrawingEnvironment environment;
    AddClipShader(environment);
    GUIStyle* record = DrawnStyleRecord();
    ASSERT_NE(nullptr, record);
    Texture2D* normal = environment.NewTexture(8, 8);
    Texture2D* on = environment.NewTexture(8, 8);
    record->m_States[0].background.instanceID = normal->GetInstanceID();
    record->m_States[4].background.instanceID = on->GetInstanceID();

    for (const bool asked : {true, false, true})
    {
        EXPECT_EQ(asked ? "drawn on" : "drawn off", RunOnGUI(asked ? "DrawOn" : "DrawOff", InputEvent::kRepaint, 0, 0));
        Material* blend = GetGUIBlendMaterial();
        ASSERT_NE(nullptr, blend);
        EXPECT_EQ((asked ? on : normal)->GetTextureID(), MainTextureID(*blend)) << (asked ? "on" : "off");
    }

    record->m_States[0].background.instanceID = 0;
    record->m_States[4].background.instanceID = 0;
    DestroyGUIDrawingObjects();
}

// A text field's selection drawn through the style row: as a composition, its underline and a cursor
// at its end; else the selection, here a cursor where first and last meet. Each is one quad, on an
// empty content without a background. A shell without its record draws nothing.
TEST_F(GUIControlBindingsTest, TheSelectionRowDrawsACompositionAsItsUnderlineAndACursor)
{
    GUIDrawingEnvironment environment;
    AddClipShader(environment);
    InitializeBuiltinTextures();
    ASSERT_NE(nullptr, GetWhiteTexture());
    GUIStyle style;
    m_State->event->type = InputEvent::kRepaint;
    for (const int32_t composition : {0, 1, 0})
    {
        const GUIStyleSelectionArguments arguments = {
            reinterpret_cast<intptr_t>(&style), {10, 10, 100, 20}, 0, 0, {1, 1, 1, 1}, {1, 1, 1, 1}, 0, 0, 0, 1, composition};
        const int before = environment.Geometry().begins;
        GUIStyle_CUSTOM_Internal_DrawWithTextSelection(nullptr, &arguments);
        EXPECT_EQ(composition != 0 ? 2 : 1, environment.Geometry().begins - before) << "composition " << composition;
    }
    // A shell without its style record draws nothing.
    GUIStyleSelectionArguments shell = {0, {10, 10, 100, 20}, 0, 0, {1, 1, 1, 1}, {1, 1, 1, 1}, 0, 0, 0, 1, 1};
    const int before = environment.Geometry().begins;
    GUIStyle_CUSTOM_Internal_DrawWithTextSelection(nullptr, &shell);
    EXPECT_EQ(before, environment.Geometry().begins);
    ResetBuiltinTexturesForTests();
    DestroyGUIDrawingObjects();
}

TEST_F(GUIControlBindingsTest, ScriptsMeasureThroughTheStyleAndApplyRectOffsets)
{
    EXPECT_EQ("7 11 | 50 20 | 20", Control("Measures"));
    EXPECT_EQ("3 4 5 6 7 11 (7 5 107 61) (13 15 93 39) NullReferenceException 'GetRef'", Control("RectOffsets"));
}

namespace gui_element_binding_tests
{
// Scripts' windows through the managed window call and back through the managed window delegate:
// each event is one script OnGUI followed by the windows' turn, as the dispatcher brackets them.
class GUIWindowBindingsTest : public GUIControlBindingsTest
{
protected:
    std::string RunWithWindows(const char* method, int type, float x, float y)
    {
        m_State->event->type = type;
        m_State->event->mousePosition[0] = x;
        m_State->event->mousePosition[1] = y;
        BeginWindows(*m_State, true, true);
        BeginOnGUI(m_State->clip, *m_State->event);
        BeginGUIState(*m_State, &m_Registry);
        const std::string result = WindowCheck(method);
        EndGUIState(*m_State);
        EndOnGUI(m_State->clip, *m_State->event);
        BeginOnGUI(m_State->clip, *m_State->event);
        EndWindows(*m_State, true);
        EndOnGUI(m_State->clip, *m_State->event);
        return result;
    }
    static std::string WindowCheck(const char* method)
    {
        ScriptingObjectPtr result = ScriptingTestData::CallScriptCheck(ScriptsImage(), "ZanthGUIElementTests", "GUIWindowChecks",
                                                                       method, 0, [](ManagedArgumentList&) {});
        return result != nullptr ? ScriptingStringToUtf8(result) : "(null)";
    }
    void TearDown() override
    {
        GetSharedControlState()->hotControl = 0;
        GUIControlBindingsTest::TearDown();
    }
};

TEST_F(GUIWindowBindingsTest, AScriptsWindowRunsItsFunctionThroughTheManagedDelegateAndDragsByItsStrip)
{
    LogCapture log;
    EXPECT_EQ("(10 20 100 40) False", RunWithWindows("Open", InputEvent::kLayout, 0, 0));
    // The layout's windows turn ran the function once and refused the nested window. The test runtime
    // has no skin to make, so the window runs with none.
    EXPECT_EQ("ran 7 (0 0 0 0) False 0;", WindowCheck("Log"));
    EXPECT_EQ(1, log.Count("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it "
                           "in a OnGUI code path."));
    ASSERT_NE(nullptr, m_State->windows);
    ASSERT_EQ(1u, m_State->windows->windows.size());
    EXPECT_NE(kScriptingGCHandleNone, m_State->windows->windows[0]->function) << "a layout keeps the references";

    // A press on the strip, 5 pixels into the window: the window's drag takes the mouse and the event.
    RunWithWindows("Open", InputEvent::kLayout, 15, 25);
    RunWithWindows("Open", InputEvent::kMouseDown, 15, 25);
    EXPECT_NE(0, GetSharedControlState()->hotControl);
    EXPECT_EQ(InputEvent::kUsed, m_State->event->type);
    EXPECT_EQ(7, m_State->windows->focusedWindow);
    EXPECT_EQ(kScriptingGCHandleNone, m_State->windows->windows[0]->function) << "other events release them";
    WindowCheck("Log");

    // A throwing window function is logged and leaves the GUI state balanced.
    int failures = 0;
    {
        DeliveredLogCapture delivered;
        RunWithWindows("OpenThrowing", InputEvent::kLayout, 0, 0);
        for (const DeliveredLogEntry& entry : delivered.Entries())
            failures += entry.messageAndStackTrace.find("window 5 failed") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(1, failures);
    EXPECT_EQ(0, m_State->nesting);
    EXPECT_EQ(nullptr, m_State->windows->currentWindow);
}

TEST_F(GUIWindowBindingsTest, AModalWindowShowsThroughTheStateRowsAndKeepsTheFocus)
{
    EXPECT_EQ("(200 200 50 50) True", RunWithWindows("Modal", InputEvent::kLayout, 0, 0));
    ASSERT_NE(nullptr, m_State->windows->modalWindow);
    EXPECT_EQ(9, m_State->windows->modalWindow->id);
    EXPECT_EQ(-1, m_State->windows->focusedWindow) << "focusing another window is refused under a modal one";
    WindowCheck("Log");
}
} // namespace gui_element_binding_tests

namespace gui_element_binding_tests
{
const bool g_ScriptBehaviourClassesForTests = (AddCoreClassHookInstallerForTests(&TextAsset::InstallClassHooks),
                                               AddCoreClassHookInstallerForTests(&MonoScript::InstallClassHooks),
                                               AddCoreClassHookInstallerForTests(&MonoBehaviour::InstallClassHooks), true);
} // namespace gui_element_binding_tests
using gui_element_binding_tests::GUIDispatcherScriptTest;

TEST_F(GUIDispatcherScriptTest, ABehaviourRunsOnlyForTheDisplaysOfItsTargetAttribute)
{
    Add({.label = "first"});
    Add({.label = "targeted", .className = "TargetedJournalGUI"});
    const struct
    {
        int display;
        const char* journal;
    } cases[] = {
        {0, "first:Layout first:Repaint"},
        {1, "targeted:Layout targeted:Repaint"},
        {2, "targeted:Layout targeted:Repaint"},
        {3, ""},
    };
    for (const auto& c : cases)
    {
        Dispatch(InputEvent::kRepaint, false, c.display);
        EXPECT_EQ(c.journal, Journal()) << "display " << c.display;
    }
}

TEST_F(GUIDispatcherScriptTest, DepthsSetThroughTheScriptOrderInputAndRepaintWithTheWindowsBetweenPositiveDepthsAndTheRest)
{
    // Registered out of depth order: the order comes from the depths the layout call left.
    Add({.label = "front", .depth = -1});
    Add({.label = "back", .depth = 1, .windowID = 3});
    Add({.label = "middle", .depth = 0});
    Dispatch(InputEvent::kRepaint, false);
    // The windows' functions run after all layout calls; a repaint draws from the highest depth down,
    // the windows after the last listener above depth 0, so depth -1 lands over them.
    EXPECT_EQ("front:Layout back:Layout middle:Layout back/window:Layout "
              "back:Repaint back/window:Repaint middle:Repaint front:Repaint",
              Journal());

    // Input runs from the lowest depth up, the windows before the first listener above depth 0. A
    // press outside the window reaches everyone.
    EXPECT_EQ(InputEvent::kMouseDown, Dispatch(InputEvent::kMouseDown, true, 0, 200, 200));
    EXPECT_EQ("front:Layout back:Layout middle:Layout back/window:Layout "
              "front:MouseDown@200,200 middle:MouseDown@200,200 back:MouseDown@200,200",
              Journal());
    // A press on the window: its function has it before the listener whose turn the windows took,
    // and the window is focused. A window without controls leaves the event unused.
    EXPECT_EQ(InputEvent::kMouseDown, Dispatch(InputEvent::kMouseDown, true, 0, 20, 20));
    EXPECT_EQ("front:Layout back:Layout middle:Layout back/window:Layout "
              "front:MouseDown@20,20 middle:MouseDown@20,20 back/window:MouseDown back:MouseDown@20,20",
              Journal());
    const GUIWindowList* windows = GetIMGUIDispatcher()->GetSavedFocus(0).windows;
    ASSERT_NE(nullptr, windows);
    EXPECT_EQ(3, windows->focusedWindow);
}

TEST_F(GUIDispatcherScriptTest, TheFirstListenerToUseAnInputEventEndsTheWalk)
{
    Add({.label = "front", .depth = -1});
    Add({.label = "user", .depth = 0, .useMouseDowns = true});
    Add({.label = "back", .depth = 1});
    EXPECT_EQ(InputEvent::kUsed, Dispatch(InputEvent::kMouseDown, true, 0, 200, 200));
    EXPECT_EQ("front:Layout user:Layout back:Layout front:MouseDown@200,200 user:MouseDown@200,200", Journal());
}

TEST_F(GUIDispatcherScriptTest, ABehaviourWithoutLayoutGetsTheEventFirstAndNoLayoutCall)
{
    Add({.label = "laid", .depth = -1});
    Add({.label = "direct", .useMouseDowns = true, .layoutOff = true});
    const struct
    {
        int type;
        bool isInput;
        int endType;
        const char* journal;
    } cases[] = {
        // Used before the layout pass: the laid-out listener gets its layout call and no input.
        {InputEvent::kMouseDown, true, InputEvent::kUsed, "direct:MouseDown@5,5 laid:Layout"},
        {InputEvent::kMouseUp, true, InputEvent::kMouseUp, "direct:MouseUp laid:Layout laid:MouseUp"},
        {InputEvent::kRepaint, false, InputEvent::kRepaint, "direct:Repaint laid:Layout laid:Repaint"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.endType, Dispatch(c.type, c.isInput)) << c.journal;
        EXPECT_EQ(c.journal, Journal());
    }
}

TEST_F(GUIDispatcherScriptTest, TheQueuePassSkipsMouseMovesAndTakesOutTheUsedEvents)
{
    // The mouse-downs are used by a laid-out behaviour, then by one without layout beside a
    // laid-out one: either way they leave the queue.
    const struct
    {
        bool layoutOff;
        const char* journal;
    } cases[] = {
        {false, "user:Layout user:MouseDown@0,1 user:Layout user:KeyDown user:Layout user:MouseDown@30,1"},
        {true, "user:MouseDown@0,1 other:Layout user:KeyDown other:Layout other:KeyDown user:MouseDown@30,1 other:Layout"},
    };
    for (const auto& c : cases)
    {
        MonoBehaviour* user = Add({.label = "user", .useMouseDowns = true, .layoutOff = c.layoutOff});
        MonoBehaviour* other = c.layoutOff ? Add({.label = "other"}) : nullptr;
        InputEventQueue queue;
        const int types[] = {InputEvent::kMouseDown, InputEvent::kMouseMove, InputEvent::kKeyDown, InputEvent::kMouseDown};
        for (int i = 0; i < 4; ++i)
        {
            InputEvent event = MakeEvent(types[i], 0, 10.0f * i, 1.0f);
            queue.PushEvent(event);
            event.ReleaseBuffers();
        }
        GetIMGUIDispatcher()->ProcessInputEvents(queue, 1.0);
        EXPECT_EQ(c.journal, Journal());
        ASSERT_EQ(2, queue.Count()) << c.journal;
        EXPECT_EQ(InputEvent::kMouseMove, queue.GetEvent(0).type);
        EXPECT_EQ(InputEvent::kKeyDown, queue.GetEvent(1).type);
        for (MonoBehaviour* behaviour : {user, other})
            if (behaviour != nullptr)
                DestroyObjectWithRules(behaviour, false);
    }
}

TEST_F(GUIDispatcherScriptTest, ALockedCursorReachesScriptsFarOutsideEveryControl)
{
    Add({.label = "a"});
    m_Screen.SetLockCursor(kCursorLockLocked);
    Dispatch(InputEvent::kMouseDown, true, 0, 40, 50);
    m_Screen.SetLockCursor(kCursorLockNone);
    Dispatch(InputEvent::kMouseDown, true, 0, 40, 50);
    EXPECT_EQ("a:Layout a:MouseDown@-10000,-10000 a:Layout a:MouseDown@40,50", Journal());
}

TEST_F(GUIDispatcherScriptTest, AnOnGUIThatThrowsInsideAClipIsLoggedAndTheNextListenerSeesTheEventUntouched)
{
    Add({.label = "thrower", .depth = 0, .throwInsideClip = true});
    Add({.label = "next", .depth = 1});
    LogCapture log;
    int failures = 0;
    {
        DeliveredLogCapture delivered;
        EXPECT_EQ(InputEvent::kMouseDown, Dispatch(InputEvent::kMouseDown, true, 0, 120, 130));
        for (const DeliveredLogEntry& entry : delivered.Entries())
            failures += entry.messageAndStackTrace.find("thrower failed") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ("thrower:Layout next:Layout thrower:MouseDown@120,130 next:MouseDown@120,130", Journal());
    EXPECT_EQ(2, failures) << "once for the layout call, once for the press";
    EXPECT_EQ(0, log.Count("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)"));
    GUIDisplayState* state = GetGUIDisplayState(0);
    ASSERT_NE(nullptr, state);
    EXPECT_TRUE(state->clip.clips.empty());
    EXPECT_EQ(0, state->nesting);
}

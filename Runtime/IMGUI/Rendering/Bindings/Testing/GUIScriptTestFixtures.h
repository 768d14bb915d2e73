#pragma once
// Test support for the GUI's script interface under the real scripting runtime: the runtime with
// the tests' scripts (GUIElementBindingScripts.dll) and the GUI module around each case, and the
// module's dispatcher over real script behaviours on active game objects.

#include "Runtime/BaseClasses/BehaviourUpdateManager.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/IMGUI/GUIInterface.h"
#include "Runtime/IMGUI/Rendering/Bindings/GUIBindings.h"
#include "Runtime/IMGUI/Rendering/IMGUIDispatcher.h"
#include "Runtime/IMGUI/Rendering/IMGUIModule.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourClassesForTests.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Screen/ScreenManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gui_element_binding_tests
{
// The runtime with the engine assembly bound, the areas the GUI's managed code reaches registered
// (rendering for the screen and texture drawing, textures, area 17, the log) and the tests' scripts
// opened, loaded once; null when it cannot be.
inline MonoImage* ScriptsImage()
{
    static MonoImage* const image = ScriptingTestData::LoadRuntimeWithScripts("GUIElementBindingScripts.dll", [] {
        for (int i = 0; i < GetEngineScriptingBindingAreaCount(); ++i)
        {
            const int number = GetEngineScriptingBindingArea(i).number;
            if (number == 17)
                GetEngineScriptingBindingArea(i).registerArea();
        }
        InstallIMGUIScriptingBindings();
    });
    return image;
}

inline ScriptingObjectPtr WrapperOf(Object* object, const char* className)
{
    return CreateScriptingWrapperForObject(ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", className), object);
}

// Area 77 under the real runtime: the event rows over their records, the filters reading the state of
// the event's display, the master event the module makes current, the state rows, and the display
// targets read from a script's OnGUI attribute.
class GUIEventBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, ScriptsImage());
        InitializeIMGUIModule();
    }
    void TearDown() override { ShutdownIMGUIModule(); }

    static std::string Check(const char* method)
    {
        ScriptingObjectPtr result = ScriptingTestData::CallScriptCheck(ScriptsImage(), "ZanthGUIElementTests", "GUIEventChecks",
                                                                       method, 0, [](ManagedArgumentList&) {});
        return result != nullptr ? ScriptingStringToUtf8(result) : "(null)";
    }
};

// The module's dispatcher over real script behaviours on active game objects: every listener is a
// journal behaviour of the tests' scripts, registered by the behaviour itself when it is enabled.
class GUIDispatcherScriptTest : public GUIEventBindingsTest
{
protected:
    void SetUp() override
    {
        GUIEventBindingsTest::SetUp();
        InstallIMGUIBindingFunctions();
        m_Classes.Start();
        m_PreviousScreen = GetScreenManagerIfAny();
        SetScreenManager(&m_Screen);
        // Each test starts with an empty journal and leaves none.
        Journal();
    }
    void TearDown() override
    {
        SetScreenManager(m_PreviousScreen);
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectWithRules(gameObject, false);
        for (MonoScript* script : m_Scripts)
            DestroyObjectWithRules(script, false);
        Journal();
        m_Classes.End();
        GUIEventBindingsTest::TearDown();
    }

    struct Listener
    {
        const char* label;
        int depth = 0;
        bool useMouseDowns = false;
        bool layoutOff = false;
        int windowID = -1;
        bool throwInsideClip = false;
        const char* className = "JournalGUI";
    };

    // A behaviour of the tests' scripts of that class on a new active game object, registered with
    // the dispatcher by itself.
    MonoBehaviour* AddBehaviour(const char* label, const char* className)
    {
        GameObject* gameObject = GameObjectTestFixtures::NewGameObject(label, true);
        m_GameObjects.push_back(gameObject);
        ScriptingClassPtr klass = GetMonoRuntimeFunctions().mono_class_from_name(ScriptsImage(), "ZanthGUIElementTests", className);
        EXPECT_NE(nullptr, klass) << className;
        if (klass == nullptr)
            return nullptr;
        // Without a script manager no script is found by class: each behaviour brings its own.
        m_Scripts.push_back(CreateMonoScriptForClass(klass));
        std::string error;
        MonoBehaviour* behaviour =
            static_cast<MonoBehaviour*>(AddComponent(*gameObject, g_MonoBehaviourClassRecord.classID, klass, &error));
        EXPECT_TRUE(error.empty()) << error;
        return behaviour;
    }

    MonoBehaviour* Add(const Listener& listener)
    {
        MonoBehaviour* behaviour = AddBehaviour(listener.label, listener.className);
        if (behaviour == nullptr)
            return nullptr;
        ScriptingObjectPtr target = behaviour->GetCachedScriptingObject();
        ScriptingTestData::CallScriptCheck(ScriptsImage(), "ZanthGUIElementTests", "JournalGUIBase", "Configure", 7,
                                           [&](ManagedArgumentList& list) {
                                               list.AddManagedObject(target);
                                               list.AddString(listener.label);
                                               list.AddInt(listener.depth);
                                               list.AddBoolean(listener.useMouseDowns);
                                               list.AddBoolean(listener.layoutOff);
                                               list.AddInt(listener.windowID);
                                               list.AddBoolean(listener.throwInsideClip);
                                           });
        return behaviour;
    }

    // The journal since the last call, then emptied.
    static std::string Journal()
    {
        ScriptingObjectPtr result = ScriptingTestData::CallScriptCheck(ScriptsImage(), "ZanthGUIElementTests", "JournalGUIBase",
                                                                       "TakeJournal", 0, [](ManagedArgumentList&) {});
        return result != nullptr ? ScriptingStringToUtf8(result) : "(null)";
    }

    static InputEvent MakeEvent(int type, int display = 0, float x = 5.0f, float y = 5.0f)
    {
        InputEvent event(display);
        event.type = type;
        event.mousePosition[0] = x;
        event.mousePosition[1] = y;
        return event;
    }
    // One event through the dispatcher; the type it ended with.
    static int Dispatch(int type, bool isInput, int display = 0, float x = 5.0f, float y = 5.0f)
    {
        return Dispatch(MakeEvent(type, display, x, y), isInput);
    }
    static int Dispatch(InputEvent event, bool isInput)
    {
        GetIMGUIDispatcher()->DispatchGUIEvent(event, isInput);
        const int result = event.type;
        event.ReleaseBuffers();
        return result;
    }

    // The cursor's lock state lives on the screen.
    class Screen : public ScreenManager
    {
    public:
        int GetWidth() const override { return 800; }
        int GetHeight() const override { return 600; }
        int GetLockCursor() const override { return m_Lock; }
        void SetLockCursor(int mode) override { m_Lock = mode; }

    private:
        int m_Lock = kCursorLockNone;
    };
    Screen m_Screen;
    ScreenManager* m_PreviousScreen = nullptr;
    std::vector<GameObject*> m_GameObjects;
    std::vector<MonoScript*> m_Scripts;
    BehaviourClassesForTests m_Classes;
};
} // namespace gui_element_binding_tests

#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/IMGUI/GUIInterface.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace BehaviourTestSupport;

namespace
{
typedef std::vector<std::string> CallbackEntries;

const bool g_CameraClassForTests = (AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks), true);

// The render manager exists for these tests only; the behaviours join its list when enabled.
class RenderObjectListTest : public BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        ASSERT_EQ(nullptr, GetCameraManager());
        CreateRenderManager();
    }
    void TearDown() override
    {
        BehaviourTest::TearDown();
        DestroyRenderManager();
    }
};

TEST_F(RenderObjectListTest, TheEarliestReceiverRendersFirstAndStartsBeforeItsFirstCall)
{
    GameObject* first = MakeGameObject("First");
    GameObject* second = MakeGameObject("Second");
    GameObject* plain = MakeGameObject("Plain");
    AddBehaviour(*first, "RenderObjectFirst");
    AddBehaviour(*second, "RenderObjectSecond");
    AddBehaviour(*plain, "PlainUpdater");
    TakeJournal();
    ASSERT_TRUE(GetCameraManager()->HasRenderObjects());

    GetCameraManager()->InvokeOnRenderObject();
    EXPECT_EQ((CallbackEntries{"First.Start", "First.OnRenderObject", "Second.Start", "Second.OnRenderObject"}), TakeJournal());
    GetCameraManager()->InvokeOnRenderObject();
    EXPECT_EQ((CallbackEntries{"First.OnRenderObject", "Second.OnRenderObject"}), TakeJournal());
}

// A camera's script hears the cull, then the render's two notifications, in that order; an
// immediate destroy of the camera from the last is refused and the camera renders again.
TEST_F(RenderObjectListTest, AScriptHearsTheCameraEventsInOrderAndCannotDestroyTheCameraDuringThem)
{
    GameObject* gameObject = MakeGameObject("Camera");
    std::string error;
    Camera* camera = static_cast<Camera*>(AddComponent(*gameObject, g_CameraClassRecord.classID, nullptr, &error));
    ASSERT_NE(nullptr, camera) << error;
    const int32_t cameraID = camera->GetInstanceID();
    AddBehaviour(*gameObject, "CameraEventListener");
    SignalHandler() = [camera](const std::string&) { DestroyObjectWithRules(camera, false); };
    for (int frame = 0; frame < 2; ++frame)
    {
        TakeJournal();
        LogCapture log;
        GetCameraManager()->RenderScreenCameras(0);
        EXPECT_EQ((CallbackEntries{"OnPreCull", "OnPreRender", "OnPostRender"}), TakeJournal()) << frame;
        EXPECT_EQ(1, log.Count("Destroying object \"Camera\" is not allowed at this time.")) << frame;
        EXPECT_EQ(camera, Object::FindByInstanceID(cameraID)) << frame;
        EXPECT_EQ(0u, camera->GetHideFlags() & 64u) << frame;
    }
    SignalHandler() = nullptr;
}

TEST_F(RenderObjectListTest, DisablingDeactivatingOrDestroyingLeavesTheList)
{
    GameObject* first = MakeGameObject("First");
    GameObject* second = MakeGameObject("Second");
    MonoBehaviour* firstReceiver = AddBehaviour(*first, "RenderObjectFirst");
    AddBehaviour(*second, "RenderObjectSecond");
    GetCameraManager()->InvokeOnRenderObject();
    TakeJournal();

    firstReceiver->SetEnabled(false);
    GetCameraManager()->InvokeOnRenderObject();
    EXPECT_EQ((CallbackEntries{"Second.OnRenderObject"}), TakeJournal());

    // Enabled again it joins at the front.
    firstReceiver->SetEnabled(true);
    second->SetActive(false);
    GetCameraManager()->InvokeOnRenderObject();
    EXPECT_EQ((CallbackEntries{"First.OnRenderObject"}), TakeJournal());

    DestroyObjectWithRules(first, false);
    EXPECT_FALSE(GetCameraManager()->HasRenderObjects());
    GetCameraManager()->InvokeOnRenderObject();
    EXPECT_TRUE(TakeJournal().empty());
}

TEST_F(RenderObjectListTest, AReceiverDisabledDuringThePassBeforeItsTurnIsNotCalled)
{
    GameObject* first = MakeGameObject("First");
    GameObject* second = MakeGameObject("Second");
    // The second registers first, so it renders first; in its call it disables the first, which is
    // then skipped.
    AddBehaviour(*second, "RenderObjectSecond");
    MonoBehaviour* firstReceiver = AddBehaviour(*first, "RenderObjectFirst");
    GetCameraManager()->InvokeOnRenderObject();
    TakeJournal();
    SignalHandler() = [firstReceiver](const std::string& what) {
        if (what == "OnRenderObject")
            firstReceiver->SetEnabled(false);
    };
    GetCameraManager()->InvokeOnRenderObject();
    EXPECT_EQ((CallbackEntries{"Second.OnRenderObject"}), TakeJournal());
    SignalHandler() = nullptr;
}

TEST_F(RenderObjectListTest, NoRenderManagerMeansNoListAndNoCall)
{
    DestroyRenderManager();
    GameObject* first = MakeGameObject("First");
    MonoBehaviour* receiver = AddBehaviour(*first, "RenderObjectFirst");
    ASSERT_NE(nullptr, receiver);
    CreateRenderManager();
    EXPECT_FALSE(GetCameraManager()->HasRenderObjects());
    // Enabling again finds the manager.
    receiver->SetEnabled(false);
    receiver->SetEnabled(true);
    EXPECT_TRUE(GetCameraManager()->HasRenderObjects());
}

// A GUI module as the behaviours reach it: it keeps its listeners in a list of its own and records
// what it is asked.
class RecordingGUI final : public GUIInterface
{
public:
    RecordingGUI()
    {
        listeners.prev = &listeners;
        listeners.next = &listeners;
    }
    ~RecordingGUI()
    {
        while (listeners.next != &listeners)
            BehaviourUpdateManager::RemoveBehaviour(*listeners.next);
    }
    ScriptingClassPtr GetGUIStyleClass() override { return nullptr; }
    void ClearDeveloperConsole() override {}
    void SetDeveloperConsoleVisible(bool) override {}
    bool GetDeveloperConsoleVisible() override { return false; }

    bool InvokeOnGUI(int display, ControlIDRegistry* state, int layoutMode, int skinMode, ScriptingMethodPtr method,
                     int32_t instanceID) override
    {
        calls.push_back(Call{display, state, layoutMode, skinMode, method, instanceID});
        return answer != 0;
    }
    void RegisterOnGUIListener(BehaviourListNode& node) override
    {
        node.prev = listeners.prev;
        node.next = &listeners;
        listeners.prev->next = &node;
        listeners.prev = &node;
    }
    int32_t GetGUITargetDisplayMask(ScriptingClassPtr scriptClass) override
    {
        askedClasses.push_back(scriptClass);
        return mask;
    }

    std::vector<Behaviour*> Listeners() const
    {
        std::vector<Behaviour*> owners;
        for (const BehaviourListNode* node = listeners.next; node != &listeners; node = node->next)
            owners.push_back(node->owner);
        return owners;
    }

    struct Call
    {
        int display;
        ControlIDRegistry* state;
        int layoutMode;
        int skinMode;
        ScriptingMethodPtr method;
        int32_t instanceID;
    };
    BehaviourListNode listeners;
    std::vector<Call> calls;
    std::vector<ScriptingClassPtr> askedClasses;
    int answer = 1;
    int32_t mask = 6;
};

// Installs a recording module interface for the test and puts the previous one back afterwards.
template<class Interface, class Recording, Interface* (*GetModule)(), void (*SetModule)(Interface*)>
class RecordingModuleTest : public BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        m_Previous = GetModule();
        SetModule(&m_Module);
    }
    void TearDown() override
    {
        BehaviourTest::TearDown();
        SetModule(m_Previous);
    }

    Recording m_Module;
    Interface* m_Previous = nullptr;
};

class GUIListTest : public RecordingModuleTest<GUIInterface, RecordingGUI, &GetGUIInterface, &SetGUIInterface>
{
protected:
    RecordingGUI& m_GUI = m_Module;
};

TEST_F(GUIListTest, AnOnGUIBehaviourJoinsTheListWithTheClassTargetMaskAndLeavesItWhenDisabled)
{
    GameObject* gameObject = MakeGameObject("Menu");
    MonoBehaviour* receiver = AddBehaviour(*gameObject, "GUIReceiver");
    AddBehaviour(*gameObject, "PlainUpdater");
    ASSERT_NE(nullptr, receiver);
    EXPECT_EQ(std::vector<Behaviour*>{receiver}, m_GUI.Listeners());
    EXPECT_EQ(std::vector<ScriptingClassPtr>{BehaviourClass("GUIReceiver")}, m_GUI.askedClasses);
    EXPECT_EQ(6, receiver->GetGUITargetMask());

    receiver->SetEnabled(false);
    EXPECT_TRUE(m_GUI.Listeners().empty());
    receiver->SetEnabled(true);
    EXPECT_EQ(std::vector<Behaviour*>{receiver}, m_GUI.Listeners());
}

TEST_F(GUIListTest, TheGUICallStartsTheBehaviourAndPassesItsValuesThrough)
{
    GameObject* gameObject = MakeGameObject("Menu");
    MonoBehaviour* receiver = AddBehaviour(*gameObject, "GUIReceiver");
    MonoBehaviour* plain = AddBehaviour(*gameObject, "PlainUpdater");
    TakeJournal();
    m_GUI.answer = 1;
    EXPECT_EQ(1, receiver->CallOnGUI(1, 0, 3));
    EXPECT_EQ((CallbackEntries{"GUIReceiver.Start"}), TakeJournal());
    ASSERT_EQ(1u, m_GUI.calls.size());
    const RecordingGUI::Call& call = m_GUI.calls[0];
    EXPECT_EQ(3, call.display);
    EXPECT_EQ(1, call.layoutMode);
    EXPECT_EQ(0, call.skinMode);
    EXPECT_EQ(&receiver->GetOrCreateControlIDRegistry(), call.state);
    EXPECT_EQ(receiver->FindMethod("OnGUI").method, call.method);
    EXPECT_EQ(receiver->GetInstanceID(), call.instanceID);

    // The answer is the interface's; Start runs once.
    m_GUI.answer = 0;
    EXPECT_EQ(0, receiver->CallOnGUI(0, 2, 0));
    EXPECT_TRUE(TakeJournal().empty());
    ASSERT_EQ(2u, m_GUI.calls.size());
    EXPECT_EQ(2, m_GUI.calls[1].skinMode);
    EXPECT_EQ(m_GUI.calls[0].state, m_GUI.calls[1].state);

    // No OnGUI: nothing is called.
    m_GUI.answer = 1;
    EXPECT_EQ(0, plain->CallOnGUI(1, 0, 0));
    EXPECT_EQ(2u, m_GUI.calls.size());
}

TEST_F(GUIListTest, WithoutTheGUIModuleTheBehaviourSaysSoAndIsNeverCalled)
{
    SetGUIInterface(nullptr);
    GameObject* gameObject = MakeGameObject("Menu");
    MonoBehaviour* receiver = nullptr;
    {
        ConsoleCapture console;
        receiver = AddBehaviour(*gameObject, "GUIReceiver");
        EXPECT_EQ(std::string(MonoBehaviourMessages::kOnGUIStripped), console.Output());
    }
    ASSERT_NE(nullptr, receiver);
    EXPECT_EQ(1, receiver->GetGUITargetMask());
    EXPECT_EQ(0, receiver->CallOnGUI(1, 0, 0));
    EXPECT_TRUE(m_GUI.askedClasses.empty());
    EXPECT_TRUE(m_GUI.calls.empty());
}

// An audio module with script filters: each filter is one record; what it is asked is logged.
class RecordingAudio final : public AudioInterface
{
public:
    void SetApplicationPause(bool) override {}
    void StopVideoTextures() override {}

    AudioCustomFilter* CreateCustomFilter(MonoBehaviour& behaviour) override
    {
        log.push_back("create");
        owner = &behaviour;
        return reinterpret_cast<AudioCustomFilter*>(&filterRecord);
    }
    AudioFilterDSP* GetCustomFilterDSP(AudioCustomFilter& filter) override
    {
        log.push_back(IsOurs(filter) ? "dsp" : "dsp of a stranger");
        dspMade = true;
        return reinterpret_cast<AudioFilterDSP*>(&dspRecord);
    }
    AudioFilterDSP* GetExistingCustomFilterDSP(AudioCustomFilter& filter) override
    {
        log.push_back(IsOurs(filter) ? "existing dsp" : "existing dsp of a stranger");
        return dspMade ? reinterpret_cast<AudioFilterDSP*>(&dspRecord) : nullptr;
    }
    void DestroyCustomFilter(AudioCustomFilter* filter) override
    {
        log.push_back(filter == nullptr ? "destroy null" : IsOurs(*filter) ? "destroy" : "destroy a stranger");
    }
    int SetDSPBypass(AudioFilterDSP& dsp, bool bypass) override
    {
        log.push_back(std::string(&dsp == reinterpret_cast<AudioFilterDSP*>(&dspRecord) ? "bypass " : "bypass stranger ") +
                      (bypass ? "on" : "off"));
        return 0;
    }

    bool IsOurs(AudioCustomFilter& filter) const { return &filter == reinterpret_cast<const AudioCustomFilter*>(&filterRecord); }

    int filterRecord = 0;
    int dspRecord = 0;
    bool dspMade = false;
    MonoBehaviour* owner = nullptr;
    std::vector<std::string> log;
};

class AudioFilterTest : public RecordingModuleTest<AudioInterface, RecordingAudio, &GetAudioInterface, &SetAudioInterface>
{
protected:
    RecordingAudio& m_Audio = m_Module;
};

TEST_F(AudioFilterTest, AFilterScriptGetsItsFilterWhenEnabledBypassedWhenDisabledAndDestroyedWithIt)
{
    GameObject* gameObject = MakeGameObject("Speaker");
    MonoBehaviour* receiver = AddBehaviour(*gameObject, "AudioFilterReceiver");
    ASSERT_NE(nullptr, receiver);
    EXPECT_TRUE(receiver->HasAudioFilterRead());
    EXPECT_EQ(receiver, m_Audio.owner);
    EXPECT_EQ((CallbackEntries{"create", "dsp", "bypass off"}), m_Audio.log);
    m_Audio.log.clear();

    EXPECT_EQ(reinterpret_cast<AudioFilterDSP*>(&m_Audio.dspRecord), receiver->GetExistingAudioFilterDSP());
    receiver->SetEnabled(false);
    EXPECT_EQ((CallbackEntries{"existing dsp", "dsp", "bypass on"}), m_Audio.log);
    m_Audio.log.clear();

    DestroyObjectWithRules(gameObject, false);
    ASSERT_FALSE(m_Audio.log.empty());
    EXPECT_EQ("destroy", m_Audio.log.back());
    EXPECT_EQ(1, std::count(m_Audio.log.begin(), m_Audio.log.end(), std::string("destroy")));
}

TEST_F(AudioFilterTest, NoFilterWithoutTheMethodAnActiveObjectOrTheModule)
{
    GameObject* plainObject = MakeGameObject("Plain");
    MonoBehaviour* plain = AddBehaviour(*plainObject, "PlainUpdater");
    ASSERT_NE(nullptr, plain);
    EXPECT_FALSE(plain->HasAudioFilterRead());
    EXPECT_EQ(nullptr, plain->GetAudioFilterDSP());
    EXPECT_EQ(nullptr, plain->GetExistingAudioFilterDSP());

    GameObject* hidden = MakeGameObject("Hidden", false);
    MonoBehaviour* receiver = AddBehaviour(*hidden, "AudioFilterReceiver");
    ASSERT_NE(nullptr, receiver);
    EXPECT_EQ(nullptr, receiver->GetAudioFilterDSP());
    EXPECT_TRUE(m_Audio.log.empty());

    SetAudioInterface(nullptr);
    hidden->SetActive(true);
    EXPECT_EQ(nullptr, receiver->GetAudioFilterDSP());
    EXPECT_TRUE(m_Audio.log.empty());
    SetAudioInterface(&m_Audio);
    // Made on the first request of an enabled script on an active object.
    EXPECT_EQ(reinterpret_cast<AudioFilterDSP*>(&m_Audio.dspRecord), receiver->GetAudioFilterDSP());
    EXPECT_EQ((CallbackEntries{"create", "dsp"}), m_Audio.log);
}

// Behaviours with OnRenderImage become filters of the camera on their game object.
class ImageFilterTest : public BehaviourTest
{
protected:
    Camera* AddCamera(GameObject& gameObject)
    {
        // The camera's required Transform is not part of this program.
        Component* added = AddComponentWithoutChecks(gameObject, g_CameraClassRecord.classID);
        EXPECT_TRUE(added != nullptr && added->IsDerivedFrom(g_CameraClassRecord));
        return static_cast<Camera*>(added);
    }

    struct FilterState
    {
        Object* object;
        bool transformsToLDR;
        bool opaque;
        bool operator==(const FilterState& other) const
        {
            return object == other.object && transformsToLDR == other.transformsToLDR && opaque == other.opaque;
        }
    };
    static std::vector<FilterState> Filters(const Camera& camera)
    {
        std::vector<FilterState> states;
        for (const dynamic_array<ImageFilter>* list :
             {&camera.GetImageFilters().GetAfterOpaqueFilters(), &camera.GetImageFilters().GetFinalFilters()})
        {
            for (const ImageFilter& filter : *list)
            {
                EXPECT_EQ(&MonoBehaviour::RenderImageFilter, filter.callback);
                states.push_back(FilterState{filter.userData, filter.transformsToLDR, filter.afterOpaque});
            }
        }
        return states;
    }
    // One pass of the camera's chain with no temporaries: every filter reads and writes the back buffer.
    static void RunPass(Camera& camera, bool afterOpaque)
    {
        GraphicsCaps& caps = *GetGraphicsCaps();
        const int saved = caps.npotRenderTextureSupport;
        caps.npotRenderTextureSupport = 2;
        ShaderPassContext context(false);
        camera.GetImageFilters().RenderFilterPass(context, nullptr, false, afterOpaque, false, false);
        caps.npotRenderTextureSupport = saved;
    }
};

TEST_F(ImageFilterTest, AnEnabledFilterScriptIsAddedOnceWithItsAttributesAndRemovedWhenDisabled)
{
    GameObject* gameObject = MakeGameObject("Main Camera");
    Camera* camera = AddCamera(*gameObject);
    ASSERT_NE(nullptr, camera);
    MonoBehaviour* plain = AddBehaviour(*gameObject, "ImageFilterPlain");
    MonoBehaviour* flagged = AddBehaviour(*gameObject, "ImageFilterFlagged");
    MonoBehaviour* toLDR = AddBehaviour(*gameObject, "ImageFilterLDR");
    AddBehaviour(*gameObject, "PlainUpdater");
    ASSERT_TRUE(plain != nullptr && flagged != nullptr && toLDR != nullptr);
    EXPECT_EQ((std::vector<FilterState>{{flagged, true, true}, {plain, false, false}, {toLDR, true, false}}), Filters(*camera));
    // A second registration replaces the first: the pair stays listed once.
    EXPECT_TRUE(plain->RegisterImageEffect());
    EXPECT_EQ((std::vector<FilterState>{{flagged, true, true}, {plain, false, false}, {toLDR, true, false}}), Filters(*camera));

    plain->SetEnabled(false);
    EXPECT_EQ((std::vector<FilterState>{{flagged, true, true}, {toLDR, true, false}}), Filters(*camera));
    // Enabled again, it takes its component's place, not the end.
    plain->SetEnabled(true);
    EXPECT_EQ((std::vector<FilterState>{{flagged, true, true}, {plain, false, false}, {toLDR, true, false}}), Filters(*camera));
}

TEST_F(ImageFilterTest, TheCameraCallsTheFiltersOfThePassAfterTheirStart)
{
    GameObject* gameObject = MakeGameObject("Main Camera");
    Camera* camera = AddCamera(*gameObject);
    ASSERT_NE(nullptr, camera);
    AddBehaviour(*gameObject, "ImageFilterPlain");
    AddBehaviour(*gameObject, "ImageFilterFlagged");
    TakeJournal();
    RunPass(*camera, true);
    EXPECT_EQ((CallbackEntries{"Flagged.OnRenderImage"}), TakeJournal());
    RunPass(*camera, false);
    EXPECT_EQ((CallbackEntries{"Filter.Start", "OnRenderImage null null"}), TakeJournal());
    RunPass(*camera, false);
    EXPECT_EQ((CallbackEntries{"OnRenderImage null null"}), TakeJournal());
}

TEST_F(ImageFilterTest, NoCameraOrNoOnRenderImageRegistersNothing)
{
    GameObject* bare = MakeGameObject("Bare");
    MonoBehaviour* filter = AddBehaviour(*bare, "ImageFilterPlain");
    ASSERT_NE(nullptr, filter);
    EXPECT_FALSE(filter->RegisterImageEffect());

    GameObject* withCamera = MakeGameObject("Camera");
    Camera* camera = AddCamera(*withCamera);
    ASSERT_NE(nullptr, camera);
    MonoBehaviour* plain = AddBehaviour(*withCamera, "PlainUpdater");
    ASSERT_NE(nullptr, plain);
    EXPECT_FALSE(plain->RegisterImageEffect());
    EXPECT_TRUE(camera->GetImageFilters().IsEmpty());
}

// Native filters: each records its object; the first removes the second.
std::vector<Object*>& NativeFilterCalls()
{
    static std::vector<Object*> calls;
    return calls;
}

Camera*& NativeFilterCamera()
{
    static Camera* camera = nullptr;
    return camera;
}

Object*& NativeFilterToRemove()
{
    static Object* object = nullptr;
    return object;
}

void RecordNativeFilter(Object* object, Object*, Object*)
{
    NativeFilterCalls().push_back(object);
}

void RemoveOtherNativeFilter(Object* object, Object* source, Object* destination)
{
    RecordNativeFilter(object, source, destination);
    NativeFilterCamera()->RemoveImageFilter(ImageFilter{NativeFilterToRemove(), &RecordNativeFilter, false, false});
}

TEST_F(ImageFilterTest, AFilterRemovedByAnEarlierOneFinishesThePassAndIsGoneInTheNext)
{
    GameObject* gameObject = MakeGameObject("Main Camera");
    Camera* camera = AddCamera(*gameObject);
    ASSERT_NE(nullptr, camera);
    NativeFilterCalls().clear();
    NativeFilterCamera() = camera;
    GameObject* first = MakeGameObject("First");
    GameObject* second = MakeGameObject("Second");
    NativeFilterToRemove() = second;
    camera->AddImageFilter(ImageFilter{first, &RemoveOtherNativeFilter, false, false});
    camera->AddImageFilter(ImageFilter{second, &RecordNativeFilter, false, false});
    // The same object with another handler is a filter of its own.
    camera->AddImageFilter(ImageFilter{first, &RecordNativeFilter, false, false});
    EXPECT_EQ(3u, camera->GetImageFilters().GetFinalFilters().size());
    RunPass(*camera, false);
    EXPECT_EQ((std::vector<Object*>{first, second, first}), NativeFilterCalls());
    EXPECT_EQ(2u, camera->GetImageFilters().GetFinalFilters().size());
    NativeFilterCalls().clear();
    RunPass(*camera, false);
    EXPECT_EQ((std::vector<Object*>{first, first}), NativeFilterCalls());
    NativeFilterCamera() = nullptr;
    NativeFilterToRemove() = nullptr;
}
} // namespace

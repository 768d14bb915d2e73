#include "Runtime/IMGUI/Rendering/IMGUIModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/IMGUI/ControlIDRegistry.h"
#include "Runtime/IMGUI/GUIInterface.h"
#include "Runtime/IMGUI/Rendering/Bindings/GUIBindings.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/IMGUI/Rendering/IMGUIDispatcher.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/GUIBindingFunctions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Authorization/UserAuthorization.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Startup/GlobalCallbacks.h"

namespace
{
const char kEngineNamespace[] = "ZanthEngine";
// The member whose target displays GetGUITargetAttrValue reads.
const char kOnGUIMethodName[] = "OnGUI";
constexpr int32_t kAllTargetsUnknown = -1;
constexpr int32_t kFirstDisplayOnly = 1;

class IMGUIModuleInterface final : public GUIInterface
{
public:
    bool InvokeOnGUI(int display, ControlIDRegistry* registry, int layoutMode, int skinMode, ScriptingMethodPtr method,
                     int32_t instanceID) override;
    void RegisterOnGUIListener(BehaviourListNode& node) override
    {
        if (IMGUIDispatcher* dispatcher = GetIMGUIDispatcher())
            dispatcher->RegisterOnGUIListener(node);
    }
    ScriptingClassPtr GetGUIStyleClass() override { return GetIMGUIManagedHooks().styleClass; }
    void ClearDeveloperConsole() override {}
    void SetDeveloperConsoleVisible(bool visible) override { (void)visible; }
    bool GetDeveloperConsoleVisible() override { return false; }
    int32_t GetGUITargetDisplayMask(ScriptingClassPtr scriptClass) override;

    ~IMGUIModuleInterface() = default;
};

struct IMGUIModuleGlobals
{
    IMGUIModuleInterface* interface;
    IMGUIManagedHooks* hooks;
    bool registered;
    bool hookCallbacksRegistered;
};
constinit IMGUIModuleGlobals g_IMGUIModule = {};

ScriptingClassPtr FindEngineClass(const char* name)
{
    const ScriptingEngineAssembly* assembly = GetScriptingEngineAssembly();
    if (assembly == nullptr || assembly->image == nullptr)
        return nullptr;
    return GetMonoRuntimeFunctions().mono_class_from_name(assembly->image, kEngineNamespace, name);
}

bool EngineAssemblyLoaded()
{
    const ScriptingEngineAssembly* assembly = GetScriptingEngineAssembly();
    return assembly != nullptr && assembly->image != nullptr;
}

ScriptingMethodPtr FindEngineClassMethod(const char* className, const char* methodName)
{
    ScriptingClassPtr klass = FindEngineClass(className);
    return klass != nullptr ? GetMonoRuntimeFunctions().mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
}

void BuildIMGUIManagedHooks()
{
    if (g_IMGUIModule.hooks == nullptr)
        g_IMGUIModule.hooks = ZANTH_NEW(IMGUIManagedHooks, kMemScriptManager)();
    IMGUIManagedHooks& hooks = *g_IMGUIModule.hooks;
    hooks.makeMasterEventCurrent = FindEngineClassMethod("Event", "Internal_MakeMasterEventCurrent");
    hooks.callWindowDelegate = FindEngineClassMethod("GUI", "CallWindowDelegate");
    hooks.skinClass = FindEngineClass("GUISkin");
    hooks.styleClass = FindEngineClass("GUIStyle");
    hooks.getGUITargetAttrValue = FindEngineClassMethod("GUITargetAttribute", "GetGUITargetAttrValue");
    hooks.endGUIFromException = FindEngineClassMethod("GUIUtility", "EndGUIFromException");
    hooks.beginGUI = FindEngineClassMethod("GUIUtility", "BeginGUI");
    hooks.endGUI = FindEngineClassMethod("GUIUtility", "EndGUI");
    hooks.rectOffsetClass = FindEngineClass("RectOffset");
    hooks.sliderStateClass = FindEngineClass("SliderState");
}

void ReleaseIMGUIManagedHooks()
{
    if (g_IMGUIModule.hooks != nullptr)
        ZANTH_DELETE(g_IMGUIModule.hooks, kMemScriptManager);
    g_IMGUIModule.hooks = nullptr;
}

// A static engine method with int arguments; false when it is missing or threw (the throw logged).
bool CallIntHook(ScriptingMethodPtr method, const int32_t* values, int count)
{
    if (method == nullptr)
        return false;
    ManagedMethodCall call;
    call.InitFromMethod(method);
    for (int i = 0; i < count; ++i)
        call.arguments.AddInt(values[i]);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
    return exception == nullptr;
}

void MakeMasterEventCurrent(int displayIndex)
{
    const int32_t argument = displayIndex;
    CallIntHook(GetIMGUIManagedHooks().makeMasterEventCurrent, &argument, 1);
}

void SendMouseMoved()
{
    const ScriptingMethod method = GetCoreManagedClasses().sendMouseEvents_SetMouseMoved;
    if (method.IsNull())
        return;
    ManagedMethodCall call;
    call.Init(method);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
}

// The script behaviours as the dispatcher's listeners: only behaviours with an OnGUI register, so
// every listener node's owner is a MonoBehaviour.
MonoBehaviour* AsMonoBehaviour(Behaviour* behaviour)
{
    return static_cast<MonoBehaviour*>(behaviour);
}

bool CallBehaviourOnGUI(Behaviour* behaviour, int layoutMode, int skinMode, int display)
{
    return AsMonoBehaviour(behaviour)->CallOnGUI(layoutMode, skinMode, display) != 0;
}

ControlIDRegistry* GetBehaviourRegistry(Behaviour* behaviour)
{
    return &AsMonoBehaviour(behaviour)->GetOrCreateControlIDRegistry();
}

bool BehaviourUsesGUILayout(Behaviour* behaviour)
{
    return AsMonoBehaviour(behaviour)->GetUseGUILayout();
}

int32_t BehaviourDisplayMask(Behaviour* behaviour)
{
    return AsMonoBehaviour(behaviour)->GetGUITargetMask();
}

// The dialog counts only while it is a script behaviour: that is what has a GUI operation.
Behaviour* FindAuthorizationDialog()
{
    Component* dialog = UpdateUserAuthorizationDialog();
    if (dialog == nullptr || !dialog->IsDerivedFrom(g_MonoBehaviourClassRecord))
        return nullptr;
    return static_cast<MonoBehaviour*>(dialog);
}

constexpr GUIListenerOperations kScriptBehaviourListeners = {&CallBehaviourOnGUI, &GetBehaviourRegistry,
                                                             &BehaviourUsesGUILayout, &BehaviourDisplayMask,
                                                             &FindAuthorizationDialog};

bool IMGUIModuleInterface::InvokeOnGUI(int display, ControlIDRegistry* registry, int layoutMode, int skinMode,
                                       ScriptingMethodPtr method, int32_t instanceID)
{
    GUIDisplayState* state = GetGUIDisplayState(display);
    Object* object = Object::FindByInstanceID(instanceID);
    if (state == nullptr || object == nullptr || method == nullptr)
        return false;
    const ScriptingObjectPtr instance = object->GetCachedScriptingObject();
    if (instance == nullptr)
        return false;

    BeginOnGUI(state->clip, *state->event);
    BeginGUIState(*state, registry);
    const IMGUIManagedHooks& hooks = GetIMGUIManagedHooks();
    const int32_t beginArguments[] = {skinMode, instanceID, layoutMode};
    CallIntHook(hooks.beginGUI, beginArguments, 3);

    ManagedMethodCall call;
    call.InitWithTarget(instance, ScriptingMethod{method, true});
    call.contextInstanceID = instanceID;
    call.logException = false;
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);

    if (exception != nullptr)
    {
        // The managed side decides whether the throw was its own way out of the GUI (true) or a
        // fault to report.
        bool handled = false;
        if (hooks.endGUIFromException != nullptr)
        {
            ManagedMethodCall end;
            end.InitFromMethod(hooks.endGUIFromException);
            end.arguments.AddObject(exception);
            end.logException = false;
            ScriptingObjectPtr endException = nullptr;
            handled = end.InvokeBoolean(endException);
        }
        // Clips the throw skipped popping are no imbalance of the script's own; the mouse they
        // moved into their coordinates goes back to the screen's for the next listener.
        ClearClipStack(state->clip);
        RestoreEventMouse(state->clip, *state->event);
        EndGUIState(*state);
        if (!handled)
        {
            LogManagedException(exception, instanceID, "");
            return false;
        }
        return state->event->type == InputEvent::kUsed;
    }

    const int32_t endArgument = layoutMode;
    CallIntHook(hooks.endGUI, &endArgument, 1);
    EndGUIState(*state);
    EndOnGUI(state->clip, *state->event);
    return state->event->type == InputEvent::kUsed;
}

int32_t IMGUIModuleInterface::GetGUITargetDisplayMask(ScriptingClassPtr scriptClass)
{
    const ScriptingMethodPtr method = GetIMGUIManagedHooks().getGUITargetAttrValue;
    if (method == nullptr || scriptClass == nullptr)
        return kFirstDisplayOnly;
    ManagedMethodCall call;
    call.InitFromMethod(method);
    call.arguments.AddManagedObject(ScriptingClassGetTypeObject(scriptClass));
    call.arguments.AddString(kOnGUIMethodName);
    call.logException = false;
    ScriptingObjectPtr exception = nullptr;
    const int32_t mask = call.InvokeInt(exception);
    if (exception != nullptr || mask == kAllTargetsUnknown)
        return kFirstDisplayOnly;
    return mask;
}
} // namespace

const IMGUIManagedHooks& GetIMGUIManagedHooks()
{
    // Before the engine assembly is loaded there is nothing to find; a record built then would stay
    // empty until the next domain reload, so none is kept.
    static constexpr IMGUIManagedHooks kNoHooks = {};
    if (g_IMGUIModule.hooks == nullptr && !EngineAssemblyLoaded())
        return kNoHooks;
    if (g_IMGUIModule.hooks == nullptr)
    {
        BuildIMGUIManagedHooks();
        if (!g_IMGUIModule.hookCallbacksRegistered)
        {
            g_IMGUIModule.hookCallbacksRegistered = true;
            RegisterInitCleanupCallbacks(&BuildIMGUIManagedHooks, &ReleaseIMGUIManagedHooks);
        }
    }
    return *g_IMGUIModule.hooks;
}

GUIInterface& GetIMGUIModuleInterface()
{
    static_assert(sizeof(IMGUIModuleInterface) == sizeof(void*), "the interface holds nothing but its table");
    if (g_IMGUIModule.interface == nullptr)
        g_IMGUIModule.interface = ZANTH_NEW(IMGUIModuleInterface, kMemEditorGui)();
    return *g_IMGUIModule.interface;
}

void RegisterIMGUIModule()
{
    if (g_IMGUIModule.registered)
        return;
    g_IMGUIModule.registered = true;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterIMGUIBindings);
    callbacks.moduleInitialize.Register(&InitializeIMGUIModule);
    callbacks.moduleCleanup.Register(&ShutdownIMGUIModule);
}

void RegisterIMGUIBindings()
{
    InstallIMGUIScriptingBindings();
    InstallIMGUIBindingFunctions();
}

void InitializeIMGUIModule()
{
    SetGUIInterface(&GetIMGUIModuleInterface());
    CreateIMGUIDispatcher(kScriptBehaviourListeners);
    SetMakeMasterEventCurrentFunction(&MakeMasterEventCurrent);
    GetIMGUIDispatcher()->SetMouseMovedFunction(&SendMouseMoved);
}

void ShutdownIMGUIModule()
{
    SetMakeMasterEventCurrentFunction(nullptr);
    DestroyIMGUIDispatcher();
    if (g_IMGUIModule.interface != nullptr)
    {
        if (GetGUIInterface() == g_IMGUIModule.interface)
            SetGUIInterface(nullptr);
        ZANTH_DELETE(g_IMGUIModule.interface, kMemEditorGui);
        g_IMGUIModule.interface = nullptr;
    }
    GetGUIBindingFunctions() = GUIBindingFunctions{};
}

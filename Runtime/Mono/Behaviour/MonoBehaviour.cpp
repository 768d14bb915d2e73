#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LoadedObjectQueue.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/IMGUI/ControlIDRegistry.h"
#include "Runtime/IMGUI/GUIInterface.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/Behaviour/Coroutine.h"
#include "Runtime/Mono/Behaviour/LiveObjectMarkingBehaviours.h"
#include "Runtime/Mono/Behaviour/MonoBehaviourBindings.h"
#include "Runtime/Mono/Behaviour/LoadOrderTable.h"
#include "Runtime/Mono/Behaviour/MonoBehaviourEnabledBinding.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedAttributeManager.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectModel.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstdarg>
#include <cstdio>

using namespace MonoBehaviourMessages;

namespace
{
// The delayed Start call: 10 seconds in the past on the fixed clock, so that it runs at the first
// delayed-call pass of positions 27, 43, 53 or 66 that begins after the scheduling.
constexpr float kDelayedStartDelay = -10.0f;
constexpr int kDelayedStartModes = DelayedCallFixedStepPass | DelayedCallFramePass | DelayedCallEarlyPass;

void LogAgainst(const std::string& text, uint32_t mode, const Object* context)
{
    EmitLogMessage(text.c_str(), 0, "", 0, mode, context != nullptr ? context->GetInstanceID() : 0, 0, 0);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[5120];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return text;
}

// The MonoScript object of an id: looked up, and loaded when it is not in memory. Anything that is
// not a MonoScript does not resolve.
MonoScript* ResolveScript(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(g_MonoScriptClassRecord))
        return nullptr;
    return static_cast<MonoScript*>(object);
}

// The MonoScript of an id when it is already in memory; never loads.
MonoScript* ScriptInMemory(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = nullptr;
    LockObjectMutex();
    if (const InstanceIDMap* map = GetInstanceIDMap())
        object = map->Find(instanceID);
    UnlockObjectMutex();
    if (object == nullptr || !object->IsDerivedFrom(g_MonoScriptClassRecord))
        return nullptr;
    return static_cast<MonoScript*>(object);
}

bool IsScriptableObjectType(int32_t type)
{
    return type == kScriptTypeScriptableObject || type == kScriptTypeEditorScriptableObject;
}

void UnlinkNode(BehaviourListNode& node)
{
    if (node.IsLinked())
        BehaviourUpdateManager::RemoveBehaviour(node);
}

// The object model's behaviour services.
ScriptingClassPtr ObjectModelScriptClass(const Object* behaviour)
{
    return MonoBehaviourGetScriptClass(static_cast<const MonoBehaviour*>(behaviour));
}

bool ObjectModelIsBeingDestroyed(const Object* behaviour);

// The persistent manager's produced-script binder: only behaviours have a script to bind.
void BindProducedObject(Object& produced, int32_t scriptInstanceID)
{
    if (produced.IsDerivedFrom(g_MonoBehaviourClassRecord))
        static_cast<MonoBehaviour&>(produced).BindProducedScript(scriptInstanceID);
}

void ObjectModelSetScript(Object* behaviour, int32_t scriptInstanceID, ScriptingClassPtr klass)
{
    MonoBehaviour* target = static_cast<MonoBehaviour*>(behaviour);
    if (scriptInstanceID != 0)
        target->SetScript(scriptInstanceID, nullptr);
    else
        target->SetScriptFromClass(klass, nullptr);
}

void ObjectModelSetupForClone(Object* clone, Object* source)
{
    static_cast<MonoBehaviour*>(clone)->CopyScriptFrom(*static_cast<MonoBehaviour*>(source));
}

void ReleaseInstanceOf(Object& behaviour)
{
    static_cast<MonoBehaviour&>(behaviour).ReleaseInstance();
}
}

// ---------------------------------------------------------------------------------------------
// Construction and class registration

MonoBehaviour::MonoBehaviour(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Script(0), m_ScriptCache(nullptr), m_Methods(nullptr), m_UpdateNode(this),
      m_FixedUpdateNode(this), m_LateUpdateNode(this), m_GUINode(this), m_RenderObjectNode(this), m_GUIState(nullptr),
      m_GUITargetMask(1), m_DidAwake(false), m_DidStart(false), m_UseGUILayout(true), m_DestroyNotified(false),
      m_AudioFilter(nullptr)
{
}

MonoBehaviour::~MonoBehaviour()
{
    if (m_GUIState != nullptr)
        ZANTH_DELETE(m_GUIState, kMemBaseObject);
}

const ClassRecord* MonoBehaviour::GetClassRecord() const
{
    return &g_MonoBehaviourClassRecord;
}

namespace
{
// What a loading camera asks of each enabled component on its game object.
bool RegisterImageEffectOfComponent(Component& component)
{
    if (!component.IsDerivedFrom(g_MonoBehaviourClassRecord))
        return false;
    return static_cast<MonoBehaviour&>(component).RegisterImageEffect();
}
} // namespace

void MonoBehaviour::InstallClassHooks()
{
    SetRegisterImageEffectFunction(&RegisterImageEffectOfComponent);
    InstallCoreClassHooks(g_MonoBehaviourClassRecord, CoreClassHooks{&ObjectFactory<MonoBehaviour>, &MonoBehaviour::InitializeClass,
                                                                     nullptr, &MonoBehaviour::CleanupClass});
    ScriptingObjectModelFunctions& functions = GetScriptingObjectModelFunctions();
    functions.MonoBehaviourGetScriptClass = &ObjectModelScriptClass;
    functions.MonoBehaviourIsBeingDestroyed = &ObjectModelIsBeingDestroyed;
    functions.MonoBehaviourSetScript = &ObjectModelSetScript;
    functions.MonoBehaviourSetupForClone = &ObjectModelSetupForClone;
    SetMonoBehaviourInstanceReleaser(&ReleaseInstanceOf);
    InstallMonoBehaviourBindingFunctions();
    InstallCoroutineBindingFunctions();
    SetScriptExecutionOrderFunction(&GetLoadedObjectExecutionOrder);
    InstallBehaviourLiveObjectMarking();
}

namespace
{
// The render manager's call for each behaviour of its OnRenderObject list: only script behaviours
// join it.
void RenderObjectOf(Behaviour& behaviour)
{
    static_cast<MonoBehaviour&>(behaviour).CallOnRenderObject();
}
} // namespace

void MonoBehaviour::InitializeClass()
{
    SetRenderObjectFunction(&RenderObjectOf);
    RegisterMessageHandler();
    RegisterRenamedFields();
    RegisterMonoBehaviourEnabledBinding();
    SetProducedScriptBinder(&BindProducedObject);
}

void MonoBehaviour::CleanupClass()
{
    if (GetRenderObjectFunction() == &RenderObjectOf)
        SetRenderObjectFunction(nullptr);
    UnregisterMonoBehaviourEnabledBinding();
    if (GetProducedScriptBinder() == &BindProducedObject)
        SetProducedScriptBinder(nullptr);
}

const char* MonoBehaviour::GetName() const
{
    if (m_GameObject != nullptr)
        return m_GameObject->GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
    else
        m_Name = name != nullptr ? name : "";
}

// ---------------------------------------------------------------------------------------------
// Script binding and instance

void MonoBehaviour::SetScript(int32_t scriptInstanceID, ScriptingObjectPtr instance)
{
    if (scriptInstanceID == m_Script)
    {
        if ((m_ScriptCache == nullptr || m_ScriptCache->klass == nullptr) && GetPlayingFlag())
            ReportMissingScript();
        return;
    }

    if (scriptInstanceID == 0)
    {
        m_Script = 0;
    }
    else if (MonoScript* candidate = ResolveScript(scriptInstanceID))
    {
        if (CanAssignScript(scriptInstanceID))
        {
            m_Script = scriptInstanceID;
        }
        else
        {
            candidate->ReleaseScriptCache();
            m_Script = 0;
        }
    }
    else
    {
        m_Script = scriptInstanceID;
    }

    MonoScript* script = ResolveScript(m_Script);
    ScriptingClassPtr klass = script != nullptr ? MonoScriptGetClass(script) : nullptr;
    RebuildInstanceInManagers(klass, instance, script);
}

bool MonoBehaviour::CanAssignScript(int32_t scriptInstanceID) const
{
    MonoScript* candidate = ResolveScript(scriptInstanceID);
    if (scriptInstanceID == 0 || candidate == nullptr)
        return true;
    const int32_t type = candidate->GetScriptType();
    if (m_GameObject != nullptr)
        return !IsScriptableObjectType(type);
    if (m_Script == 0 || ResolveScript(m_Script) == nullptr)
        return true;
    if (m_ScriptCache != nullptr && IsScriptableObjectType(m_ScriptCache->scriptType))
        return type != kScriptTypeMonoBehaviour;
    return !IsScriptableObjectType(type);
}

void MonoBehaviour::SetScriptFromClass(ScriptingClassPtr klass, ScriptingObjectPtr instance)
{
    if (klass == nullptr)
    {
        if (GetScriptClass() != nullptr)
            return;
        if (GetPlayingFlag())
            ReportMissingScript();
        return;
    }
    if (MonoScript* script = FindScriptForNewInstance(klass))
    {
        SetScript(script->GetInstanceID(), instance);
        return;
    }
    RebuildInstanceInManagers(klass, instance, ResolveScript(m_Script));
}

void MonoBehaviour::CopyScriptFrom(const MonoBehaviour& source)
{
    if (source.m_Script != 0 && ResolveScript(source.m_Script) != nullptr)
    {
        SetScript(source.m_Script, nullptr);
        return;
    }
    if (ScriptingClassPtr klass = source.GetScriptClass())
    {
        if (MonoScript* script = FindScriptForNewInstance(klass))
            SetScript(script->GetInstanceID(), nullptr);
        else
            RebuildInstanceInManagers(klass, nullptr, ResolveScript(m_Script));
        return;
    }
    if ((m_ScriptCache == nullptr || m_ScriptCache->klass == nullptr) && GetPlayingFlag())
        ReportMissingScript();
}

void MonoBehaviour::BindProducedScript(int32_t scriptInstanceID)
{
    // The object is being loaded: the script is taken as stored, without SetScript's checks (the
    // read that follows applies them) and without loading it here.
    m_Script = scriptInstanceID;
    MonoScript* script = ScriptInMemory(scriptInstanceID);
    RebuildInstance(script != nullptr ? MonoScriptGetClass(script) : nullptr, nullptr, script);
}

void MonoBehaviour::RebuildInstanceInManagers(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script)
{
    const bool added = IsAddedToManager();
    const int32_t instanceID = GetInstanceID();
    if (added)
        RemoveFromManager();
    RebuildInstance(klass, instance, script);
    // The script's constructor runs in the rebuild and may have destroyed this behaviour.
    const InstanceIDMap* map = GetInstanceIDMap();
    if (added && map != nullptr && map->Find(instanceID) == this)
        AddToManager();
}

void MonoBehaviour::RebuildInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script)
{
    if (GetCachedScriptingObject() != nullptr)
        SetCachedScriptingObject(nullptr);
    m_Methods = nullptr;
    ReleaseScriptCache();
    AcquireScriptCache(klass, script);

    const int32_t type = GetScriptType();
    if (GetPlayingFlag() && !IsValidScriptType(type))
        LogAgainst(GetScriptTypeMessage(type, GetScriptFullClassName().c_str()), kLogModeWarning, this);
    if (!IsValidScriptType(type))
        return;
    if (type != kScriptTypeMonoBehaviour && m_GameObject != nullptr)
        return;

    m_Methods = m_ScriptCache->methods.data();
    if (instance != nullptr)
    {
        BindManagedWrapper(instance, this);
        return;
    }
    ScriptingObjectPtr exception = nullptr;
    const int32_t instanceID = GetInstanceID();
    ScriptingObjectPtr created = CreateScriptingWrapperAndConstruct(m_ScriptCache->klass, this, exception);
    if (created != nullptr)
    {
        if (exception != nullptr)
            LogManagedException(exception, instanceID, nullptr);
    }
    else if (GetPlayingFlag())
    {
        LogAgainst(Format(kCouldNotInstantiateFormat, GetScriptFullClassName().c_str()), kLogModeWarning, this);
    }
}

void MonoBehaviour::AcquireScriptCache(ScriptingClassPtr klass, MonoScript* script)
{
    if (m_ScriptCache != nullptr)
        return;
    MonoScriptCache* cache = script != nullptr
                                 ? GetOrCreateScriptCache(MonoScriptGetClass(script), script->m_IsEditorScript, this,
                                                          script->m_ExecutionOrder)
                                 : GetOrCreateScriptCache(klass, true, this, 0);
    if (cache == nullptr)
        return;
    cache->Retain();
    m_ScriptCache = cache;
}

void MonoBehaviour::ReleaseScriptCache()
{
    if (m_ScriptCache == nullptr)
        return;
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    cache->Release();
}

void MonoBehaviour::ReleaseInstance()
{
    if (GetCachedScriptingObject() != nullptr)
        SetCachedScriptingObject(nullptr);
    m_Methods = nullptr;
    ReleaseScriptCache();
}

ScriptingClassPtr MonoBehaviour::GetScriptClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr;
}

int32_t MonoBehaviour::GetScriptType() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : kScriptTypeNotInitialized;
}

int32_t MonoBehaviour::GetExecutionOrder() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->executionOrder : 0;
}

ScriptingMethod MonoBehaviour::GetMethod(int index) const
{
    if (m_Methods == nullptr || m_ScriptCache == nullptr)
        return ScriptingMethod();
    return m_ScriptCache->GetMethod(index);
}

std::string MonoBehaviour::GetScriptClassName() const
{
    if (MonoScript* script = ScriptInMemory(m_Script))
        return script->GetScriptClassName();
    if (ScriptingClassPtr klass = GetScriptClass())
        return ScriptingClassGetName(klass);
    return std::string();
}

std::string MonoBehaviour::GetScriptFullClassName() const
{
    if (MonoScript* script = ScriptInMemory(m_Script))
        return script->GetFullClassName();
    if (ScriptingClassPtr klass = GetScriptClass())
    {
        const char* classNamespace = ScriptingClassGetNamespace(klass);
        if (classNamespace == nullptr || classNamespace[0] == '\0')
            return ScriptingClassGetName(klass);
        return std::string(classNamespace) + "." + ScriptingClassGetName(klass);
    }
    return std::string();
}

std::string MonoBehaviour::GetDebugDescription() const
{
    return Format(kDebugDescriptionFormat, GetInstanceID(), GetScriptClassName().c_str());
}

void MonoBehaviour::ReportMissingScript() const
{
    const char* name = m_GameObject != nullptr ? m_GameObject->GetName() : nullptr;
    LogAgainst(Format(kMissingScriptFormat, name != nullptr ? name : "<null>"), kLogModeWarning, this);
}

ScriptingClassPtr MonoBehaviour::GetScriptClassOrReport() const
{
    if (ScriptingClassPtr klass = GetScriptClass())
        return klass;
    if (GetPlayingFlag())
        ReportMissingScript();
    return nullptr;
}

bool MonoBehaviour::IsStateMachineBehaviour() const
{
    return m_ScriptCache != nullptr && m_ScriptCache->isStateMachineBehaviour;
}

bool MonoBehaviour::IsSharedBetweenAnimators() const
{
    return m_ScriptCache != nullptr && m_ScriptCache->sharedBetweenAnimators;
}

bool MonoBehaviour::IsPersistentStateMachineBehaviour() const
{
    return IsStateMachineBehaviour() && IsPersistent();
}

bool MonoBehaviour::ReceivesStateMachineCalls() const
{
    return IsStateMachineBehaviour() && (IsSharedBetweenAnimators() || !IsPersistent());
}

bool MonoBehaviour::IsScriptableObjectKind() const
{
    return m_ScriptCache != nullptr && IsScriptableObjectType(m_ScriptCache->scriptType);
}

bool MonoBehaviour::IsPlainScriptableObjectKind() const
{
    return IsScriptableObjectKind() && !IsStateMachineBehaviour();
}

ScriptingClassPtr MonoBehaviourGetScriptClass(const MonoBehaviour* behaviour)
{
    return behaviour != nullptr ? behaviour->GetScriptClass() : nullptr;
}

ScriptingArrayPtr MonoBehaviour::GetRequiredComponents() const
{
    return GetRequiredComponentsForClass(GetScriptClass());
}

ScriptingArrayPtr GetRequiredComponentsForClass(ScriptingClassPtr klass)
{
    const ManagedAttributeManager* manager = GetManagedAttributeManager();
    return manager != nullptr ? manager->GetRequiredComponents(klass) : nullptr;
}

bool IsManagedObjectBound(ScriptingObjectPtr object)
{
    return object != nullptr && GetScriptingObjectNativePointer(object) != nullptr;
}

MonoScript* FindScriptForNewInstance(ScriptingClassPtr klass)
{
    if (klass == nullptr)
    {
        LogAgainst(kInstanceTypeNull, kLogModeError, nullptr);
        return nullptr;
    }
    Object* found = FindMonoScriptForClass(klass);
    if (found == nullptr || !found->IsDerivedFrom(g_MonoScriptClassRecord))
        return nullptr;
    MonoScript* script = static_cast<MonoScript*>(found);
    const int32_t type = script->GetScriptType();
    if (type != kScriptTypeMonoBehaviour && !IsScriptableObjectType(type))
    {
        LogAgainst(Format(kInstanceNotScriptableFormat, ScriptingClassGetName(klass)), kLogModeError, nullptr);
        return nullptr;
    }
    if (MonoScriptGetClass(script) == nullptr)
    {
        LogAgainst(Format(kInstanceNotCompiledFormat, ScriptingClassGetName(klass)), kLogModeError, nullptr);
        return nullptr;
    }
    return script;
}

namespace
{
bool ObjectModelIsBeingDestroyed(const Object* behaviour)
{
    return static_cast<const MonoBehaviour*>(behaviour)->IsDestroyNotified();
}
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void MonoBehaviour::CallLifecycleMethod(ScriptingMethod method)
{
    ManagedMethodCall call;
    call.InitWithTarget(GetCachedScriptingObject(), method);
    call.contextInstanceID = GetInstanceID();
    call.logException = true;
    call.AdjustArgumentCount();
    ScriptingObjectPtr exception = nullptr;
    call.InvokeChecked(&exception);
}

void MonoBehaviour::InvokeLifecycleMethod(ScriptingMethod method)
{
    ManagedMethodCall call;
    call.InitWithTarget(GetCachedScriptingObject(), method);
    call.contextInstanceID = GetInstanceID();
    call.logException = true;
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
}

void MonoBehaviour::CallAwake()
{
    m_DidAwake = true;
    const ScriptingObjectPtr instance = GetCachedScriptingObject();
    const ScriptingMethod internalAwake = GetMethod(kMethodInternalAwake);
    if (!internalAwake.IsNull())
    {
        CallLifecycleMethod(internalAwake);
        if (!IsManagedObjectBound(instance))
            return;
    }
    const ScriptingMethod awake = GetMethod(kMethodAwake);
    if (awake.IsNull())
        return;
    ManagedMethodCall call;
    call.InitWithTarget(GetCachedScriptingObject(), awake);
    call.contextInstanceID = GetInstanceID();
    call.logException = true;
    call.AdjustArgumentCount();
    ScriptingObjectPtr exception = nullptr;
    call.InvokeChecked(&exception);
    if (exception != nullptr && IsManagedObjectBound(instance))
        SetEnabled(false);
}

void MonoBehaviour::AfterLoad(int32_t mode)
{
    if (m_GameObject != nullptr)
        m_GameObject->UpdateMessageInterest();
    const ScriptingObjectPtr instance = GetCachedScriptingObject();
    if (instance == nullptr)
    {
        SetEnabledFlags(mode);
        return;
    }

    const bool gameObjectActive = m_GameObject != nullptr && m_GameObject->IsActive();
    if ((mode & kAfterLoadAnimatedProperty) != 0 && gameObjectActive && !IsStateMachineBehaviour() &&
        HasMethod(kMethodOnDidApplyAnimationProperties))
    {
        InvokeLifecycleMethod(GetMethod(kMethodOnDidApplyAnimationProperties));
        if (!IsManagedObjectBound(instance))
            return;
    }

    bool awake = false;
    bool enable = false;
    if (IsStateMachineBehaviour())
    {
        awake = enable = !m_DidAwake && GetEnabled() && (IsSharedBetweenAnimators() || !IsPersistent());
    }
    else if (GetEnabled() && gameObjectActive)
    {
        // Behaviour's after-load below adds the behaviour to its managers, which wakes it.
    }
    else if (!m_DidAwake)
    {
        if (IsScriptableObjectKind())
            awake = enable = true;
        else if (gameObjectActive)
            awake = true;
    }

    if (awake)
    {
        CallAwake();
        if (!IsManagedObjectBound(instance))
            return;
    }
    if (enable && HasMethod(kMethodOnEnable))
    {
        CallLifecycleMethod(GetMethod(kMethodOnEnable));
        if (!IsManagedObjectBound(instance))
            return;
    }
    SetEnabledFlags(mode);
}

void MonoBehaviour::AddToManager()
{
    const ScriptingObjectPtr instance = GetCachedScriptingObject();
    if (instance == nullptr || IsStateMachineBehaviour())
        return;
    if (HasMethod(kMethodStart) || HasMethod(kMethodMain))
    {
        if (DelayedCallManager* calls = GetDelayedCallManager())
            calls->ScheduleCall(&MonoBehaviour::DelayedStart, GetInstanceID(), kDelayedStartDelay, nullptr, 0.0f, nullptr,
                                kDelayedStartModes);
    }
    RegisterCallbacks();
    if (!m_DidAwake)
    {
        CallAwake();
        if (!IsManagedObjectBound(instance) || !GetEnabled() || !IsAddedToManager())
            return;
    }
    if (HasMethod(kMethodOnEnable))
    {
        if (m_GameObject != nullptr && m_GameObject->IsActive())
            InvokeLifecycleMethod(GetMethod(kMethodOnEnable));
        if (!IsManagedObjectBound(instance) || !GetEnabled() || !IsAddedToManager())
            return;
    }
    RegisterImageEffect();
    SetAudioFilterBypass(false);
}

void MonoBehaviour::RemoveFromManager()
{
    UnlinkAllLists();
    const ScriptingObjectPtr instance = GetCachedScriptingObject();
    if (instance != nullptr && HasMethod(kMethodOnRenderImage) && m_GameObject != nullptr)
    {
        if (Component* camera = m_GameObject->FindComponentOfType(g_CameraClassRecord))
            static_cast<Camera*>(camera)->RemoveImageFilter(ImageFilter{this, &MonoBehaviour::RenderImageFilter, false, false});
    }
    if (instance == nullptr || IsStateMachineBehaviour() || !IsManagedObjectBound(instance))
        return;
    if (m_DidAwake && HasMethod(kMethodOnDisable))
    {
        CallLifecycleMethod(GetMethod(kMethodOnDisable));
        if (!IsManagedObjectBound(instance))
            return;
    }
    if (m_DidAwake && HasMethod(kMethodOnDisableInternal))
    {
        CallLifecycleMethod(GetMethod(kMethodOnDisableInternal));
        if (!IsManagedObjectBound(instance))
            return;
    }
    if (HasMethod(kMethodStart) || HasMethod(kMethodMain))
    {
        if (DelayedCallManager* calls = GetDelayedCallManager())
            calls->CancelCall(GetInstanceID(), &MonoBehaviour::DelayedStart, nullptr, nullptr);
    }
    SetAudioFilterBypass(true);
}

void MonoBehaviour::WillDestroyComponent()
{
    if (m_DestroyNotified)
    {
        LogAgainst(kDestroyImmediateTwice, kLogModeError, this);
        return;
    }
    m_DestroyNotified = true;
    const ScriptingObjectPtr instance = GetCachedScriptingObject();
    if (instance == nullptr || !m_DidAwake)
        return;
    if (IsScriptableObjectKind())
    {
        if (HasMethod(kMethodOnDisable))
        {
            CallLifecycleMethod(GetMethod(kMethodOnDisable));
            if (!IsManagedObjectBound(instance))
                return;
        }
        if (HasMethod(kMethodOnDisableInternal))
            CallLifecycleMethod(GetMethod(kMethodOnDisableInternal));
    }
    if (IsManagedObjectBound(instance) && HasMethod(kMethodOnDestroy))
        CallLifecycleMethod(GetMethod(kMethodOnDestroy));
}

void MonoBehaviour::Deactivate(int mode)
{
    StopAllCoroutines();
    RemoveFromManagerIfAdded(mode);
}

void MonoBehaviour::PrepareForDestruction()
{
    // Records that outlived a deactivation would stay linked to this object's list head.
    StopAllCoroutines();
    UnlinkAllLists();
    DestroyAudioFilter();
    ReleaseScriptCache();
}

void MonoBehaviour::PostReset()
{
    CallReset();
}

void MonoBehaviour::CallReset()
{
    if (GetCachedScriptingObject() == nullptr || GetPlayingFlag())
        return;
    const ScriptingMethod reset = FindManagedMethodInHierarchy(GetScriptClass(), "Reset", kScriptingMethodNoParameters);
    if (!reset.IsNull())
        CallLifecycleMethod(reset);
}

void MonoBehaviour::ResetAndAfterLoad(bool awake)
{
    ResetToDefaults();
    PostReset();
    if (awake)
        AfterLoad(kAfterLoadCreatedByCode);
}

bool MonoBehaviour::CallOnDisableForUnload()
{
    const ScriptingObjectPtr instance = GetCachedScriptingObject();
    if (instance == nullptr || m_Script == 0 || ResolveScript(m_Script) == nullptr)
        return true;
    if (ReceivesStateMachineCalls() || IsPlainScriptableObjectKind())
    {
        if (HasMethod(kMethodOnDisable))
            CallLifecycleMethod(GetMethod(kMethodOnDisable));
        if (IsManagedObjectBound(instance) && HasMethod(kMethodOnDisableInternal))
            CallLifecycleMethod(GetMethod(kMethodOnDisableInternal));
    }
    return IsManagedObjectBound(instance);
}

// ---------------------------------------------------------------------------------------------
// Update lists, Start and per-frame calls

void MonoBehaviour::RegisterCallbacks()
{
    const int order = GetExecutionOrder();
    if (HasMethod(kMethodUpdate))
    {
        if (BehaviourUpdateManager* manager = GetUpdateBehaviourManager())
            manager->AddBehaviour(m_UpdateNode, order);
    }
    if (HasMethod(kMethodFixedUpdate))
    {
        if (BehaviourUpdateManager* manager = GetFixedUpdateBehaviourManager())
            manager->AddBehaviour(m_FixedUpdateNode, order);
    }
    if (HasMethod(kMethodLateUpdate))
    {
        if (BehaviourUpdateManager* manager = GetLateUpdateBehaviourManager())
            manager->AddBehaviour(m_LateUpdateNode, order);
    }
    if (HasMethod(kMethodOnRenderObject))
    {
        if (RenderManager* cameras = GetCameraManager())
            cameras->AddRenderObject(m_RenderObjectNode);
    }
    if (HasMethod(kMethodOnGUI))
    {
        GUIInterface* gui = GetGUIInterface();
        if (gui == nullptr)
        {
            ConsolePrintf("%s", kOnGUIStripped);
            return;
        }
        m_GUITargetMask = gui->GetGUITargetDisplayMask(m_ScriptCache != nullptr ? GetScriptClass() : nullptr);
        gui->RegisterOnGUIListener(m_GUINode);
    }
}

void MonoBehaviour::UnlinkAllLists()
{
    UnlinkNode(m_UpdateNode);
    UnlinkNode(m_FixedUpdateNode);
    UnlinkNode(m_LateUpdateNode);
    UnlinkNode(m_GUINode);
    UnlinkNode(m_RenderObjectNode);
}

void MonoBehaviour::CallStart()
{
    if (m_DidStart)
        return;
    m_DidStart = true;
    const ScriptingObjectPtr instance = GetCachedScriptingObject();
    for (int index : {kMethodMain, kMethodStart})
    {
        const ScriptingMethod method = GetMethod(index);
        if (method.IsNull())
            continue;
        ScriptingObjectPtr exception = nullptr;
        const int32_t instanceID = GetInstanceID();
        ScriptingObjectPtr result = CallMethodWithArgument(method, nullptr, exception);
        if (exception != nullptr)
            LogManagedException(exception, instanceID, nullptr);
        if (!IsManagedObjectBound(instance))
            return;
        // A Start that is a coroutine runs up to its first yield here.
        if (exception == nullptr)
            StartCoroutineFromResult(method, result);
        if (!IsManagedObjectBound(instance))
            return;
    }
}

void MonoBehaviour::CallMethodByIndex(int index)
{
    const ScriptingObjectPtr instance = GetCachedScriptingObject();
    if (instance == nullptr || IsStateMachineBehaviour())
        return;
    if (!m_DidStart)
    {
        CallStart();
        if (!IsManagedObjectBound(instance))
            return;
    }
    const ScriptingMethod method = GetMethod(index);
    if (method.IsNull() || m_GameObject == nullptr || !m_GameObject->IsActive())
        return;
    // The per-frame calls take no argument: the runtime is called directly, as a call object would,
    // without filling an argument list every frame for every behaviour.
    ScriptingObjectPtr exception = nullptr;
    const int32_t instanceID = GetInstanceID();
    GetMonoRuntimeFunctions().mono_runtime_invoke(method.method, instance, nullptr, &exception);
    if (exception != nullptr)
        LogManagedException(exception, instanceID, nullptr);
}

void MonoBehaviour::CallUpdate()
{
    CallMethodByIndex(kMethodUpdate);
}

void MonoBehaviour::CallFixedUpdate()
{
    CallMethodByIndex(kMethodFixedUpdate);
}

void MonoBehaviour::CallLateUpdate()
{
    CallMethodByIndex(kMethodLateUpdate);
}

void MonoBehaviour::CallOnRenderObject()
{
    const ScriptingObjectPtr instance = GetCachedScriptingObject();
    if (instance == nullptr)
        return;
    CallStart();
    if (!IsManagedObjectBound(instance))
        return;
    const ScriptingMethod method = GetMethod(kMethodOnRenderObject);
    if (method.IsNull() || m_GameObject == nullptr || !m_GameObject->IsActive())
        return;
    ManagedMethodCall call;
    call.InitWithTarget(GetCachedScriptingObject(), method);
    call.contextInstanceID = GetInstanceID();
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
}

int MonoBehaviour::CallOnGUI(int layoutMode, int skinMode, int display)
{
    const ScriptingObjectPtr instance = GetCachedScriptingObject();
    if (instance == nullptr || !HasMethod(kMethodOnGUI))
        return 0;
    CallStart();
    if (!IsManagedObjectBound(instance))
        return 0;
    // Start may have unbound the script or taken the GUI module away.
    GUIInterface* gui = GetGUIInterface();
    const ScriptingMethod method = GetMethod(kMethodOnGUI);
    if (gui == nullptr || method.IsNull())
        return 0;
    return gui->InvokeOnGUI(display, &GetOrCreateControlIDRegistry(), layoutMode, skinMode, method.method, GetInstanceID())
               ? 1
               : 0;
}

int MonoBehaviour::DelayedStart(Object* object, void* userData)
{
    (void)userData;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    // An assembly reload releases instances without cancelling the call: nothing is left to start.
    if (behaviour != nullptr && behaviour->m_Methods != nullptr)
        behaviour->CallStart();
    return 1;
}

ControlIDRegistry& MonoBehaviour::GetOrCreateControlIDRegistry()
{
    if (m_GUIState == nullptr)
        m_GUIState = ZANTH_NEW(ControlIDRegistry, kMemBaseObject)();
    return *m_GUIState;
}

bool MonoBehaviour::RegisterImageEffect()
{
    if (!HasMethod(kMethodOnRenderImage) || m_GameObject == nullptr)
        return false;
    Component* camera = m_GameObject->FindComponentOfType(g_CameraClassRecord);
    if (camera == nullptr)
        return false;
    const ScriptingMethod method = GetMethod(kMethodOnRenderImage);
    const CoreManagedClasses& classes = GetCoreManagedClasses();
    const bool opaque = classes.imageEffectOpaque != nullptr && ScriptingMethodHasAttribute(method, classes.imageEffectOpaque);
    const bool toLDR =
        classes.imageEffectTransformsToLDR != nullptr && ScriptingMethodHasAttribute(method, classes.imageEffectTransformsToLDR);
    static_cast<Camera*>(camera)->AddImageFilter(ImageFilter{this, &MonoBehaviour::RenderImageFilter, toLDR, opaque});
    return true;
}

void MonoBehaviour::RenderImageFilter(Object* object, Object* source, Object* destination)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    const ScriptingObjectPtr instance = behaviour->GetCachedScriptingObject();
    if (instance == nullptr || behaviour->IsStateMachineBehaviour())
        return;
    behaviour->CallStart();
    if (!IsManagedObjectBound(instance))
        return;
    const ScriptingMethod method = behaviour->GetMethod(kMethodOnRenderImage);
    if (method.IsNull())
        return;
    ManagedMethodCall call;
    call.InitWithTarget(instance, method);
    call.arguments.AddObject(source != nullptr ? GetManagedWrapper(source) : nullptr);
    call.arguments.AddObject(destination != nullptr ? GetManagedWrapper(destination) : nullptr);
    call.contextInstanceID = behaviour->GetInstanceID();
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
}

AudioFilterDSP* MonoBehaviour::GetAudioFilterDSP()
{
    AudioInterface* audio = GetAudioInterface();
    if (audio == nullptr)
        return nullptr;
    if (m_AudioFilter == nullptr)
    {
        if (!HasMethod(kMethodOnAudioFilterRead) || m_GameObject == nullptr || !m_GameObject->IsActive())
            return nullptr;
        m_AudioFilter = audio->CreateCustomFilter(*this);
        if (m_AudioFilter == nullptr)
            return nullptr;
    }
    return audio->GetCustomFilterDSP(*m_AudioFilter);
}

AudioFilterDSP* MonoBehaviour::GetExistingAudioFilterDSP()
{
    AudioInterface* audio = GetAudioInterface();
    if (audio == nullptr || m_AudioFilter == nullptr)
        return nullptr;
    return audio->GetExistingCustomFilterDSP(*m_AudioFilter);
}

void MonoBehaviour::SetAudioFilterBypass(bool bypass)
{
    AudioInterface* audio = GetAudioInterface();
    if (audio == nullptr)
        return;
    if (AudioFilterDSP* dsp = GetAudioFilterDSP())
        audio->SetDSPBypass(*dsp, bypass);
}

void MonoBehaviour::DestroyAudioFilter()
{
    AudioCustomFilter* filter = m_AudioFilter;
    m_AudioFilter = nullptr;
    if (AudioInterface* audio = GetAudioInterface())
        audio->DestroyCustomFilter(filter);
}

uint32_t MonoBehaviour::GetMessageInterest() const
{
    if (GetCachedScriptingObject() == nullptr)
        return 0;
    struct Bit
    {
        const MessageDescriptor* message;
        uint32_t bit;
    };
    const Bit kBits[] = {
        {&kOnCollisionStay, kInterestCollisionStay},       {&kOnCollisionEnter, kInterestCollisionEnterExit},
        {&kOnCollisionExit, kInterestCollisionEnterExit},  {&kOnWillRenderObject, kInterestWillRenderObject},
        {&kOnAnimatorMove, kInterestAnimatorMove},         {&kOnAnimatorIK, kInterestAnimatorIK},
        {&kOnCollisionEnter2D, kInterestCollision2D},      {&kOnCollisionExit2D, kInterestCollision2D},
        {&kOnCollisionStay2D, kInterestCollision2D},       {&kOnTriggerStay, kInterestTriggerStay},
    };
    uint32_t mask = 0;
    for (const Bit& entry : kBits)
    {
        if (entry.message->messageIndex >= 0 && HasMethod(kMonoBehaviourMessageMethodBase + entry.message->messageIndex))
            mask |= entry.bit;
    }
    return mask;
}

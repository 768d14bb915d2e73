#pragma once
// MonoBehaviour (class 114): the native object behind every script component on a game object and
// behind every scriptable-object instance (a script class derived from ZanthEngine.ScriptableObject,
// which lives without a game object). It is bound to a MonoScript, holds one counted reference to
// the shared script cache of the script's class, owns the managed instance of that class, and turns
// the object life cycle (load, activation, enabling, disabling, destruction) into the script calls
// Awake, OnEnable, Start, OnDisable and OnDestroy. While it is effectively enabled it sits on the
// Update, FixedUpdate and LateUpdate lists in its script's execution order; engine messages reach
// its script through one class-wide handler of the message table.
//
// Every call into script code may disable, destroy or rebind the behaviour that made it: after each
// call the behaviour tests that its instance is still bound (the managed instance's native pointer
// still set) before it touches itself again. The test reads the managed instance held on the stack
// from before the call, never the native object, which may be gone by then.
//
// Main thread only. The instance-id table is read under the object mutex where a script is looked
// up without loading; binding a managed instance takes the lock of BindManagedWrapper.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/MessageInterest.h"
#include "Runtime/Mono/Behaviour/CoroutineListLink.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>

class AudioCustomFilter;
class AudioFilterDSP;
class ControlIDRegistry;
class Coroutine;
class MonoScript;
class MonoScriptCache;
struct MessageData;


// Bits of the message-interest mask (GetMessageInterest), by the messages the script implements
// ("OnWillRenderObject" is kInterestWillRenderObject of MessageInterest.h, which renderers read).
enum MonoBehaviourMessageInterest : uint32_t
{
    kInterestCollisionStay = 0x001,
    kInterestCollisionEnterExit = 0x002,
    kInterestAnimatorMove = 0x040,
    kInterestAnimatorIK = 0x080,
    kInterestCollision2D = 0x100,
    kInterestTriggerStay = 0x200,
};

// Entries of the method table (the script cache's table) that this class calls by index; message m
// of the message table is entry kMonoBehaviourMessageMethodBase + m.
enum MonoBehaviourMethodIndex : int
{
    kMethodUpdate = 0,
    kMethodLateUpdate = 1,
    kMethodFixedUpdate = 2,
    kMethodAwake = 3,
    kMethodInternalAwake = 4,
    kMethodOnRenderObject = 7,
    kMethodOnEnable = 8,
    kMethodOnDisable = 9,
    kMethodOnDisableInternal = 10,
    kMethodStart = 11,
    kMethodMain = 12,
    kMethodOnRenderImage = 13,
    kMethodOnGUI = 15,
    kMethodOnDestroy = 19,
    kMethodOnAudioFilterRead = 20,
    kMethodOnDidApplyAnimationProperties = 21,
    kMonoBehaviourMessageMethodBase = 29,
};

class MonoBehaviour : public Behaviour
{
public:
    // No script, no cache, no instance, every list node unlinked; GUI target mask 1, useGUILayout
    // true, the other flags false.
    MonoBehaviour(MemoryLabel label, ObjectCreationMode mode);
    // Frees the GUI state record; the instance, cache and lists were released by PrepareForDestruction.
    ~MonoBehaviour() override;

    // The factory and class callbacks of class 114, the object model's behaviour services, the
    // MonoManager's instance releaser and the behaviour execution order of the loaded-object queue;
    // installed before the core classes register.
    static void InstallClassHooks();
    // The class's initialisation callback: the engine-message handler, the old field names of the
    // checked read, the m_Enabled animation binding and the persistent manager's produced-script
    // binder. Runs after the message table is numbered.
    static void InitializeClass();
    // Removes the animation binding and the produced-script binder.
    static void CleanupClass();

    // ---- Object and component operations
    void PrepareForDestruction() override;
    void AfterLoad(int32_t mode) override;
    // The script reset (CallReset), the second reset step of a creation by code.
    void PostReset() override;
    const ClassRecord* GetClassRecord() const override;
    // The game object's name when there is one, else m_Name.
    const char* GetName() const override;
    void SetName(const char* name) override;
    // The stored layout depends on the script.
    bool IsTypeTreePerInstance() const override { return true; }
    uint32_t GetMessageInterest() const override;
    // The destruction notice: OnDisable (scriptable-object kinds) and OnDestroy, once.
    void WillDestroyComponent() override;
    // The game object stopped being active: leaves the managers (OnDisable).
    void Deactivate(int mode) override;

    // ---- Serialization: Behaviour's fields, "m_Script" (PPtr<MonoScript>) and "m_Name", then, with a
    // managed instance, the script's own fields. Reading kinds bind the read script (SetScript) before
    // any script field is read; an unchanged reference keeps the instance and reads into it.
    void SerializeWrite(StreamedBinaryWriter& transfer) override;
    void SerializeRead(StreamedBinaryReader& transfer) override;
    void SerializeReadSwapped(StreamedBinaryReaderSwapped& transfer) override;
    void SerializeTypeTree(TypeTreeGenerator& transfer) override;
    void SerializeCheckedRead(SafeBinaryReader& transfer) override;
    void SerializeRemap(PPtrRemapper& transfer) override;
    // The class's old field names of the checked read.
    static void RegisterRenamedFields();

    // ---- Script binding and instance
    // Assigns m_Script (checking that the script may live here) and rebuilds the instance, taking
    // `instance` over when given; an unchanged reference keeps everything. Runs script code.
    void SetScript(int32_t scriptInstanceID, ScriptingObjectPtr instance = nullptr);
    // Binds by class: through the class's MonoScript when there is one, else by the class alone.
    void SetScriptFromClass(ScriptingClassPtr klass, ScriptingObjectPtr instance);
    // Binds the same script as another behaviour (object cloning).
    void CopyScriptFrom(const MonoBehaviour& source);
    // Drops the current instance and cache and binds anew; no instance when the script's type is not
    // usable here.
    void RebuildInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script);
    // A behaviour just produced from a file: m_Script as stored, and an instance of the script's
    // class when that script is in memory (else none), before any field is read. Never loads.
    void BindProducedScript(int32_t scriptInstanceID);
    // RebuildInstance wrapped in leaving and joining the managers while the behaviour is added.
    void RebuildInstanceInManagers(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script);
    void AcquireScriptCache(ScriptingClassPtr klass, MonoScript* script);
    // Releases and clears the cache reference only.
    void ReleaseScriptCache();
    // Detaches the managed instance, clears the method table and releases the cache (assembly reload).
    void ReleaseInstance();
    // True when the script may be assigned (SetScript's compatibility rule alone).
    bool CanAssignScript(int32_t scriptInstanceID) const;

    int32_t GetScriptInstanceID() const { return m_Script; }
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    ScriptingObjectPtr GetInstance() const { return GetCachedScriptingObject(); }
    // The cache's class, or null.
    ScriptingClassPtr GetScriptClass() const;
    // The cache's script type, or -1 without a cache.
    int32_t GetScriptType() const;
    // The cache's execution order, or 0 without a cache.
    int32_t GetExecutionOrder() const;
    // The class name of the MonoScript in memory, else of the cache's class, else "".
    std::string GetScriptClassName() const;
    // The same with the namespace ("Namespace.Class").
    std::string GetScriptFullClassName() const;
    // "id:%d, script:%s".
    std::string GetDebugDescription() const;
    void ReportMissingScript() const;
    // The cache's class; otherwise the missing-script warning and null.
    ScriptingClassPtr GetScriptClassOrReport() const;
    // The component types the script's class and its bases require beside it, as the managed
    // attribute queries answer them (asked with a null class when no script is bound); null when
    // none are required or the queries are not running.
    ScriptingArrayPtr GetRequiredComponents() const;
    // Method table entry i; the null handle while no usable script is bound.
    ScriptingMethod GetMethod(int index) const;
    bool HasMethod(int index) const { return !GetMethod(index).IsNull(); }

    bool IsStateMachineBehaviour() const;
    bool IsSharedBetweenAnimators() const;
    bool IsPersistentStateMachineBehaviour() const;
    bool ReceivesStateMachineCalls() const;
    bool IsScriptableObjectKind() const;
    bool IsPlainScriptableObjectKind() const;
    bool IsNotStateMachineBehaviour() const { return !IsStateMachineBehaviour(); }

    // ---- Life cycle
    // Awake once per behaviour: __internalAwake, then Awake; a throwing Awake disables the behaviour.
    void CallAwake();
    // Slot 6, slot 7 and, when asked, the after-load with mode 4 (scriptable objects made by code).
    void ResetAndAfterLoad(bool awake);
    // Reset of the script; never in the player, where the play-mode flag is always set.
    void CallReset();
    // OnDisable for the unloading of unused assets; false when the call unbound the instance.
    bool CallOnDisableForUnload();
    bool DidAwake() const { return m_DidAwake; }
    bool DidStart() const { return m_DidStart; }
    // Set by the first destruction notice; the object model reads it as "being destroyed".
    bool IsDestroyNotified() const { return m_DestroyNotified; }

    // ---- Update lists, Start and per-frame calls
    // Joins the Update, FixedUpdate and LateUpdate managers in the script's order, the render
    // manager's OnRenderObject list and the GUI's list, by the methods the script implements.
    void RegisterCallbacks();
    // Takes every linked node out of its list.
    void UnlinkAllLists();
    // Start (or Main) once, before the first per-frame call.
    void CallStart();
    void CallUpdate();
    void CallFixedUpdate();
    void CallLateUpdate();
    void CallMethodByIndex(int index);
    void CallOnRenderObject();
    // The GUI operation the GUI's dispatcher calls for each listener, its three values passed
    // through: what the GUI interface's call answers, 0 when nothing was called.
    int CallOnGUI(int layoutMode, int skinMode, int display);
    // The handler of the delayed Start call: Start when a method table exists; always 1.
    static int DelayedStart(Object* object, void* userData);

    // The Behaviour phases the managers call.
    void Update() override { CallUpdate(); }
    void FixedUpdate() override { CallFixedUpdate(); }
    void LateUpdate() override { CallLateUpdate(); }

    ControlIDRegistry& GetOrCreateControlIDRegistry();
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }
    int32_t GetGUITargetMask() const { return m_GUITargetMask; }

    // ---- The camera's image filter (OnRenderImage)
    // Adds this behaviour as an image filter of the Camera on its game object, flagged as the method's
    // ImageEffectOpaque and ImageEffectTransformsToLDR attributes say (an earlier registration is
    // replaced); false without OnRenderImage or camera.
    bool RegisterImageEffect();
    // The camera's filter handler: OnRenderImage with the managed wrappers of the two textures.
    static void RenderImageFilter(Object* behaviour, Object* source, Object* destination);

    // ---- The audio module's custom filter (OnAudioFilterRead)
    bool HasAudioFilterRead() const { return HasMethod(kMethodOnAudioFilterRead); }
    // The filter's unit; the filter is made on the first request of a script with OnAudioFilterRead
    // on an active game object. Null without an audio module or filter.
    AudioFilterDSP* GetAudioFilterDSP();
    // The script filter made by an earlier request, or null.
    AudioCustomFilter* GetAudioCustomFilter() const { return m_AudioFilter; }
    // The unit only when the module has already made it.
    AudioFilterDSP* GetExistingAudioFilterDSP();
    void SetAudioFilterBypass(bool bypass);
    // The filter is given back to the module (destruction).
    void DestroyAudioFilter();

    // ---- Engine messages and method calls
    // Registers the class-wide handler and its predicate with the message table.
    static void RegisterMessageHandler();
    // The predicate: a managed instance and a method for message m.
    static bool WillHandleMessage(Object* receiver, int messageID, MessageData* data);
    // The handler: nothing for a state machine behaviour or without an instance.
    static void HandleEngineMessage(Object* receiver, int messageID, MessageData* data);
    // Calls the script's method for message m with the message's value as its argument.
    void DispatchMessage(int messageID, const MessageData& data);
    // Calls a script method with at most one argument, converting numbers to the parameter's type
    // and leaving other mismatches to the managed SetupCoroutine.InvokeMember. The exception comes
    // back in the slot, not logged; a parameter-count mismatch is logged, calls nothing and gives null.
    ScriptingObjectPtr CallMethodWithArgument(ScriptingMethod method, ScriptingObjectPtr argument,
                                              ScriptingObjectPtr& exception);
    // The same with the exception logged; the coroutine that a method returning IEnumerator started,
    // or null.
    Coroutine* CallMethodAndStartCoroutine(ScriptingMethod method, ScriptingObjectPtr argument);
    // A parameterless call, checked, exception logged; true when nothing was thrown.
    bool CallMethod(ScriptingMethod method);
    // The parameterless method of that name in the script class or its bases; false when none.
    bool CallMethodByName(const char* name);
    // The instance method of that name in the script class or its bases; null without an instance.
    ScriptingMethod FindMethod(const char* name) const;

    // ---- Coroutines: the list of running records (started and stopped by the coroutine unit)
    CoroutineListLink& GetCoroutineList() { return m_Coroutines; }

    // ---- Coroutines (MonoBehaviourCoroutines.cpp): starting and stopping the records of the list
    // Runs the first step of a new record; false when the enumerator lacks MoveNext or Current or the
    // first step threw. The record comes back only while it waits for something.
    bool StartCoroutineFromEnumerator(ScriptingObjectPtr enumerator, ScriptingMethod method, Coroutine** outRecord);
    Coroutine* StartCoroutineFromEnumeratorRecord(ScriptingObjectPtr enumerator, ScriptingMethod method);
    // The managed start: on an inactive or game-object-less behaviour the error and null; else the
    // new ZanthEngine.Coroutine of a waiting record, or null.
    ScriptingObjectPtr StartCoroutineManaged(ScriptingObjectPtr enumerator);
    // Calls the instance method of that name with the optional argument and starts a coroutine on
    // what it returns when it returns IEnumerator.
    Coroutine* StartCoroutineByName(const char* name, ScriptingObjectPtr argument);
    ScriptingObjectPtr StartCoroutineByNameManaged(const char* name, ScriptingObjectPtr argument);
    // For a method already invoked: a coroutine on its result when it returns IEnumerator.
    Coroutine* StartCoroutineFromResult(ScriptingMethod method, ScriptingObjectPtr result);
    // Cancel the matching waits, then stop the oldest matching record (every record for all).
    void StopCoroutineByName(const char* name);
    void StopCoroutineByEnumerator(ScriptingObjectPtr enumerator);
    void StopCoroutine(Coroutine* coroutine);
    void StopAllCoroutines();
    // Unlinks and disowns the record and releases the reference of its wait on a coroutine or an
    // operation.
    static void StopCoroutineRecord(Coroutine* coroutine);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // Behaviour's fields, then m_Script and m_Name; the script reference as stored (or the current
    // one where a checked read finds none).
    template<class TransferFunction>
    int32_t TransferOwnFields(TransferFunction& transfer);

    // Calls a parameterless lifecycle method: checked, exception logged against this object.
    void CallLifecycleMethod(ScriptingMethod method);
    // Invokes without the check (the lifecycle methods that may run unchecked).
    void InvokeLifecycleMethod(ScriptingMethod method);

    // The stored fields.
    int32_t m_Script;
    LabelledString m_Name;

    // The binding: one reference to the class's cache, and its method table while a usable script
    // is bound (null otherwise, so every script call is skipped).
    MonoScriptCache* m_ScriptCache;
    const ScriptingMethod* m_Methods;

    // Membership in the lists others walk.
    CoroutineListLink m_Coroutines;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    BehaviourListNode m_GUINode;
    BehaviourListNode m_RenderObjectNode;

    // The immediate-mode GUI's state of this behaviour.
    ControlIDRegistry* m_GUIState;
    int32_t m_GUITargetMask;

    // Once-only steps: never cleared, not even by a rebuild of the instance.
    bool m_DidAwake;
    bool m_DidStart;
    bool m_UseGUILayout;
    bool m_DestroyNotified;

    // The audio module's filter object for a script with OnAudioFilterRead.
    AudioCustomFilter* m_AudioFilter;
};

// The cache's class of a behaviour, or null.
ScriptingClassPtr MonoBehaviourGetScriptClass(const MonoBehaviour* behaviour);
// The managed object is not null and its native pointer is set.
bool IsManagedObjectBound(ScriptingObjectPtr object);
// The required component types of any class, as MonoBehaviour::GetRequiredComponents.
ScriptingArrayPtr GetRequiredComponentsForClass(ScriptingClassPtr klass);
// The MonoScript for making a scriptable-object instance of the class, or null (logged as the
// failures of the creation).
MonoScript* FindScriptForNewInstance(ScriptingClassPtr klass);

// The texts of the behaviour's life cycle.
namespace MonoBehaviourMessages
{
constexpr const char* kMissingScriptFormat = "The referenced script on this Behaviour (Game Object '%s') is missing!";
constexpr const char* kCouldNotInstantiateFormat = "The script behaviour '%s' could not be instantiated!";
constexpr const char* kDestroyImmediateTwice =
    "DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour";
constexpr const char* kInstanceTypeNull = "Instance couldn't be created because type was null.";
// The doubled word is kept: tools match this text.
constexpr const char* kInstanceNotScriptableFormat =
    "Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.";
constexpr const char* kInstanceNotCompiledFormat =
    "Instance of %s couldn't be created. All script needs to successfully compile first!";
constexpr const char* kDebugDescriptionFormat = "id:%d, script:%s";
constexpr const char* kFailedToCallFormat = "Failed to call function %s of class %s\n";
constexpr const char* kNoParametersFormat = "Calling function %s with no parameters but the function requires %d.";
constexpr const char* kOneParameterFormat = "Calling function %s with 1 parameter but the function requires %d.";
constexpr const char* kParameterMismatchFormat = "%s couldn't be called because the expected parameter %s doesn't match %s.";
constexpr const char* kOnGUIStripped =
    "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n";
}

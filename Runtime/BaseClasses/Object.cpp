#include "Runtime/BaseClasses/Object.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/Pools/MemoryPool.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <new>

constinit ClassRecord g_ObjectClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1, kClassRecordUnnumbered, 0,
                                             false, false, false, false, false};

namespace
{
constexpr const char* kEventCallbackPoolMissingMessage =
    "An event callback cannot be registered: the EventManager pool does not exist.";

// Callbacks and the pool are main-thread state; the pool has no lock.
constinit MemoryPool* g_EventCallbackPool = nullptr;
RuntimeInitCleanupRegistrar g_EventCallbackPoolRegistrar(&CreateEventCallbackPool, &DestroyEventCallbackPool, 0,
                                                          nullptr);

constexpr const char* kEventCallbacksOffMainThreadMessage =
    "Event callbacks of an object are used on a thread other than the main thread.";

// The pool has no lock: every use of the callback lists must come from the main thread.
inline void DebugCheckMainThread()
{
#if !defined(NDEBUG)
    if (MainThreadID() != 0 && !CurrentThreadIsMainThread())
        EmitAssertMessage(kEventCallbacksOffMainThreadMessage, __FILE__, __LINE__);
#endif
}

// A node returns to the pool when its last reference goes.
void ReleaseEventCallbackNode(EventCallbackNode* node)
{
    if (__atomic_sub_fetch(&node->referenceCount, 1, __ATOMIC_ACQ_REL) == 0 && g_EventCallbackPool != nullptr)
        g_EventCallbackPool->Deallocate(node);
}

// The nodes a notification visits: the list as it stood when the walk began.
class EventCallbackSnapshot
{
public:
    explicit EventCallbackSnapshot(EventCallbackNode* head) : m_Nodes(m_Inline), m_Count(0)
    {
        size_t count = 0;
        for (EventCallbackNode* node = head; node != nullptr; node = node->next)
            ++count;
        if (count > kInlineCapacity)
        {
            void* memory = MallocWithLabel(count * sizeof(EventCallbackNode*), 16, kMemTempAlloc, 0, __FILE__, __LINE__);
            if (memory == nullptr)
                return;
            m_Nodes = static_cast<EventCallbackNode**>(memory);
        }
        for (EventCallbackNode* node = head; node != nullptr; node = node->next)
        {
            __atomic_add_fetch(&node->referenceCount, 1, __ATOMIC_ACQ_REL);
            m_Nodes[m_Count++] = node;
        }
    }
    ~EventCallbackSnapshot()
    {
        if (m_Nodes != m_Inline)
            FreeWithLabel(m_Nodes, kMemTempAlloc);
    }
    EventCallbackSnapshot(const EventCallbackSnapshot&) = delete;
    EventCallbackSnapshot& operator=(const EventCallbackSnapshot&) = delete;

    size_t Count() const { return m_Count; }
    EventCallbackNode* operator[](size_t index) const { return m_Nodes[index]; }

private:
    enum { kInlineCapacity = 16 };
    EventCallbackNode* m_Inline[kInlineCapacity];
    EventCallbackNode** m_Nodes;
    size_t m_Count;
};
}

void CreateEventCallbackPool(void*)
{
    if (g_EventCallbackPool != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(MemoryPool), kMemManager, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return;
    g_EventCallbackPool =
        new (storage) MemoryPool(false, "EventManager", static_cast<int>(sizeof(EventCallbackNode)), 4096, kMemPoolAlloc, 16);
}

void DestroyEventCallbackPool(void*)
{
    MemoryPool* pool = g_EventCallbackPool;
    g_EventCallbackPool = nullptr;
    DeleteWithLabel(pool, kMemManager);
}

Object::Object(MemoryLabel label, ObjectCreationMode)
    : m_InstanceID(0), m_MemoryLabel(static_cast<uint32_t>(label) & ((1u << kMemoryLabelBits) - 1)),
      m_KeepOnSceneReplace(0), m_UnusedBits(0),
      m_ObjectHideFlags(0), m_IsPersistent(0), m_RuntimeTypeIndex(kRuntimeTypeIndexNone), m_EventCallbacks(nullptr),
      m_ScriptingGCHandle(0), m_CachedScriptingObject(nullptr)
{
}

void Object::operator delete(void* memory)
{
    ::operator delete(memory);
}

const ClassRecord* Object::GetClassRecord() const
{
    return &g_ObjectClassRecord;
}

void Object::SetHideFlags(uint32_t flags)
{
    m_ObjectHideFlags = flags & kHideFlagsMask;
}

void Object::SetRuntimeType()
{
    const ClassRecord* record = GetClassRecord();
    // An unnumbered record would otherwise leave the low bits of 0x80000000, which read as Object.
    const uint32_t index = record != nullptr ? record->runtimeTypeIndex : kClassRecordUnnumbered;
    m_RuntimeTypeIndex = index < kRuntimeTypeIndexNone ? index : kRuntimeTypeIndexNone;
}

const char* Object::GetClassName() const
{
    if (m_RuntimeTypeIndex == kRuntimeTypeIndexNone)
        return "";
    const ClassRecord* byIndex = RuntimeTypeIndexToClass(m_RuntimeTypeIndex);
    if (byIndex == nullptr)
        return "";
    const ClassRecord* byID = FindClassByID(byIndex->classID);
    return byID != nullptr ? byID->className : "";
}

void Object::SetCachedScriptingObject(ScriptingObjectPtr object)
{
    if (object != nullptr)
    {
        const ScriptingGCHandle handle = ScriptingGCHandleNew(object);
        m_CachedScriptingObject = object;
        m_ScriptingGCHandle = handle;
        return;
    }
    if (m_CachedScriptingObject == nullptr)
        return;
    SetScriptingObjectNativePointer(m_CachedScriptingObject, nullptr);
    ScriptingGCHandleFree(m_ScriptingGCHandle);
    m_CachedScriptingObject = nullptr;
    m_ScriptingGCHandle = 0;
}

bool Object::RegisterEventCallback(ObjectEventCallback callback, void* userData)
{
    DebugCheckMainThread();
    if (g_EventCallbackPool == nullptr)
    {
        EmitLogMessage(kEventCallbackPoolMissingMessage, 0, "", 0, kLogModeError, m_InstanceID, 0, 0);
        return false;
    }
    void* memory = g_EventCallbackPool->AllocateElement();
    if (memory == nullptr)
        return false;
    EventCallbackNode* node = static_cast<EventCallbackNode*>(memory);
    node->userData = userData;
    node->callback = callback;
    node->referenceCount = 1;
    node->next = m_EventCallbacks;
    m_EventCallbacks = node;
    return true;
}

void Object::UnregisterEventCallback(ObjectEventCallback callback, void* userData)
{
    DebugCheckMainThread();
    for (EventCallbackNode** link = &m_EventCallbacks; *link != nullptr; link = &(*link)->next)
    {
        EventCallbackNode* node = *link;
        if (node->callback == callback && node->userData == userData)
        {
            // The unlinked node keeps its own next pointer, but walks never follow it: they
            // snapshot the list first.
            *link = node->next;
            ReleaseEventCallbackNode(node);
            return;
        }
    }
}

bool Object::HasEventCallback(ObjectEventCallback callback, void* userData) const
{
    for (const EventCallbackNode* node = m_EventCallbacks; node != nullptr; node = node->next)
    {
        if (node->callback == callback && node->userData == userData)
            return true;
    }
    return false;
}

void Object::NotifyEventCallbacks(int eventKind)
{
    DebugCheckMainThread();
    if (m_EventCallbacks == nullptr)
        return;
    EventCallbackSnapshot snapshot(m_EventCallbacks);
    for (size_t i = 0; i < snapshot.Count(); ++i)
    {
        EventCallbackNode* node = snapshot[i];
        // Above 1: the list still holds its reference, so the node was not unregistered meanwhile.
        if (__atomic_load_n(&node->referenceCount, __ATOMIC_ACQUIRE) > 1)
            node->callback(node->userData, this, eventKind);
        ReleaseEventCallbackNode(node);
    }
}

void Object::ReleaseEventCallbacks()
{
    EventCallbackNode* node = m_EventCallbacks;
    m_EventCallbacks = nullptr;
    while (node != nullptr)
    {
        EventCallbackNode* next = node->next;
        ReleaseEventCallbackNode(node);
        node = next;
    }
}

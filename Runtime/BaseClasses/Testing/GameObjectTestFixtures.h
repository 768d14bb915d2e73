#pragma once
// Test support for the game-object, component and message tests: probe components that record what
// the game object does to them, standing in for engine classes by answering those classes' records
// (only the record matters to the code under test: type indices, ranges and handler tables; the
// Transform family is the exception, as engine code reads its members), game
// objects that tests can mark active the way a loaded game object is, and a scope that sets up the
// global message table with chosen handlers.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <new>
#include <vector>

namespace GameObjectTestFixtures
{
// An object of class T made as its factory would and entered in the object table.
template<class T>
T* NewRegisteredObject(MemoryLabel label = kMemBaseObject)
{
    void* storage = NewWithLabel(sizeof(T), label, 16, __FILE__, __LINE__);
    T* object = new (storage) T(label, kCreateAndRegister);
    Object::AssignInstanceID(object);
    return object;
}

// The tags of tagged probes and game objects, in the order their destructors ran.
inline std::vector<std::string>& DestructionOrder()
{
    static std::vector<std::string> order;
    return order;
}

// A game object whose own active flag tests can set; AfterLoad with mode 3 then makes it active in
// the hierarchy exactly as loading does.
class TestGameObject : public GameObject
{
public:
    TestGameObject(MemoryLabel label, ObjectCreationMode mode) : GameObject(label, mode) {}
    ~TestGameObject() override
    {
        if (!tag.empty())
            DestructionOrder().push_back(tag);
    }
    void SetSelfActiveFlag(bool active) { m_IsActive = active ? 1 : 0; }
    uint8_t GetActiveInHierarchyCache() const { return m_ActiveInHierarchyCache; }

    std::string tag;
};

inline TestGameObject* NewGameObject(const char* name = "", bool active = false)
{
    TestGameObject* gameObject = NewRegisteredObject<TestGameObject>();
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    if (active)
    {
        gameObject->SetSelfActiveFlag(true);
        gameObject->AfterLoad(kAfterLoadFromSerializedFile);
    }
    return gameObject;
}

class ProbeComponent;

// One message as a component received it.
struct ReceivedMessage
{
    // The receiving probe; null when the receiver is an engine component (a real Transform).
    ProbeComponent* receiver;
    int messageID;
    const ClassRecord* type;
    uintptr_t data;
    // The removed component's link when the message arrived (for "OnDidRemoveComponent").
    GameObject* linkOfDataComponent;
    // The receiver, whatever its class.
    Component* component;
};

inline std::vector<ReceivedMessage>& ReceivedMessages()
{
    static std::vector<ReceivedMessage> received;
    return received;
}

// Records everything the game object asks of its components.
class ProbeComponent : public Component
{
public:
    ProbeComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    ~ProbeComponent() override
    {
        if (!tag.empty())
            DestructionOrder().push_back(tag);
    }

    void AfterLoad(int32_t mode) override
    {
        Component::AfterLoad(mode);
        afterLoadModes.push_back(mode);
    }
    void SetHideFlags(uint32_t flags) override
    {
        receivedHideFlags.push_back(flags);
        Component::SetHideFlags(flags);
    }
    uint32_t GetMessageInterest() const override { return interest; }
    void MessageInterestChanged(uint32_t combinedMask) override { interestChanges.push_back(combinedMask); }
    void WillDestroyComponent() override
    {
        ++willDestroyCalls;
        if (onWillDestroy)
            onWillDestroy(*this);
    }
    void Deactivate(int mode) override
    {
        deactivateModes.push_back(mode);
        if (onDeactivate)
            onDeactivate(*this);
    }

    uint32_t interest = 0;
    std::vector<int32_t> afterLoadModes;
    std::vector<uint32_t> receivedHideFlags;
    std::vector<uint32_t> interestChanges;
    std::vector<int> deactivateModes;
    int willDestroyCalls = 0;
    // Run by the recording handler after it recorded a message to this probe.
    std::function<void(ProbeComponent&)> onMessage;
    std::function<void(ProbeComponent&)> onDeactivate;
    std::function<void(ProbeComponent&)> onWillDestroy;
    // Recorded in DestructionOrder when the probe is destroyed; empty: not recorded.
    std::string tag;
};

// A probe of an engine class: it answers that class's record, so it carries its type index.
template<ClassRecord* Record, class Base = ProbeComponent>
class ProbeOf : public Base
{
public:
    ProbeOf(MemoryLabel label, ObjectCreationMode mode) : Base(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return Record; }
};

// A probe with an enabled state, as behaviours have.
class EnabledProbe : public ProbeComponent
{
public:
    EnabledProbe(MemoryLabel label, ObjectCreationMode mode) : ProbeComponent(label, mode) {}
    bool SupportsEnabled() const override { return true; }
    bool GetEnabled() const override { return enabled; }
    void SetEnabled(bool value) override
    {
        enabled = value;
        enabledCalls.push_back(value);
    }
    bool enabled = true;
    std::vector<bool> enabledCalls;
};

typedef ProbeOf<&g_MeshFilterClassRecord> MeshFilterProbe;
typedef ProbeOf<&g_MeshRendererClassRecord> MeshRendererProbe;
typedef ProbeOf<&g_SkinnedMeshRendererClassRecord> SkinnedMeshRendererProbe;
typedef ProbeOf<&g_LODGroupClassRecord> LODGroupProbe;
// These two answer the Transform records without being Transforms: engine code reads a listed
// Transform-family component as a Transform, so they stand alone and are never listed by a game
// object (tests that list transforms use real ones).
typedef ProbeOf<&g_TransformClassRecord> TransformProbe;
typedef ProbeOf<&g_RectTransformClassRecord> RectTransformProbe;
typedef ProbeOf<&g_CameraClassRecord, EnabledProbe> CameraProbe;
typedef ProbeOf<&g_MonoBehaviourClassRecord, EnabledProbe> MonoBehaviourProbe;

inline GameObject* LinkOfDataComponent(const MessageData& data)
{
    if (data.type == &g_ComponentClassRecord && data.data != 0)
        return data.GetPointer<Component>()->GetGameObject();
    return nullptr;
}

// The handler the tests register for probe classes: records the message, then runs the probe's
// action.
inline void RecordMessage(Object* receiver, int messageID, MessageData* data)
{
    ProbeComponent* probe = static_cast<ProbeComponent*>(receiver);
    ReceivedMessages().push_back(
        ReceivedMessage{probe, messageID, data->type, data->data, LinkOfDataComponent(*data), probe});
    if (probe->onMessage)
        probe->onMessage(*probe);
}

// The handler for the Transform classes, whose receivers are real transforms: records only.
inline void RecordComponentMessage(Object* receiver, int messageID, MessageData* data)
{
    Component* component = static_cast<Component*>(receiver);
    ReceivedMessages().push_back(
        ReceivedMessage{nullptr, messageID, data->type, data->data, LinkOfDataComponent(*data), component});
}

// The receivers of the recorded messages with one id, in order.
inline std::vector<ProbeComponent*> ReceiversOf(const MessageDescriptor& message)
{
    std::vector<ProbeComponent*> receivers;
    for (const ReceivedMessage& received : ReceivedMessages())
    {
        if (received.messageID == message.messageIndex)
            receivers.push_back(received.receiver);
    }
    return receivers;
}

// The receivers of the recorded messages with one id, whatever their class, in order.
inline std::vector<Component*> ComponentReceiversOf(const MessageDescriptor& message)
{
    std::vector<Component*> receivers;
    for (const ReceivedMessage& received : ReceivedMessages())
    {
        if (received.messageID == message.messageIndex)
            receivers.push_back(received.component);
    }
    return receivers;
}

// The global message table numbered, given the probes' handlers and resolved, for one test; the
// active lists exist meanwhile.
//   MeshFilter: "OnLayersChanged", "OnDidRemoveComponent" (Component), "OnDidAddComponent"
//   Renderer (so MeshRenderer and SkinnedMeshRenderer inherit): "OnLayersChanged",
//     "OnDidRemoveComponent" (Component), "OnDidAddComponent"
//   Transform (so RectTransform inherits): "OnTransformChanged" (int), recorded without a probe
//   LODGroup, Camera: nothing
//   MonoBehaviour: the fallback handler, whose can-handle answer is monoBehaviourCanHandle
class MessageTableScope
{
public:
    MessageTableScope() : m_OwnsActiveLists(GetActiveGameObjectLists() == nullptr)
    {
        ReceivedMessages().clear();
        GameObject::InitializeClass();
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        for (ClassRecord* record : {&g_MeshFilterClassRecord, &g_RendererClassRecord})
        {
            table.RegisterCallback(*record, kOnLayersChanged, &RecordMessage, nullptr);
            table.RegisterCallback(*record, kOnDidRemoveComponent, &RecordMessage, &g_ComponentClassRecord);
            table.RegisterCallback(*record, kOnDidAddComponent, &RecordMessage, nullptr);
        }
        table.RegisterCallback(g_TransformClassRecord, kOnTransformChanged, &RecordComponentMessage, &g_IntClassRecord);
        table.SetFallbackHandler(g_MonoBehaviourClassRecord, &RecordMessage, &AnswerMonoBehaviourCanHandle);
        table.ResolveHandlers();
        MonoBehaviourCanHandle() = true;
    }
    ~MessageTableScope()
    {
        GetMessageTable().Cleanup();
        // Active lists the program had before (its class callbacks made them) outlive the scope.
        if (m_OwnsActiveLists)
            GameObject::CleanupClass();
        ReceivedMessages().clear();
    }
    MessageTableScope(const MessageTableScope&) = delete;
    MessageTableScope& operator=(const MessageTableScope&) = delete;

    static bool& MonoBehaviourCanHandle()
    {
        static bool answer = true;
        return answer;
    }

private:
    bool m_OwnsActiveLists;
    static bool AnswerMonoBehaviourCanHandle(Object*, int, MessageData*) { return MonoBehaviourCanHandle(); }
};

// One log entry with the instance id it names.
struct LoggedEntry
{
    std::string message;
    uint32_t mode;
    int instanceID;

    bool operator==(const LoggedEntry& other) const
    {
        return message == other.message && mode == other.mode && instanceID == other.instanceID;
    }
};

// Collects the log entries with their instance ids while it lives (LogCapture keeps no ids); it
// takes the log's one entry hook, so it is not combined with a LogCapture.
class EntryLog
{
public:
    EntryLog()
    {
        Entries().clear();
        SetLogEntryHook(&Record);
    }
    ~EntryLog()
    {
        ClearLogEntryHook(&Record);
        Entries().clear();
    }
    EntryLog(const EntryLog&) = delete;
    EntryLog& operator=(const EntryLog&) = delete;

    static std::vector<LoggedEntry>& Entries()
    {
        static std::vector<LoggedEntry> entries;
        return entries;
    }

private:
    static void Record(const char* text, int, const char*, int, uint32_t mode, int instanceID, int, int)
    {
        // The hook's text ends in the line break that joins it to the (empty) stack trace.
        std::string message(text);
        if (!message.empty() && message.back() == '\n')
            message.pop_back();
        Entries().push_back(LoggedEntry{message, mode, instanceID});
    }
};

inline std::ostream& operator<<(std::ostream& stream, const LoggedEntry& entry)
{
    return stream << "{\"" << entry.message << "\", " << entry.mode << ", " << entry.instanceID << "}";
}

// Destroys every listed object that still exists, components before their game objects.
inline void DestroyAll(std::initializer_list<Object*> objects)
{
    for (Object* object : objects)
        DestroyObjectNow(object);
}
}

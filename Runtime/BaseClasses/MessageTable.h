#pragma once
// The message table: gives every declared message a small id (0, 1, 2 ... in byte order of the
// names), keeps per class the native callback that handles each message and one fallback handler
// (through which scripts receive messages), and precomputes one bit per (class, message) that says
// whether objects of that runtime type index handle the message. Senders walk their receivers and
// test one bit per receiver before any call (GameObject::DeliverMessage).
//
// Lifecycle, all on the main thread: Initialize numbers the messages once the class tree is
// numbered; the classes' initialisation callbacks then register callbacks and fallback handlers;
// ResolveHandlers applies inheritance and builds the bits; during frames the table is only read;
// Cleanup frees everything at shutdown (the descriptors keep their ids).
//
// The global table is plain static storage: constant-initialised and never destroyed, so it owns
// nothing that Cleanup has not freed. Local tables (tests) must be cleaned up the same way.

#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class Object;
class TypeRegistry;

// What a sender passes with a message: the parameter's type (null for none), the value (an int, the
// bits of a float, a bool, or a pointer to a native object such as a collision record or a
// component) and a managed object for messages whose parameter type is MonoObject.
struct MessageData
{
    const ClassRecord* type = nullptr;
    uintptr_t data = 0;
    ScriptingObjectPtr scriptingObject = nullptr;

    MessageData() = default;
    MessageData(const ClassRecord* parameterType, uintptr_t value) : type(parameterType), data(value) {}

    static MessageData FromInt(int32_t value);
    static MessageData FromFloat(float value);
    static MessageData FromBool(bool value);
    // A pointer parameter (a component, a collision record ...) under its declared type.
    static MessageData FromPointer(const ClassRecord* parameterType, const void* value)
    {
        return MessageData(parameterType, reinterpret_cast<uintptr_t>(value));
    }

    int32_t GetInt() const { return static_cast<int32_t>(static_cast<uint32_t>(data)); }
    float GetFloat() const
    {
        const uint32_t bits = static_cast<uint32_t>(data);
        float value;
        memcpy(&value, &bits, sizeof(value));
        return value;
    }
    bool GetBool() const { return data != 0; }
    template<class T>
    T* GetPointer() const
    {
        return reinterpret_cast<T*>(data);
    }
};

// A native handler: called with the receiving object, the message id and the sender's data.
typedef void (*MessageCallback)(Object* receiver, int messageID, MessageData* data);
// Whether the fallback handler would handle the message for that receiver.
typedef bool (*MessageCanHandleCallback)(Object* receiver, int messageID, MessageData* data);

// The handlers of one class, indexed by message id. Both arrays always have the same length;
// entries are null where the class registered nothing. Storage carries the label Permanent and is
// freed by Release (the table's Cleanup).
struct ClassMessageHandlers
{
    MessageCallback* callbacks;
    // The parameter type the class declared with each callback (null: none declared).
    const ClassRecord** parameterTypes;
    uint32_t length;
    MessageCallback fallbackHandler;
    MessageCanHandleCallback canHandle;

    // Grows both arrays to id + 1 when needed and stores the pair; a later call for the same id
    // replaces the earlier one. False when the arrays could not grow (nothing changes then).
    bool SetCallback(int messageID, MessageCallback callback, const ClassRecord* parameterType);
    // Fills the gaps from a base class: null callbacks take the base's entry (with its parameter
    // type), and a missing fallback pair takes the base's.
    bool InheritFrom(const ClassMessageHandlers& base);
    bool HasCallback(int messageID) const
    {
        return messageID >= 0 && static_cast<uint32_t>(messageID) < length && callbacks[messageID] != nullptr;
    }
    // The class's callback for the id, else its fallback handler; nothing when it has neither.
    void Invoke(Object* receiver, int messageID, MessageData* data) const
    {
        MessageCallback function = HasCallback(messageID) ? callbacks[messageID] : fallbackHandler;
        if (function != nullptr)
            function(receiver, messageID, data);
    }
    void Release();

private:
    bool Grow(uint32_t newLength);
};

class MessageTable
{
public:
    constexpr MessageTable() = default;

    // Stores the registry and the root class (Object's record) and numbers the messages of the
    // process-wide descriptor list; an absent list numbers nothing.
    void Initialize(TypeRegistry* registry, const ClassRecord* rootClass);
    // Numbers the messages of a given list: every descriptor without kMessageExcluded, keyed by
    // name, conflicting redefinitions reported and the first one kept. Replaces what an earlier
    // call built.
    void BuildMessageIds(const MessageDescriptorList& list);

    // Registration, between Initialize and ResolveHandlers. A null parameter type declares none. A
    // class outside the root's numbered range, or a message without an id, is refused with an error.
    void RegisterCallback(const ClassRecord& classRecord, const MessageDescriptor& message, MessageCallback callback,
                          const ClassRecord* parameterType);
    void SetFallbackHandler(const ClassRecord& classRecord, MessageCallback fallbackHandler,
                            MessageCanHandleCallback canHandle);
    // Applies inheritance along the base chains and builds the handler bits; a class whose declared
    // parameter type differs from the message's is reported and left without the bit.
    void ResolveHandlers();
    // Frees the bits, the handler sets and the entries and forgets the registry; the descriptors
    // keep their ids.
    void Cleanup();

    // The bit of (type index, message id); false for anything outside the table as last resolved.
    bool IsMessageHandled(uint32_t typeIndex, int messageID) const
    {
        if (typeIndex >= m_ClassCount || static_cast<uint32_t>(messageID) >= m_ResolvedMessageCount)
            return false;
        const uint32_t bit = typeIndex + static_cast<uint32_t>(messageID) * m_ClassCount;
        return (m_HandlerBits[bit >> 5] >> (bit & 31)) & 1u;
    }
    // Switches delivery of one (class, message) pair off or on, for a sender that announces changes
    // the class made itself; nothing outside the table as last resolved changes.
    void SetMessageHandled(uint32_t typeIndex, int messageID, bool handled)
    {
        if (typeIndex >= m_ClassCount || static_cast<uint32_t>(messageID) >= m_ResolvedMessageCount)
            return;
        const uint32_t bit = typeIndex + static_cast<uint32_t>(messageID) * m_ClassCount;
        if (handled)
            m_HandlerBits[bit >> 5] |= 1u << (bit & 31);
        else
            m_HandlerBits[bit >> 5] &= ~(1u << (bit & 31));
    }
    // For senders that test many receivers against one message: once IsResolvedMessage holds,
    // IsMessageHandledResolved needs only the type-index test per receiver.
    bool IsResolvedMessage(int messageID) const
    {
        return static_cast<uint32_t>(messageID) < m_ResolvedMessageCount;
    }
    bool IsMessageHandledResolved(uint32_t typeIndex, int messageID) const
    {
        if (typeIndex >= m_ClassCount)
            return false;
        const uint32_t bit = typeIndex + static_cast<uint32_t>(messageID) * m_ClassCount;
        return (m_HandlerBits[bit >> 5] >> (bit & 31)) & 1u;
    }
    // The handler set of a type index; null outside the per-class array.
    const ClassMessageHandlers* GetClassMessageHandlers(uint32_t typeIndex) const
    {
        return typeIndex < m_HandlerSetCount ? &m_HandlerSets[typeIndex] : nullptr;
    }
    // Whether the receiver's class would really handle the message: a native callback, or the
    // fallback handler's own answer for a message that scripts may implement. Ignores the bits.
    bool CanHandle(Object* receiver, uint32_t typeIndex, int messageID) const;

    int GetMessageCount() const { return m_MessageCount; }
    // Per-class handler sets when the bits were last built (0 before ResolveHandlers).
    uint32_t GetClassCount() const { return m_ClassCount; }
    uint32_t GetHandlerBitCount() const { return m_BitCount; }
    uint32_t GetHandlerWordCount() const { return m_WordCount; }
    // Null for an id outside 0 .. count - 1.
    const char* GetMessageName(int messageID) const;
    const ClassRecord* GetMessageParameterType(int messageID) const;
    // A copy of the entry; its messageIndex is the id. An id outside the table gives an empty
    // descriptor with messageIndex -1.
    MessageDescriptor GetMessage(int messageID) const;

private:
    // The handler set of the class, after sizing the per-class array; null (reported) when the
    // class cannot register.
    ClassMessageHandlers* HandlerSetForRegistration(const ClassRecord& classRecord);
    void ReleaseHandlerSets();
    void ApplyInheritance();
    void BuildHandlerBits();

    TypeRegistry* m_Registry = nullptr;
    const ClassRecord* m_RootClass = nullptr;

    // Message-major: the bits of one message for every class are contiguous.
    uint32_t* m_HandlerBits = nullptr;
    uint32_t m_BitCount = 0;
    uint32_t m_WordCount = 0;
    uint32_t m_ClassCount = 0;
    uint32_t m_ResolvedMessageCount = 0;

    // Indexed by runtime type index; one set per class of the root's range once anything registered.
    ClassMessageHandlers* m_HandlerSets = nullptr;
    uint32_t m_HandlerSetCount = 0;

    // Copies of the kept descriptors indexed by id. Sorted by name, so that the array is also the
    // name to id map.
    MessageDescriptor* m_Entries = nullptr;
    int m_MessageCount = 0;
};

namespace MessageTableDetail
{
extern MessageTable g_MessageTable;
}

// The global table; senders reach it on every delivery, so the lookup is inline.
inline MessageTable& GetMessageTable()
{
    return MessageTableDetail::g_MessageTable;
}

// Whether objects of a runtime type index handle a message, in the global table.
inline bool IsMessageHandled(uint32_t typeIndex, int messageID)
{
    return GetMessageTable().IsMessageHandled(typeIndex, messageID);
}

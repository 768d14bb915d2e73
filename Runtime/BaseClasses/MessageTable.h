#pragma once
// The message table: numbers the declared messages 0, 1, 2 ... in byte order of their names and
// writes each number back into its descriptor, so that senders and handlers agree on one small id
// per message. Conflicting declarations of one name are reported and the first one is kept.
// Built once at engine initialisation on the main thread; read during frames.

#include "Runtime/Startup/MessageDescriptors.h"

class TypeRegistry;

class MessageTable
{
public:
    constexpr MessageTable() = default;

    // Numbers the messages of the process-wide descriptor list; an absent list numbers nothing.
    void Initialize(TypeRegistry* registry, const ClassRecord* rootClass);
    // Numbers the messages of a given list: every descriptor without kMessageExcluded, keyed by
    // name. Replaces what an earlier call built.
    void BuildMessageIds(const MessageDescriptorList& list);
    // Forgets the entries; the descriptors keep their numbers.
    void Cleanup();

    int GetMessageCount() const { return m_MessageCount; }
    // Null for an id outside 0 .. count - 1.
    const char* GetMessageName(int messageID) const;
    const ClassRecord* GetMessageParameterType(int messageID) const;
    // A copy of the entry; its messageIndex is the id. An id outside the table gives an empty
    // descriptor with messageIndex -1.
    MessageDescriptor GetMessage(int messageID) const;

private:
    TypeRegistry* m_Registry = nullptr;
    const ClassRecord* m_RootClass = nullptr;
    // Copies of the kept descriptors indexed by id, in byte order of their names.
    MessageDescriptor* m_Entries = nullptr;
    int m_MessageCount = 0;
};

MessageTable& GetMessageTable();

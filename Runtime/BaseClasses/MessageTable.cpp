#include "Runtime/BaseClasses/MessageTable.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
constinit MessageTable g_MessageTable;

bool MessageNameLess(const MessageDescriptor* a, const MessageDescriptor* b)
{
    return strcmp(a->name, b->name) < 0;
}

bool SameManagedTypeName(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return strcmp(a, b) == 0;
}

// The first declaration stays; each way in which a later one differs is reported on its own.
void ReportConflictingMessage(const MessageDescriptor& kept, const MessageDescriptor& duplicate)
{
    std::string definitions = std::string("There are conflicting definitions of the message: ") + kept.name +
                              ". The parameter of one message has to be the same across all definitions of that message.";
    if (kept.parameterType != duplicate.parameterType)
        EmitLogMessage(definitions.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
    if (!SameManagedTypeName(kept.managedParameterTypeName, duplicate.managedParameterTypeName))
        EmitLogMessage(definitions.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
    if (kept.options != duplicate.options)
    {
        std::string options = std::string("There are conflicting options of the message: ") + kept.name;
        EmitLogMessage(options.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
    }
}
}

MessageTable& GetMessageTable()
{
    return g_MessageTable;
}

void MessageTable::Initialize(TypeRegistry* registry, const ClassRecord* rootClass)
{
    m_Registry = registry;
    m_RootClass = rootClass;
    const MessageDescriptorList* list = GetMessageDescriptorList();
    if (list != nullptr)
        BuildMessageIds(*list);
}

void MessageTable::BuildMessageIds(const MessageDescriptorList& list)
{
    if (m_Entries != nullptr)
        ZANTH_FREE(kMemPermanent, m_Entries);
    m_Entries = nullptr;
    m_MessageCount = 0;
    if (list.Size() == 0)
        return;

    // Kept descriptors sorted by name; the stable sort leaves duplicates in declaration order, so
    // the first declaration of a name comes first.
    const MessageDescriptor** sorted = static_cast<const MessageDescriptor**>(
        ZANTH_MALLOC(kMemTempAlloc, sizeof(MessageDescriptor*) * static_cast<size_t>(list.Size())));
    if (sorted == nullptr)
        return;
    int keptCount = 0;
    for (const MessageDescriptorListNode* node = list.First(); node != list.End(); node = node->next)
    {
        if (node->descriptor != nullptr && (node->descriptor->options & kMessageExcluded) == 0)
            sorted[keptCount++] = node->descriptor;
    }
    std::stable_sort(sorted, sorted + keptCount, MessageNameLess);

    int uniqueCount = 0;
    for (int i = 0; i < keptCount; ++i)
    {
        if (uniqueCount > 0 && strcmp(sorted[uniqueCount - 1]->name, sorted[i]->name) == 0)
            ReportConflictingMessage(*sorted[uniqueCount - 1], *sorted[i]);
        else
            sorted[uniqueCount++] = sorted[i];
    }

    m_Entries = static_cast<MessageDescriptor*>(
        ZANTH_MALLOC(kMemPermanent, sizeof(MessageDescriptor) * static_cast<size_t>(uniqueCount > 0 ? uniqueCount : 1)));
    if (m_Entries == nullptr)
    {
        ZANTH_FREE(kMemTempAlloc, sorted);
        return;
    }
    for (int id = 0; id < uniqueCount; ++id)
    {
        m_Entries[id] = *sorted[id];
        m_Entries[id].messageIndex = id;
    }
    m_MessageCount = uniqueCount;
    ZANTH_FREE(kMemTempAlloc, sorted);

    // Every descriptor of a numbered name gets the number, duplicates included.
    for (const MessageDescriptorListNode* node = list.First(); node != list.End(); node = node->next)
    {
        MessageDescriptor* descriptor = node->descriptor;
        if (descriptor == nullptr)
            continue;
        const MessageDescriptor* found = std::lower_bound(
            m_Entries, m_Entries + m_MessageCount, descriptor->name,
            [](const MessageDescriptor& entry, const char* name) { return strcmp(entry.name, name) < 0; });
        if (found != m_Entries + m_MessageCount && strcmp(found->name, descriptor->name) == 0)
            descriptor->messageIndex = found->messageIndex;
    }
}

void MessageTable::Cleanup()
{
    if (m_Entries != nullptr)
        ZANTH_FREE(kMemPermanent, m_Entries);
    m_Entries = nullptr;
    m_MessageCount = 0;
    m_Registry = nullptr;
    m_RootClass = nullptr;
}

const char* MessageTable::GetMessageName(int messageID) const
{
    if (messageID < 0 || messageID >= m_MessageCount)
        return nullptr;
    return m_Entries[messageID].name;
}

const ClassRecord* MessageTable::GetMessageParameterType(int messageID) const
{
    if (messageID < 0 || messageID >= m_MessageCount)
        return nullptr;
    return m_Entries[messageID].parameterType;
}

MessageDescriptor MessageTable::GetMessage(int messageID) const
{
    if (messageID < 0 || messageID >= m_MessageCount)
        return MessageDescriptor{nullptr, nullptr, -1, nullptr, 0};
    return m_Entries[messageID];
}

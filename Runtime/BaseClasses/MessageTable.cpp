#include "Runtime/BaseClasses/MessageTable.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/BitArray.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

// The global table lives in plain static storage and is never destroyed.
static_assert(std::is_trivially_destructible<MessageTable>::value, "the message table needs no destructor");

constinit MessageTable MessageTableDetail::g_MessageTable;

namespace
{

// Every text the message table can log.
const char* const kConflictingDefinitionsPrefix = "There are conflicting definitions of the message: ";
const char* const kConflictingDefinitionsSuffix =
    ". The parameter of one message has to be the same across all definitions of that message.";
const char* const kConflictingOptionsPrefix = "There are conflicting options of the message: ";
const char* const kParameterMismatchFormat =
    "The message: %s in the class with type index: %d uses a parameter type that is different from the message's "
    "parameter type: %s != %s.";
const char* const kRegisteredBeforeInitializeMessage =
    "Message handlers cannot be registered before the message table is initialized.";
const char* const kClassOutsideTreeFormat =
    "The class %s cannot register message handlers: it has no place in the numbered class tree.";
const char* const kMessageWithoutIDFormat = "The message %s has no id in the message table and cannot be registered.";

// The parameter-mismatch text is bounded like the fixed buffer it was formatted into.
enum { kMaxFormattedMessageLength = 4096 };

void LogTableError(const char* message)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}

void LogTableErrorFormat(const char* format, const char* first, const char* second = nullptr)
{
    char text[kMaxFormattedMessageLength];
    snprintf(text, sizeof(text), format, first, second);
    LogTableError(text);
}

// Byte-wise order: the common prefix as memcmp compares it, then the shorter name first; strcmp
// compares unsigned bytes, which is exactly that.
bool MessageNameLess(const MessageDescriptor* a, const MessageDescriptor* b)
{
    return strcmp(a->name, b->name) < 0;
}

// Managed type names are compared by their text: two declarations that spell the same name from
// different string literals declare the same parameter.
bool SameManagedTypeName(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return strcmp(a, b) == 0;
}

// The first declaration stays; each way in which a later one differs is reported on its own.
void ReportConflictingMessage(const MessageDescriptor& kept, const MessageDescriptor& duplicate)
{
    const std::string definitions = std::string(kConflictingDefinitionsPrefix) + kept.name + kConflictingDefinitionsSuffix;
    if (kept.parameterType != duplicate.parameterType)
        LogTableError(definitions.c_str());
    if (!SameManagedTypeName(kept.managedParameterTypeName, duplicate.managedParameterTypeName))
        LogTableError(definitions.c_str());
    if (kept.options != duplicate.options)
        LogTableError((std::string(kConflictingOptionsPrefix) + kept.name).c_str());
}

// The descriptors of the list whose excluded bit equals `excluded`, one per name in byte order of
// the names, the first declaration of each name kept. Returns the count written into `out`, which
// has room for every descriptor of the list.
int CollectMessageDescriptors(const MessageDescriptorList& list, bool excluded, const MessageDescriptor** out)
{
    int count = 0;
    for (const MessageDescriptorListNode* node = list.First(); node != list.End(); node = node->next)
    {
        const MessageDescriptor* descriptor = node->descriptor;
        if (descriptor == nullptr || descriptor->name == nullptr)
            continue;
        if (((descriptor->options & kMessageExcluded) != 0) == excluded)
            out[count++] = descriptor;
    }
    // The stable sort leaves duplicates in declaration order, so the first declaration comes first.
    std::stable_sort(out, out + count, MessageNameLess);
    int uniqueCount = 0;
    for (int i = 0; i < count; ++i)
    {
        if (uniqueCount > 0 && strcmp(out[uniqueCount - 1]->name, out[i]->name) == 0)
            ReportConflictingMessage(*out[uniqueCount - 1], *out[i]);
        else
            out[uniqueCount++] = out[i];
    }
    return uniqueCount;
}
}

MessageData MessageData::FromInt(int32_t value)
{
    return MessageData(&g_IntClassRecord, static_cast<uint32_t>(value));
}

MessageData MessageData::FromFloat(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return MessageData(&g_FloatClassRecord, bits);
}

MessageData MessageData::FromBool(bool value)
{
    return MessageData(&g_BoolClassRecord, value ? 1u : 0u);
}

// ---------------------------------------------------------------------------------------------
// ClassMessageHandlers

bool ClassMessageHandlers::Grow(uint32_t newLength)
{
    if (newLength <= length)
        return true;
    MessageCallback* newCallbacks = static_cast<MessageCallback*>(
        ZANTH_REALLOC(kMemPermanent, callbacks, sizeof(MessageCallback) * newLength));
    if (newCallbacks == nullptr)
        return false;
    callbacks = newCallbacks;
    const ClassRecord** newTypes = static_cast<const ClassRecord**>(
        ZANTH_REALLOC(kMemPermanent, parameterTypes, sizeof(const ClassRecord*) * newLength));
    if (newTypes == nullptr)
        return false;
    parameterTypes = newTypes;
    for (uint32_t i = length; i < newLength; ++i)
    {
        callbacks[i] = nullptr;
        parameterTypes[i] = nullptr;
    }
    length = newLength;
    return true;
}

bool ClassMessageHandlers::SetCallback(int messageID, MessageCallback callback, const ClassRecord* parameterType)
{
    if (messageID < 0)
        return false;
    if (!Grow(static_cast<uint32_t>(messageID) + 1))
        return false;
    callbacks[messageID] = callback;
    parameterTypes[messageID] = parameterType;
    return true;
}

bool ClassMessageHandlers::InheritFrom(const ClassMessageHandlers& base)
{
    if (!Grow(base.length))
        return false;
    for (uint32_t id = 0; id < base.length; ++id)
    {
        if (callbacks[id] == nullptr && base.callbacks[id] != nullptr)
        {
            callbacks[id] = base.callbacks[id];
            parameterTypes[id] = base.parameterTypes[id];
        }
    }
    if (fallbackHandler == nullptr)
    {
        fallbackHandler = base.fallbackHandler;
        canHandle = base.canHandle;
    }
    return true;
}

void ClassMessageHandlers::Release()
{
    if (callbacks != nullptr)
        ZANTH_FREE(kMemPermanent, callbacks);
    if (parameterTypes != nullptr)
        ZANTH_FREE(kMemPermanent, parameterTypes);
    callbacks = nullptr;
    parameterTypes = nullptr;
    length = 0;
    fallbackHandler = nullptr;
    canHandle = nullptr;
}

// ---------------------------------------------------------------------------------------------
// MessageTable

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
    if (list.Size() <= 0)
        return;

    const MessageDescriptor** collected = static_cast<const MessageDescriptor**>(
        ZANTH_MALLOC(kMemTempAlloc, sizeof(MessageDescriptor*) * static_cast<size_t>(list.Size())));
    if (collected == nullptr)
        return;
    const int count = CollectMessageDescriptors(list, false, collected);

    m_Entries = static_cast<MessageDescriptor*>(
        ZANTH_MALLOC(kMemPermanent, sizeof(MessageDescriptor) * static_cast<size_t>(count > 0 ? count : 1)));
    if (m_Entries == nullptr)
    {
        ZANTH_FREE(kMemTempAlloc, collected);
        return;
    }
    for (int id = 0; id < count; ++id)
    {
        m_Entries[id] = *collected[id];
        m_Entries[id].messageIndex = id;
    }
    m_MessageCount = count;
    ZANTH_FREE(kMemTempAlloc, collected);

    // Every descriptor of a numbered name gets the number, duplicates included; the others keep -1.
    for (const MessageDescriptorListNode* node = list.First(); node != list.End(); node = node->next)
    {
        MessageDescriptor* descriptor = node->descriptor;
        if (descriptor == nullptr || descriptor->name == nullptr)
            continue;
        const MessageDescriptor* found = std::lower_bound(
            m_Entries, m_Entries + m_MessageCount, descriptor->name,
            [](const MessageDescriptor& entry, const char* name) { return strcmp(entry.name, name) < 0; });
        if (found != m_Entries + m_MessageCount && strcmp(found->name, descriptor->name) == 0)
            descriptor->messageIndex = found->messageIndex;
    }
}

ClassMessageHandlers* MessageTable::HandlerSetForRegistration(const ClassRecord& classRecord)
{
    if (m_RootClass == nullptr)
    {
        LogTableError(kRegisteredBeforeInitializeMessage);
        return nullptr;
    }
    // A class outside the root's range would size the per-class array from a meaningless index.
    const uint32_t typeIndex = classRecord.runtimeTypeIndex;
    if (!m_RootClass->ContainsTypeIndex(typeIndex))
    {
        LogTableErrorFormat(kClassOutsideTreeFormat, classRecord.className);
        return nullptr;
    }
    const uint32_t last = m_RootClass->runtimeTypeIndex + m_RootClass->descendantCount - 1;
    const uint32_t needed = std::max(typeIndex, last) + 1;
    if (needed > m_HandlerSetCount)
    {
        ClassMessageHandlers* grown = static_cast<ClassMessageHandlers*>(
            ZANTH_REALLOC(kMemPermanent, m_HandlerSets, sizeof(ClassMessageHandlers) * needed));
        if (grown == nullptr)
            return nullptr;
        m_HandlerSets = grown;
        memset(static_cast<void*>(m_HandlerSets + m_HandlerSetCount), 0,
               sizeof(ClassMessageHandlers) * (needed - m_HandlerSetCount));
        m_HandlerSetCount = needed;
    }
    return &m_HandlerSets[typeIndex];
}

void MessageTable::RegisterCallback(const ClassRecord& classRecord, const MessageDescriptor& message,
                                    MessageCallback callback, const ClassRecord* parameterType)
{
    if (m_RootClass == nullptr)
    {
        LogTableError(kRegisteredBeforeInitializeMessage);
        return;
    }
    if (message.messageIndex < 0 || message.messageIndex >= m_MessageCount)
    {
        LogTableErrorFormat(kMessageWithoutIDFormat, message.name != nullptr ? message.name : "");
        return;
    }
    ClassMessageHandlers* handlers = HandlerSetForRegistration(classRecord);
    if (handlers != nullptr)
        handlers->SetCallback(message.messageIndex, callback, parameterType);
}

void MessageTable::SetFallbackHandler(const ClassRecord& classRecord, MessageCallback fallbackHandler,
                                      MessageCanHandleCallback canHandle)
{
    ClassMessageHandlers* handlers = HandlerSetForRegistration(classRecord);
    if (handlers == nullptr)
        return;
    handlers->fallbackHandler = fallbackHandler;
    handlers->canHandle = canHandle;
}

void MessageTable::ResolveHandlers()
{
    ApplyInheritance();
    BuildHandlerBits();
}

// Each class walks its own base chain, nearest base first, so the nearest registration wins
// whatever order the classes are visited in.
void MessageTable::ApplyInheritance()
{
    if (m_Registry == nullptr)
        return;
    const RuntimeTypeTable& types = m_Registry->GetRuntimeTypeTable();
    for (uint32_t typeIndex = 0; typeIndex < m_HandlerSetCount && typeIndex < types.count; ++typeIndex)
    {
        const ClassRecord* record = types.types[typeIndex];
        if (record == nullptr)
            continue;
        for (const ClassRecord* base = record->base; base != nullptr; base = base->base)
        {
            if (base->runtimeTypeIndex < m_HandlerSetCount)
                m_HandlerSets[typeIndex].InheritFrom(m_HandlerSets[base->runtimeTypeIndex]);
        }
    }
}

void MessageTable::BuildHandlerBits()
{
    if (m_HandlerBits != nullptr)
        FreeBitArray(m_HandlerBits, kMemPermanent);
    m_BitCount = 0;
    m_WordCount = 0;
    m_ClassCount = 0;
    m_ResolvedMessageCount = 0;

    const uint64_t bitCount = uint64_t(m_HandlerSetCount) * uint64_t(m_MessageCount);
    if (bitCount == 0 || bitCount > 0xFFFFFFFFull)
        return;
    m_HandlerBits = AllocateBitArray(static_cast<size_t>(bitCount), kMemPermanent);
    if (m_HandlerBits == nullptr)
        return;
    m_BitCount = static_cast<uint32_t>(bitCount);
    m_WordCount = static_cast<uint32_t>(BitArrayWordCount(m_BitCount));
    m_ClassCount = m_HandlerSetCount;
    m_ResolvedMessageCount = static_cast<uint32_t>(m_MessageCount);

    for (uint32_t typeIndex = 0; typeIndex < m_ClassCount; ++typeIndex)
    {
        const ClassMessageHandlers& handlers = m_HandlerSets[typeIndex];
        for (int id = 0; id < m_MessageCount; ++id)
        {
            const MessageDescriptor& message = m_Entries[id];
            const bool candidate = handlers.HasCallback(id) ||
                                   (handlers.fallbackHandler != nullptr && (message.options & kMessageSendToScripts) != 0);
            if (!candidate)
                continue;
            const ClassRecord* declared = static_cast<uint32_t>(id) < handlers.length ? handlers.parameterTypes[id] : nullptr;
            if (declared != nullptr && declared != message.parameterType)
            {
                char text[kMaxFormattedMessageLength];
                snprintf(text, sizeof(text), kParameterMismatchFormat, message.name, static_cast<int>(typeIndex),
                         declared->className, message.parameterType != nullptr ? message.parameterType->className : "null");
                LogTableError(text);
                continue;
            }
            SetBit(m_HandlerBits, typeIndex + static_cast<uint32_t>(id) * m_ClassCount, true);
        }
    }
}

bool MessageTable::CanHandle(Object* receiver, uint32_t typeIndex, int messageID) const
{
    const ClassMessageHandlers* handlers = GetClassMessageHandlers(typeIndex);
    if (handlers == nullptr || messageID < 0 || messageID >= m_MessageCount)
        return false;
    if (handlers->HasCallback(messageID))
        return true;
    if (handlers->fallbackHandler == nullptr || handlers->canHandle == nullptr ||
        (m_Entries[messageID].options & kMessageSendToScripts) == 0)
        return false;
    MessageData empty;
    return handlers->canHandle(receiver, messageID, &empty);
}

void MessageTable::ReleaseHandlerSets()
{
    for (uint32_t i = 0; i < m_HandlerSetCount; ++i)
        m_HandlerSets[i].Release();
    if (m_HandlerSets != nullptr)
        ZANTH_FREE(kMemPermanent, m_HandlerSets);
    m_HandlerSets = nullptr;
    m_HandlerSetCount = 0;
}

void MessageTable::Cleanup()
{
    m_Registry = nullptr;
    m_RootClass = nullptr;
    if (m_HandlerBits != nullptr)
        FreeBitArray(m_HandlerBits, kMemPermanent);
    m_BitCount = 0;
    m_WordCount = 0;
    ReleaseHandlerSets();
    m_ClassCount = 0;
    m_ResolvedMessageCount = 0;
    if (m_Entries != nullptr)
        ZANTH_FREE(kMemPermanent, m_Entries);
    m_Entries = nullptr;
    m_MessageCount = 0;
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

#include "Runtime/Serialize/SafeBinaryReader.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/FileReference.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SerializationMessages.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Utilities/SerializedFileCommonStrings.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>

// The reader keeps 64 entries of each stack inside itself; they must cost nothing to set up.
static_assert(std::is_trivially_default_constructible<SafeBinaryReaderStackEntry>::value &&
                  std::is_trivially_copyable<SafeBinaryReaderStackEntry>::value,
              "field stack entries are plain records");

namespace
{
// The text is an assertion's condition; tools match it as it stands.
const char kSafeReadRootNameMismatch[] = "name != m_OldBaseType.Name ()";

enum
{
    kSafeReadUnsetOrdinal = 2147483647,
};

// Names shared through the common table are equal as the same pointer; the byte loop gives the
// same answer for every other pair and is cheaper than telling the two cases apart.
inline bool SafeReadTextEqual(const char* stored, const char* requested)
{
    if (stored == requested)
        return true;
    while (*stored != '\0' && *stored == *requested)
    {
        ++stored;
        ++requested;
    }
    return *stored == *requested;
}

constinit std::atomic<uint32_t> g_SafeReadLookupGeneration{0};

// The program's own image up to its writable data: its literals lie there, and text there never
// changes or moves. The linker and the C runtime define the bounds; without them nothing counts as
// image text.
extern "C" __attribute__((weak)) const char __executable_start;
extern "C" __attribute__((weak)) const char __data_start;

bool IsProgramImageText(const char* text)
{
    const char* begin = &__executable_start;
    const char* end = &__data_start;
    return begin != nullptr && end != nullptr && text >= begin && text < end;
}

// Requested names and type names against a plan's copies: equal pointers prove nothing outside the
// program's image, since the text at such an address may have changed since the plan was recorded.
inline bool SafeReadSameText(const char* recorded, const char* requested)
{
    while (*recorded != '\0' && *recorded == *requested)
    {
        ++recorded;
        ++requested;
    }
    return *recorded == *requested;
}

struct TypeConverterEntry
{
    const char* storedType;
    const char* requestedType;
    ConversionFunction converter;
};

// Sorted by stored type name, then requested type name. Made by the first registration.
constinit dynamic_array<TypeConverterEntry>* g_TypeConverters = nullptr;

int CompareConverterKey(const TypeConverterEntry& entry, const char* storedType, const char* requestedType)
{
    int order = strcmp(entry.storedType, storedType);
    return order != 0 ? order : strcmp(entry.requestedType, requestedType);
}

// The first entry whose key is not below the pair.
size_t LowerBoundConverter(const dynamic_array<TypeConverterEntry>& entries, const char* storedType,
                           const char* requestedType)
{
    size_t first = 0;
    size_t count = entries.size();
    while (count > 0)
    {
        size_t half = count / 2;
        if (CompareConverterKey(entries[first + half], storedType, requestedType) < 0)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}
} // namespace

uint32_t GetSafeReadLookupGeneration()
{
    return g_SafeReadLookupGeneration.load(std::memory_order_relaxed);
}

void AdvanceSafeReadLookupGeneration()
{
    g_SafeReadLookupGeneration.fetch_add(1, std::memory_order_relaxed);
}

void RegisterTypeConverter(const char* storedType, const char* requestedType, ConversionFunction converter)
{
    AdvanceSafeReadLookupGeneration();
    if (g_TypeConverters == nullptr)
        g_TypeConverters = ZANTH_NEW(dynamic_array<TypeConverterEntry>, kMemSerialization)(kMemSerialization);
    dynamic_array<TypeConverterEntry>& entries = *g_TypeConverters;
    size_t at = LowerBoundConverter(entries, storedType, requestedType);
    if (at < entries.size() && CompareConverterKey(entries[at], storedType, requestedType) == 0)
    {
        entries[at].converter = converter;
        return;
    }
    entries.insert(entries.begin() + at, TypeConverterEntry{storedType, requestedType, converter});
}

ConversionFunction FindTypeConverter(const char* storedType, const char* requestedType)
{
    if (g_TypeConverters == nullptr || storedType == nullptr || requestedType == nullptr)
        return nullptr;
    const dynamic_array<TypeConverterEntry>& entries = *g_TypeConverters;
    size_t at = LowerBoundConverter(entries, storedType, requestedType);
    if (at < entries.size() && CompareConverterKey(entries[at], storedType, requestedType) == 0)
        return entries[at].converter;
    return nullptr;
}

void ClearTypeConverters()
{
    AdvanceSafeReadLookupGeneration();
    ZANTH_DELETE(g_TypeConverters, kMemSerialization);
    g_TypeConverters = nullptr;
}

SafeReadPlan::SafeReadPlan(MemoryLabel label)
    : m_Steps(label), m_Texts(label), m_MatchingRootName(nullptr), m_Tree(nullptr), m_Root(-1), m_NodeCount(0), m_Generation(0), m_State(kEmpty),
      m_Replayed(0), m_Searched(0)
{
}

void SafeReadPlan::Clear()
{
    m_Steps.clear();
    m_Texts.clear();
    m_MatchingRootName = nullptr;
    m_Tree = nullptr;
    m_Root = -1;
    m_NodeCount = 0;
    m_State = kEmpty;
}

size_t SafeReadPlan::GetStepCount() const
{
    // A recorded plan ends with a step that matches nothing.
    return m_State == kRecorded ? m_Steps.size() - 1 : m_Steps.size();
}

size_t SafeReadPlan::GetReplayableStepCount() const
{
    size_t count = 0;
    for (const Step& step : m_Steps)
        count += step.replayable ? 1 : 0;
    return count;
}

uint32_t SafeReadPlan::AddText(const char* text)
{
    const size_t length = strlen(text) + 1;
    const size_t at = m_Texts.size();
    if (at > kNoText - length - 1)
        return kNoText;
    // A plan adds one to three short texts per step: the buffer doubles, since growing it to exactly
    // the new size would copy it whole at every text. Only the exact size is asked when the doubled
    // block cannot be had.
    const size_t needed = at + length;
    if (needed > m_Texts.capacity())
    {
        const size_t doubled = std::max<size_t>(m_Texts.capacity() * 2, kMinTextCapacity);
        if (doubled <= needed || !m_Texts.reserve(doubled))
            m_Texts.reserve(needed);
    }
    m_Texts.resize_uninitialized(at + length);
    if (m_Texts.size() != at + length)
    {
        m_Texts.resize_uninitialized(at);
        return kNoText;
    }
    memcpy(m_Texts.data() + at, text, length);
    return static_cast<uint32_t>(at);
}

void SafeReadPlan::FindBasicRuns()
{
    // From the end, so that each step learns the length of the run that its successor begins.
    uint32_t following = 0;
    for (size_t i = m_Steps.size(); i-- > 0;)
    {
        Step& step = m_Steps[i];
        // The replay of a run tests only where its last value lies, which covers every step's own
        // end test when each step's search ended at its answer.
        if (step.basicValueName == nullptr || step.checkEnd != step.offset)
        {
            step.basicRunLength = 0;
            step.knownRequests = nullptr;
            step.knownCount = 0;
            following = 0;
            continue;
        }
        const Step* next = following != 0 ? &m_Steps[i + 1] : nullptr;
        const bool continues = next != nullptr && next->parentNode == step.parentNode &&
                               next->cursorNode == step.found && next->offset >= step.offset;
        step.basicRunLength = continues ? following + 1 : 1;
        following = step.basicRunLength;
    }
}

SafeBinaryReader::SafeBinaryReader()
    : TransferBase(0, kMemDefault), m_Nodes(nullptr), m_NodeCount(0), m_Strings(nullptr), m_StringsSize(0),
      m_ObjectStart(0), m_ObjectEnd(0), m_TypelessDataPosition(0), m_Stack(kMemTempAlloc), m_ArrayStack(kMemTempAlloc),
      m_CheckedRequestedType(nullptr), m_CheckedStoredType(0), m_CheckedTypesEqual(false), m_DidReadLastField(false),
      m_Damaged(false), m_ObjectInsideWindow(false), m_SearchReachedSecondPass(false), m_LastingName(nullptr), m_Plan(nullptr), m_PlanMode(kPlanOff), m_PlanSteps(nullptr),
      m_PlanNext(nullptr), m_PlanEnd(nullptr), m_PlanMatchedSearched(0), m_PlanUnmatched(0),
      m_ElementRequests(kMemTempAlloc), m_ElementDepth(-1), m_ElementPosition(0), m_ReplayIndex(0),
      m_RecordingElement(false), m_ReplayingElement(false)
{
    m_Stack.assign_external(m_ReservedStack, 0, kReservedEntries);
    m_ArrayStack.assign_external(m_ReservedArrayStack, 0, kReservedEntries);
}

SafeBinaryReader::~SafeBinaryReader()
{
}

CachedReader& SafeBinaryReader::Setup(TypeTreeIterator storedRoot, uint32_t objectStart, uint32_t objectByteSize,
                                      uint32_t flags, MemoryLabel label)
{
    m_Flags = flags;
    m_MemoryLabel = label;
    m_OldBaseType = storedRoot;
    m_ObjectStart = objectStart;
    m_ObjectEnd = uint64_t(objectStart) + objectByteSize;
    m_TypelessDataPosition = objectStart;
    m_Stack.clear();
    m_ArrayStack.clear();
    m_DidReadLastField = false;
    m_Damaged = false;
    m_CheckedRequestedType = nullptr;
    m_ElementDepth = -1;
    m_RecordingElement = false;
    m_ReplayingElement = false;
    m_ObjectInsideWindow = false;
    m_LastingName = nullptr;
    m_Plan = nullptr;
    m_PlanMode = kPlanOff;
    m_PlanSteps = m_PlanNext = m_PlanEnd = nullptr;
    m_PlanMatchedSearched = 0;
    m_PlanUnmatched = 0;
    if (storedRoot.IsNull())
    {
        m_Nodes = nullptr;
        m_NodeCount = 0;
        m_Strings = nullptr;
        m_StringsSize = 0;
    }
    else
    {
        const TypeTree& tree = *storedRoot.GetTree();
        m_Nodes = tree.GetNodes().data();
        m_NodeCount = tree.GetNodeCount();
        m_Strings = tree.GetStringBuffer().data();
        m_StringsSize = static_cast<uint32_t>(tree.GetStringBuffer().size());
    }
    return m_Cache;
}

void SafeBinaryReader::UseReadPlan(SafeReadPlan* plan)
{
    m_Plan = plan;
    m_PlanMode = kPlanOff;
    m_PlanSteps = m_PlanNext = m_PlanEnd = nullptr;
    m_PlanMatchedSearched = 0;
    m_PlanUnmatched = 0;
    m_ObjectInsideWindow = m_Cache.GetCache() != nullptr && m_Cache.IsInsideWindow(m_ObjectStart, m_ObjectEnd);
    if (plan == nullptr || m_NodeCount == 0)
        return;
    const TypeTree* tree = m_OldBaseType.GetTree();
    const uint32_t generation = GetSafeReadLookupGeneration();
    if (plan->m_State == SafeReadPlan::kRecorded && plan->m_Tree == tree && plan->m_Root == m_OldBaseType.GetPosition() &&
        plan->m_NodeCount == m_NodeCount && plan->m_Generation == generation)
    {
        m_PlanMode = kPlanReplaying;
        m_PlanSteps = m_PlanNext = plan->m_Steps.data();
        m_PlanEnd = plan->m_Steps.data() + plan->m_Steps.size() - 1;
        return;
    }
    plan->Clear();
    plan->m_Tree = tree;
    plan->m_Root = m_OldBaseType.GetPosition();
    plan->m_NodeCount = m_NodeCount;
    plan->m_Generation = generation;
    plan->m_State = SafeReadPlan::kRecording;
    m_PlanMode = kPlanRecording;
}

void SafeBinaryReader::FinishReadPlan()
{
    if (m_Plan != nullptr && m_Plan->m_State == SafeReadPlan::kRecorded)
    {
        m_Plan->m_Replayed += static_cast<uint64_t>(m_PlanNext - m_PlanSteps) - m_PlanMatchedSearched;
        m_Plan->m_Searched += m_PlanMatchedSearched + m_PlanUnmatched;
    }
    if (m_Plan != nullptr && m_Plan->m_State == SafeReadPlan::kRecording)
    {
        // Answers found while the data proved damaged may be answers to damage.
        // A step that matches no request ends the replayed steps, so that a replay looks for the end
        // only when a request does not match.
        SafeReadPlan::Step end = {};
        end.parentNode = -2;
        end.cursorNode = -2;
        const size_t count = m_Plan->m_Steps.size();
        if (!IsDamaged())
            m_Plan->m_Steps.push_back(end);
        if (IsDamaged() || m_Plan->m_Steps.size() == count)
            m_Plan->Clear();
        else
        {
            m_Plan->FindBasicRuns();
            m_Plan->m_State = SafeReadPlan::kRecorded;
        }
    }
    m_Plan = nullptr;
    m_PlanMode = kPlanOff;
}

ConversionFunction SafeBinaryReader::FindStoredTypeConverter(int32_t node, const char* typeName) const
{
    return FindTypeConverter(StoredString(m_Nodes[node].m_Type), typeName);
}

bool SafeBinaryReader::MatchPlanStepTexts(const SafeReadPlan::Step& step, const char* name, const char* typeName,
                                          bool typeCheckOff, const SafeBinaryReaderStackEntry& parent) const
{
    const SafeReadPlan& plan = *m_Plan;
    if (step.parentNode != parent.type || step.cursorNode != parent.cachedIterator || step.typeCheckOff != typeCheckOff ||
        name == nullptr || !SafeReadSameText(plan.Text(step.name), name))
        return false;
    if (step.typeName != SafeReadPlan::kNoText && (typeName == nullptr || !SafeReadSameText(plan.Text(step.typeName), typeName)))
        return false;
    // The search from the first part looks for old names under the open field's type name.
    if (step.parentTypeName != SafeReadPlan::kNoText &&
        (parent.currentTypeName == nullptr || !SafeReadSameText(plan.Text(step.parentTypeName), parent.currentTypeName)))
        return false;
    return true;
}

int SafeBinaryReader::SearchAndRecordField(const char* name, const char* typeName, ConversionFunction* converter,
                                           bool typeCheckOff, int32_t& found, uint32_t& dataPosition)
{
    const int32_t cursorBefore = m_Stack.back().cachedIterator;
    m_SearchReachedSecondPass = false;
    const int result = SearchField(name, typeName, converter, typeCheckOff, found, dataPosition);
    RecordPlanStep(name, typeName, converter, typeCheckOff, cursorBefore, found, result);
    return result;
}

void SafeBinaryReader::RecordPlanStep(const char* name, const char* typeName, ConversionFunction* converter,
                                      bool typeCheckOff, int32_t cursorBefore, int32_t found, int result)
{
    SafeReadPlan& plan = *m_Plan;
    if (plan.m_Steps.size() >= SafeReadPlan::kMaxSteps)
    {
        // The plan keeps the answers of the requests it holds; the rest of the read is searched.
        m_PlanMode = kPlanOff;
        return;
    }
    const SafeBinaryReaderStackEntry& parent = m_Stack.back();
    if (name == nullptr || (!typeCheckOff && typeName == nullptr) ||
        (m_SearchReachedSecondPass && parent.currentTypeName == nullptr))
    {
        m_PlanMode = kPlanOff;
        return;
    }
    const int32_t answer = result != kSafeReadNotFound ? found : -1;
    SafeReadPlan::Step step;
    step.parentNode = parent.type;
    step.cursorNode = cursorBefore;
    step.found = answer;
    step.result = static_cast<int8_t>(result);
    step.typeCheckOff = typeCheckOff;
    step.converterKnown = converter != nullptr;
    step.converter = converter != nullptr ? *converter : nullptr;

    // The search walked the parts from the cursor to the answer or, when it went on from the first
    // part, all of them: the answer's place is fixed when every part it walked, and every part
    // before those, has a fixed size.
    const int32_t walkedUntil = !m_SearchReachedSecondPass ? answer : -1;
    bool fixed = true;
    uint64_t offset = 0;
    uint64_t foundOffset = 0;
    for (int32_t child = FirstChild(parent.type); child != walkedUntil && child != -1; child = NextSibling(child))
    {
        const TypeTreeNode& node = m_Nodes[child];
        if (!IsFixedSize(node))
        {
            fixed = false;
            break;
        }
        if (child == answer)
            foundOffset = offset;
        offset += uint32_t(node.m_ByteSize);
    }
    if (walkedUntil != -1)
        foundOffset = offset;
    step.offset = static_cast<uint32_t>(foundOffset);
    // The answer as the search placed it, so that a replay moves the cursor exactly as the search did.
    step.replayable = fixed && offset <= 0xFFFFFFFFu &&
                      (answer == -1 ||
                       (parent.cachedIterator == answer && parent.cachedBytePosition == parent.bytePosition + foundOffset));
    step.checkEnd = step.replayable ? offset : ~uint64_t(0) >> 1;

    const bool nameLasts = name == m_LastingName || IsProgramImageText(name);
    const bool addressesProveTexts = nameLasts && (typeCheckOff || IsProgramImageText(typeName)) &&
                                     (!m_SearchReachedSecondPass || IsProgramImageText(parent.currentTypeName));
    step.namePointer = addressesProveTexts ? name : nullptr;
    step.typeNamePointer = typeCheckOff ? nullptr : typeName;
    step.parentTypeNamePointer = m_SearchReachedSecondPass ? parent.currentTypeName : nullptr;
    const bool readsBasicValue = step.replayable && addressesProveTexts && !typeCheckOff && !m_SearchReachedSecondPass &&
                                 (result == kSafeReadFixedSize || result == kSafeReadByParts);
    step.basicValueName = readsBasicValue ? name : nullptr;
    step.basicRunLength = 0;
    step.knownRequests = nullptr;
    step.knownCount = 0;
    step.name = plan.AddText(name);
    step.typeName = typeCheckOff ? SafeReadPlan::kNoText : plan.AddText(typeName);
    step.parentTypeName = m_SearchReachedSecondPass ? plan.AddText(parent.currentTypeName) : SafeReadPlan::kNoText;
    if (step.name == SafeReadPlan::kNoText || (!typeCheckOff && step.typeName == SafeReadPlan::kNoText) ||
        (m_SearchReachedSecondPass && step.parentTypeName == SafeReadPlan::kNoText))
    {
        m_PlanMode = kPlanOff;
        return;
    }
    const size_t count = plan.m_Steps.size();
    plan.m_Steps.push_back(step);
    if (plan.m_Steps.size() == count)
        m_PlanMode = kPlanOff;
}

inline bool SafeBinaryReader::ReplayElementRequest(const char* name, const char* typeName, ConversionFunction* converter,
                                            bool typeCheckOff, int32_t& found, uint32_t& dataPosition)
{
    int32_t parentDepth = static_cast<int32_t>(m_Stack.size()) - 1 - m_ElementDepth;
    if (m_ReplayIndex < m_ElementRequests.size())
    {
        const ElementRequest& request = m_ElementRequests[m_ReplayIndex];
        if (request.name == name && request.typeName == typeName && request.parentDepth == parentDepth &&
            request.typeCheckOff == typeCheckOff)
        {
            ++m_ReplayIndex;
            if (request.result == kSafeReadNotFound)
                return true;
            // The cursor moves as the search would have moved it.
            SafeBinaryReaderStackEntry& parent = m_Stack.back();
            found = request.found;
            dataPosition = m_ElementPosition + request.offset;
            parent.cachedIterator = found;
            parent.cachedBytePosition = dataPosition;
            if (converter != nullptr)
                *converter = request.converter;
            return true;
        }
    }
    // From the first request that differs the element is searched.
    m_ReplayingElement = false;
    return false;
}

inline int SafeBinaryReader::FindField(const char* name, const char* typeName, ConversionFunction* converter, bool typeCheckOff,
                                int32_t& found, uint32_t& dataPosition)
{
    if (m_ReplayingElement && ReplayElementRequest(name, typeName, converter, typeCheckOff, found, dataPosition))
        return m_ElementRequests[m_ReplayIndex - 1].result;
    // Requests inside arrays vary in number from object to object; a plan holds those outside them.
    if (m_PlanMode != kPlanOff && m_ArrayStack.empty())
    {
        if (m_PlanMode == kPlanRecording)
            return SearchAndRecordField(name, typeName, converter, typeCheckOff, found, dataPosition);
        int replayed;
        if (ReplayPlanStep(name, typeName, converter, typeCheckOff, found, dataPosition, replayed))
            return replayed;
    }
    int result = SearchField(name, typeName, converter, typeCheckOff, found, dataPosition);
    if (m_RecordingElement)
        RecordElementRequest(name, typeName, converter, typeCheckOff, found, dataPosition, result);
    return result;
}

int SafeBinaryReader::BeginField(const char* name, const char* typeName, ConversionFunction* converter, bool typeCheckOff)
{
    m_DidReadLastField = false;
    if (converter != nullptr)
        *converter = nullptr;
    if (__builtin_expect(m_Damaged || m_NodeCount == 0, 0))
        return kSafeReadNotFound;
    if (__builtin_expect(m_Stack.empty(), 0))
        return BeginRootField(name, typeName);
    int32_t found;
    uint32_t position;
    int result = FindField(name, typeName, converter, typeCheckOff, found, position);
    if (result == kSafeReadNotFound || !PushEntry(found, typeName, position))
        return kSafeReadNotFound;
    return result;
}

void SafeBinaryReader::RecordElementRequest(const char* name, const char* typeName, ConversionFunction* converter,
                                            bool typeCheckOff, int32_t found, uint32_t dataPosition, int result)
{
    if (m_ElementRequests.size() >= kMaxElementRequests)
    {
        m_RecordingElement = false;
        return;
    }
    ElementRequest& request = m_ElementRequests.emplace_back();
    request.name = name;
    request.typeName = typeName;
    request.converter = converter != nullptr ? *converter : nullptr;
    request.parentDepth = static_cast<int32_t>(m_Stack.size()) - 1 - m_ElementDepth;
    request.found = result != kSafeReadNotFound ? found : -1;
    request.offset = result != kSafeReadNotFound ? dataPosition - m_ElementPosition : 0;
    request.result = result;
    request.typeCheckOff = typeCheckOff;
}

int SafeBinaryReader::SearchField(const char* name, const char* typeName, ConversionFunction* converter, bool typeCheckOff,
                                  int32_t& found, uint32_t& dataPosition)
{
    // First pass: forward from the cursor, so that fields requested in stored order cost one or two
    // comparisons each.
    SafeBinaryReaderStackEntry& parent = m_Stack.back();
    int32_t child = parent.cachedIterator;
    uint32_t position = parent.cachedBytePosition;
    for (;;)
    {
        if (child == -1)
        {
            m_SearchReachedSecondPass = true;
            if (!FindStoredChildByAnyName(parent, name, child, position))
                return kSafeReadNotFound;
            break;
        }
        if (SafeReadTextEqual(StoredString(m_Nodes[child].m_Name), name))
            break;
        if (!SkipToNextSibling(child, position))
            return kSafeReadNotFound;
    }
    parent.cachedIterator = child;
    parent.cachedBytePosition = position;

    found = child;
    dataPosition = position;
    if (m_Nodes[parent.type].m_IsArray != 0 && child != FirstChild(parent.type))
    {
        if (!LocateArrayElement(child, position, dataPosition))
            return kSafeReadNotFound;
    }

    const TypeTreeNode& node = m_Nodes[child];
    if (!typeCheckOff)
    {
        // Runs of one basic type ask the same question again and again.
        if (node.m_Type != m_CheckedStoredType || typeName != m_CheckedRequestedType)
        {
            m_CheckedStoredType = node.m_Type;
            m_CheckedRequestedType = typeName;
            m_CheckedTypesEqual = SafeReadTextEqual(StoredString(node.m_Type), typeName);
        }
        if (!m_CheckedTypesEqual)
        {
            if (converter != nullptr)
                *converter = FindTypeConverter(StoredString(node.m_Type), typeName);
            return kSafeReadConvert;
        }
    }
    return IsFixedSize(node) ? kSafeReadFixedSize : kSafeReadByParts;
}

int SafeBinaryReader::FindBasicField(const char* name, const char* typeName, ConversionFunction& converter,
                                     uint32_t& position)
{
    m_DidReadLastField = false;
    converter = nullptr;
    if (__builtin_expect(m_Damaged || m_NodeCount == 0 || m_Stack.empty(), 0))
        return kSafeReadNotFound;
    int32_t found;
    int result = FindField(name, typeName, &converter, false, found, position);
    // A converter reads the current entry, so only a converted value opens one.
    if (result == kSafeReadConvert && !PushEntry(found, typeName, position))
        return kSafeReadNotFound;
    return result;
}

bool SafeBinaryReader::BeginArray(const char* name, const char* typeName, int32_t& count)
{
    if (BeginField(name, typeName, nullptr, false) == kSafeReadNotFound)
        return false;
    ConversionFunction converter;
    int result = BeginField("size", "int", &converter, false);
    if (result == kSafeReadConvert)
    {
        if (converter != nullptr)
            converter(&count, *this);
        EndField();
    }
    else if (result != kSafeReadNotFound)
    {
        ReadStoredValue(count);
        EndField();
    }
    SafeBinaryReaderArrayState state;
    state.elementCounter = 0;
    state.cachedPosition = 0;
    state.cachedOrdinal = kSafeReadUnsetOrdinal;
    state.firstElementPosition = 0;
    state.fieldDepth = static_cast<int32_t>(m_Stack.size()) - 1;
    m_ArrayStack.push_back(state);
    return true;
}

int SafeBinaryReader::ProbeArrayElements(const char* typeName, bool typeCheckOff)
{
    const int result = BeginField("data", typeName, nullptr, typeCheckOff);
    if (result != kSafeReadFixedSize && result != kSafeReadNotFound)
        EndField();
    // The probe took element 0; the elements read after it start there again.
    if (!m_ArrayStack.empty())
        m_ArrayStack.back().elementCounter = 0;
    return result;
}

bool SafeBinaryReader::SeekFixedSizeElement(uint32_t index)
{
    // Only the open element of the innermost array can be moved.
    if (m_Damaged || m_ArrayStack.empty() || m_Stack.size() < 2 ||
        m_ArrayStack.back().fieldDepth != static_cast<int32_t>(m_Stack.size()) - 2)
        return false;
    SafeBinaryReaderArrayState& state = m_ArrayStack.back();
    const TypeTreeNode& node = m_Nodes[m_Stack.back().type];
    if (!IsFixedSize(node))
        return false;
    const uint64_t at = uint64_t(state.firstElementPosition) + uint64_t(index) * uint32_t(node.m_ByteSize);
    if (at + uint32_t(node.m_ByteSize) > m_ObjectEnd)
    {
        ReportDamage();
        return false;
    }
    SetFixedSizeElement(state.firstElementPosition, index);
    state.elementCounter = static_cast<int32_t>(index + 1);
    return true;
}

void SafeBinaryReader::EndArray()
{
    if (!m_ArrayStack.empty())
        m_ArrayStack.pop_back();
    EndField();
}

void SafeBinaryReader::TypelessData(uint32_t& count, const char* name)
{
    count = 0;
    if (BeginField(name, "TypelessData", nullptr, false) == kSafeReadNotFound)
        return;
    int32_t storedCount = 0;
    bool haveCount = false;
    ConversionFunction converter;
    int result = BeginField("size", "int", &converter, false);
    if (result == kSafeReadConvert)
    {
        if (converter != nullptr)
            haveCount = converter(&storedCount, *this);
        EndField();
    }
    else if (result != kSafeReadNotFound)
    {
        haveCount = ReadStoredValue(storedCount);
        EndField();
    }
    // The bytes follow the count; a block that is not stored as a counted array reads as empty.
    const SafeBinaryReaderStackEntry& block = m_Stack.back();
    if (haveCount && m_Nodes[block.type].m_IsArray != 0)
    {
        uint32_t first = block.bytePosition + 4;
        if (storedCount < 0 || uint64_t(first) + uint32_t(storedCount) > m_ObjectEnd)
            ReportDamage();
        else
        {
            count = static_cast<uint32_t>(storedCount);
            m_TypelessDataPosition = first;
            MoveCacheTo(first);
        }
    }
    EndField();
}

void SafeBinaryReader::ReadBytes(uint32_t count, void* destination)
{
    if (count == 0 || destination == nullptr || IsDamaged())
        return;
    if (uint64_t(m_Cache.GetPosition()) + count > m_ObjectEnd)
    {
        ReportDamage();
        return;
    }
    m_Cache.ReadLarge(destination, count);
}

void SafeBinaryReader::TransferTypeless(uint32_t* byteCount, const char* name, uint32_t metaFlags)
{
    (void)metaFlags;
    TypelessData(*byteCount, name);
}

void SafeBinaryReader::TransferTypelessData(uint32_t byteCount, void* data)
{
    if (byteCount == 0 || data == nullptr || IsDamaged())
        return;
    MoveCacheTo(m_TypelessDataPosition);
    ReadBytes(byteCount, data);
}

void SafeBinaryReader::TransferReference(int32_t& instanceID)
{
    if (UsesFileReferences())
    {
        FileReference reference;
        reference.fileID = 0;
        reference.localID = 0;
        Transfer(reference.fileID, "m_FileID");
        if (!DidReadLastField())
            return;
        Transfer(reference.localID, "m_PathID");
        FileReferenceToInstanceID(reference, instanceID);
    }
    else
        Transfer(instanceID, "m_FileID");
}

void SafeBinaryReader::TransferStreamingInfo(const char* name, StreamingInfo& record)
{
    Transfer(record, name);
}

void SafeBinaryReader::SetVersion(int version)
{
    if (!m_Stack.empty())
        m_Stack.back().version = version;
}

bool SafeBinaryReader::IsCurrentVersion() const
{
    if (m_Stack.empty())
        return true;
    const SafeBinaryReaderStackEntry& entry = m_Stack.back();
    return m_Nodes[entry.type].m_Version == entry.version;
}

bool SafeBinaryReader::IsStoredVersion(int version) const
{
    return !m_Stack.empty() && m_Nodes[m_Stack.back().type].m_Version == version;
}

bool SafeBinaryReader::IsStoredVersionAtMost(int version) const
{
    return !m_Stack.empty() && m_Nodes[m_Stack.back().type].m_Version <= version;
}

void SafeBinaryReader::SetCurrentTypeName(const char* typeName)
{
    if (m_Stack.empty())
        return;
    m_Stack.back().currentTypeName = typeName;
    m_Stack.back().hasRenamedFields = -1;
}

TypeTreeIterator SafeBinaryReader::GetCurrentStoredNode() const
{
    if (m_Stack.empty())
        return TypeTreeIterator();
    return TypeTreeIterator(m_OldBaseType.GetTree(), m_Stack.back().type);
}

int SafeBinaryReader::BeginRootField(const char* name, const char* typeName)
{
    int32_t root = m_OldBaseType.GetPosition();
    // A plan knows the root names whose addresses prove that they match.
    const bool knownToMatch = m_PlanMode == kPlanReplaying && name != nullptr && name == m_Plan->m_MatchingRootName;
    if (!knownToMatch)
    {
        const bool matches = SafeReadTextEqual(StoredString(m_Nodes[root].m_Name), name);
        if (!matches)
            EmitLogMessage(kSafeReadRootNameMismatch, 0, "", 0, kSerializeLogModeAssertion, 0, 0, 0);
        else if (m_PlanMode == kPlanRecording && IsProgramImageText(name))
            m_Plan->m_MatchingRootName = name;
    }
    return PushEntry(root, typeName, m_ObjectStart) ? kSafeReadByParts : kSafeReadNotFound;
}

bool SafeBinaryReader::FindStoredChildByAnyName(SafeBinaryReaderStackEntry& parent, const char* name, int32_t& found,
                                                uint32_t& position)
{
    // Second pass: every part from the first, by the current name or an old one. Without old names
    // the parts from the cursor on were compared already by the first pass.
    if (parent.hasRenamedFields < 0)
        parent.hasRenamedFields = HasRenamedFieldsForType(parent.currentTypeName) ? 1 : 0;
    RenamedFieldSet renamed;
    if (parent.hasRenamedFields != 0)
        renamed = FindRenamedFields(parent.currentTypeName, name);
    int32_t stop = renamed.IsEmpty() ? parent.cachedIterator : -1;
    int32_t child = FirstChild(parent.type);
    uint32_t at = parent.bytePosition;
    while (child != -1 && child != stop)
    {
        const char* storedName = StoredString(m_Nodes[child].m_Name);
        if (SafeReadTextEqual(storedName, name) || (!renamed.IsEmpty() && renamed.Contains(storedName)))
        {
            found = child;
            position = at;
            return true;
        }
        if (!SkipToNextSibling(child, at))
            return false;
    }
    return false;
}

bool SafeBinaryReader::LocateArrayElement(int32_t element, uint32_t firstElementPosition, uint32_t& position)
{
    // Only the array's own state places its elements; an array node opened without BeginArray has
    // none, and its element is read where the first one lies.
    if (m_ArrayStack.empty() || m_ArrayStack.back().fieldDepth != static_cast<int32_t>(m_Stack.size()) - 1)
    {
        position = firstElementPosition;
        return true;
    }
    SafeBinaryReaderArrayState& state = m_ArrayStack.back();
    state.firstElementPosition = firstElementPosition;
    int32_t ordinal = state.elementCounter;
    const TypeTreeNode& node = m_Nodes[element];
    if (IsFixedSize(node))
    {
        uint64_t at = uint64_t(firstElementPosition) + uint64_t(uint32_t(ordinal)) * uint32_t(node.m_ByteSize);
        if (at > m_ObjectEnd)
        {
            ReportDamage();
            return false;
        }
        position = static_cast<uint32_t>(at);
    }
    else
    {
        int32_t from = 0;
        uint32_t at = firstElementPosition;
        if (state.cachedOrdinal <= ordinal)
        {
            from = state.cachedOrdinal;
            at = state.cachedPosition;
        }
        for (; from < ordinal; ++from)
        {
            if (!SkipStoredField(element, at, at))
                return false;
        }
        state.cachedOrdinal = ordinal;
        state.cachedPosition = at;
        position = at;
    }
    ++state.elementCounter;
    return true;
}

bool SafeBinaryReader::SkipStoredField(int32_t node, uint32_t position, uint32_t& end)
{
    const TypeTreeNode& stored = m_Nodes[node];
    uint64_t at = position;
    if (stored.m_ByteSize >= 0 && (stored.m_MetaFlag & kMetaFlagChildAligns) == 0)
        at += uint32_t(stored.m_ByteSize);
    else if (stored.m_IsArray != 0)
    {
        if (at + 4 > m_ObjectEnd)
        {
            ReportDamage();
            return false;
        }
        int32_t count;
        MoveCacheTo(position);
        m_Cache.ReadValue(count);
        if (ConvertsByteOrder())
            SwapEndianBytesInPlace(count);
        at += 4;
        int32_t sizeNode = FirstChild(node);
        int32_t element = sizeNode != -1 ? NextSibling(sizeNode) : -1;
        if (element == -1)
        {
            // An array node without its element: the stored data cannot be walked.
            ReportDamage();
            return false;
        }
        if (count < 0)
            count = 0;
        const TypeTreeNode& elementNode = m_Nodes[element];
        if (IsFixedSize(elementNode))
            at += uint64_t(uint32_t(count)) * uint32_t(elementNode.m_ByteSize);
        else
        {
            // Each stored element takes at least a byte, which bounds the walk by the object's size.
            if (uint64_t(uint32_t(count)) > m_ObjectEnd - at)
            {
                ReportDamage();
                return false;
            }
            for (int32_t i = 0; i < count; ++i)
            {
                uint32_t next;
                if (!SkipStoredField(element, static_cast<uint32_t>(at), next))
                    return false;
                at = next;
            }
        }
    }
    else
    {
        for (int32_t child = FirstChild(node); child != -1; child = NextSibling(child))
        {
            uint32_t next;
            if (!SkipStoredField(child, static_cast<uint32_t>(at), next))
                return false;
            at = next;
        }
    }
    if ((stored.m_MetaFlag & kMetaFlagAlignAfter) != 0)
        at = (at + 3) & ~uint64_t(3);
    if (at > m_ObjectEnd)
    {
        ReportDamage();
        return false;
    }
    end = static_cast<uint32_t>(at);
    return true;
}

bool SafeBinaryReader::AcceptStoredCount(int32_t count, uint32_t& accepted)
{
    if (IsDamaged() || m_Stack.empty())
        return false;
    // The open entry is the array node: its count lies at its position and the elements after it.
    const SafeBinaryReaderStackEntry& array = m_Stack.back();
    int32_t sizeNode = FirstChild(array.type);
    int32_t element = sizeNode != -1 ? NextSibling(sizeNode) : -1;
    if (element == -1)
    {
        // Nothing describes the elements: an empty stored array reads as empty, any other is damage.
        if (count == 0)
        {
            accepted = 0;
            return true;
        }
        ReportDamage();
        return false;
    }
    int32_t elementBytes = m_Nodes[element].m_ByteSize;
    uint64_t leastBytes = elementBytes > 0 ? uint64_t(elementBytes) : 1;
    uint64_t first = uint64_t(array.bytePosition) + 4;
    if (count < 0 || first > m_ObjectEnd || uint64_t(uint32_t(count)) * leastBytes > m_ObjectEnd - first)
    {
        ReportDamage();
        return false;
    }
    accepted = static_cast<uint32_t>(count);
    return true;
}

void SafeBinaryReader::ReportDamage()
{
    if (m_Damaged)
        return;
    m_Damaged = true;
    // Nothing is read from here on, so nothing is answered from or recorded into the plan either.
    m_PlanMode = kPlanOff;
    // The cached reader's corrupted-file report, so that every damaged read of a file reads alike.
    if (m_Cache.GetCache() != nullptr)
        m_Cache.RequireBytes(~uint64_t(0));
}

const char* SafeBinaryReader::StoredString(int32_t offset) const
{
    uint32_t bits = static_cast<uint32_t>(offset);
    if ((bits & kTypeTreeCommonStringFlag) != 0)
    {
        uint32_t common = bits & ~kTypeTreeCommonStringFlag;
        return common < uint32_t(kSerializedFileCommonStringsSize) ? GetSerializedFileCommonStringsBegin() + common : "";
    }
    return bits < m_StringsSize ? m_Strings + bits : "";
}

bool SafeReadSerializedData(void* object, SafeReadFunction read, TypeTreeIterator storedRoot, CacheReaderBase& cache,
                            uint32_t start, uint32_t byteSize, uint32_t flags, MemoryLabel label, SafeReadPlan* plan)
{
    SafeBinaryReader reader;
    CachedReader& cached = reader.Setup(storedRoot, start, byteSize, flags, label);
    cached.InitRead(cache, start, byteSize);
    reader.UseReadPlan(plan);
    read(reader, object);
    reader.FinishReadPlan();
    cached.End();
    return !reader.IsDamaged();
}

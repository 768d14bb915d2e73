#pragma once
// The checked reading kind: reads an object whose stored layout (the type tree stored with its class)
// differs from the running code's, field by field by name. Each field the class routine asks for is
// looked up among the stored tree's nodes, its data position is computed from the stored tree
// (stored fields the code no longer asks for are skipped), and it is read from there. A field stored
// under another basic type is converted through the type converters (ConversionTable.h registers
// them), a field stored under an old name is found through the renamed fields (RenamedFields.h), and
// a field that is not stored keeps the value the object already has.
//
// The serialized-file reader reads an object this way (through the object's checked-read slot) when
// its stored tree differs from its class's own; SafeReadSerializedData and SafeReadValue do the same
// for any routine or value.
// Objects of one stored type make the same requests: a SafeReadPlan kept beside the stored tree
// answers them from what the first object's searches found (the serialized-file reader keeps one
// per stored type and class).
// A reader lives on the stack for one object and one thread. It trusts neither the stored tree nor
// the data: a position, count or length that does not fit the object's bytes, or an array node
// without its element, is reported once as the corrupted-file message of the cached reader, and from
// then on nothing more is read (fields keep their values).
//
// Class routines use the same operations as with every other kind (TransferBase.h); the lower-level
// BeginField/EndField protocol below is for routines that need to know what was stored.

#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <type_traits>
#include <utility>

class SafeBinaryReader;
struct StreamingInfo;

// Reads the stored value of the reader's current field (SafeBinaryReader::ReadStoredValue with the
// stored type) and writes the requested type at the destination. Always true.
typedef bool (*ConversionFunction)(void* destination, SafeBinaryReader& reader);

// The registry of converters, keyed by (stored type name, requested type name) compared by content.
// Filled before any data is read and only read afterwards; the names must live for the whole run.
// Enters or replaces the converter of the pair.
void RegisterTypeConverter(const char* storedType, const char* requestedType, ConversionFunction converter);
// Null when the pair has none.
ConversionFunction FindTypeConverter(const char* storedType, const char* requestedType);
void ClearTypeConverters();

// Changes whenever a converter or a renamed field is registered or the registries are emptied:
// read plans recorded before then are recorded again rather than replayed.
uint32_t GetSafeReadLookupGeneration();
void AdvanceSafeReadLookupGeneration();

// Answers of SafeBinaryReader::BeginField.
enum SafeReadFieldResult : int
{
    // Nothing stored answers the request: the value stays, and EndField is not called.
    kSafeReadNotFound = 0,
    // Stored under another type name: the caller runs the converter (when one was found), then EndField.
    kSafeReadConvert = -1,
    // Stored with variable size or aligned data inside: read through its parts, then EndField.
    kSafeReadByParts = 1,
    // Stored with a fixed size and no alignment inside: may be read as one block at its position; the
    // elements of an array lie at the first element's position plus i times the element's byte size.
    kSafeReadFixedSize = 2,
};

// One open field.
struct SafeBinaryReaderStackEntry
{
    // A constructor rather than an aggregate, so that the field stack can build an entry in place
    // with every compiler of the language level (parenthesised aggregate initialisation is not
    // everywhere yet). Still trivial: the reader's reserved entries cost nothing to set up.
    SafeBinaryReaderStackEntry() = default;
    SafeBinaryReaderStackEntry(int32_t node, const char* typeName, uint32_t position, int32_t declaredVersion,
                               int32_t firstPart, uint32_t firstPartPosition, int32_t renamedFields)
        : type(node), currentTypeName(typeName), bytePosition(position), version(declaredVersion),
          cachedIterator(firstPart), cachedBytePosition(firstPartPosition), hasRenamedFields(renamedFields)
    {
    }

    // The stored node (a node position of the stored tree).
    int32_t type;
    // The type name the code asked for: the key of renamed-field lookups for the field's parts.
    const char* currentTypeName;
    // Absolute position of the field's data in the stream.
    uint32_t bytePosition;
    // 1 unless the routine declares another with SetVersion.
    int32_t version;
    // Where the next search among the field's parts begins: a stored child (-1 for none) and its data
    // position.
    int32_t cachedIterator;
    uint32_t cachedBytePosition;
    // Whether any renamed field is registered under the requested type name: -1 until first needed,
    // so that searches under types without renames never look up pairs.
    int32_t hasRenamedFields;
};

// One open array.
struct SafeBinaryReaderArrayState
{
    // Ordinal of the next element to be begun.
    int32_t elementCounter;
    // Data position of the element at the cached ordinal; meaningful once the ordinal is set.
    uint32_t cachedPosition;
    // 2147483647 until set.
    int32_t cachedOrdinal;
    // Data position of the first element, once an element was looked up.
    uint32_t firstElementPosition;
    // The field-stack index of the array's own entry, so that only its element requests use this state.
    int32_t fieldDepth;
};

// A read plan: the answers the reader found for the requests of one object read against one stored
// tree, kept so that the next objects of the same stored type and class are answered without
// searching. The serialized-file reader keeps one per (stored type, class); any caller may keep one
// beside a stored tree it reads many objects with.
//
// A replayed request is one that matches the recorded one in everything its answer depends on: the
// requested name and type name (by content), the open field and where its search would begin, the
// type name of the open field where the search would look for old names, and the registries (by
// their generation). Its answer is then the recorded node at the recorded offset from the open
// field, which holds as long as every stored field before it has a fixed size; requests after a
// field of variable size are searched as before, and so are the requests inside arrays, whose
// number varies from object to object. The first request that does not match ends the replay for
// that object: from there on it is searched field by field, so the values read never differ from a
// read without a plan.
//
// A plan belongs to one reading thread at a time and stays valid while its tree is unchanged.
class SafeReadPlan
{
public:
    explicit SafeReadPlan(MemoryLabel label = kMemSerialization);
    SafeReadPlan(const SafeReadPlan&) = delete;
    SafeReadPlan& operator=(const SafeReadPlan&) = delete;

    // Forgets the recorded answers; the next read records again.
    void Clear();
    // True once a read was recorded without damage.
    bool IsRecorded() const { return m_State == kRecorded; }
    size_t GetStepCount() const;
    // The recorded answers that a replay gives without a search.
    size_t GetReplayableStepCount() const;
    // Requests answered from the plan and requests searched while it was replayed, over its life.
    uint64_t GetReplayedCount() const { return m_Replayed; }
    uint64_t GetSearchedCount() const { return m_Searched; }

private:
    friend class SafeBinaryReader;
    enum State : uint8_t
    {
        kEmpty,
        kRecording,
        kRecorded,
    };
    enum : uint32_t
    {
        kNoText = 0xFFFFFFFFu,
        // The text buffer's first block: room for the names of a few dozen steps.
        kMinTextCapacity = 256,
        // A read of more requests than this keeps the answers of its first ones.
        kMaxSteps = 4096,
    };
    struct Step
    {
        // The open field: its stored node and the stored child its search begins at (-1 for none).
        // The node fixes the depth: outside arrays the open fields are a path down from the root.
        int32_t parentNode;
        int32_t cursorNode;
        // The texts requested and the open field's type name, as they were passed (null where the
        // answer does not depend on them). Equal addresses prove equal texts only when every one of
        // them lies in the program's own read-only image, whose texts never change: the name's
        // address is kept only then.
        const char* namePointer;
        const char* typeNamePointer;
        const char* parentTypeNamePointer;
        // The furthest byte the search passed, from the open field's data position; beyond every
        // object's end for an answer that a replay searches again.
        uint64_t checkEnd;
        // The answer: the node (-1 when nothing is stored) and its data position less the open
        // field's.
        int32_t found;
        uint32_t offset;
        ConversionFunction converter;
        // Offsets of the recorded texts in m_Texts; kNoText where the answer does not depend on it.
        uint32_t name;
        uint32_t typeName;
        uint32_t parentTypeName;
        int8_t result;
        bool typeCheckOff;
        bool converterKnown;
        bool replayable;
        // For a basic value found where the addresses of its texts prove the request, the name's
        // address (null otherwise): the value is read at once when the open field matches.
        const char* basicValueName;
        // For such a step: how many steps from this one on read basic values under its open field,
        // each searching on from the previous one's answer at an offset no smaller (0 for other
        // steps). A replay answers them together, after one test that the last value lies inside the
        // object (TransferLastingNameRun).
        uint32_t basicRunLength;
        // For the first step of a run: the caller's identity of the requests that a replay matched
        // against the run's first knownCount steps (null until then), so that runs with that identity
        // are answered without matching them again (TransferLastingNameRun).
        const void* knownRequests;
        uint32_t knownCount;
    };

    uint32_t AddText(const char* text);
    // Sets every step's basicRunLength, once the steps are recorded.
    void FindBasicRuns();
    const char* Text(uint32_t offset) const { return m_Texts.data() + offset; }

    dynamic_array<Step> m_Steps;
    dynamic_array<char> m_Texts;
    // The root request's name where its address proves that it matched the stored root's name.
    const char* m_MatchingRootName;
    // What the plan was recorded for.
    const TypeTree* m_Tree;
    int32_t m_Root;
    int32_t m_NodeCount;
    uint32_t m_Generation;
    State m_State;
    uint64_t m_Replayed;
    uint64_t m_Searched;
};

// One request of SafeBinaryReader::TransferLastingNameRun: where the value goes, its vouched name,
// and the type name that Transfer of the value's own type asks for (SerializeTraits<T>::GetTypeName()).
struct SafeReadLastingRequest
{
    void* data;
    const char* name;
    const char* typeName;
};

class SafeBinaryReader : public TransferBase
{
public:
    static constexpr bool kIsReading = true;

    // Empty stacks with room for 64 entries each.
    SafeBinaryReader();
    ~SafeBinaryReader();
    SafeBinaryReader(const SafeBinaryReader&) = delete;
    SafeBinaryReader& operator=(const SafeBinaryReader&) = delete;

    // Records the stored root, the object's start position and byte size in the stream, the transfer
    // flags and the label containers are filled under; returns the cached reader, which the caller
    // binds to the cache and the object's range (InitRead) before the routine runs and unbinds (End)
    // afterwards.
    CachedReader& Setup(TypeTreeIterator storedRoot, uint32_t objectStart, uint32_t objectByteSize, uint32_t flags,
                        MemoryLabel label);
    // After the cached reader is bound (Setup, then InitRead): answers the read's requests from the
    // plan when it was recorded for the stored tree, else records them into it. FinishReadPlan,
    // after the read, keeps what was recorded unless the read met damage.
    void UseReadPlan(SafeReadPlan* plan);
    void FinishReadPlan();
    CachedReader& GetCachedReader() { return m_Cache; }
    // Under kTransferFlagSwapEndian every multi-byte value is reversed as it is read.
    bool ConvertsByteOrder() const { return (m_Flags & kTransferFlagSwapEndian) != 0; }
    // True once a damaged tree or data was reported; nothing is read after that.
    bool IsDamaged() const { return m_Damaged || m_Cache.IsOutOfBounds(); }

    // The operations of every kind. Always inlined, so that a basic value the plan answers costs the
    // class routine no call.
    template<class T>
    __attribute__((always_inline)) void Transfer(T& data, const char* name, uint32_t metaFlags = 0);
    // Transfer and BeginField for a caller that vouches for the name's text: it stays as it is at its
    // address for as long as the lookup generation does (GetSafeReadLookupGeneration), so that a
    // read plan knows the request by the name's address alone, as it knows the program's own
    // literals. Whoever frees or rewrites such text advances the generation first. The promise
    // covers this one request's name, nothing else the request or the reads inside it pass.
    template<class T>
    __attribute__((always_inline)) void TransferLastingName(T& data, const char* name)
    {
        // Only a search needs the promise: a plan's answer was recognised by the address already.
        if constexpr (SerializeTraits<T>::kIsBasicType)
        {
            if (TransferBasicFromPlan(data, name))
                return;
            m_LastingName = name;
            TransferBasicSearched(data, name);
        }
        else
        {
            m_LastingName = name;
            Transfer(data, name);
        }
        m_LastingName = nullptr;
    }
    // count numbers of kBytes bytes each (integers or floating point, no bool), read as count calls of
    // TransferLastingName, one per request in order, would read them: request(i) gives the i-th one
    // as a SafeReadLastingRequest, and readOne(i) reads it alone, as TransferLastingName of its own
    // type does. A replayed plan answers the requests its steps foresaw one after another under one
    // open field in one step: one test that the last of them lies inside the object and the locked
    // block, then each value read where its recorded answer lies.
    // requestsIdentity, when not null, stands for these requests: the caller promises that every run
    // it passes the identity to asks for the same names and type names in the same order, for as
    // long as the lookup generation stays (only where the values go may differ), so that a plan
    // which matched them once knows them by it.
    template<uint32_t kBytes, class Requests, class ReadOne>
    __attribute__((always_inline)) void TransferLastingNameRun(uint32_t count, const Requests& request,
                                                               const ReadOne& readOne,
                                                               const void* requestsIdentity = nullptr)
    {
        const uint32_t answered = TransferBasicRunFromPlan<kBytes>(count, request, 0, requestsIdentity);
        if (__builtin_expect(answered != count, 0))
            TransferLastingNameRunFrom<kBytes>(count, request, readOne, answered);
    }
    int BeginFieldLastingName(const char* name, const char* typeName, ConversionFunction* converter, bool typeCheckOff)
    {
        m_LastingName = name;
        const int result = BeginField(name, typeName, converter, typeCheckOff);
        m_LastingName = nullptr;
        return result;
    }
    // The current field's stored value, read as T (a bool from its stored byte).
    template<class T>
    void TransferBasicData(T& data);
    // The stored count, the container resized to it, then each element by name ("data"), converted
    // when its stored type differs. A container whose "Array" is not stored keeps its contents.
    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t metaFlags = 0);
    // As an array of "pair" elements; the map is emptied and refilled only when the array is stored.
    template<class Map>
    void TransferSTLStyleMap(Map& data, uint32_t metaFlags = 0);
    // "m_FileID" and "m_PathID" of the reference field the caller opened, translated as the streamed
    // readers do; the id stays when "m_FileID" is not stored.
    void TransferReference(int32_t& instanceID);
    // A raw block's stored byte count (0 when it is not stored), then its bytes.
    void TransferTypeless(uint32_t* byteCount, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessData(uint32_t byteCount, void* data);
    void TransferStreamingInfo(const char* name, StreamingInfo& record);
    // Positions come from the stored tree, so there is nothing to skip.
    void Align() {}
    // The declared version of the field being read; the queries compare the stored node's version.
    void SetVersion(int version);
    bool IsCurrentVersion() const;
    bool IsStoredVersion(int version) const;
    bool IsStoredVersionAtMost(int version) const;

    // Finds the stored field answering the request under the current field (the stored root when no
    // field is open) and opens it; see SafeReadFieldResult. With typeCheckOff a different stored type
    // name is taken as a match (structs, containers, strings, references and the root); otherwise
    // the converter of the two type names, possibly null, is stored in *converter when it is given.
    int BeginField(const char* name, const char* typeName, ConversionFunction* converter, bool typeCheckOff);
    // Closes the current field and sets the last-field-read flag.
    void EndField()
    {
        if (!m_Stack.empty())
            m_Stack.pop_back();
        m_DidReadLastField = true;
    }
    // False when the last field requested was not stored.
    bool DidReadLastField() const { return m_DidReadLastField; }
    // Opens the array field and reads its stored "size" into count (converted when stored under another
    // type; left as given when "size" is not stored). False when the array is not stored.
    bool BeginArray(const char* name, const char* typeName, int32_t& count);
    // Right after BeginArray: the count it gave, checked against the bytes of the object that follow
    // the array's count, so that damaged data can neither size a container nor drive an element loop.
    // False (damage reported) for a negative count or one the remaining bytes cannot hold, each
    // element taken to need at least a byte.
    bool AcceptStoredCount(int32_t count, uint32_t& accepted);
    // After AcceptStoredCount gave count: the open array's elements into the first count entries of
    // `elements`, which need not hold anything yet. Elements stored in the requested type and width
    // are copied as one block; every other element starts from zeros, so a part the stored element
    // lacks or that cannot be converted reads as 0 (all of them when the array stores no element).
    template<class Element>
    void ReadArrayElementsFromZeros(Element* elements, uint32_t count);
    // For routines that read an open array's elements themselves: opens its element ("data") under
    // the type name, as BeginField does. kSafeReadFixedSize (elements of one fixed size without
    // alignment): the element stays open as element 0, SeekFixedSizeElement places it on each
    // element in turn, and one EndField after the last closes it. Any other answer leaves nothing
    // open, and the elements are then begun one by one with BeginField("data", ...), from element 0.
    int ProbeArrayElements(const char* typeName, bool typeCheckOff);
    // After ProbeArrayElements answered kSafeReadFixedSize: the open element becomes element `index`
    // (the first element's position plus index times the stored element size), its parts searched
    // from the first again. False (damage reported) when that element does not lie inside the object.
    bool SeekFixedSizeElement(uint32_t index);
    void EndArray();
    // Opens a "TypelessData" field, reads its stored byte count (0 when not stored or not fitting the
    // object) and closes it, leaving the block's first byte as the position ReadBytes reads at.
    void TypelessData(uint32_t& count, const char* name);
    // count raw bytes at the cached reader's position; nothing for count 0 or a null destination.
    void ReadBytes(uint32_t count, void* destination);
    void ReadInt32(int32_t& value) { ReadStoredValue(value); }
    // A field declared "float", by name (the probe data's leaf read): kept when not stored, converted
    // through the reader's converter when stored under another type, reversed under the swap flag.
    void TransferFloat(float& data, const char* name) { Transfer(data, name); }
    // Replaces the requested type name of the current field: a script's root takes the script class
    // name so that renamed-field lookups for its fields use it.
    void SetCurrentTypeName(const char* typeName);

    // For converters: sizeof(T) bytes at the current field's data position, in host byte order. False
    // (value untouched) when no field is open or the bytes lie outside the object.
    template<class T>
    bool ReadStoredValue(T& value);
    // The stored node of the current field; null when no field is open.
    TypeTreeIterator GetCurrentStoredNode() const;

private:
    int BeginRootField(const char* name, const char* typeName);
    // BeginField's search and type check, without opening the field: the found node and the data
    // position.
    __attribute__((always_inline)) int FindField(const char* name, const char* typeName, ConversionFunction* converter,
                                                 bool typeCheckOff, int32_t& found, uint32_t& dataPosition);
    int SearchField(const char* name, const char* typeName, ConversionFunction* converter, bool typeCheckOff,
                    int32_t& found, uint32_t& dataPosition);
    // FindField while a plan is replayed: true with the answer when the plan gives it, false when the
    // request is to be searched.
    __attribute__((always_inline)) bool ReplayPlanStep(const char* name, const char* typeName,
                                                       ConversionFunction* converter, bool typeCheckOff,
                                                       int32_t& found, uint32_t& dataPosition, int& result);
    // FindBasicField while a plan is replayed outside arrays, for the fields the plan answers most.
    __attribute__((always_inline)) int FindBasicFieldFromPlan(const char* name, const char* typeName,
                                                              ConversionFunction& converter, uint32_t& position);
    // FindField while a plan is recorded.
    int SearchAndRecordField(const char* name, const char* typeName, ConversionFunction* converter,
                             bool typeCheckOff, int32_t& found, uint32_t& dataPosition);
    // The converter from the stored node's type to the requested one.
    ConversionFunction FindStoredTypeConverter(int32_t node, const char* typeName) const;
    // Whether the request and the open field match the step, by the recorded texts.
    bool MatchPlanStepTexts(const SafeReadPlan::Step& step, const char* name, const char* typeName, bool typeCheckOff,
                            const SafeBinaryReaderStackEntry& parent) const;
    void RecordPlanStep(const char* name, const char* typeName, ConversionFunction* converter, bool typeCheckOff,
                        int32_t cursorBefore, int32_t found, int result);
    __attribute__((always_inline)) bool ReplayElementRequest(const char* name, const char* typeName,
                                                             ConversionFunction* converter, bool typeCheckOff,
                                                             int32_t& found, uint32_t& dataPosition);
    void RecordElementRequest(const char* name, const char* typeName, ConversionFunction* converter, bool typeCheckOff,
                              int32_t found, uint32_t dataPosition, int result);
    // A basic value's field: opened only for a conversion (the converter reads the current entry);
    // otherwise the caller reads the value at the position. A root request answers not found.
    int FindBasicField(const char* name, const char* typeName, ConversionFunction& converter, uint32_t& position);
    // sizeof(T) bytes at an absolute position inside the object, in host byte order.
    template<class T>
    __attribute__((always_inline)) bool ReadValueAt(uint32_t position, T& value);
    // A basic value at its position (a bool from its stored byte).
    template<class T>
    __attribute__((always_inline)) void ReadBasicValueAt(uint32_t position, T& data);
    // Transfer of a basic value: from the replayed plan (false when it cannot answer), or searched.
    template<class T>
    __attribute__((always_inline)) bool TransferBasicFromPlan(T& data, const char* name);
    template<class T>
    __attribute__((noinline)) void TransferBasicSearched(T& data, const char* name);
    // Requests first .. first + count - 1 of a TransferLastingNameRun answered by a run of replayed
    // steps: how many were read (at least the first, else 0; then nothing was read, and at most the
    // cache moved to where the first value lies).
    // With an identity for the requests from `first` on (see TransferLastingNameRun).
    template<uint32_t kBytes, class Requests>
    __attribute__((always_inline)) uint32_t TransferBasicRunFromPlan(uint32_t count, const Requests& request,
                                                                     uint32_t first, const void* identity);
    // kMatch: each request is matched against its step first, and the run ends at the first that differs.
    template<uint32_t kBytes, bool kSwap, bool kMatch, class Requests>
    __attribute__((always_inline)) uint32_t ReadBasicRun(const SafeReadPlan::Step* steps, uint32_t length,
                                                         const uint8_t* bytes, const Requests& request, uint32_t first);
    // The rest of a TransferLastingNameRun from request `first` on: runs the plan answers together,
    // the others one by one.
    template<uint32_t kBytes, class Requests, class ReadOne>
    __attribute__((noinline)) void TransferLastingNameRunFrom(uint32_t count, const Requests& request,
                                                              const ReadOne& readOne, uint32_t first);
    // The search from the first part, by the current name or an old one, after the forward search from
    // the cursor found nothing.
    bool FindStoredChildByAnyName(SafeBinaryReaderStackEntry& parent, const char* name, int32_t& found, uint32_t& position);
    bool LocateArrayElement(int32_t element, uint32_t firstElementPosition, uint32_t& position);
    // The position just past a stored field's data; false (after reporting) when it cannot be known.
    bool SkipStoredField(int32_t node, uint32_t position, uint32_t& end);
    void ReportDamage();

    int32_t FirstChild(int32_t node) const
    {
        int32_t next = node + 1;
        return next < m_NodeCount && m_Nodes[next].m_Depth == m_Nodes[node].m_Depth + 1 ? next : -1;
    }
    int32_t NextSibling(int32_t node) const
    {
        int depth = m_Nodes[node].m_Depth;
        for (int32_t i = node + 1; i < m_NodeCount; ++i)
        {
            int other = m_Nodes[i].m_Depth;
            if (other <= depth)
                return other == depth ? i : -1;
        }
        return -1;
    }
    // The position past a stored field and its next sibling, with fixed-size fields (the common case)
    // handled here and the rest by SkipStoredField.
    bool SkipToNextSibling(int32_t& node, uint32_t& position)
    {
        const TypeTreeNode& stored = m_Nodes[node];
        if (stored.m_ByteSize >= 0 && (stored.m_MetaFlag & (kMetaFlagAlignAfter | kMetaFlagChildAligns)) == 0 &&
            uint64_t(position) + uint32_t(stored.m_ByteSize) <= m_ObjectEnd)
            position += uint32_t(stored.m_ByteSize);
        else if (!SkipStoredField(node, position, position))
            return false;
        node = NextSibling(node);
        return true;
    }
    const char* StoredString(int32_t offset) const;
    bool IsFixedSize(const TypeTreeNode& node) const
    {
        return node.m_ByteSize >= 0 && (node.m_MetaFlag & (kMetaFlagAlignAfter | kMetaFlagChildAligns)) == 0;
    }
    // Moves the cached reader to an absolute position; forward moves inside the locked block are one add.
    void MoveCacheTo(uint32_t position)
    {
        uint32_t current = m_Cache.GetPosition();
        if (position >= current)
            m_Cache.Skip(position - current);
        else
            m_Cache.SetAbsolutePosition(position);
    }
    // Makes the open element entry describe element `index` of a fixed-size array.
    void SetFixedSizeElement(uint32_t firstPosition, uint32_t index)
    {
        SafeBinaryReaderStackEntry& entry = m_Stack.back();
        entry.bytePosition = firstPosition + index * static_cast<uint32_t>(m_Nodes[entry.type].m_ByteSize);
        entry.version = 1;
        entry.cachedIterator = FirstChild(entry.type);
        entry.cachedBytePosition = entry.bytePosition;
    }
    __attribute__((always_inline)) bool PushEntry(int32_t node, const char* typeName, uint32_t position)
    {
        size_t depth = m_Stack.size();
        // Built in place: an entry built aside and copied in costs a stalled wide load on every field.
        m_Stack.emplace_back(node, typeName, position, 1, FirstChild(node), position, -1);
        if (__builtin_expect(m_Stack.size() == depth, 0))
        {
            // No room to nest deeper (out of memory, already reported).
            ReportDamage();
            return false;
        }
        return true;
    }

    // zeroFirst: the elements are zeroed before any read that may leave a part of them unwritten.
    template<class Element>
    void ReadElements(Element* elements, uint32_t count, bool zeroFirst = false);
    template<class Element>
    void ReadElement(Element& element, int result, ConversionFunction converter);
    template<class Element>
    void ReadFixedSizeElements(Element* elements, uint32_t count, bool zeroFirst);

    CachedReader m_Cache;
    // The stored tree, seen as its flat node array and private names.
    TypeTreeIterator m_OldBaseType;
    const TypeTreeNode* m_Nodes;
    int32_t m_NodeCount;
    const char* m_Strings;
    uint32_t m_StringsSize;
    // The object's bytes in the stream.
    uint32_t m_ObjectStart;
    uint64_t m_ObjectEnd;
    // Where TypelessData left the first byte of its block.
    uint32_t m_TypelessDataPosition;
    dynamic_array<SafeBinaryReaderStackEntry> m_Stack;
    dynamic_array<SafeBinaryReaderArrayState> m_ArrayStack;
    // The last type comparison: a stored type name (as its offset) against a requested one.
    const char* m_CheckedRequestedType;
    int32_t m_CheckedStoredType;
    bool m_CheckedTypesEqual;
    bool m_DidReadLastField;
    bool m_Damaged;
    // Whether the bound cache's window covers the object's bytes, so that reads inside the object
    // need no test against the window (known once a plan is used, else false).
    bool m_ObjectInsideWindow;
    // Whether the last SearchField reached its second pass (from the first part on).
    bool m_SearchReachedSecondPass;
    // The name of the request in progress whose text its caller vouches for (TransferLastingName),
    // else null.
    const char* m_LastingName;
    // The plan of this read and what is done with it.
    enum PlanMode : uint8_t
    {
        kPlanOff,
        kPlanRecording,
        kPlanReplaying,
    };
    SafeReadPlan* m_Plan;
    PlanMode m_PlanMode;
    // The replayed plan's steps: the first, the next to match and the end. A pointer rather than an
    // index, so that one field's match does not wait for the previous one's count. Replays write
    // only the runs' known requests (Step::knownRequests).
    SafeReadPlan::Step* m_PlanSteps;
    SafeReadPlan::Step* m_PlanNext;
    SafeReadPlan::Step* m_PlanEnd;
    // Requests of this read that the plan matched but sent to a search, and that it did not match.
    uint32_t m_PlanMatchedSearched;
    uint32_t m_PlanUnmatched;
    // The requests made while the first element of an array of fixed-size structs is read, replayed
    // for the other elements: every part lies at the same offset inside each element, so the same
    // requests in the same order find the same stored nodes. An element whose requests differ from
    // the first one's is searched as usual from the first difference on.
    struct ElementRequest
    {
        const char* name;
        const char* typeName;
        ConversionFunction converter;
        // The parent's field-stack index minus the element's.
        int32_t parentDepth;
        int32_t found;
        // The found field's data position minus the element's.
        uint32_t offset;
        int32_t result;
        bool typeCheckOff;
    };
    enum { kMaxElementRequests = 256 };
    dynamic_array<ElementRequest> m_ElementRequests;
    // The element entry's field-stack index while an array's elements are recorded or replayed, else -1.
    int32_t m_ElementDepth;
    uint32_t m_ElementPosition;
    uint32_t m_ReplayIndex;
    bool m_RecordingElement;
    bool m_ReplayingElement;
    // The 64 entries each stack has from the start live in the reader itself, so that reading an
    // object allocates nothing for them; deeper nesting moves a stack to the heap.
    enum { kReservedEntries = 64 };
    SafeBinaryReaderStackEntry m_ReservedStack[kReservedEntries];
    SafeBinaryReaderArrayState m_ReservedArrayStack[kReservedEntries];
};

// Reads an object's data by name against its stored type tree: sets a reader up for the bytes
// [start, start + byteSize) of the cache, binds it, runs `read` and unbinds. The routine requests the
// stored root first (the class routines' "Base"). False when the tree or the data proved damaged
// (reported); what was read before that stays.
// With a plan, the read is answered from it or recorded into it (SafeReadPlan).
typedef void (*SafeReadFunction)(SafeBinaryReader& reader, void* object);
bool SafeReadSerializedData(void* object, SafeReadFunction read, TypeTreeIterator storedRoot, CacheReaderBase& cache,
                            uint32_t start, uint32_t byteSize, uint32_t flags, MemoryLabel label,
                            SafeReadPlan* plan = nullptr);

// The body of a checked-read slot: the routine's fields under the stored root "Base", requested with
// the class name as its type (a stored root of another name is reported and read all the same).
template<class T>
void SafeReadRootFields(SafeBinaryReader& reader, T& object, const char* className)
{
    if (reader.BeginField("Base", className, nullptr, true) == kSafeReadNotFound)
        return;
    SerializeTraits<T>::Transfer(object, reader);
    reader.EndField();
}

// Any value with SerializeTraits, under a root "Base" typed with the value's type name.
template<class T>
bool SafeReadValue(T& value, TypeTreeIterator storedRoot, CacheReaderBase& cache, uint32_t start, uint32_t byteSize,
                   uint32_t flags, MemoryLabel label = kMemDefault, SafeReadPlan* plan = nullptr)
{
    return SafeReadSerializedData(
        &value,
        [](SafeBinaryReader& reader, void* object) {
            SafeReadRootFields(reader, *static_cast<T*>(object), SerializeTraits<T>::GetTypeName());
        },
        storedRoot, cache, start, byteSize, flags, label, plan);
}

inline bool SafeBinaryReader::ReplayPlanStep(const char* name, const char* typeName, ConversionFunction* converter,
                                             bool typeCheckOff, int32_t& found, uint32_t& dataPosition, int& result)
{
    SafeBinaryReaderStackEntry& parent = m_Stack.back();
    SafeReadPlan::Step* step = m_PlanNext;
    // Steps whose texts their addresses cannot prove carry no name address, so only the comparison
    // of the texts can match them.
    // The end step matches no request, so only a request that does not match looks for the end.
    const bool sameAddresses = step->namePointer == name && step->parentNode == parent.type &&
                               step->cursorNode == parent.cachedIterator && step->typeCheckOff == typeCheckOff &&
                               (typeCheckOff || step->typeNamePointer == typeName) &&
                               (step->parentTypeNamePointer == nullptr || step->parentTypeNamePointer == parent.currentTypeName);
    if (__builtin_expect(!sameAddresses, 0) &&
        (step == m_PlanEnd || !MatchPlanStepTexts(*step, name, typeName, typeCheckOff, parent)))
    {
        // From the first request the plan did not foresee, the object is searched.
        m_PlanMode = kPlanOff;
        ++m_PlanUnmatched;
        return false;
    }
    m_PlanNext = step + 1;
    // A search that would pass the end of the object reports the damage itself; answers that are
    // not replayed carry an end no object reaches.
    if (__builtin_expect(uint64_t(parent.bytePosition) + step->checkEnd > m_ObjectEnd, 0))
    {
        ++m_PlanMatchedSearched;
        return false;
    }
    result = step->result;
    if (result == kSafeReadNotFound)
        return true;
    found = step->found;
    dataPosition = parent.bytePosition + step->offset;
    parent.cachedIterator = found;
    parent.cachedBytePosition = dataPosition;
    if (result == kSafeReadConvert && converter != nullptr)
        *converter = step->converterKnown ? step->converter : FindStoredTypeConverter(found, typeName);
    return true;
}

inline int SafeBinaryReader::FindBasicFieldFromPlan(const char* name, const char* typeName, ConversionFunction& converter,
                                                   uint32_t& position)
{
    m_DidReadLastField = false;
    converter = nullptr;
    int32_t found;
    int result;
    if (!ReplayPlanStep(name, typeName, &converter, false, found, position, result))
        result = SearchField(name, typeName, &converter, false, found, position);
    // A converter reads the current entry, so only a converted value opens one.
    if (result == kSafeReadConvert && !PushEntry(found, typeName, position))
        return kSafeReadNotFound;
    return result;
}

template<class T>
bool SafeBinaryReader::ReadStoredValue(T& value)
{
    if (m_Stack.empty())
        return false;
    return ReadValueAt(m_Stack.back().bytePosition, value);
}

template<class T>
inline bool SafeBinaryReader::ReadValueAt(uint32_t position, T& value)
{
    if (uint64_t(position) + sizeof(T) > m_ObjectEnd)
    {
        ReportDamage();
        return false;
    }
    T local;
    // Inside an object the cache's window covers, any position that passed the test above does.
    const bool inBlock = m_ObjectInsideWindow ? m_Cache.ReadValueInBlockInsideWindow(position, local)
                                              : m_Cache.ReadValueInBlockAt(position, local);
    if (!inBlock)
    {
        MoveCacheTo(position);
        m_Cache.ReadValue(local);
    }
    // An object range reaching past the cache's end yields zeros, which are not the stored value.
    if (m_Cache.IsOutOfBounds())
        return false;
    if constexpr (sizeof(T) > 1)
    {
        if (ConvertsByteOrder())
            SwapEndianBytesInPlace(local);
    }
    value = local;
    return true;
}

template<class T>
void SafeBinaryReader::TransferBasicData(T& data)
{
    if constexpr (std::is_same<T, bool>::value)
    {
        uint8_t byte;
        if (ReadStoredValue(byte))
            data = byte != 0;
    }
    else
        ReadStoredValue(data);
}

template<class T>
inline bool SafeBinaryReader::TransferBasicFromPlan(T& data, const char* name)
{
    // Damage turns the plan off.
    if (m_PlanMode != kPlanReplaying || !m_ArrayStack.empty() || m_Stack.empty())
        return false;
    SafeBinaryReaderStackEntry& parent = m_Stack.back();
    SafeReadPlan::Step* step = m_PlanNext;
    if (step->basicValueName != name || step->typeNamePointer != SerializeTraits<T>::GetTypeName() ||
        step->parentNode != parent.type || step->cursorNode != parent.cachedIterator ||
        uint64_t(parent.bytePosition) + step->checkEnd > m_ObjectEnd)
        return false;
    m_PlanNext = step + 1;
    const uint32_t position = parent.bytePosition + step->offset;
    parent.cachedIterator = step->found;
    parent.cachedBytePosition = position;
    ReadBasicValueAt(position, data);
    m_DidReadLastField = true;
    return true;
}

// The unsigned integer of a number's width, in which its bytes are moved and reversed.
template<uint32_t kBytes>
struct SafeReadNumberBits;
template<> struct SafeReadNumberBits<1> { typedef uint8_t Type; };
template<> struct SafeReadNumberBits<2> { typedef uint16_t Type; };
template<> struct SafeReadNumberBits<4> { typedef uint32_t Type; };
template<> struct SafeReadNumberBits<8> { typedef uint64_t Type; };

template<uint32_t kBytes, class Requests>
inline uint32_t SafeBinaryReader::TransferBasicRunFromPlan(uint32_t count, const Requests& request, uint32_t first,
                                                           const void* identity)
{
    if (m_PlanMode != kPlanReplaying || !m_ArrayStack.empty() || m_Stack.empty() || !m_ObjectInsideWindow)
        return 0;
    SafeBinaryReaderStackEntry& parent = m_Stack.back();
    SafeReadPlan::Step* steps = m_PlanNext;
    // The steps of a run share the open field and follow one another's cursor, so that the first
    // step's tests of them hold for all of them; names and type names are matched step by step
    // unless the requests' identity is known to match.
    uint32_t length = count < steps->basicRunLength ? count : steps->basicRunLength;
    if (length == 0 || steps->parentNode != parent.type || steps->cursorNode != parent.cachedIterator)
        return 0;
    // Offsets never go back inside a run: the last value is the furthest. A run that does not fit
    // the object is left to the field-by-field path, which reports what it must.
    const uint32_t firstOffset = steps->offset;
    if (uint64_t(parent.bytePosition) + steps[length - 1].offset + kBytes > m_ObjectEnd)
        return 0;
    const bool known = identity != nullptr && steps->knownRequests == identity && steps->knownCount >= length;
    if (!known)
    {
        const SafeReadLastingRequest head = request(first);
        if (steps->basicValueName != head.name || steps->typeNamePointer != head.typeName)
            return 0;
    }
    // The first value is read from here on, so the cache may go where its read would take it.
    const uint32_t start = parent.bytePosition + firstOffset;
    uint32_t available;
    const uint8_t* bytes = m_Cache.GetBlockBytesInsideWindow(start, available);
    if (__builtin_expect(bytes == nullptr || available < kBytes, 0))
    {
        // The run begins in the next block (or the cache is damaged, which the move leaves alone).
        m_Cache.SetAbsolutePosition(start);
        bytes = m_Cache.GetBlockBytesInsideWindow(start, available);
        if (bytes == nullptr)
            return 0;
    }
    // The values past the locked block are left to the next call.
    while (length != 0 && uint64_t(steps[length - 1].offset - firstOffset) + kBytes > available)
        --length;
    if (length == 0)
        return 0;
    uint32_t read;
    if (known)
        read = ConvertsByteOrder() ? ReadBasicRun<kBytes, true, false>(steps, length, bytes, request, first)
                                   : ReadBasicRun<kBytes, false, false>(steps, length, bytes, request, first);
    else
    {
        read = ConvertsByteOrder() ? ReadBasicRun<kBytes, true, true>(steps, length, bytes, request, first)
                                   : ReadBasicRun<kBytes, false, true>(steps, length, bytes, request, first);
        if (identity != nullptr && read == length)
        {
            steps->knownRequests = identity;
            steps->knownCount = length;
        }
    }
    // Everything as the last of these reads alone would leave it.
    const SafeReadPlan::Step& last = steps[read - 1];
    m_PlanNext = steps + read;
    parent.cachedIterator = last.found;
    parent.cachedBytePosition = parent.bytePosition + last.offset;
    m_Cache.PlaceCursorInBlock(parent.cachedBytePosition + kBytes);
    m_DidReadLastField = true;
    return read;
}

template<uint32_t kBytes, bool kSwap, bool kMatch, class Requests>
inline uint32_t SafeBinaryReader::ReadBasicRun(const SafeReadPlan::Step* steps, uint32_t length, const uint8_t* bytes,
                                               const Requests& request, uint32_t first)
{
    typedef typename SafeReadNumberBits<kBytes>::Type Bits;
    const uint32_t firstOffset = steps->offset;
    for (uint32_t i = 0; i < length; ++i)
    {
        const SafeReadLastingRequest next = request(first + i);
        const SafeReadPlan::Step& step = steps[i];
        // From the first request the plan did not foresee, the field-by-field path takes over.
        if constexpr (kMatch)
        {
            if (step.basicValueName != next.name || step.typeNamePointer != next.typeName)
                return i;
        }
        Bits value;
        __builtin_memcpy(&value, bytes + (step.offset - firstOffset), kBytes);
        if constexpr (kSwap && kBytes > 1)
            SwapEndianBytesInPlace(value);
        __builtin_memcpy(next.data, &value, kBytes);
    }
    return length;
}

template<uint32_t kBytes, class Requests, class ReadOne>
void SafeBinaryReader::TransferLastingNameRunFrom(uint32_t count, const Requests& request, const ReadOne& readOne,
                                                  uint32_t first)
{
    for (uint32_t i = first; i < count;)
    {
        const uint32_t answered = TransferBasicRunFromPlan<kBytes>(count - i, request, i, nullptr);
        if (answered != 0)
        {
            i += answered;
            continue;
        }
        readOne(i);
        ++i;
    }
}

template<class T>
void SafeBinaryReader::TransferBasicSearched(T& data, const char* name)
{
    typedef SerializeTraits<T> Traits;
    ConversionFunction converter;
    uint32_t position;
    const bool fromPlan = m_PlanMode == kPlanReplaying && m_ArrayStack.empty() && !m_Stack.empty();
    int result = fromPlan ? FindBasicFieldFromPlan(name, Traits::GetTypeName(), converter, position)
                          : FindBasicField(name, Traits::GetTypeName(), converter, position);
    if (result == kSafeReadNotFound)
        return;
    if (result == kSafeReadConvert)
    {
        if (converter != nullptr)
            converter(&data, *this);
        EndField();
        return;
    }
    ReadBasicValueAt(position, data);
    m_DidReadLastField = true;
}

template<class T>
inline void SafeBinaryReader::ReadBasicValueAt(uint32_t position, T& data)
{
    if constexpr (std::is_same<T, bool>::value)
    {
        uint8_t byte;
        if (ReadValueAt(position, byte))
            data = byte != 0;
    }
    else
        ReadValueAt(position, data);
}

template<class T>
inline void SafeBinaryReader::Transfer(T& data, const char* name, uint32_t metaFlags)
{
    (void)metaFlags;
    typedef SerializeTraits<T> Traits;
    if constexpr (Traits::kIsBasicType)
    {
        // The value is read where it lies; only a conversion opens the field. The fields a plan
        // answers are read here, the others by a search out of line.
        if (!TransferBasicFromPlan(data, name))
            TransferBasicSearched(data, name);
    }
    else
    {
        if (BeginField(name, Traits::GetTypeName(), nullptr, true) == kSafeReadNotFound)
            return;
        Traits::Transfer(data, *this);
        EndField();
    }
}

template<class Element>
void SafeBinaryReader::ReadElement(Element& element, int result, ConversionFunction converter)
{
    if constexpr (SerializeTraits<Element>::kIsBasicType)
    {
        if (result == kSafeReadConvert)
        {
            if (converter != nullptr)
                converter(&element, *this);
        }
        else
            TransferBasicData(element);
    }
    else
    {
        (void)result;
        (void)converter;
        SerializeTraits<Element>::Transfer(element, *this);
    }
}

template<class Element>
void SafeBinaryReader::ReadFixedSizeElements(Element* elements, uint32_t count, bool zeroFirst)
{
    typedef SerializeTraits<Element> Traits;
    const SafeBinaryReaderStackEntry& first = m_Stack.back();
    const uint32_t firstPosition = first.bytePosition;
    if constexpr (Traits::kIsBasicType && Traits::kIsBlockCopyable)
    {
        // A basic element of the requested type and width: the whole run is one copy, which writes
        // every element.
        if (m_Nodes[first.type].m_ByteSize == static_cast<int32_t>(sizeof(Element)))
        {
            uint64_t bytes = uint64_t(count) * sizeof(Element);
            if (uint64_t(firstPosition) + bytes > m_ObjectEnd)
            {
                ReportDamage();
                return;
            }
            if (m_Cache.IsOutOfBounds())
                return;
            MoveCacheTo(firstPosition);
            m_Cache.ReadLarge(elements, static_cast<uint32_t>(bytes));
            if constexpr (sizeof(Element) > 1)
            {
                if (ConvertsByteOrder())
                    for (uint32_t i = 0; i < count; ++i)
                        SwapEndianBytesInPlace(elements[i]);
            }
            return;
        }
    }
    if (zeroFirst)
        __builtin_memset(static_cast<void*>(elements), 0, size_t(count) * sizeof(Element));
    // Element 0 records its requests and the others replay them (not inside another replay, where
    // the outer element's record is in use).
    const bool replay = !Traits::kIsBasicType && m_ElementDepth < 0;
    if (replay)
    {
        m_ElementRequests.clear();
        m_ElementDepth = static_cast<int32_t>(m_Stack.size()) - 1;
    }
    for (uint32_t i = 0; i < count && !m_Damaged; ++i)
    {
        SetFixedSizeElement(firstPosition, i);
        if (replay)
        {
            m_ElementPosition = m_Stack.back().bytePosition;
            m_ReplayIndex = 0;
            m_RecordingElement = i == 0;
            m_ReplayingElement = i != 0;
        }
        ReadElement(elements[i], kSafeReadFixedSize, nullptr);
    }
    if (replay)
    {
        m_ElementDepth = -1;
        m_RecordingElement = false;
        m_ReplayingElement = false;
    }
}

template<class Element>
void SafeBinaryReader::ReadElements(Element* elements, uint32_t count, bool zeroFirst)
{
    if (count == 0)
        return;
    typedef SerializeTraits<Element> Traits;
    constexpr bool kTypeCheckOff = !Traits::kIsBasicType;
    ConversionFunction converter;
    int result = BeginField("data", Traits::GetTypeName(), &converter, kTypeCheckOff);
    if (result == kSafeReadFixedSize)
    {
        // One open entry moved from element to element.
        ReadFixedSizeElements(elements, count, zeroFirst);
        EndField();
        return;
    }
    if (zeroFirst)
        __builtin_memset(static_cast<void*>(elements), 0, size_t(count) * sizeof(Element));
    if (result == kSafeReadNotFound)
        return;
    // Each further request is placed by the array state: one stored element skipped per request.
    for (uint32_t i = 0;;)
    {
        ReadElement(elements[i], result, converter);
        EndField();
        if (++i == count)
            break;
        result = BeginField("data", Traits::GetTypeName(), &converter, kTypeCheckOff);
        if (result == kSafeReadNotFound)
            break;
    }
}

template<class Container>
void SafeBinaryReader::TransferSTLStyleArray(Container& data, uint32_t metaFlags)
{
    (void)metaFlags;
    int32_t storedCount = static_cast<int32_t>(data.size());
    if (!BeginArray("Array", "Array", storedCount))
        return;
    uint32_t count;
    if (AcceptStoredCount(storedCount, count))
    {
        AdoptTransferMemoryLabel(data, m_MemoryLabel);
        data.resize(count);
        // Out of memory (already reported): only the elements that have room are read.
        uint32_t held = data.size() < count ? static_cast<uint32_t>(data.size()) : count;
        ReadElements(data.data(), held);
    }
    EndArray();
}

template<class Element>
void SafeBinaryReader::ReadArrayElementsFromZeros(Element* elements, uint32_t count)
{
    static_assert(std::is_trivially_copyable<Element>::value, "elements are filled from zeros");
    ReadElements(elements, count, true);
}

template<class Map>
void SafeBinaryReader::TransferSTLStyleMap(Map& data, uint32_t metaFlags)
{
    (void)metaFlags;
    typedef std::pair<typename Map::key_type, typename Map::mapped_type> Element;
    int32_t storedCount = static_cast<int32_t>(data.size());
    if (!BeginArray("Array", "Array", storedCount))
        return;
    uint32_t count;
    if (AcceptStoredCount(storedCount, count))
    {
        dynamic_array<Element> elements(kMemTempAlloc);
        elements.resize(count);
        ReadElements(elements.data(), static_cast<uint32_t>(elements.size()));
        data.clear();
        for (Element& element : elements)
            data.insert(std::move(element));
    }
    EndArray();
}

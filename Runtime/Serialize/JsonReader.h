#pragma once
// The JSON reading kind: parses one text into a document when it is initialised, then fills an
// object's fields from it. Each field is looked up by name in the node being read (or by a former
// name recorded for the enclosing type, RenamedFields.h), converted from whatever kind of node it
// finds and descended into; a field whose member is absent keeps its value. JsonUtility's FromJson
// and the online services' answers drive it; a reader lives on one thread for one text.
//
// Every value follows one frame: clear the did-read flag; leave the field alone when it carries
// kMetaFlagJsonOptional and the flags hold kJsonTransferSkipOptional, or when a name is given and
// the current node is not an object; find the member; make it the current node with the field's type
// name as the current type name; push the meta flags (with an unknown version); convert or descend;
// pop; restore; set the did-read flag.
//
// Conversions (a node of the wrong kind never stops a transfer): integers take an integer node's low
// bits, a double truncated toward zero (0x80000000 when it is NaN or outside the 32-bit range) or a
// string's strtol value, then keep their own width; booleans and other kinds give 0, except true for
// an 8-bit value under kMetaFlagBoolean. Floats take numbers as they are and strings through the
// engine's decimal parser (StringToFloat); doubles parse strings at single precision. A bool is
// true for a non-zero number, the exact string "true" and true. A text takes a string as it is, an
// integer as decimal digits, a double as "%f", a boolean as "true" or "false", anything else as
// empty text. A 64-bit value takes only an integer node, or under kMetaFlagHex64 only a string whose
// first sixteen characters are hexadecimal digits (its bytes in memory order); anything else keeps
// it. Containers are emptied by null, resized to an array's length (new plain elements zeroed) and
// read element by element; any other node logs "Unexpected node type." and keeps them.

#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/JsonDocument.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

// The type name a reader announces while it reads a value of type T: the stored type name, "string"
// for every text.
template<class T>
struct JsonTypeName
{
    static const char* Get() { return SerializeTraits<T>::GetTypeName(); }
};
template<>
struct JsonTypeName<InlineString>
{
    static const char* Get() { return "string"; }
};
template<class CharTraits, class Allocator>
struct JsonTypeName<std::basic_string<char, CharTraits, Allocator>>
{
    static const char* Get() { return "string"; }
};

class JsonReader : public TransferBase
{
public:
    static constexpr bool kIsReading = true;

    JsonReader();
    ~JsonReader();
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    // Parses the NUL-terminated text; true on success. In place, the parser decodes strings into the
    // text itself, which must then stay alive and untouched while the reader lives; otherwise every
    // string is copied. After a failure the root is null and nothing is found.
    bool JsonReaderInit(char* text, uint32_t flags, MemoryLabel label, bool inPlace);
    bool JsonReaderInit(const char* text, uint32_t flags, MemoryLabel label);
    // RapidJSON's error code (0 on success) and the byte offset of the first error.
    int GetParseErrorCode() const { return m_ParseErrorCode; }
    size_t GetParseErrorOffset() const { return m_ParseErrorOffset; }

    // With a null name the current node itself is read (the elements of arrays).
    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0);
    template<class T>
    void TransferValue(T& data, const char* name, uint32_t metaFlags = 0)
    {
        Transfer(data, name, metaFlags);
    }
    template<class Container>
    void TransferArray(Container& data, const char* name, uint32_t metaFlags = 0)
    {
        Transfer(data, name, metaFlags);
    }
    // Called by SerializeTraits of containers with the container's member as the current node.
    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t metaFlags = 0);
    // From the members "m_FileID" and "m_PathID" of the current node: under
    // kTransferFlagFileReferences the instance id of that serialized-file reference, else "m_FileID"
    // itself; unchanged when "m_FileID" is absent.
    void TransferReference(int32_t& instanceID);
    // The member object's "instanceID", with typeName ("PPtr<Texture2D>", "PPtr<Font>") announced.
    void TransferStyleReference(int32_t& instanceID, const char* name, const char* typeName, uint32_t metaFlags = 0);

    void Align() {}
    // The version the reading code expects; the version of the data is JsonReadGetVersion.
    void SetVersion(int version) { m_DeclaredVersion = version; }
    bool IsCurrentVersion() { return JsonReadGetVersion() == m_DeclaredVersion; }
    bool IsStoredVersion(int version) { return JsonReadGetVersion() == version; }
    bool IsStoredVersionAtMost(int version) { return JsonReadGetVersion() <= version; }

    // True when the last field read found its member.
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }

    // The primitives the transfers build on, also used directly by callers that walk documents.
    void JsonReaderPushMetaFlags(uint32_t metaFlags);
    void JsonReaderPopMetaFlags();
    uint32_t GetMetaFlags() const { return m_Stack.back().metaFlags; }
    // In an object the first member of that exact name, else under the current type name the first
    // former name present (in byte order of the former names); in an array, for a null name, the
    // element at the running element position, which advances. Null when nothing is found.
    const JsonValue* JsonReadFindMember(const JsonValue* node, const char* name);
    // The same in the current node, without former names.
    const JsonValue* JsonReadFindMemberInCurrent(const char* name);
    // The "serializedVersion" of the value being read (an integer, or a string of decimal digits
    // with an optional minus sign), else 1; looked up once per value.
    int JsonReadGetVersion();

    const JsonValue& GetRoot() const { return m_Document; }
    const JsonValue* GetCurrentNode() const { return m_CurrentNode; }
    void SetCurrentNode(const JsonValue* node) { m_CurrentNode = node; }
    const char* GetCurrentTypeName() const { return m_CurrentTypeName; }
    void SetCurrentTypeName(const char* typeName) { m_CurrentTypeName = typeName; }

private:
    struct StackEntry
    {
        int32_t version;
        uint32_t metaFlags;
    };

    bool SkipsField(uint32_t metaFlags) const
    {
        return (m_Flags & kJsonTransferSkipOptional) != 0 && (metaFlags & kMetaFlagJsonOptional) != 0;
    }
    bool FinishParse(const rapidjson::ParseResult& result);
    void LogUnexpectedNodeType() const;

    template<class Body>
    void ReadFrame(const char* name, const char* typeName, uint32_t metaFlags, Body&& body);

    // The current node (never null here) into the value; each overload is one conversion.
    template<class T>
    void ReadValue(T& data)
    {
        static_assert(!SerializeTraits<T>::kIsBasicType, "every basic value has a JSON conversion of its own");
        SerializeTraits<T>::Transfer(data, *this);
    }
    void ReadValue(bool& data);
    void ReadValue(char& data) { data = static_cast<char>(ReadInt32Bits(false)); }
    void ReadValue(signed char& data) { data = static_cast<signed char>(ReadInt32Bits(false)); }
    void ReadValue(unsigned char& data)
    {
        data = static_cast<unsigned char>(ReadInt32Bits((GetMetaFlags() & kMetaFlagBoolean) != 0));
    }
    void ReadValue(short& data) { data = static_cast<short>(ReadInt32Bits(false)); }
    void ReadValue(unsigned short& data) { data = static_cast<unsigned short>(ReadInt32Bits(false)); }
    void ReadValue(int& data) { data = static_cast<int>(ReadInt32Bits(false)); }
    void ReadValue(unsigned int& data) { data = ReadInt32Bits(false); }
    void ReadValue(long& data) { ReadInt64(data); }
    void ReadValue(long long& data) { ReadInt64(data); }
    void ReadValue(unsigned long& data) { ReadInt64(data); }
    void ReadValue(unsigned long long& data) { ReadInt64(data); }
    void ReadValue(float& data);
    void ReadValue(double& data);
    void ReadValue(InlineString& data);
    template<class CharTraits, class Allocator>
    void ReadValue(std::basic_string<char, CharTraits, Allocator>& data)
    {
        char scratch[kTextScratchSize];
        size_t length = 0;
        const char* text = NodeText(scratch, length);
        data.assign(text, length);
    }
    void ReadValue(ColorRGBA32& data);
    void ReadValue(BitField& data);

    // The 32-bit pattern an integer field of any width takes from the current node.
    uint32_t ReadInt32Bits(bool booleanAsNumber) const;
    template<class T>
    void ReadInt64(T& data)
    {
        static_assert(sizeof(T) == 8, "64-bit values only");
        uint64_t bits;
        if (ReadInt64Bits(bits))
            std::memcpy(&data, &bits, sizeof(bits));
    }
    bool ReadInt64Bits(uint64_t& bits) const;
    // The current node as text: into scratch for numbers, else the node's own characters.
    static constexpr size_t kTextScratchSize = 512;
    const char* NodeText(char* scratch, size_t& length) const;

    JsonTempAllocator m_TempAllocator;
    JsonPoolAllocator m_PoolAllocator;
    JsonDocument m_Document;
    int m_ParseErrorCode;
    size_t m_ParseErrorOffset;

    const JsonValue* m_CurrentNode;
    const char* m_CurrentTypeName;
    // The version and meta flags of each value being read, innermost last.
    dynamic_array<StackEntry> m_Stack;
    size_t m_ElementPosition;
    int m_DeclaredVersion;
    bool m_DidReadLastProperty;
};

template<class Body>
void JsonReader::ReadFrame(const char* name, const char* typeName, uint32_t metaFlags, Body&& body)
{
    m_DidReadLastProperty = false;
    if (SkipsField(metaFlags))
        return;
    const JsonValue* member = m_CurrentNode;
    if (name != nullptr)
    {
        if (m_CurrentNode == nullptr || !m_CurrentNode->IsObject())
            return;
        member = JsonReadFindMember(m_CurrentNode, name);
    }
    if (member == nullptr)
        return;
    const JsonValue* previousNode = m_CurrentNode;
    const char* previousTypeName = m_CurrentTypeName;
    int previousDeclaredVersion = m_DeclaredVersion;
    m_CurrentNode = member;
    m_CurrentTypeName = typeName;
    m_DeclaredVersion = 1;
    JsonReaderPushMetaFlags(metaFlags);
    body();
    JsonReaderPopMetaFlags();
    m_CurrentNode = previousNode;
    m_CurrentTypeName = previousTypeName;
    m_DeclaredVersion = previousDeclaredVersion;
    m_DidReadLastProperty = true;
}

template<class T>
void JsonReader::Transfer(T& data, const char* name, uint32_t metaFlags)
{
    ReadFrame(name, JsonTypeName<T>::Get(), metaFlags, [&]() { ReadValue(data); });
}

template<class Container>
void JsonReader::TransferSTLStyleArray(Container& data, uint32_t metaFlags)
{
    (void)metaFlags;
    typedef SerializedElementType<Container> Element;
    const JsonValue* arrayNode = m_CurrentNode;
    if (arrayNode->IsNull())
    {
        data.clear();
        return;
    }
    if (!arrayNode->IsArray())
    {
        LogUnexpectedNodeType();
        return;
    }
    AdoptTransferMemoryLabel(data, m_MemoryLabel);
    size_t count = arrayNode->Size();
    size_t oldCount = data.size();
    data.resize(count);
    if constexpr (std::is_trivially_copyable<Element>::value)
    {
        if (count > oldCount)
            std::memset(static_cast<void*>(data.data() + oldCount), 0, (count - oldCount) * sizeof(Element));
    }
    // The elements share the array's meta entry: its flags, and one data version found on the first
    // element that asks for it.
    const char* elementTypeName = JsonTypeName<Element>::Get();
    const char* arrayTypeName = m_CurrentTypeName;
    for (size_t i = 0; i < count; ++i)
    {
        m_CurrentNode = &(*arrayNode)[static_cast<rapidjson::SizeType>(i)];
        m_CurrentTypeName = elementTypeName;
        ReadValue(data.data()[i]);
    }
    m_CurrentNode = arrayNode;
    m_CurrentTypeName = arrayTypeName;
}

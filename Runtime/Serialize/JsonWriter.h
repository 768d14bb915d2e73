#pragma once
// The JSON writing kind: an object's transfer builds a JSON document in memory, one node per
// transferred value, which is then printed as compact or indented UTF-8 text. JsonUtility's ToJson
// and the online services' reports drive it; a writer lives on the stack of one thread for one
// output and takes all its memory under "TempAlloc".
//
// Every value follows one frame: leave it out when it carries kMetaFlagJsonOptional and the writer's
// flags hold kJsonTransferSkipOptional; push its meta flags (or-ed with the enclosing ones); fill a
// fresh node (scalars become numbers, booleans or strings, composites an object of their fields with
// "serializedVersion" first when they call SetVersion, containers an array); append the node to the
// enclosing one under the field's name (array elements carry no names); pop.
//
// Shapes of their own in JSON: a 32-bit colour is four unsigned numbers "r", "g", "b", "a"; an 8-bit
// value under kMetaFlagBoolean is true or false; a 64-bit value under kMetaFlagHex64 is a string of
// sixteen lower-case hexadecimal digits, its bytes in memory order; an object reference is
// {"m_FileID", "m_PathID"}; a style's texture and font reference is {"instanceID"}.

#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/FileReference.h"
#include "Runtime/Serialize/JsonDocument.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>
#include <type_traits>

class JsonWriter : public TransferBase
{
public:
    static constexpr bool kIsWriting = true;

    // The empty document (an empty object at the root, which is the current node) and the meta-flag
    // stack with its single entry 0.
    explicit JsonWriter(uint32_t flags);
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    // Any value with SerializeTraits, a string, or a container of those.
    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0);
    template<class T>
    void TransferValue(const T& data, const char* name, uint32_t metaFlags = 0)
    {
        Transfer(const_cast<T&>(data), name, metaFlags);
    }
    // A JSON array of the elements, each written as by TransferValue.
    template<class Container>
    void TransferArray(const Container& data, const char* name, uint32_t metaFlags = 0)
    {
        Transfer(const_cast<Container&>(data), name, metaFlags);
    }

    // Called by SerializeTraits of containers: turns the current node into an array of the elements.
    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t metaFlags = 0);
    // Members "m_FileID" and "m_PathID" of the current node: under kTransferFlagFileReferences the
    // serialized-file reference of the instance id, else the instance id and 0.
    void TransferReference(int32_t& instanceID);
    // The object member {"instanceID": id} that styles write for their texture and font references.
    void TransferStyleReference(int32_t& instanceID, const char* name, uint32_t metaFlags = 0);

    void Align() {}
    // Writes "serializedVersion" into the value being written: composites call it first.
    void SetVersion(int version) { JsonWriteVersion(version); }
    bool IsCurrentVersion() const { return true; }

    // The primitives the transfers build on, also used directly by callers that assemble documents.
    void JsonWriterPushMetaFlags(uint32_t metaFlags);
    void JsonWriterPopMetaFlags();
    uint32_t GetMetaFlags() const
    {
        return m_MetaFlagDepth <= kInlineMetaFlagLevels ? m_MetaFlagLevels[m_MetaFlagDepth - 1] : m_DeeperMetaFlags.back();
    }
    // Moves value into parent (a new member named by a copy of name, or the last element of an
    // array); any other parent logs "Unexpected node type." and drops the value. value is null after.
    void JsonWriteAppendValue(JsonValue& parent, const char* name, JsonValue& value);
    // The current node becomes a copy of the text.
    void JsonWriteSetString(const char* text);
    void JsonWriteVersion(int version);
    // Replaces output with the document's text; the writer is unchanged and may be printed again.
    void JsonWriterToString(InlineString& output, bool pretty) const;
    // The same text into a standard string, for callers that keep one (no intermediate copy).
    void JsonWriterToString(std::string& output, bool pretty) const;

    JsonValue& GetRoot() { return m_Document; }
    JsonValue* GetCurrentNode() { return m_CurrentNode; }
    void SetCurrentNode(JsonValue* node) { m_CurrentNode = node; }
    JsonPoolAllocator& GetAllocator() { return m_Document.GetAllocator(); }

private:
    bool SkipsField(uint32_t metaFlags) const
    {
        return (m_Flags & kJsonTransferSkipOptional) != 0 && (metaFlags & kMetaFlagJsonOptional) != 0;
    }

    // The current node becomes the value; each overload is one JSON shape.
    template<class T>
    void FillValue(T& data);
    void FillValue(bool& data) { m_CurrentNode->SetBool(data); }
    void FillValue(char& data) { m_CurrentNode->SetInt(data); }
    void FillValue(signed char& data) { m_CurrentNode->SetInt(data); }
    void FillValue(short& data) { m_CurrentNode->SetInt(data); }
    void FillValue(int& data) { m_CurrentNode->SetInt(data); }
    void FillValue(unsigned char& data);
    void FillValue(unsigned short& data) { m_CurrentNode->SetUint(data); }
    void FillValue(unsigned int& data) { m_CurrentNode->SetUint(data); }
    void FillValue(long& data) { FillInt64(static_cast<int64_t>(data)); }
    void FillValue(long long& data) { FillInt64(static_cast<int64_t>(data)); }
    void FillValue(unsigned long& data) { FillUInt64(static_cast<uint64_t>(data)); }
    void FillValue(unsigned long long& data) { FillUInt64(static_cast<uint64_t>(data)); }
    void FillValue(float& data) { FillDouble(static_cast<double>(data)); }
    void FillValue(double& data) { FillDouble(data); }
    void FillValue(InlineString& data) { FillString(data.c_str(), data.size()); }
    template<class CharTraits, class Allocator>
    void FillValue(std::basic_string<char, CharTraits, Allocator>& data)
    {
        FillString(data.c_str(), data.size());
    }
    void FillValue(ColorRGBA32& data);
    // Prints the document into the buffer, whose allocators the caller owns.
    void PrintInto(JsonStringBuffer& buffer, JsonTempAllocator& stackAllocator, bool pretty) const;

    void FillInt64(int64_t value);
    void FillUInt64(uint64_t value);
    void FillDouble(double value);
    void FillString(const char* text, size_t length);

    // Ordinary nesting stays within the levels kept in the writer itself.
    static constexpr uint32_t kInlineMetaFlagLevels = 64;
    // A small document (an analytics event, a crash report) fits in the pool's first block, which
    // lives in the writer, so that writing one takes no block from the memory manager.
    static constexpr size_t kFirstPoolBlockSize = 2048;

    JsonTempAllocator m_TempAllocator;
    alignas(16) unsigned char m_FirstPoolBlock[kFirstPoolBlockSize];
    JsonPoolAllocator m_PoolAllocator;
    JsonDocument m_Document;
    JsonValue* m_CurrentNode;
    // The meta flags in force: the top entry holds every enclosing field's flags. The first levels
    // are in the writer (every value pushes one); deeper ones continue in the array.
    uint32_t m_MetaFlagLevels[kInlineMetaFlagLevels];
    uint32_t m_MetaFlagDepth;
    dynamic_array<uint32_t> m_DeeperMetaFlags;
};

template<class T>
void JsonWriter::Transfer(T& data, const char* name, uint32_t metaFlags)
{
    if (SkipsField(metaFlags))
        return;
    JsonWriterPushMetaFlags(metaFlags);
    JsonValue* parent = m_CurrentNode;
    JsonValue value(rapidjson::kObjectType);
    m_CurrentNode = &value;
    FillValue(data);
    m_CurrentNode = parent;
    if (parent != nullptr)
        JsonWriteAppendValue(*parent, name, value);
    JsonWriterPopMetaFlags();
}

template<class T>
void JsonWriter::FillValue(T& data)
{
    static_assert(!SerializeTraits<T>::kIsBasicType, "every basic value has a JSON shape of its own");
    SerializeTraits<T>::Transfer(data, *this);
}

template<class Container>
void JsonWriter::TransferSTLStyleArray(Container& data, uint32_t metaFlags)
{
    (void)metaFlags;
    typedef SerializedElementType<Container> Element;
    m_CurrentNode->SetArray();
    const Container& elements = data;
    Element* first = const_cast<Element*>(elements.data());
    size_t count = elements.size();
    m_CurrentNode->Reserve(static_cast<rapidjson::SizeType>(count), GetAllocator());
    for (size_t i = 0; i < count; ++i)
        Transfer(first[i], "data");
}

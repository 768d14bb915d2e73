#include "Runtime/Serialize/JsonWriter.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/SerializationMessages.h"

#include <cstdio>
#include <cstring>

namespace
{
// Ordinary nesting never grows the stack.
constexpr size_t kReservedMetaFlagEntries = 64;
// The parse stack of a document that is only built, never parsed, stays small.
constexpr size_t kWriterDocumentStackCapacity = 256;
constexpr char kHexDigits[] = "0123456789abcdef";
}

JsonWriter::JsonWriter(uint32_t flags)
    : TransferBase(flags, kMemTempAlloc),
      m_PoolAllocator(kJsonPoolChunkSize, &m_TempAllocator),
      m_Document(&m_PoolAllocator, kWriterDocumentStackCapacity, &m_TempAllocator),
      m_CurrentNode(nullptr),
      m_MetaFlags(kMemTempAlloc)
{
    m_Document.SetObject();
    m_CurrentNode = &m_Document;
    m_MetaFlags.reserve(kReservedMetaFlagEntries);
    m_MetaFlags.push_back(0);
}

JsonWriter::~JsonWriter() = default;

void JsonWriter::JsonWriterPushMetaFlags(uint32_t metaFlags)
{
    uint32_t inherited = m_MetaFlags.back();
    m_MetaFlags.push_back(inherited | metaFlags);
}

void JsonWriter::JsonWriterPopMetaFlags()
{
    m_MetaFlags.pop_back();
}

void JsonWriter::JsonWriteAppendValue(JsonValue& parent, const char* name, JsonValue& value)
{
    if (parent.IsObject())
    {
        JsonValue key(name != nullptr ? name : "", GetAllocator());
        parent.AddMember(key, value, GetAllocator());
    }
    else if (parent.IsArray())
        parent.PushBack(value, GetAllocator());
    else
    {
        EmitLogMessage(kJsonUnexpectedNodeType, 0, "", 0, kSerializeLogModeError, 0, 0, 0);
        value.SetNull();
    }
}

void JsonWriter::JsonWriteSetString(const char* text)
{
    m_CurrentNode->SetString(text, GetAllocator());
}

void JsonWriter::JsonWriteVersion(int version)
{
    char digits[16];
    int length = std::snprintf(digits, sizeof(digits), "%d", version);
    JsonValue value(digits, static_cast<rapidjson::SizeType>(length), GetAllocator());
    JsonWriteAppendValue(*m_CurrentNode, "serializedVersion", value);
}

void JsonWriter::JsonWriterToString(InlineString& output, bool pretty) const
{
    JsonTempAllocator bufferAllocator;
    JsonTempAllocator stackAllocator;
    JsonStringBuffer buffer(&bufferAllocator);
    if (pretty)
    {
        rapidjson::PrettyWriter<JsonStringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonTempAllocator> writer(
            buffer, &stackAllocator);
        writer.SetIndent(' ', 4);
        m_Document.Accept(writer);
    }
    else
    {
        rapidjson::Writer<JsonStringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonTempAllocator> writer(
            buffer, &stackAllocator);
        m_Document.Accept(writer);
    }
    output.assign(buffer.GetString(), buffer.GetSize());
}

void JsonWriter::TransferReference(int32_t& instanceID)
{
    int32_t fileID = instanceID;
    int64_t pathID = 0;
    if (UsesFileReferences())
    {
        FileReference reference;
        InstanceIDToFileReference(instanceID, reference);
        fileID = reference.fileID;
        pathID = reference.localID;
    }
    Transfer(fileID, "m_FileID");
    Transfer(pathID, "m_PathID");
}

void JsonWriter::TransferStyleReference(int32_t& instanceID, const char* name, uint32_t metaFlags)
{
    if (SkipsField(metaFlags))
        return;
    JsonWriterPushMetaFlags(metaFlags);
    JsonValue* parent = m_CurrentNode;
    JsonValue value(rapidjson::kObjectType);
    m_CurrentNode = &value;
    Transfer(instanceID, "instanceID");
    m_CurrentNode = parent;
    if (parent != nullptr)
        JsonWriteAppendValue(*parent, name, value);
    JsonWriterPopMetaFlags();
}

void JsonWriter::FillValue(unsigned char& data)
{
    if ((GetMetaFlags() & kMetaFlagBoolean) != 0)
        m_CurrentNode->SetBool(data != 0);
    else
        m_CurrentNode->SetUint(data);
}

void JsonWriter::FillValue(ColorRGBA32& data)
{
    Transfer(data.r, "r");
    Transfer(data.g, "g");
    Transfer(data.b, "b");
    Transfer(data.a, "a");
}

void JsonWriter::FillInt64(int64_t value)
{
    if ((GetMetaFlags() & kMetaFlagHex64) == 0)
    {
        m_CurrentNode->SetInt64(value);
        return;
    }
    unsigned char bytes[8];
    std::memcpy(bytes, &value, sizeof(bytes));
    char text[16];
    for (int i = 0; i < 8; ++i)
    {
        text[2 * i] = kHexDigits[bytes[i] >> 4];
        text[2 * i + 1] = kHexDigits[bytes[i] & 0xF];
    }
    m_CurrentNode->SetString(text, 16, GetAllocator());
}

void JsonWriter::FillUInt64(uint64_t value)
{
    if ((GetMetaFlags() & kMetaFlagHex64) != 0)
        FillInt64(static_cast<int64_t>(value));
    else
        m_CurrentNode->SetUint64(value);
}

void JsonWriter::FillDouble(double value)
{
    // Negative zero prints as 0.0, like positive zero.
    m_CurrentNode->SetDouble(value == 0.0 ? 0.0 : value);
}

void JsonWriter::FillString(const char* text, size_t length)
{
    m_CurrentNode->SetString(text, static_cast<rapidjson::SizeType>(length), GetAllocator());
}

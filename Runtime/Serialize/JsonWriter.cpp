#include "Runtime/Serialize/JsonWriter.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/SerializationMessages.h"

#include <cstdio>
#include <cstring>

namespace
{
// The parse stack of a document that is only built, never parsed, stays small.
constexpr size_t kWriterDocumentStackCapacity = 256;
constexpr char kHexDigits[] = "0123456789abcdef";
}

JsonWriter::JsonWriter(uint32_t flags)
    : TransferBase(flags, kMemTempAlloc),
      m_PoolAllocator(m_FirstPoolBlock, sizeof(m_FirstPoolBlock), kJsonPoolChunkSize, &m_TempAllocator),
      m_Document(&m_PoolAllocator, kWriterDocumentStackCapacity, &m_TempAllocator),
      m_CurrentNode(nullptr),
      m_MetaFlagDepth(1),
      m_DeeperMetaFlags(kMemTempAlloc)
{
    m_Document.SetObject();
    m_CurrentNode = &m_Document;
    m_MetaFlagLevels[0] = 0;
}

JsonWriter::~JsonWriter() = default;

void JsonWriter::JsonWriterPushMetaFlags(uint32_t metaFlags)
{
    const uint32_t flags = GetMetaFlags() | metaFlags;
    if (m_MetaFlagDepth < kInlineMetaFlagLevels)
        m_MetaFlagLevels[m_MetaFlagDepth] = flags;
    else
        m_DeeperMetaFlags.push_back(flags);
    ++m_MetaFlagDepth;
}

void JsonWriter::JsonWriterPopMetaFlags()
{
    --m_MetaFlagDepth;
    if (m_MetaFlagDepth >= kInlineMetaFlagLevels)
        m_DeeperMetaFlags.pop_back();
}

void JsonWriter::JsonWriteAppendValue(JsonValue& parent, const char* name, JsonValue& value)
{
    if (parent.IsObject())
    {
        // The member goes in first and its name is copied into it in place: a name built on the
        // stack and then moved in whole is read back right after its bytes were stored, which
        // stalls every append.
        JsonValue unnamed(rapidjson::kStringType);
        parent.AddMember(unnamed, value, GetAllocator());
        const char* text = name != nullptr ? name : "";
        (parent.MemberEnd() - 1)->name.SetString(text, static_cast<rapidjson::SizeType>(strlen(text)), GetAllocator());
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
    PrintInto(buffer, stackAllocator, pretty);
    output.assign(buffer.GetString(), buffer.GetSize());
}

void JsonWriter::JsonWriterToString(std::string& output, bool pretty) const
{
    JsonTempAllocator bufferAllocator;
    JsonTempAllocator stackAllocator;
    JsonStringBuffer buffer(&bufferAllocator);
    PrintInto(buffer, stackAllocator, pretty);
    output.assign(buffer.GetString(), buffer.GetSize());
}

void JsonWriter::PrintInto(JsonStringBuffer& buffer, JsonTempAllocator& stackAllocator, bool pretty) const
{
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

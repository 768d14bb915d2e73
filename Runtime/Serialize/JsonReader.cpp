#include "Runtime/Serialize/JsonReader.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/FileReference.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SerializationMessages.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr size_t kReservedStackEntries = 64;
constexpr int32_t kUnknownVersion = -1;
constexpr char kVersionMemberName[] = "serializedVersion";

// The first member of exactly that name: same length, same bytes.
const JsonValue* FindNamedMember(const JsonValue& object, const char* name)
{
    size_t length = std::strlen(name);
    for (JsonValue::ConstMemberIterator it = object.MemberBegin(); it != object.MemberEnd(); ++it)
    {
        const JsonValue& memberName = it->name;
        if (memberName.GetStringLength() == length && std::memcmp(memberName.GetString(), name, length) == 0)
            return &it->value;
    }
    return nullptr;
}

// The bits of an integer node as a 64-bit pattern (a negative value sign-extended).
uint64_t IntegerNodeBits(const JsonValue& node)
{
    if (node.IsInt64())
        return static_cast<uint64_t>(node.GetInt64());
    return node.GetUint64();
}

bool IsIntegerNode(const JsonValue& node)
{
    return node.IsInt64() || node.IsUint64();
}

double IntegerNodeAsDouble(const JsonValue& node)
{
    if (node.IsInt64())
        return static_cast<double>(node.GetInt64());
    return static_cast<double>(node.GetUint64());
}

// Toward zero, as the processor's 32-bit truncation does: NaN and values outside the range give
// 0x80000000 instead of undefined behaviour.
uint32_t TruncateDoubleToInt32Bits(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(value));
}

int HexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// Optional minus sign, then at least one digit, all within the 32-bit range.
bool ParseDecimalVersion(const char* text, size_t length, int32_t& version)
{
    size_t i = 0;
    bool negative = false;
    if (i < length && text[i] == '-')
    {
        negative = true;
        ++i;
    }
    if (i == length)
        return false;
    int64_t value = 0;
    for (; i < length; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
        if (value > 2147483648LL)
            return false;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return false;
    version = static_cast<int32_t>(value);
    return true;
}
}

JsonReader::JsonReader()
    : TransferBase(0, kMemTempAlloc),
      m_PoolAllocator(kJsonPoolChunkSize, &m_TempAllocator),
      m_Document(&m_PoolAllocator, 1024, &m_TempAllocator),
      m_ParseErrorCode(0),
      m_ParseErrorOffset(0),
      m_CurrentNode(nullptr),
      m_CurrentTypeName(nullptr),
      m_Stack(kMemTempAlloc),
      m_ElementPosition(0),
      m_DeclaredVersion(1),
      m_DidReadLastProperty(false)
{
    m_Stack.reserve(kReservedStackEntries);
    m_Stack.push_back(StackEntry{kUnknownVersion, 0});
}

JsonReader::~JsonReader() = default;

bool JsonReader::JsonReaderInit(char* text, uint32_t flags, MemoryLabel label, bool inPlace)
{
    if (!inPlace)
        return JsonReaderInit(static_cast<const char*>(text), flags, label);
    m_Flags = flags;
    m_MemoryLabel = label;
    return FinishParse(JsonParseInsitu(m_Document, text));
}

bool JsonReader::JsonReaderInit(const char* text, uint32_t flags, MemoryLabel label)
{
    m_Flags = flags;
    m_MemoryLabel = label;
    return FinishParse(JsonParse(m_Document, text));
}

bool JsonReader::FinishParse(const rapidjson::ParseResult& result)
{
    m_ParseErrorCode = static_cast<int>(result.Code());
    m_ParseErrorOffset = result.Offset();
    if (m_ParseErrorCode != 0)
        m_Document.SetNull();
    m_CurrentNode = &m_Document;
    m_CurrentTypeName = nullptr;
    m_ElementPosition = 0;
    return m_ParseErrorCode == 0;
}

void JsonReader::LogUnexpectedNodeType() const
{
    EmitLogMessage(kJsonUnexpectedNodeType, 0, "", 0, kSerializeLogModeError, 0, 0, 0);
}

void JsonReader::JsonReaderPushMetaFlags(uint32_t metaFlags)
{
    uint32_t inherited = m_Stack.back().metaFlags;
    m_Stack.push_back(StackEntry{kUnknownVersion, inherited | metaFlags});
}

void JsonReader::JsonReaderPopMetaFlags()
{
    m_Stack.pop_back();
}

const JsonValue* JsonReader::JsonReadFindMember(const JsonValue* node, const char* name)
{
    if (node == nullptr)
        return nullptr;
    if (node->IsArray())
    {
        if (name != nullptr || m_ElementPosition >= node->Size())
            return nullptr;
        return &(*node)[static_cast<rapidjson::SizeType>(m_ElementPosition++)];
    }
    if (!node->IsObject() || name == nullptr)
        return nullptr;
    if (const JsonValue* member = FindNamedMember(*node, name))
        return member;
    if (m_CurrentTypeName == nullptr)
        return nullptr;
    RenamedFieldSet formerNames = FindRenamedFields(m_CurrentTypeName, name);
    for (size_t i = 0; i < formerNames.GetCount(); ++i)
    {
        if (const JsonValue* member = FindNamedMember(*node, formerNames.GetOldName(i)))
            return member;
    }
    return nullptr;
}

const JsonValue* JsonReader::JsonReadFindMemberInCurrent(const char* name)
{
    const char* typeName = m_CurrentTypeName;
    m_CurrentTypeName = nullptr;
    const JsonValue* member = JsonReadFindMember(m_CurrentNode, name);
    m_CurrentTypeName = typeName;
    return member;
}

int JsonReader::JsonReadGetVersion()
{
    StackEntry& top = m_Stack.back();
    if (top.version != kUnknownVersion)
        return top.version;
    int32_t version = 1;
    if (m_CurrentNode != nullptr && m_CurrentNode->IsObject())
    {
        if (const JsonValue* member = FindNamedMember(*m_CurrentNode, kVersionMemberName))
        {
            int32_t stored;
            if (member->IsInt())
                version = member->GetInt();
            else if (member->IsString() && ParseDecimalVersion(member->GetString(), member->GetStringLength(), stored))
                version = stored;
        }
    }
    top.version = version;
    return version;
}

void JsonReader::TransferReference(int32_t& instanceID)
{
    if (UsesFileReferences())
    {
        FileReference reference{0, 0};
        Transfer(reference.fileID, "m_FileID");
        bool readFileID = m_DidReadLastProperty;
        Transfer(reference.localID, "m_PathID");
        if (readFileID)
            FileReferenceToInstanceID(reference, instanceID);
    }
    else
    {
        Transfer(instanceID, "m_FileID");
        bool readFileID = m_DidReadLastProperty;
        int64_t ignoredPathID = 0;
        Transfer(ignoredPathID, "m_PathID");
        m_DidReadLastProperty = readFileID;
    }
}

void JsonReader::TransferStyleReference(int32_t& instanceID, const char* name, const char* typeName,
                                        uint32_t metaFlags)
{
    ReadFrame(name, typeName, metaFlags, [&]() { Transfer(instanceID, "instanceID"); });
}

void JsonReader::ReadValue(bool& data)
{
    const JsonValue& node = *m_CurrentNode;
    if (IsIntegerNode(node))
        data = IntegerNodeBits(node) != 0;
    else if (node.IsNumber())
        data = node.GetDouble() != 0.0;
    else if (node.IsString())
        data = node.GetStringLength() == 4 && std::memcmp(node.GetString(), "true", 4) == 0;
    else if (node.IsBool())
        data = node.GetBool();
    else
        data = false;
}

uint32_t JsonReader::ReadInt32Bits(bool booleanAsNumber) const
{
    const JsonValue& node = *m_CurrentNode;
    if (IsIntegerNode(node))
        return static_cast<uint32_t>(IntegerNodeBits(node));
    if (node.IsNumber())
        return TruncateDoubleToInt32Bits(node.GetDouble());
    if (node.IsString())
        return static_cast<uint32_t>(std::strtol(node.GetString(), nullptr, 10));
    if (node.IsBool() && booleanAsNumber)
        return node.GetBool() ? 1u : 0u;
    return 0;
}

bool JsonReader::ReadInt64Bits(uint64_t& bits) const
{
    const JsonValue& node = *m_CurrentNode;
    if ((GetMetaFlags() & kMetaFlagHex64) == 0)
    {
        if (!IsIntegerNode(node))
            return false;
        bits = IntegerNodeBits(node);
        return true;
    }
    if (!node.IsString() || node.GetStringLength() < 16)
        return false;
    const char* text = node.GetString();
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
    {
        int high = HexDigitValue(text[2 * i]);
        int low = HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    std::memcpy(&bits, bytes, sizeof(bits));
    return true;
}

void JsonReader::ReadValue(float& data)
{
    const JsonValue& node = *m_CurrentNode;
    if (IsIntegerNode(node))
        data = static_cast<float>(IntegerNodeAsDouble(node));
    else if (node.IsNumber())
        data = static_cast<float>(node.GetDouble());
    else if (node.IsString())
        data = StringToFloat(node.GetString());
    else
        data = 0.0f;
}

void JsonReader::ReadValue(double& data)
{
    const JsonValue& node = *m_CurrentNode;
    if (IsIntegerNode(node))
        data = IntegerNodeAsDouble(node);
    else if (node.IsNumber())
        data = node.GetDouble();
    else if (node.IsString())
        data = static_cast<double>(StringToFloat(node.GetString()));
    else
        data = 0.0;
}

const char* JsonReader::NodeText(char* scratch, size_t& length) const
{
    const JsonValue& node = *m_CurrentNode;
    int printed = -1;
    if (node.IsString())
    {
        length = node.GetStringLength();
        return node.GetString();
    }
    if (node.IsInt())
        printed = std::snprintf(scratch, kTextScratchSize, "%i", node.GetInt());
    else if (node.IsUint())
        printed = std::snprintf(scratch, kTextScratchSize, "%u", node.GetUint());
    else if (node.IsInt64())
        printed = std::snprintf(scratch, kTextScratchSize, "%lli", static_cast<long long>(node.GetInt64()));
    else if (node.IsUint64())
        printed = std::snprintf(scratch, kTextScratchSize, "%llu", static_cast<unsigned long long>(node.GetUint64()));
    else if (node.IsNumber())
        printed = std::snprintf(scratch, kTextScratchSize, "%f", node.GetDouble());
    else if (node.IsBool())
    {
        length = node.GetBool() ? 4 : 5;
        return node.GetBool() ? "true" : "false";
    }
    if (printed < 0)
    {
        length = 0;
        return "";
    }
    // "%f" of the largest doubles needs about 320 characters: the scratch holds them.
    length = static_cast<size_t>(printed) < kTextScratchSize ? static_cast<size_t>(printed) : kTextScratchSize - 1;
    return scratch;
}

void JsonReader::ReadValue(InlineString& data)
{
    char scratch[kTextScratchSize];
    size_t length = 0;
    const char* text = NodeText(scratch, length);
    AdoptTransferMemoryLabel(data, m_MemoryLabel);
    data.assign(text, length);
}

void JsonReader::ReadValue(ColorRGBA32& data)
{
    Transfer(data.r, "r");
    Transfer(data.g, "g");
    Transfer(data.b, "b");
    Transfer(data.a, "a");
}

void JsonReader::ReadValue(BitField& data)
{
    Transfer(data.m_Bits, "m_Bits");
    // Masks of the first version widen: bit 5 stands for bits 16 to 31 as well. Only bits just
    // read: a mask the text does not give stays as it was.
    if (m_DidReadLastProperty && JsonReadGetVersion() == 1 && (data.m_Bits & 0x20u) != 0)
        data.m_Bits |= 0xFFFF0000u;
}

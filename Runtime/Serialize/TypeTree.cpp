#include "Runtime/Serialize/TypeTree.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/SerializationMessages.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Utilities/InternedString.h"
#include "Runtime/Utilities/SerializedFileCommonStrings.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstddef>
#include <cstring>
#include <string>

static_assert(offsetof(TypeTreeNode, m_Version) == 0 && offsetof(TypeTreeNode, m_Depth) == 2 &&
                  offsetof(TypeTreeNode, m_IsArray) == 3 && offsetof(TypeTreeNode, m_Type) == 4 &&
                  offsetof(TypeTreeNode, m_Name) == 8 && offsetof(TypeTreeNode, m_ByteSize) == 12 &&
                  offsetof(TypeTreeNode, m_Index) == 16 && offsetof(TypeTreeNode, m_MetaFlag) == 20,
              "the node record is laid out as the blob form stores it");

namespace
{
// The nested form's limits on damaged headers.
const int kMaxNestedTypeTreeLevel = 50;
const int32_t kMaxNestedTypeTreeChildren = 5000;

TypeTreeNode MakeDefaultNode(uint8_t depth)
{
    TypeTreeNode node;
    node.m_Version = 1;
    node.m_Depth = depth;
    node.m_IsArray = 0;
    node.m_Type = 0;
    node.m_Name = 0;
    node.m_ByteSize = -1;
    node.m_Index = -1;
    node.m_MetaFlag = 0;
    return node;
}

// The table's own copy of a common name, or null. The lookup index is built at start-up; before it
// exists (and in programs that never run start-up) the table is searched directly.
const char* FindTypeTreeCommonString(const char* text)
{
    if (GetCommonStringIndex() != nullptr)
        return FindCommonString(text);
    if (IsSerializedFileCommonString(text))
        return text;
    const char* end = GetSerializedFileCommonStringsEnd();
    for (const char* name = GetSerializedFileCommonStringsBegin(); name < end; name += strlen(name) + 1)
        if (strcmp(name, text) == 0)
            return name;
    return nullptr;
}

int32_t CommonStringOffset(const char* text)
{
    const char* found = FindTypeTreeCommonString(text);
    if (found == nullptr)
        return -1;
    return static_cast<int32_t>(found - GetSerializedFileCommonStringsBegin()) | int32_t(kTypeTreeCommonStringFlag);
}

bool NamesEqual(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    if (IsSerializedFileCommonString(a) && IsSerializedFileCommonString(b))
        return a == b;
    return strcmp(a, b) == 0;
}

bool SubtreesEqual(TypeTreeIterator a, TypeTreeIterator b, bool compareIndex)
{
    const TypeTreeNode& nodeA = a.GetNode();
    const TypeTreeNode& nodeB = b.GetNode();
    if (nodeA.m_ByteSize != nodeB.m_ByteSize || nodeA.m_Version != nodeB.m_Version)
        return false;
    if (!NamesEqual(a.Name(), b.Name()) || !NamesEqual(a.Type(), b.Type()))
        return false;
    if ((nodeA.m_MetaFlag & kMetaFlagAlignAfter) != (nodeB.m_MetaFlag & kMetaFlagAlignAfter))
        return false;
    if (compareIndex && nodeA.m_Index != nodeB.m_Index)
        return false;

    TypeTreeIterator childA = a.FirstChild();
    TypeTreeIterator childB = b.FirstChild();
    while (!childA.IsNull() && !childB.IsNull())
    {
        if (!SubtreesEqual(childA, childB, compareIndex))
            return false;
        childA = childA.NextSibling();
        childB = childB.NextSibling();
    }
    return childA.IsNull() && childB.IsNull();
}

void AppendDebugLines(TypeTreeIterator iterator, int level, std::string& text)
{
    const TypeTreeNode& node = iterator.GetNode();
    text.append(static_cast<size_t>(level), '\t');
    text += iterator.Name();
    text += " Type:";
    text += iterator.Type();
    text += FormatString(" ByteSize:%d MetaFlag:%d", node.m_ByteSize, static_cast<int32_t>(node.m_MetaFlag));
    if (node.m_IsArray != 0)
        text += " IsArray";
    text += FormatString(" (node index: %d)\n", iterator.GetPosition());
    for (TypeTreeIterator child = iterator.FirstChild(); !child.IsNull(); child = child.NextSibling())
        AppendDebugLines(child, level + 1, text);
}

// Reads the nested form: each node's names and integers, then its children, in the stored byte
// order. Every read is checked against the end of the data.
class NestedTypeTreeReader
{
public:
    NestedTypeTreeReader(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap)
        : m_Tree(tree), m_Cursor(cursor), m_End(end), m_FormatVersion(formatVersion), m_Swap(swap),
          m_CommonSInt32(CommonStringOffset("SInt32")), m_CommonInt(CommonStringOffset("int")),
          m_CommonUInt32(CommonStringOffset("UInt32")), m_CommonUnsignedInt(CommonStringOffset("unsigned int"))
    {
    }

    bool ReadNode(int position, int level)
    {
        int32_t type;
        int32_t name;
        if (!ReadName(type))
            return false;
        // Older files spell the two 32-bit integers by their sized names.
        if (type == m_CommonSInt32)
            type = m_CommonInt;
        else if (type == m_CommonUInt32)
            type = m_CommonUnsignedInt;
        if (!ReadName(name))
            return false;

        int32_t byteSize;
        int32_t index = -1;
        int32_t isArray;
        int32_t version;
        int32_t metaFlag = 0;
        int32_t childCount;
        if (!ReadInt32(byteSize))
            return false;
        if (m_FormatVersion == 2 && !SkipBytes(4))
            return false;
        if (m_FormatVersion != 3 && !ReadInt32(index))
            return false;
        if (!ReadInt32(isArray) || !ReadInt32(version))
            return false;
        if (m_FormatVersion != 3 && !ReadInt32(metaFlag))
            return false;
        if (!ReadInt32(childCount))
            return false;

        TypeTreeNode& node = m_Tree.GetNode(position);
        node.m_Type = type;
        node.m_Name = name;
        node.m_ByteSize = byteSize;
        node.m_Index = index;
        node.m_IsArray = static_cast<uint8_t>(isArray);
        node.m_Version = static_cast<int16_t>(version);
        node.m_MetaFlag = static_cast<uint32_t>(metaFlag);

        if (level > kMaxNestedTypeTreeLevel || childCount < 0 || childCount > kMaxNestedTypeTreeChildren)
            return false;
        for (int32_t i = 0; i < childCount; ++i)
        {
            int child = m_Tree.AddChild(position).GetPosition();
            if (!ReadNode(child, level + 1))
                return false;
        }
        return true;
    }

private:
    bool ReadName(int32_t& offset)
    {
        if (m_Cursor >= m_End)
            return false;
        const void* terminator = memchr(m_Cursor, 0, static_cast<size_t>(m_End - m_Cursor));
        if (terminator == nullptr)
            return false;
        offset = m_Tree.InternString(reinterpret_cast<const char*>(m_Cursor));
        m_Cursor = static_cast<const uint8_t*>(terminator) + 1;
        return true;
    }

    bool ReadInt32(int32_t& value)
    {
        if (m_End - m_Cursor < 4)
            return false;
        memcpy(&value, m_Cursor, 4);
        if (m_Swap)
            SwapEndianBytesInPlace(value);
        m_Cursor += 4;
        return true;
    }

    bool SkipBytes(size_t count)
    {
        if (static_cast<size_t>(m_End - m_Cursor) < count)
            return false;
        m_Cursor += count;
        return true;
    }

    TypeTree& m_Tree;
    const uint8_t*& m_Cursor;
    const uint8_t* m_End;
    int m_FormatVersion;
    bool m_Swap;
    int32_t m_CommonSInt32;
    int32_t m_CommonInt;
    int32_t m_CommonUInt32;
    int32_t m_CommonUnsignedInt;
};

bool StoredNameIsValid(int32_t offset, int64_t lastTerminator)
{
    uint32_t bits = static_cast<uint32_t>(offset);
    if ((bits & kTypeTreeCommonStringFlag) != 0)
        return (bits & ~kTypeTreeCommonStringFlag) < uint32_t(kSerializedFileCommonStringsSize);
    return int64_t(bits) <= lastTerminator;
}

// The checks of a blob that the stored form itself does not make: one root, depths that grow by at
// most one per node, and names that lie inside the private buffer (ending in a NUL) or the common
// table.
bool StoredBlobIsValid(const dynamic_array<TypeTreeNode>& nodes, const dynamic_array<char>& strings)
{
    if (nodes.empty() || nodes[0].m_Depth != 0)
        return false;
    int64_t lastTerminator = -1;
    for (size_t i = strings.size(); i > 0; --i)
    {
        if (strings[i - 1] == '\0')
        {
            lastTerminator = static_cast<int64_t>(i - 1);
            break;
        }
    }
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const TypeTreeNode& node = nodes[i];
        if (i > 0 && (node.m_Depth == 0 || node.m_Depth > nodes[i - 1].m_Depth + 1))
            return false;
        if (!StoredNameIsValid(node.m_Type, lastTerminator) || !StoredNameIsValid(node.m_Name, lastTerminator))
            return false;
    }
    return true;
}

void SwapNode(TypeTreeNode& node)
{
    SwapEndianBytesInPlace(node.m_Version);
    SwapEndianBytesInPlace(node.m_Type);
    SwapEndianBytesInPlace(node.m_Name);
    SwapEndianBytesInPlace(node.m_ByteSize);
    SwapEndianBytesInPlace(node.m_Index);
    SwapEndianBytesInPlace(node.m_MetaFlag);
}

bool ReadTypeTreeBlob(const uint8_t*& cursor, const uint8_t* end, bool swap, dynamic_array<TypeTreeNode>& nodes,
                      dynamic_array<char>& strings)
{
    if (end - cursor < 8)
        return false;
    uint32_t nodeCount;
    uint32_t stringSize;
    memcpy(&nodeCount, cursor, 4);
    memcpy(&stringSize, cursor + 4, 4);
    if (swap)
    {
        nodeCount = SwapEndianBytes(nodeCount);
        stringSize = SwapEndianBytes(stringSize);
    }
    cursor += 8;

    uint64_t nodeBytes = uint64_t(nodeCount) * sizeof(TypeTreeNode);
    if (uint64_t(end - cursor) < nodeBytes + stringSize)
        return false;
    nodes.resize_uninitialized(nodeCount);
    strings.resize_uninitialized(stringSize);
    if (nodes.size() != nodeCount || strings.size() != stringSize)
        return false;
    if (nodeBytes != 0)
        memcpy(nodes.data(), cursor, static_cast<size_t>(nodeBytes));
    if (stringSize != 0)
        memcpy(strings.data(), cursor + nodeBytes, stringSize);
    if (swap)
        for (TypeTreeNode& node : nodes)
            SwapNode(node);
    if (!StoredBlobIsValid(nodes, strings))
    {
        EmitLogMessage(kInvalidTypeTreeHeader, 0, "", 0, kSerializeLogModeError, 0, 0, 0);
        return false;
    }
    cursor += nodeBytes + stringSize;
    return true;
}
} // namespace

TypeTreeIterator TypeTreeIterator::FirstChild() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    int next = m_Position + 1;
    if (next < m_Tree->GetNodeCount() && m_Tree->GetNode(next).m_Depth == m_Tree->GetNode(m_Position).m_Depth + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::NextSibling() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    int depth = m_Tree->GetNode(m_Position).m_Depth;
    int count = m_Tree->GetNodeCount();
    for (int i = m_Position + 1; i < count; ++i)
    {
        int other = m_Tree->GetNode(i).m_Depth;
        if (other == depth)
            return TypeTreeIterator(m_Tree, i);
        if (other < depth)
            break;
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Father() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    int depth = m_Tree->GetNode(m_Position).m_Depth;
    for (int i = m_Position - 1; i >= 0; --i)
        if (m_Tree->GetNode(i).m_Depth == depth - 1)
            return TypeTreeIterator(m_Tree, i);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::LastSibling() const
{
    TypeTreeIterator last = *this;
    for (TypeTreeIterator next = NextSibling(); !next.IsNull(); next = next.NextSibling())
        last = next;
    return last;
}

int TypeTreeIterator::ChildCount() const
{
    int count = 0;
    for (TypeTreeIterator child = FirstChild(); !child.IsNull(); child = child.NextSibling())
        ++count;
    return count;
}

TypeTreeIterator TypeTreeIterator::FindChildByPath(const char* path) const
{
    if (m_Tree == nullptr || path == nullptr)
        return TypeTreeIterator();
    const char* stop = strchr(path, '.');
    size_t length = stop != nullptr ? static_cast<size_t>(stop - path) : strlen(path);
    for (TypeTreeIterator child = FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        const char* name = child.Name();
        if (strncmp(name, path, length) != 0 || name[length] != '\0')
            continue;
        return stop != nullptr ? child.FindChildByPath(stop + 1) : child;
    }
    return TypeTreeIterator();
}

const char* TypeTreeIterator::Name() const
{
    return m_Tree->GetString(m_Tree->GetNode(m_Position).m_Name);
}

const char* TypeTreeIterator::Type() const
{
    return m_Tree->GetString(m_Tree->GetNode(m_Position).m_Type);
}

TypeTreeNode& TypeTreeIterator::GetNode() const
{
    return m_Tree->GetNode(m_Position);
}

int32_t TypeTreeIterator::ByteOffset() const
{
    return m_Tree->GetByteOffset(m_Position);
}

TypeTree::TypeTree(MemoryLabel label) : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    m_Nodes.push_back(MakeDefaultNode(0));
}

TypeTree::TypeTree(const TypeTree& other)
    : m_Nodes(other.m_Nodes), m_StringBuffer(other.m_StringBuffer), m_ByteOffsets(other.m_ByteOffsets)
{
}

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    if (this != &other)
    {
        m_Nodes = other.m_Nodes;
        m_StringBuffer = other.m_StringBuffer;
        m_ByteOffsets = other.m_ByteOffsets;
    }
    return *this;
}

void TypeTree::Reset()
{
    m_Nodes.resize_uninitialized(1);
    m_Nodes[0] = MakeDefaultNode(0);
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
}

TypeTreeIterator TypeTree::AddChild(int parent)
{
    m_Nodes.push_back(MakeDefaultNode(static_cast<uint8_t>(m_Nodes[parent].m_Depth + 1)));
    return TypeTreeIterator(this, static_cast<int>(m_Nodes.size()) - 1);
}

void TypeTree::SetType(int position, const char* text)
{
    m_Nodes[position].m_Type = InternString(text);
}

void TypeTree::SetName(int position, const char* text)
{
    m_Nodes[position].m_Name = InternString(text);
}

int32_t TypeTree::InternString(const char* text)
{
    int32_t common = CommonStringOffset(text);
    if (common != -1)
        return common;

    size_t size = m_StringBuffer.size();
    size_t offset = 0;
    while (offset < size)
    {
        const char* candidate = m_StringBuffer.data() + offset;
        const void* terminator = memchr(candidate, 0, size - offset);
        if (terminator == nullptr)
            break;
        if (strcmp(candidate, text) == 0)
            return static_cast<int32_t>(offset);
        offset = static_cast<size_t>(static_cast<const char*>(terminator) - m_StringBuffer.data()) + 1;
    }

    size_t length = strlen(text) + 1;
    size_t needed = size + length;
    if (needed > m_StringBuffer.capacity())
    {
        size_t doubled = m_StringBuffer.capacity() * 2;
        m_StringBuffer.reserve(doubled > needed ? doubled : needed);
    }
    m_StringBuffer.insert(m_StringBuffer.end(), text, text + length);
    return static_cast<int32_t>(size);
}

const char* TypeTree::GetString(int32_t offset) const
{
    uint32_t bits = static_cast<uint32_t>(offset);
    if ((bits & kTypeTreeCommonStringFlag) != 0)
    {
        uint32_t common = bits & ~kTypeTreeCommonStringFlag;
        return common < uint32_t(kSerializedFileCommonStringsSize) ? GetSerializedFileCommonStringsBegin() + common : "";
    }
    return bits < m_StringBuffer.size() ? m_StringBuffer.data() + bits : "";
}

void TypeTree::SetByteOffset(int position, int32_t value)
{
    size_t needed = static_cast<size_t>(position) + 1;
    if (m_ByteOffsets.size() < needed)
        m_ByteOffsets.resize(needed, -1);
    if (m_ByteOffsets.size() >= needed)
        m_ByteOffsets[position] = value;
}

int32_t TypeTree::GetByteOffset(int position) const
{
    return static_cast<size_t>(position) < m_ByteOffsets.size() ? m_ByteOffsets[position] : -1;
}

void TypeTree::CopySubtree(int destination, TypeTreeIterator source)
{
    if (source.IsNull())
        return;
    if (source.GetTree() == this)
    {
        // Copying out of this tree while it grows would read names from a moving buffer.
        TypeTree snapshot(*this);
        CopySubtree(destination, TypeTreeIterator(&snapshot, source.GetPosition()));
        return;
    }
    const TypeTreeNode& from = source.GetNode();
    TypeTreeNode& to = m_Nodes[destination];
    to.m_Version = from.m_Version;
    to.m_IsArray = from.m_IsArray;
    to.m_ByteSize = from.m_ByteSize;
    to.m_Index = from.m_Index;
    to.m_MetaFlag = from.m_MetaFlag;
    SetType(destination, source.Type());
    SetName(destination, source.Name());
    for (TypeTreeIterator child = source.FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        int added = AddChild(destination).GetPosition();
        CopySubtree(added, child);
    }
}

void TypeTree::CopyChildren(TypeTreeIterator source)
{
    CopyChildRange(source, 0, 0x7FFFFFFF, false);
}

void TypeTree::CopyChildRange(TypeTreeIterator source, int first, int end, bool copyRoot)
{
    if (source.IsNull())
        return;
    if (source.GetTree() == this)
    {
        TypeTree snapshot(*this);
        CopyChildRange(TypeTreeIterator(&snapshot, source.GetPosition()), first, end, copyRoot);
        return;
    }
    if (copyRoot)
    {
        const TypeTreeNode& from = source.GetNode();
        TypeTreeNode& root = m_Nodes[0];
        root.m_Version = from.m_Version;
        root.m_IsArray = from.m_IsArray;
        root.m_ByteSize = from.m_ByteSize;
        root.m_Index = from.m_Index;
        root.m_MetaFlag = from.m_MetaFlag;
        SetType(0, source.Type());
        SetName(0, source.Name());
    }
    int ordinal = 0;
    for (TypeTreeIterator child = source.FirstChild(); !child.IsNull(); child = child.NextSibling(), ++ordinal)
    {
        if (ordinal < first || ordinal >= end)
            continue;
        int added = AddChild(0).GetPosition();
        CopySubtree(added, child);
    }
    m_Nodes[0].m_ByteSize = -1;
    Renumber();
}

namespace
{
// Numbers the subtree at position in pre-order and sums the sizes of nodes with children; returns
// the position after the subtree.
int RenumberSubtree(dynamic_array<TypeTreeNode>& nodes, int position, int32_t& counter)
{
    nodes[position].m_Index = counter++;
    int depth = nodes[position].m_Depth;
    int count = static_cast<int>(nodes.size());
    int next = position + 1;
    bool hasChildren = false;
    bool variable = false;
    int64_t sum = 0;
    while (next < count && nodes[next].m_Depth == depth + 1)
    {
        int child = next;
        next = RenumberSubtree(nodes, child, counter);
        hasChildren = true;
        if (nodes[child].m_ByteSize == -1)
            variable = true;
        else
            sum += nodes[child].m_ByteSize;
    }
    if (hasChildren)
        nodes[position].m_ByteSize =
            variable || nodes[position].m_IsArray != 0 || sum > 0x7FFFFFFF ? -1 : static_cast<int32_t>(sum);
    return next;
}
} // namespace

void TypeTree::Renumber()
{
    int32_t counter = 0;
    RenumberSubtree(m_Nodes, 0, counter);
}

void TypeTree::AdoptStoredArrays(dynamic_array<TypeTreeNode>& nodes, dynamic_array<char>& strings)
{
    m_Nodes.swap(nodes);
    m_StringBuffer.swap(strings);
    m_ByteOffsets.clear();
}

bool ReadTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap)
{
    if (formatVersion == 10 || formatVersion >= 12)
    {
        // Read aside first: a blob that does not fit or does not check out leaves the tree untouched.
        dynamic_array<TypeTreeNode> nodes(tree.GetMemoryLabel());
        dynamic_array<char> strings(tree.GetMemoryLabel());
        if (!ReadTypeTreeBlob(cursor, end, swap, nodes, strings))
            return false;
        tree.AdoptStoredArrays(nodes, strings);
        return true;
    }

    tree.Reset();
    NestedTypeTreeReader reader(tree, cursor, end, formatVersion, swap);
    if (!reader.ReadNode(0, 1))
    {
        EmitLogMessage(kInvalidTypeTreeHeader, 0, "", 0, kSerializeLogModeError, 0, 0, 0);
        return false;
    }
    return true;
}

void WriteTypeTreeBlob(const TypeTree& tree, dynamic_array<uint8_t>& output, bool swap)
{
    const dynamic_array<TypeTreeNode>& nodes = tree.GetNodes();
    const dynamic_array<char>& strings = tree.GetStringBuffer();
    uint32_t header[2] = {static_cast<uint32_t>(nodes.size()), static_cast<uint32_t>(strings.size())};
    if (swap)
    {
        header[0] = SwapEndianBytes(header[0]);
        header[1] = SwapEndianBytes(header[1]);
    }
    size_t start = output.size();
    output.resize_uninitialized(start + sizeof(header) + nodes.size() * sizeof(TypeTreeNode) + strings.size());
    if (output.size() == start)
        return;
    uint8_t* cursor = output.data() + start;
    memcpy(cursor, header, sizeof(header));
    cursor += sizeof(header);
    for (const TypeTreeNode& node : nodes)
    {
        TypeTreeNode stored = node;
        if (swap)
            SwapNode(stored);
        memcpy(cursor, &stored, sizeof(stored));
        cursor += sizeof(stored);
    }
    if (!strings.empty())
        memcpy(cursor, strings.data(), strings.size());
}

bool TypeTreeEqual(TypeTreeIterator a, TypeTreeIterator b)
{
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull();
    return SubtreesEqual(a, b, false);
}

bool TypeTreeEqualWithIndex(TypeTreeIterator a, TypeTreeIterator b)
{
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull();
    return SubtreesEqual(a, b, true);
}

void TypeTreeDebugPrint(TypeTreeIterator iterator)
{
    if (iterator.IsNull())
        return;
    std::string text;
    AppendDebugLines(iterator, 0, text);
    ConsolePrintf("%s\n", text.c_str());
}

InlineString GetPPtrClassName(TypeTreeIterator iterator)
{
    const char* type = iterator.Type();
    size_t length = strlen(type);
    if (length < 6 || strncmp(type, "PPtr<", 5) != 0 || type[length - 1] != '>')
        return InlineString();
    const char* className = type + 5;
    size_t classLength = length - 6;
    if (classLength == 0 || className[0] == '$')
        return InlineString();
    return InlineString(className, classLength, kMemString);
}

InlineString GetPPtrScriptClassName(TypeTreeIterator iterator)
{
    const char* type = iterator.Type();
    size_t length = strlen(type);
    if (length < 7 || strncmp(type, "PPtr<$", 6) != 0 || type[length - 1] != '>')
        return InlineString();
    return InlineString(type + 6, length - 7, kMemString);
}

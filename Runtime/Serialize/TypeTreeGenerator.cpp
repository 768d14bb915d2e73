#include "Runtime/Serialize/TypeTreeGenerator.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/SerializationMessages.h"

TypeTreeGenerator::TypeTreeGenerator(TypeTree& tree, uint32_t flags, const void* firstBlock, size_t firstBlockSize,
                                     const void* secondBlock, size_t secondBlockSize)
    : TransferBase(flags, tree.GetMemoryLabel()), m_Tree(tree), m_FirstBlock(static_cast<const uint8_t*>(firstBlock)),
      m_FirstBlockSize(firstBlockSize), m_SecondBlock(static_cast<const uint8_t*>(secondBlock)),
      m_SecondBlockSize(secondBlockSize), m_IndexCounter(0), m_OpenCount(0), m_IgnoredDepth(0),
      m_OutOfMemory(false)
{
}

void TypeTreeGenerator::BeginField(const char* name, const char* typeName, const void* address, uint32_t metaFlags)
{
    if (m_IgnoredDepth > 0 || m_OpenCount == kMaxOpenFields || m_OutOfMemory)
    {
        if (m_IgnoredDepth == 0 && !m_OutOfMemory)
            EmitLogMessage(kTypeTreeTooDeep, 0, "", 0, kSerializeLogModeError, 0, 0, 0);
        ++m_IgnoredDepth;
        return;
    }

    int position;
    uint32_t flags;
    if (m_OpenCount == 0)
    {
        position = 0;
        flags = metaFlags;
    }
    else
    {
        int parent = CurrentPosition();
        const int count = m_Tree.GetNodeCount();
        position = m_Tree.AddChild(parent).GetPosition();
        if (m_Tree.GetNodeCount() == count)
        {
            // The refusal is reported; every later field would ask for the same block again.
            m_OutOfMemory = true;
            ++m_IgnoredDepth;
            return;
        }
        flags = (metaFlags | m_Tree.GetNode(parent).m_MetaFlag) & ~uint32_t(kMetaFlagChildAligns);
    }
    m_Tree.SetType(position, typeName);
    m_Tree.SetName(position, name);
    TypeTreeNode& node = m_Tree.GetNode(position);
    node.m_MetaFlag = flags;
    node.m_ByteSize = 0;
    if ((flags & kMetaFlagUnnumbered) != 0 && HasFlag(kTransferFlagSkipUnnumberedFields))
        node.m_Index = -1;
    else
        node.m_Index = m_IndexCounter++;
    RecordByteOffset(position, address);
    m_OpenFields[m_OpenCount++] = position;
}

void TypeTreeGenerator::EndField()
{
    if (m_IgnoredDepth > 0)
    {
        --m_IgnoredDepth;
        return;
    }
    if (m_OpenCount == 0)
        return;
    int child = m_OpenFields[--m_OpenCount];
    if (m_OpenCount == 0)
        return;
    const TypeTreeNode& closed = m_Tree.GetNode(child);
    TypeTreeNode& father = m_Tree.GetNode(CurrentPosition());
    if (father.m_ByteSize == -1 || closed.m_ByteSize == -1)
        father.m_ByteSize = -1;
    else
        father.m_ByteSize += closed.m_ByteSize;
    if ((closed.m_MetaFlag & kMetaFlagChildAligns) != 0)
        father.m_MetaFlag |= kMetaFlagChildAligns;
}

void TypeTreeGenerator::BeginArray(const char* name, const char* typeName, const void* countAddress, uint32_t metaFlags)
{
    BeginField(name, typeName, nullptr, metaFlags);
    if (HasCurrentNode())
        m_Tree.GetNode(CurrentPosition()).m_IsArray = 1;
    BeginField("size", "int", countAddress, 0);
    SetCurrentByteSize(4);
    EndField();
}

void TypeTreeGenerator::EndArray()
{
    SetCurrentByteSize(-1);
    EndField();
}

void TypeTreeGenerator::TypelessData(const char* name, uint32_t metaFlags)
{
    BeginField(name, "TypelessData", nullptr, metaFlags);
    if (HasCurrentNode())
        m_Tree.GetNode(CurrentPosition()).m_IsArray = 1;
    BeginField("size", "int", nullptr, 0);
    SetCurrentByteSize(4);
    EndField();
    BeginField("data", "UInt8", nullptr, 0);
    SetCurrentByteSize(1);
    EndField();
    SetCurrentByteSize(-1);
    EndField();
    Align();
}

void TypeTreeGenerator::TransferReference(int32_t& instanceID)
{
    int64_t pathID = 0;
    Transfer(instanceID, "m_FileID", kMetaFlagHidden);
    Transfer(pathID, "m_PathID", kMetaFlagHidden);
}

void TypeTreeGenerator::Align()
{
    if (!HasCurrentNode())
        return;
    int current = CurrentPosition();
    int childDepth = m_Tree.GetNode(current).m_Depth + 1;
    // The current node's subtree ends the array, so its last child is the last node one level below.
    for (int i = m_Tree.GetNodeCount() - 1; i > current; --i)
    {
        if (m_Tree.GetNode(i).m_Depth == childDepth)
        {
            m_Tree.GetNode(i).m_MetaFlag |= kMetaFlagAlignAfter;
            m_Tree.GetNode(current).m_MetaFlag |= kMetaFlagChildAligns;
            return;
        }
    }
}

void TypeTreeGenerator::SetVersion(int version)
{
    if (HasCurrentNode())
        m_Tree.GetNode(CurrentPosition()).m_Version = static_cast<int16_t>(version);
}

bool TypeTreeGenerator::IsStoredVersion(int version) const
{
    return HasCurrentNode() && m_Tree.GetNode(CurrentPosition()).m_Version == version;
}

bool TypeTreeGenerator::IsStoredVersionAtMost(int version) const
{
    return HasCurrentNode() && m_Tree.GetNode(CurrentPosition()).m_Version <= version;
}

TypeTreeIterator TypeTreeGenerator::GetCurrentNode() const
{
    return HasCurrentNode() ? TypeTreeIterator(&m_Tree, CurrentPosition()) : TypeTreeIterator();
}

void TypeTreeGenerator::SetCurrentByteSize(int32_t byteSize)
{
    if (HasCurrentNode())
        m_Tree.GetNode(CurrentPosition()).m_ByteSize = byteSize;
}

void TypeTreeGenerator::AddMetaFlag(uint32_t flags)
{
    if (HasCurrentNode())
        m_Tree.GetNode(CurrentPosition()).m_MetaFlag |= flags;
}

void TypeTreeGenerator::RecordByteOffset(int position, const void* address)
{
    if (address == nullptr || m_FirstBlock == nullptr)
        return;
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    uintptr_t first = reinterpret_cast<uintptr_t>(m_FirstBlock);
    if (at >= first && at - first < m_FirstBlockSize)
    {
        m_Tree.SetByteOffset(position, static_cast<int32_t>(at - first));
        return;
    }
    uintptr_t second = reinterpret_cast<uintptr_t>(m_SecondBlock);
    if (m_SecondBlock != nullptr && at >= second && at - second < m_SecondBlockSize)
        m_Tree.SetByteOffset(position, static_cast<int32_t>((at - second) | kTypeTreeSecondBlockFlag));
}

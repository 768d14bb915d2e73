#include "Runtime/Serialize/RemapPPtrTransfer.h"

namespace
{
// Room for the usual depth of nested flagged fields without growing.
const size_t kRemapMetaFlagStackReserve = 4;
}

PPtrRemapper::PPtrRemapper(uint32_t flags, bool writeBack)
    : TransferBase(flags, kMemTempAlloc),
      m_GenerateIDFunctor(nullptr),
      m_CurrentMetaFlags(0),
      m_MetaFlagStack(kMemTempAlloc),
      m_WriteBack(writeBack),
      m_DeclaredVersion(1)
{
    m_MetaFlagStack.reserve(kRemapMetaFlagStackReserve);
    m_MetaFlagStack.push_back(0);
}

uint32_t PPtrRemapper::PushMetaFlags(uint32_t flags)
{
    m_CurrentMetaFlags |= flags;
    m_MetaFlagStack.push_back(m_CurrentMetaFlags);
    return m_CurrentMetaFlags;
}

void PPtrRemapper::PopMetaFlags()
{
    // An unbalanced pop from a class routine must not empty the stack under the walk.
    if (m_MetaFlagStack.size() > 1)
        m_MetaFlagStack.pop_back();
    m_CurrentMetaFlags = m_MetaFlagStack.back();
}

void PPtrRemapper::TransferReference(int32_t& instanceID)
{
    if (m_GenerateIDFunctor == nullptr)
        return;
    const int32_t remapped = m_GenerateIDFunctor->GenerateInstanceID(instanceID, m_CurrentMetaFlags);
    if (m_WriteBack)
        instanceID = remapped;
}

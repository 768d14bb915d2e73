#include "Runtime/Files/StreamedResource.h"

#include "Runtime/Serialize/TransferFunctions.h"

#include <cstring>

template<class TransferFunction>
void StreamedResource::Transfer(TransferFunction& transfer)
{
    // The string carries its own padding to a 4-byte boundary, so the two 8-byte values follow it
    // aligned.
    transfer.Transfer(m_Source, "m_Source");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Size, "m_Size");
}

bool StreamedResource::operator==(const StreamedResource& other) const
{
    return m_Source.size() == other.m_Source.size() && memcmp(m_Source.c_str(), other.m_Source.c_str(), m_Source.size()) == 0 &&
           m_Offset == other.m_Offset && m_Size == other.m_Size;
}

ZANTH_INSTANTIATE_TRANSFER(StreamedResource);

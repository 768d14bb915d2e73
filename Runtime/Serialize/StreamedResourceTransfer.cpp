// The transfer routine of the file layer's resource range record. It lives here rather than beside
// the record because the file layer sits below the serialization core and must not include it.

#include "Runtime/Files/StreamedResource.h"

#include "Runtime/Serialize/TransferFunctions.h"

template<class TransferFunction>
void StreamedResource::Transfer(TransferFunction& transfer)
{
    // The string carries its own padding to a 4-byte boundary, so the two 8-byte values follow it
    // aligned.
    transfer.Transfer(m_Source, "m_Source");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Size, "m_Size");
}

ZANTH_INSTANTIATE_TRANSFER(StreamedResource);

#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

void ReadBitFieldBitsChecked(uint32_t& bits, SafeBinaryReader& transfer, uint32_t metaFlags)
{
    transfer.Transfer(bits, "m_Bits", metaFlags);
    if (transfer.IsStoredVersion(1) && (bits & 0x20u) != 0)
        bits |= 0xFFFF0000u;
}

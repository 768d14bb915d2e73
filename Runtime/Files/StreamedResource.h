#pragma once
// The serialized record that names a byte range inside a resource file, which the asynchronous read
// manager later reads: the file's path, the offset of the range and its size. Stored as
// "m_Source" ("string"), "m_Offset" and "m_Size" ("UInt64"). A plain value: one thread at a time.

#include "Runtime/Utilities/InlineString.h"

#include <cstdint>

struct StreamedResource
{
    InlineString m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    static const char* GetTypeName() { return "StreamedResource"; }

    // Defined once for every transfer kind by the serialization core
    // (Runtime/Serialize/StreamedResourceTransfer.cpp), which sits above the file layer; code that
    // transfers a record links that library.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Same path text (length and bytes), offset and size.
    bool operator==(const StreamedResource& other) const;
    bool operator!=(const StreamedResource& other) const { return !(*this == other); }
};

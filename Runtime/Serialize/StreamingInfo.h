#pragma once
// A streamed data reference: a byte range in a resource image (the serialized file's side file),
// stored as "StreamingInfo" with "offset" and "size" ("unsigned int") and "path" ("string").

#include "Runtime/Utilities/InlineString.h"

#include <cstdint>

struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    InlineString path;

    static const char* GetTypeName() { return "StreamingInfo"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(offset, "offset");
        transfer.Transfer(size, "size");
        transfer.Transfer(path, "path");
    }
};

#include "Runtime/Animation/Runtime/Constants/BlobTransfer.h"
#include "Runtime/Animation/Runtime/Math/Float4.h"

template<class TransferFunction>
void float4::Transfer(TransferFunction& transfer)
{
    MarkVectorValueField(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(w, "w");
}

template<class TransferFunction>
void float3::Transfer(TransferFunction& transfer)
{
    MarkVectorValueField(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    // The image holds the whole slot; the stored forms only the three used lanes.
    if constexpr (kIsBlobWriter<TransferFunction>)
        transfer.Transfer(w, "w");
}

template<class TransferFunction>
void xform::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(t, "t");
    transfer.Transfer(q, "q");
    transfer.Transfer(s, "s");
}

ZANTH_INSTANTIATE_BLOB_TRANSFER(float4);
ZANTH_INSTANTIATE_BLOB_TRANSFER(float3);
ZANTH_INSTANTIATE_BLOB_TRANSFER(xform);

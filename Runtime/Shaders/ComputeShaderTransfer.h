#pragma once
// The one Transfer routine of each stored compute structure, for the code that instantiates them
// for the transfer kinds (the compute shader asset and the tools that write compute shaders).
// Property names go through FastPropertyName's own routine; the kernel's code and thread group size
// get field types of their own so that their stored forms (an aligned byte list, a counted
// "staticvector") come out of the same routine for every kind.

#include "Runtime/Shaders/ComputeShaderData.h"

// The code list carries the hidden meta flag, which its children inherit.
constexpr uint32_t kComputeCodeMetaFlags = 1;

// "code": a byte list whose padding belongs to the list itself, so that its "Array" carries the
// align step.
struct ComputeKernelCodeField
{
    dynamic_array<uint8_t>& bytes;

    static const char* GetTypeName() { return "vector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(bytes);
        transfer.Align();
    }
};

// "threadGroupSize": a count, then that many values, of which at most three are kept (x, y, z in
// that order); values past the third are read and dropped so that the stream stays in step, and
// values a shorter list does not store keep what they held. Writers always store three.
struct ComputeThreadGroupSizeField
{
    uint32_t (&values)[3];

    static const char* GetTypeName() { return "staticvector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        dynamic_array<uint32_t> stored(kMemTempAlloc);
        if constexpr (!TransferFunction::kIsReading)
            stored.assign(values, values + 3);
        transfer.TransferSTLStyleArray(stored);
        if constexpr (TransferFunction::kIsReading)
        {
            for (size_t i = 0; i < stored.size() && i < 3; ++i)
                values[i] = stored[i];
        }
    }
};

template<class TransferFunction>
void ComputeBufferCounter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(bindpoint, "bindpoint");
    transfer.Transfer(offset, "offset");
}

template<class TransferFunction>
void ComputeShaderResource::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(generatedName, "generatedName");
    transfer.Transfer(bindPoint, "bindPoint");
    transfer.Transfer(counter, "counter");
}

template<class TransferFunction>
void ComputeShaderBuiltinSampler::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(sampler, "sampler");
    transfer.Transfer(bindPoint, "bindPoint");
}

template<class TransferFunction>
void ComputeShaderParam::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(type, "type");
    transfer.Transfer(offset, "offset");
    transfer.Transfer(arraySize, "arraySize");
    transfer.Transfer(rowCount, "rowCount");
    transfer.Transfer(colCount, "colCount");
}

template<class TransferFunction>
void ComputeShaderCB::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(byteSize, "byteSize");
    transfer.Transfer(params, "params");
}

template<class TransferFunction>
void ComputeShaderKernel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(cbs, "cbs");
    transfer.Transfer(textures, "textures");
    transfer.Transfer(builtinSamplers, "builtinSamplers");
    transfer.Transfer(inBuffers, "inBuffers");
    transfer.Transfer(outBuffers, "outBuffers");
    ComputeKernelCodeField codeField{code};
    transfer.Transfer(codeField, "code", kComputeCodeMetaFlags);
    ComputeThreadGroupSizeField sizeField{threadGroupSize};
    transfer.Transfer(sizeField, "threadGroupSize");
}

template<class TransferFunction>
void ComputeShaderVariant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetRenderer, "targetRenderer");
    transfer.Transfer(targetLevel, "targetLevel");
    transfer.Transfer(kernels, "kernels");
    transfer.Transfer(constantBuffers, "constantBuffers");
    transfer.Transfer(resourcesResolved, "resourcesResolved");
    transfer.Align();
}

#pragma once
// A ComputeShader object (class 72) as the tools store it: the object name, then the variants,
// written through the same Transfer routines the engine reads them with, so that its type tree is
// the engine class's.

#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Shaders/ComputeShaderTransfer.h"
#include "Runtime/Utilities/InlineString.h"

#include <cstdint>
#include <string>

enum : int32_t { kStoredComputeShaderClassID = 72 };

struct StoredComputeShader
{
    InlineString name{kMemTempAlloc};
    dynamic_array<ComputeShaderVariant> variants{kMemTempAlloc};

    static const char* GetTypeName() { return "ComputeShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name", kMetaFlagHidden);
        transfer.Transfer(variants, "variants");
    }
};

// One kernel of GLSL source (its text, zero-terminated, is the code the OpenGL device compiles);
// its lists stay empty and unresolved for the device to rebuild from the linked program.
ComputeShaderKernel MakeGLSLComputeKernel(const char* kernelName, const std::string& source);

// A variant of one GLSL kernel for OpenGL Core (device 17) at a GL level.
ComputeShaderVariant MakeGLSLComputeVariant(int32_t level, const char* kernelName, const std::string& source);

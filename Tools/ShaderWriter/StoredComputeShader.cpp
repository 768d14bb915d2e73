#include "Tools/ShaderWriter/StoredComputeShader.h"

ComputeShaderKernel MakeGLSLComputeKernel(const char* kernelName, const std::string& source)
{
    ComputeShaderKernel kernel;
    kernel.name.Init(kernelName);
    const uint8_t* text = reinterpret_cast<const uint8_t*>(source.c_str());
    kernel.code.assign(text, text + source.size() + 1);
    return kernel;
}

ComputeShaderVariant MakeGLSLComputeVariant(int32_t level, const char* kernelName, const std::string& source)
{
    ComputeShaderVariant variant;
    variant.targetRenderer = 17;
    variant.targetLevel = level;
    variant.kernels.push_back(MakeGLSLComputeKernel(kernelName, source));
    return variant;
}

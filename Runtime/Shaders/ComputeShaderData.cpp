#include "Runtime/Shaders/ComputeShaderData.h"

int64_t GetComputeParamPackedSize(const ComputeShaderParam& param)
{
    const int64_t columns = param.colCount > 0 ? param.colCount : 0;
    const int64_t elements = param.arraySize > 0 ? param.arraySize : 0;
    if (param.rowCount >= 2)
        return (elements > 0 ? elements : 1) * columns * 16;
    return elements > 0 ? elements * 16 : columns * 4;
}

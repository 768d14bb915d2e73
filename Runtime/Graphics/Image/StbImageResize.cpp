#include "Runtime/Graphics/Image/StbImageResize.h"

#include "Runtime/Graphics/Image/ImageResample.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#define STBIR_MALLOC(size, context) ((void)(context), ResamplerAllocate(size))
#define STBIR_FREE(pointer, context) ((void)(context), ResamplerFree(pointer))
// The build tree's copy of the system header, with the positive Mitchell kernel added.
#include "stb_image_resize_positive_mitchell.h"

namespace
{
stbir_filter ToStbFilter(StbResizeFilter filter)
{
    switch (filter)
    {
        case kStbResizeMitchell: return STBIR_FILTER_MITCHELL;
        case kStbResizePositiveMitchell: return STBIR_FILTER_MITCHELL_POSITIVE;
        default: return STBIR_FILTER_CUBICBSPLINE;
    }
}
}

int StbResize(const void* input, int inputWidth, int inputHeight, int inputRowBytes, void* output, int outputWidth,
              int outputHeight, int outputRowBytes, bool isFloat, int channels, int alphaChannel,
              StbResizeFilter horizontalFilter, StbResizeFilter verticalFilter)
{
    return stbir_resize(input, inputWidth, inputHeight, inputRowBytes, output, outputWidth, outputHeight, outputRowBytes,
                        isFloat ? STBIR_TYPE_FLOAT : STBIR_TYPE_UINT8, channels, alphaChannel, STBIR_FLAG_ALPHA_PREMULTIPLIED,
                        STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, ToStbFilter(horizontalFilter), ToStbFilter(verticalFilter),
                        STBIR_COLORSPACE_LINEAR, nullptr);
}

float StbPositiveMitchellKernel(float x)
{
    return stbir__filter_info_table[STBIR_FILTER_MITCHELL_POSITIVE].kernel(x, 1.0f);
}

#include "Runtime/Graphics/Image/ImageBlit.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/Image/FloatImageBlit.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageRowSamplers.h"
#include "Runtime/Graphics/Image/PixelBits.h"
#include "Runtime/Graphics/Image/PixelConverter.h"
#include "Runtime/Graphics/Image/PixelFormatDesc.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
// Sides from here on overflow the signed 16.16 positions.
const int kLargestScaledSourceSide = 32768;

void CopyRows(const ImageView& source, const ImageView& destination)
{
    const int rows = std::min(source.GetHeight(), destination.GetHeight());
    const size_t bytes = static_cast<size_t>(std::min(source.GetWidth(), destination.GetWidth())) * GetImagePixelSize(source.GetFormat());
    for (int y = 0; y < rows; ++y)
        memcpy(destination.GetRowPtr(y), source.GetRowPtr(y), bytes);
}

void ConvertRows(const ImageView& source, const ImageView& destination)
{
    PixelConverter converter = MakePixelConverter(source.GetFormat(), destination.GetFormat());
    const int rows = std::min(source.GetHeight(), destination.GetHeight());
    const uint32_t count = static_cast<uint32_t>(std::min(source.GetWidth(), destination.GetWidth()));
    for (int y = 0; y < rows; ++y)
        if (!ConvertPixelRow(converter, destination.GetRowPtr(y), source.GetRowPtr(y), count))
            break;
    ReleasePixelConverter(converter);
}

// The layout the sampling happens in.
int ChooseIntermediateLayout(int sourceFormat, int destinationFormat, int mode, bool destinationNarrower)
{
    if (sourceFormat == destinationFormat)
        return sourceFormat;
    if (mode == kImageBlitPoint)
        return destinationNarrower ? sourceFormat : destinationFormat;
    static const int kBilinearPreference[] = {5, 1000, 14, 4, 3, 8, 7, 2, 13, 1, kPixelLayoutLuminance8};
    for (int format : kBilinearPreference)
        if (format == sourceFormat || format == destinationFormat)
            return format;
    return -1;
}

struct AxisSteps
{
    int32_t start;
    int32_t step;
};

AxisSteps ComputeSteps(int sourceSize, int destinationSize, int mode)
{
    AxisSteps steps;
    if (mode == kImageBlitBilinear)
    {
        if (destinationSize < sourceSize)
        {
            steps.step = (sourceSize << 16) / destinationSize;
            steps.start = steps.step / 2 - 32768;
        }
        else
        {
            steps.start = 0;
            steps.step = static_cast<int32_t>(static_cast<uint32_t>((sourceSize - 1) << 16) /
                                              static_cast<uint32_t>(std::max(destinationSize - 1, 1)));
        }
    }
    else
    {
        steps.step = (sourceSize << 16) / destinationSize;
        steps.start = static_cast<int32_t>(static_cast<uint32_t>(steps.step) >> 1);
    }
    return steps;
}

// A converted source row and the source row number it holds.
struct ScratchRow
{
    uint8_t* pixels;
    int sourceRow;
};

void ScaleImage(const ImageView& source, const ImageView& destination, int mode)
{
    const int sourceFormat = source.GetFormat();
    const int destinationFormat = destination.GetFormat();
    int layout = ChooseIntermediateLayout(sourceFormat, destinationFormat, mode, destination.GetWidth() < source.GetWidth());

    RowFunction row = nullptr;
    if (layout != -1)
        row = mode == kImageBlitPoint ? GetPointRow(GetPixelFormatDesc(layout).bytesPerPixel) : GetBilinearRow(PixelLayoutIndex(layout));
    if (row == nullptr)
    {
        layout = 5;
        row = mode == kImageBlitPoint ? GetPointRow(4) : GetBilinearRow(PixelLayoutIndex(5));
    }

    const bool convertSource = layout != sourceFormat;
    const bool convertOutput = layout != destinationFormat;
    PixelConverter sourceConverter = {};
    PixelConverter outputConverter = {};
    if (convertSource)
        sourceConverter = MakePixelConverter(sourceFormat, layout);
    if (convertOutput)
        outputConverter = MakePixelConverter(layout, destinationFormat);
    if ((convertSource && !PixelConverterIsUsable(sourceConverter)) || (convertOutput && !PixelConverterIsUsable(outputConverter)))
        return;

    const size_t layoutPixel = static_cast<size_t>(GetPixelFormatDesc(layout).bytesPerPixel);
    const size_t sourceSlotBytes = (static_cast<size_t>(source.GetWidth()) + 1) * layoutPixel;
    const size_t outputSlotBytes = (static_cast<size_t>(destination.GetWidth()) + 1) * layoutPixel;
    const int sourceSlots = convertSource ? (mode == kImageBlitBilinear ? 2 : 1) : 0;
    const size_t scratchBytes = sourceSlots * sourceSlotBytes + (convertOutput ? outputSlotBytes : 0);
    uint8_t* scratch = nullptr;
    if (scratchBytes > 0)
    {
        scratch = static_cast<uint8_t*>(MallocWithLabel(scratchBytes, 16, kMemTempAlloc, 0, __FILE__, __LINE__));
        if (scratch == nullptr)
        {
            ReleasePixelConverter(sourceConverter);
            ReleasePixelConverter(outputConverter);
            return;
        }
    }
    ScratchRow slotA = {scratch, -1};
    ScratchRow slotB = {scratch + (sourceSlots == 2 ? sourceSlotBytes : 0), -1};
    uint8_t* outputSlot = scratch + sourceSlots * sourceSlotBytes;

    const AxisSteps horizontal = ComputeSteps(source.GetWidth(), destination.GetWidth(), mode);
    const AxisSteps vertical = ComputeSteps(source.GetHeight(), destination.GetHeight(), mode);
    const uint32_t sourceWidth = static_cast<uint32_t>(source.GetWidth());
    const uint32_t destinationWidth = static_cast<uint32_t>(destination.GetWidth());

    RowSpan span = {};
    span.count = destinationWidth;
    span.x = static_cast<uint32_t>(horizontal.start);
    span.xStep = static_cast<uint32_t>(horizontal.step);
    span.sourceWidth = sourceWidth;

    int32_t py = vertical.start;
    bool failed = false;
    for (int r = 0; r < destination.GetHeight() && !failed; ++r, py += vertical.step)
    {
        const int sy = py >> 16;
        const int sy1 = sy + 1 < source.GetHeight() ? sy + 1 : sy;
        if (!convertSource)
        {
            span.source = source.GetRowPtr(sy);
            span.secondSource = source.GetRowPtr(sy1);
        }
        else
        {
            // The two most recent converted rows stay, so a row shared by consecutive output rows
            // is converted once.
            if (slotA.sourceRow != sy)
            {
                if (mode == kImageBlitBilinear && slotB.sourceRow == sy)
                    std::swap(slotA, slotB);
                else
                {
                    failed = !ConvertPixelRow(sourceConverter, slotA.pixels, source.GetRowPtr(sy), sourceWidth);
                    slotA.sourceRow = sy;
                }
            }
            if (mode == kImageBlitBilinear && slotB.sourceRow != sy1 && !failed)
            {
                failed = !ConvertPixelRow(sourceConverter, slotB.pixels, source.GetRowPtr(sy1), sourceWidth);
                slotB.sourceRow = sy1;
            }
            span.source = slotA.pixels;
            span.secondSource = mode == kImageBlitBilinear ? slotB.pixels : slotA.pixels;
        }
        if (failed)
            break;
        span.output = convertOutput ? outputSlot : destination.GetRowPtr(r);
        span.vertical.fraction = static_cast<uint32_t>(py) & 0xFFFFu;
        row(span);
        if (convertOutput)
            failed = !ConvertPixelRow(outputConverter, destination.GetRowPtr(r), outputSlot, destinationWidth);
    }

    if (scratch != nullptr)
        FreeWithLabel(scratch, kMemTempAlloc);
    ReleasePixelConverter(sourceConverter);
    ReleasePixelConverter(outputConverter);
}
}

void BlitImage(const ImageView& source, const ImageView& destination, int mode)
{
    if (!source.HasPixels() || !destination.HasPixels())
        return;
    const int sourceFormat = source.GetFormat();
    const int destinationFormat = destination.GetFormat();
    const bool rescale = (source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight()) &&
                         (mode == kImageBlitPoint || mode == kImageBlitBilinear);

    if (sourceFormat == destinationFormat && !rescale)
    {
        CopyRows(source, destination);
        return;
    }
    if (sourceFormat == kTexFormatTwoBytesUnnamed || destinationFormat == kTexFormatTwoBytesUnnamed)
        return;
    if (rescale && (source.GetWidth() >= kLargestScaledSourceSide || source.GetHeight() >= kLargestScaledSourceSide))
        return;
    if (TextureFormatIsFloatOrHalf(sourceFormat) || TextureFormatIsFloatOrHalf(destinationFormat))
    {
        BlitFloatImage(source, destination, mode);
        return;
    }
    if (!rescale)
    {
        ConvertRows(source, destination);
        return;
    }
    ScaleImage(source, destination, mode);
}

void BlitImageAt(const ImageView& source, const ImageView& destination, int x, int y)
{
    if (!source.HasPixels() || !destination.HasPixels())
        return;
    const int firstColumn = std::max(x, 0);
    const int64_t width = std::min<int64_t>(destination.GetWidth(), static_cast<int64_t>(x) + source.GetWidth()) - firstColumn;
    if (width <= 0)
        return;
    const int firstRow = std::max(y, 0);
    const int64_t height = std::min<int64_t>(destination.GetHeight(), static_cast<int64_t>(y) + source.GetHeight()) - firstRow;
    if (height <= 0)
        return;

    const int destinationPixel = GetImagePixelSize(destination.GetFormat());
    const int sourcePixel = GetImagePixelSize(source.GetFormat());
    ImageView destinationPart;
    destinationPart.Init(static_cast<int>(width), static_cast<int>(height), destination.GetRowBytes(), destination.GetFormat(),
                         destination.GetRowPtr(firstRow) + static_cast<intptr_t>(firstColumn) * destinationPixel);
    ImageView sourcePart;
    sourcePart.Init(static_cast<int>(width), static_cast<int>(height), source.GetRowBytes(), source.GetFormat(),
                    source.GetRowPtr(firstRow - y) + static_cast<intptr_t>(firstColumn - x) * sourcePixel);
    if (!destinationPart.HasPixels() || !sourcePart.HasPixels())
        return;

    if (source.GetFormat() == destination.GetFormat())
        CopyRows(sourcePart, destinationPart);
    else if (source.GetFormat() == kTexFormatTwoBytesUnnamed || destination.GetFormat() == kTexFormatTwoBytesUnnamed)
        return;
    else if (TextureFormatIsFloatOrHalf(source.GetFormat()) || TextureFormatIsFloatOrHalf(destination.GetFormat()))
        BlitFloatImage(sourcePart, destinationPart, kImageBlitCopy);
    else
        ConvertRows(sourcePart, destinationPart);
}

#pragma once
// Blits in which either image stores 32-bit or 16-bit floats per channel. Float layouts convert
// among themselves directly, meet the integer layouts through the hub format 5, and rescale only
// bilinearly and only within one float format. BlitImage and BlitImageAt hand such blits here;
// plain copies between images of one format they do themselves.

#include "Runtime/Graphics/Image/PixelConverter.h"

class ImageView;

// Modes 1 and 2 both rescale bilinearly when the sizes differ. Rescaling between two different
// float or half formats is refused with a logged error and writes nothing.
void BlitFloatImage(const ImageView& source, const ImageView& destination, int mode);

// Integer format to float or half format: direct from format 5, else through it.
PixelConverter MakeToFloatConverter(int integerFormat, int floatFormat);
// Float or half format to integer format: direct into format 5, else through it.
PixelConverter MakeFromFloatConverter(int floatFormat, int integerFormat);
// The direct converter between two different float or half formats; null otherwise.
RowFunction GetFloatConverter(int fromFormat, int toFormat);

// Converts min(widths) pixels of each of the min(heights) rows; false when a row could not be
// converted (missing routine, no scratch row), leaving the remaining rows as they were.
bool ConvertImageRows(const ImageView& destination, const ImageView& source, PixelConverter& converter);
// Both of one float or half format: the whole source onto the whole destination. Nothing for a
// source side of 32768 or more, which the 16.16 positions cannot hold.
void ScaleFloatImageBilinear(const ImageView& source, const ImageView& destination);

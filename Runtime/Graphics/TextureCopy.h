#pragma once
// Device copies between textures: a whole texture, one element (face, slice or layer) at one mip
// level, or a rectangle of one element and level. Each checks its arguments, logs the first
// problem it finds as an error with the texture it concerns and returns false without touching
// anything; otherwise it keeps the CPU copies of the pixels in step where both textures hold them,
// has the current device copy the device textures and returns true. Main thread.

#include "Runtime/Graphics/Image/TextureFormat.h"

#include <cstdint>

class Texture;

bool CopyTextureFull(Texture* source, Texture* destination);
bool CopyTextureSlice(Texture* source, int sourceElement, int sourceMip, Texture* destination, int destinationElement,
                      int destinationMip);
// The rectangle is srcWidth x srcHeight in both textures.
bool CopyTextureRegion(Texture* source, int sourceElement, int sourceMip, int srcX, int srcY, int srcWidth,
                       int srcHeight, Texture* destination, int destinationElement, int destinationMip, int dstX,
                       int dstY);
// Mips, then elements of both textures, then that one texture is not copied onto the same element
// and level of itself.
bool ValidateCopyTextureElements(const Texture& source, int sourceElement, int sourceMip, const Texture& destination,
                                 int destinationElement, int destinationMip);
// The CPU copy of one element (its whole mip chain) and its format: Texture2D and cube maps (their
// pixels made private first), 2D arrays, and volume textures (the start of the pixels, whatever the
// element). Null without pixels, for an element the pixels do not hold, and for other classes,
// whose format is -1.
uint8_t* GetCopyableImageData(Texture& texture, int element, TextureFormat& format);

#pragma once
// The image the graphics device reads pixels back into: a view over pixels its owner keeps (a
// texture's level, a caller's buffer). The device writes through the view's pointer, so what it
// reads lands in the owner's pixels; the reference owns nothing.

#include "Runtime/Graphics/Image/Image.h"

class ImageReference : public ImageView
{
public:
    ImageReference() = default;
    explicit ImageReference(const ImageView& view) : ImageView(view) {}
};

#pragma once
// One level of a texture's pixel record as a view that may be empty, for tests that check which
// levels a record can show without asking for the refusal each time.

#include "Runtime/Graphics/SharedTextureData.h"

// The view, or a view without pixels where GetImageView refuses.
inline ImageView ImageViewOrEmpty(const SharedTextureData& record, int imageIndex, int mipLevel)
{
    ImageView view;
    record.GetImageView(view, imageIndex, mipLevel);
    return view;
}

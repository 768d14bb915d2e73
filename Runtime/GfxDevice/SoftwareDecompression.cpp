#include "Runtime/GfxDevice/SoftwareDecompression.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

bool NeedsSoftwareDecompression(int format)
{
    if (!TextureFormatIsCompressed(format))
        return false;
    const GraphicsCaps* caps = GetGraphicsCaps();
    // Without a capability record nothing is known to be supported.
    return caps == nullptr || caps->supportsTextureFormat[format] == 0;
}

// The device copies of Graphics.CopyTexture, natives of the Rendering area: whole textures, one
// element's mip level, or a region of it, each checked by the copy itself.
//
// Main thread, like every script.

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureCopy.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace
{
// The texture behind a managed Texture argument; null for a null reference or a destroyed texture
// (the copies report those themselves).
Texture* CopiedTextureOrNull(ScriptingObject* wrapper)
{
    return wrapper != nullptr ? static_cast<Texture*>(GetScriptingObjectNativePointer(wrapper)) : nullptr;
}
} // namespace

void Graphics_CUSTOM_CopyTexture_Full(ScriptingObject* src, ScriptingObject* dst)
{
    CopyTextureFull(CopiedTextureOrNull(src), CopiedTextureOrNull(dst));
}

void Graphics_CUSTOM_CopyTexture_Slice(ScriptingObject* src, int32_t srcElement, int32_t srcMip, ScriptingObject* dst,
                                       int32_t dstElement, int32_t dstMip)
{
    CopyTextureSlice(CopiedTextureOrNull(src), srcElement, srcMip, CopiedTextureOrNull(dst), dstElement, dstMip);
}

void Graphics_CUSTOM_CopyTexture_Region(ScriptingObject* src, int32_t srcElement, int32_t srcMip, int32_t srcX,
                                        int32_t srcY, int32_t srcWidth, int32_t srcHeight, ScriptingObject* dst,
                                        int32_t dstElement, int32_t dstMip, int32_t dstX, int32_t dstY)
{
    CopyTextureRegion(CopiedTextureOrNull(src), srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, CopiedTextureOrNull(dst),
                      dstElement, dstMip, dstX, dstY);
}

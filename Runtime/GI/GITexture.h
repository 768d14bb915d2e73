#pragma once
// The textures GI results and debug views are shown in: RGBA32 without mip maps, hidden and not
// saved, zeroed and uploaded. The kinds are the debug view's texture types; the runtime makes each
// system's irradiance texture with kind 3 and its directionality texture with kind 4. Main thread.

class Texture2D;

enum GITextureKind
{
    kGITextureIrradiance = 3,
    kGITextureDirectionality = 4,
};

// Kinds 2 and 3 hold RGBM lightmap data in linear space; the others are plain sRGB colour. Kinds
// 0, 1, 2 and 7 are sampled with point filtering so that debug texels stay sharp. Null when the
// texture cannot be made (an unregistered class, or a size the texture refuses). The caller owns
// the texture and destroys it with DestroyObjectNow.
Texture2D* CreateGITexture(int width, int height, int kind, const char* name);

#pragma once
// Which texture formats the OpenGL device samples and which render-texture formats it renders to,
// written into the device layer's per-format flags. The texture and random-write flags follow from
// the context level, the clamping switch and the driver's extensions; the render-texture flags
// are confirmed by the driver: a 16 x 16 texture and a framebuffer per candidate format, kept when
// the framebuffer is complete.
//
// Device thread, during device initialisation.

class GLStateCache;
struct GLDeviceCaps;
struct GraphicsCaps;

// Fills supportsTextureFormat (formats no rule names keep their value) and clears then fills
// supportsRandomWriteRenderTextureFormat. The end of the capability detection.
void DetectTextureFormatSupport(const GLStateCache& cache, GraphicsCaps& caps, const GLDeviceCaps& glCaps);

// Fills supportsRenderTextureFormat, probing the formats whose family the device has, in the order
// 4, 5, 6, 14, 12, 11, 15, 13, 2, 8, 17, 18, 19, 22. Needs the translation tables; GL bindings are
// left as the probes leave them (the cache is invalidated before the first frame).
void DetectRenderTextureFormats(GLStateCache& cache, GraphicsCaps& caps, const GLDeviceCaps& glCaps);

#pragma once
// A camera's image filters: behaviours on the camera's game object whose OnRenderImage reads the
// picture and writes it on, in two lists ordered by the behaviours' component positions. Filters
// marked to run after the opaque geometry form the after-opaque pass; the others run at the end of
// the camera's frame. Each render takes two camera-sized temporaries "ImageEffects Temp" from the
// pool (the first, with depth, is where the camera renders while filters exist); the chain
// ping-pongs through them and further temporaries, and the last filter of a pass writes straight
// into the pass's destination. The final pass returns every temporary to the pool.
//
// A null render texture stands for the back buffer. Main thread only; a filter may render other
// cameras, whose passes nest and restore the outer pass's step state.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Object;
class RenderTexture;
struct ShaderPassContext;

// Called with the filter's object, the source and the destination textures (null: back buffer).
using ImageFilterFunction = void (*)(Object* userData, Object* source, Object* destination);

struct ImageFilter
{
    // The behaviour that owns the filter; with the callback it is the filter's identity.
    Object* userData;
    ImageFilterFunction callback;
    // The filter turns a high-dynamic-range chain into a displayable one from here on.
    bool transformsToLDR;
    // The filter runs after the opaque geometry, before the transparent.
    bool afterOpaque;
};

class ImageFilters
{
public:
    explicit ImageFilters(MemoryLabel label);
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    // Removes an equal filter (same object and callback), then inserts this one after the last
    // filter of its list whose component position is not above its own (the front when none).
    void AddImageFilter(const ImageFilter& filter);
    // Every filter of the same object and callback, from both lists.
    void RemoveImageFilter(const ImageFilter& filter);
    const dynamic_array<ImageFilter>& GetAfterOpaqueFilters() const { return m_AfterOpaque; }
    const dynamic_array<ImageFilter>& GetFinalFilters() const { return m_Final; }
    bool IsEmpty() const { return m_AfterOpaque.empty() && m_Final.empty(); }

    // The two temporaries for this render (nothing without filters unless forced). Without
    // non-power-of-two render textures the first call logs "can't use image filters (npot-RT are
    // not supported or RT are disabled completely)" and none ever take any.
    void Prepare(bool force, bool hdr, int antiAliasing);
    // One pass of the chain (see the class comment); without non-power-of-two render textures
    // nothing happens.
    void RenderFilterPass(ShaderPassContext& context, RenderTexture* finalTarget, bool usesIntermediate, bool afterOpaquePass,
                  bool sourceGrabbed, bool hdr);

    RenderTexture* GetFirstTemporary() const { return m_FirstTemporary; }
    RenderTexture* GetSecondTemporary() const { return m_SecondTemporary; }
    // The temporary that holds the picture after the after-opaque pass.
    RenderTexture* GetTargetAfterOpaque(bool usesIntermediate, bool sourceGrabbed) const;
    // Where the latest pass finished (null: back buffer).
    RenderTexture* GetLastTarget() const { return m_LastTarget; }
    // Null in, null out; else a new LDR temporary without depth replaces the given one, which is
    // released (the new one takes its field when it was the first or second temporary).
    RenderTexture* ReplaceTemporary(RenderTexture* texture);
    // Releases the texture to the pool, clears the temporary fields that held it and the pointer.
    void ReleaseTemporary(RenderTexture** texture);

private:
    dynamic_array<ImageFilter>& ListOf(const ImageFilter& filter) { return filter.afterOpaque ? m_AfterOpaque : m_Final; }
    // A pass's filters with their objects' instance ids: a filter whose object an earlier callback
    // destroyed no longer resolves and is skipped.
    struct PassFilter
    {
        ImageFilter filter;
        int32_t instanceID;
    };
    void RunFilter(const PassFilter& entry, RenderTexture* source, RenderTexture* out, RenderTexture* destination,
                   bool usesIntermediate);
    void HandBackDepth();

    dynamic_array<ImageFilter> m_AfterOpaque;
    dynamic_array<ImageFilter> m_Final;
    // Pool temporaries between Prepare and the end of the final pass; null otherwise.
    RenderTexture* m_FirstTemporary = nullptr;
    RenderTexture* m_SecondTemporary = nullptr;
    RenderTexture* m_LastTarget = nullptr;
};

// A temporary of the current camera's pixel size (-1 sides), flipped for rendering and named
// "ImageEffects Temp"; null when the pool gives none. The scaled form halves either side (-2).
RenderTexture* GetImageEffectsTemporary(bool withDepth, bool hdr, int antiAliasing);
RenderTexture* GetImageEffectsTemporaryScaled(bool withDepth, bool hdr, int antiAliasing, bool halfWidth,
                                              bool halfHeight);

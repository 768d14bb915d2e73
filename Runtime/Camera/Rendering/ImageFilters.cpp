#include "Runtime/Camera/Rendering/ImageFilters.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Rendering/Blit.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTargets.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Logging/Core/LogCore.h"

namespace
{
const char* const kImageFiltersUnsupportedMessage =
    "can't use image filters (npot-RT are not supported or RT are disabled completely)";
const char* const kImageEffectsTemporaryName = "ImageEffects Temp";

// Depth-buffer formats of the pool's requests.
constexpr int kImageEffectsNoDepth = 0;
constexpr int kImageEffectsDepth = 2;

bool g_ImageFiltersUnsupportedReported = false;

bool SameImageFilter(const ImageFilter& a, const ImageFilter& b)
{
    return a.userData == b.userData && a.callback == b.callback;
}

// The filter object's place among its game object's components; -1 without one.
int ImageFilterComponentIndex(const ImageFilter& filter)
{
    Object* object = filter.userData;
    if (object == nullptr || !object->IsDerivedFrom(g_ComponentClassRecord))
        return -1;
    const Component* component = static_cast<const Component*>(object);
    const GameObject* gameObject = component->GetGameObject();
    return gameObject != nullptr ? gameObject->GetComponentIndex(component) : -1;
}

bool ImageFiltersSupported()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->npotRenderTextureSupport != 0;
}

bool SupportsMultisampledIntermediates()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->hasMultisampledIntermediates;
}

RenderTexture* GetImageEffectsTemporarySized(int width, int height, bool withDepth, bool hdr, int antiAliasing)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    GfxDevice* device = GetGfxDevice();
    if (pool == nullptr || device == nullptr)
        return nullptr;
    const int format = hdr ? device->GetDefaultHDRRTFormat() : device->GetDefaultRTFormat();
    RenderTexture* texture = pool->Get(width, height, withDepth ? kImageEffectsDepth : kImageEffectsNoDepth, format, 0, 0,
                                       pool->GetDefaultVRUsage(), antiAliasing);
    if (texture != nullptr)
    {
        texture->SetFlipState(true);
        texture->SetName(kImageEffectsTemporaryName);
    }
    return texture;
}
} // namespace

RenderTexture* GetImageEffectsTemporary(bool withDepth, bool hdr, int antiAliasing)
{
    return GetImageEffectsTemporarySized(-1, -1, withDepth, hdr, antiAliasing);
}

RenderTexture* GetImageEffectsTemporaryScaled(bool withDepth, bool hdr, int antiAliasing, bool halfWidth,
                                              bool halfHeight)
{
    return GetImageEffectsTemporarySized(halfWidth ? -2 : -1, halfHeight ? -2 : -1, withDepth, hdr, antiAliasing);
}

ImageFilters::ImageFilters(MemoryLabel label) : m_AfterOpaque(label), m_Final(label)
{
}

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    RemoveImageFilter(filter);
    dynamic_array<ImageFilter>& list = ListOf(filter);
    const int position = ImageFilterComponentIndex(filter);
    size_t insertAt = 0;
    for (size_t i = list.size(); i > 0; --i)
    {
        if (position >= ImageFilterComponentIndex(list[i - 1]))
        {
            insertAt = i;
            break;
        }
    }
    list.insert(list.begin() + insertAt, filter);
}

void ImageFilters::RemoveImageFilter(const ImageFilter& filter)
{
    for (dynamic_array<ImageFilter>* list : {&m_AfterOpaque, &m_Final})
    {
        for (size_t i = list->size(); i > 0; --i)
        {
            if (SameImageFilter((*list)[i - 1], filter))
                list->erase(list->begin() + (i - 1));
        }
    }
}

void ImageFilters::Prepare(bool force, bool hdr, int antiAliasing)
{
    if (IsEmpty() && !force)
        return;
    if (!ImageFiltersSupported())
    {
        if (!g_ImageFiltersUnsupportedReported)
        {
            EmitLogMessage(kImageFiltersUnsupportedMessage, 0, "", 0, kLogModeError, 0, 0, 0);
            g_ImageFiltersUnsupportedReported = true;
        }
        return;
    }
    m_FirstTemporary = GetImageEffectsTemporary(true, hdr, antiAliasing);
    bool secondHdr = hdr;
    for (const ImageFilter& filter : m_AfterOpaque)
        secondHdr = secondHdr && !filter.transformsToLDR;
    m_SecondTemporary = GetImageEffectsTemporary(false, secondHdr, antiAliasing);
}

RenderTexture* ImageFilters::GetTargetAfterOpaque(bool usesIntermediate, bool sourceGrabbed) const
{
    if (m_AfterOpaque.empty() || (!usesIntermediate && (m_Final.empty() || sourceGrabbed)))
        return m_FirstTemporary;
    return m_SecondTemporary;
}

RenderTexture* ImageFilters::ReplaceTemporary(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    RenderTexture* replacement = GetImageEffectsTemporary(false, false, 1);
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool != nullptr)
        pool->Release(texture);
    if (texture == m_FirstTemporary)
        m_FirstTemporary = replacement;
    else if (texture == m_SecondTemporary)
        m_SecondTemporary = replacement;
    return replacement;
}

void ImageFilters::ReleaseTemporary(RenderTexture** texture)
{
    RenderTexture* released = *texture;
    if (released == nullptr)
        return;
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->Release(released);
    if (m_FirstTemporary == released)
        m_FirstTemporary = nullptr;
    if (m_SecondTemporary == released)
        m_SecondTemporary = nullptr;
    *texture = nullptr;
}

void ImageFilters::RenderFilterPass(ShaderPassContext& context, RenderTexture* finalTarget, bool usesIntermediate,
                            bool afterOpaquePass, bool sourceGrabbed, bool hdr)
{
    if (!ImageFiltersSupported())
        return;
    m_LastTarget = RenderTexture::GetActive(0);

    const dynamic_array<ImageFilter>* list;
    RenderTexture* source;
    RenderTexture* destination;
    if (afterOpaquePass)
    {
        list = &m_AfterOpaque;
        source = m_FirstTemporary;
        destination = usesIntermediate || (!m_Final.empty() && !sourceGrabbed) ? m_SecondTemporary : finalTarget;
    }
    else
    {
        list = &m_Final;
        destination = finalTarget;
        source = GetTargetAfterOpaque(usesIntermediate, sourceGrabbed);
    }

    ImageEffectStepState& state = GetImageEffectStepState();
    const ImageEffectStepState saved = state;
    state.step = false;
    state.chainSource = source;
    state.chainDestination = destination;

    // Callbacks may add or remove filters: those changes take effect in the next pass.
    dynamic_array<PassFilter> filters(kMemTempAlloc);
    filters.reserve(list->size());
    for (const ImageFilter& filter : *list)
        filters.push_back(PassFilter{filter, filter.userData != nullptr ? filter.userData->GetInstanceID() : 0});

    bool stillHdr = hdr;
    RenderTexture* spare = nullptr;
    const size_t count = filters.size();
    for (size_t i = 0; i < count; ++i)
    {
        const ImageFilter& filter = filters[i].filter;
        const bool last = i + 1 == count;
        RenderTexture* out;
        if (last)
            out = destination;
        else
        {
            if (filter.transformsToLDR && stillHdr)
            {
                if (spare != nullptr)
                    spare = ReplaceTemporary(spare);
                stillHdr = false;
            }
            if (spare == nullptr)
                spare = GetImageEffectsTemporary(false, stillHdr, 1);
            out = spare;
        }

        RunFilter(filters[i], source, out, destination, usesIntermediate);

        if (filter.transformsToLDR && hdr && !stillHdr)
            ReleaseTemporary(&source);
        else if (source != nullptr)
            source->SetFlipState(true);
        if (!last)
        {
            spare = source;
            source = out;
        }
    }

    bool copied = false;
    if (!afterOpaquePass && usesIntermediate && count == 0)
    {
        if (SupportsMultisampledIntermediates())
            HintMultisampledTarget(finalTarget);
        GfxDevice* device = GetGfxDevice();
        if (finalTarget == nullptr && device != nullptr)
        {
            if (RenderSurfaceBase* depth = device->GetBackBufferDepthSurface())
                depth->loadAction = kLoadActionClear;
        }
        Graphics::Blit(context, source, finalTarget);
        copied = true;
    }

    HandBackDepth();

    if (count > 0 || copied)
        m_LastTarget = destination;

    if (source != m_FirstTemporary && source != m_SecondTemporary)
        ReleaseTemporary(&source);
    if (spare != m_FirstTemporary && spare != m_SecondTemporary)
        ReleaseTemporary(&spare);

    if (!afterOpaquePass)
    {
        ReleaseTemporary(&m_FirstTemporary);
        if (m_SecondTemporary != nullptr && m_LastTarget == m_SecondTemporary)
            m_LastTarget = nullptr;
        ReleaseTemporary(&m_SecondTemporary);
    }
    state = saved;
}

void ImageFilters::RunFilter(const PassFilter& entry, RenderTexture* source, RenderTexture* out,
                             RenderTexture* destination, bool usesIntermediate)
{
    ImageEffectStepState& state = GetImageEffectStepState();
    state.step = true;
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    GfxDevice* device = GetGfxDevice();
    // A destination that cannot be created skips its filter; the chain goes on as if written.
    if (!GetBlitTargetSurfaces(out, color, depth))
    {
        state.step = false;
        return;
    }
    if (device != nullptr)
    {
        if (usesIntermediate && out == destination && SupportsMultisampledIntermediates())
            HintMultisampledSurfaces(color, depth);
        if (color != nullptr && color->backBuffer == 0)
            device->DiscardContents(color);
        const RenderTexture* chainSource = state.chainSource;
        if (chainSource != nullptr && depth != nullptr &&
            (depth == chainSource->GetDepthSurfaceHandle() || depth == device->GetBackBufferDepthSurface()))
            device->ClearSurfaceClearedFlag(depth);
        else if (depth != nullptr)
            device->DiscardContents(depth);
    }
    // A filter whose behaviour an earlier callback of this pass destroyed is not called.
    if (entry.filter.userData == nullptr || Object::FindByInstanceID(entry.instanceID) == entry.filter.userData)
        entry.filter.callback(entry.filter.userData, source, out);
    state.step = false;
}

void ImageFilters::HandBackDepth()
{
    const ImageEffectStepState& state = GetImageEffectStepState();
    RenderTexture* chainSource = state.chainSource;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || chainSource == nullptr || state.chainDestination == nullptr)
        return;
    RenderSurfaceBase* sourceDepth = chainSource->GetDepthSurfaceHandle();
    RenderSurfaceBase* boundDepth = device->GetActiveRenderDepthSurface();
    if (sourceDepth == nullptr || boundDepth == nullptr || boundDepth == sourceDepth ||
        boundDepth->samples != sourceDepth->samples || boundDepth->width != sourceDepth->width ||
        boundDepth->height != sourceDepth->height)
        return;
    RenderSurfaceBase* boundColor = device->GetActiveRenderColorSurface(0);
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (boundColor != nullptr && boundColor->samples > 1 && caps != nullptr && caps->hasMultisampledIntermediates &&
        caps->hasSecondMultisamplingFlag)
        HintMultisampledSurfaces(boundColor, sourceDepth);
    SetRenderTargets(1, &boundColor, sourceDepth, state.chainDestination, 0, -1, 0, 0);
}

#include "Runtime/Shaders/Asset/GrabPass.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/RenderManagerHooks.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kGrabFormatLDR = 7;
constexpr int kGrabFormatHDR = 9;
constexpr int kGrabFilterBilinear = 1;
const float kUnitScale[2] = {1.0f, 1.0f};
const float kZeroOffset[2] = {0.0f, 0.0f};

struct NamedGrab
{
    int32_t name;
    RenderTexture* texture;
};

struct GrabState
{
    RenderTexture* defaultTexture = nullptr;
    dynamic_array<NamedGrab> named{kMemDynamicArray};
};

GrabState& Grabs()
{
    static GrabState state;
    return state;
}

int32_t RoundToPixel(float value)
{
    return static_cast<int32_t>(std::floor(value + 0.5f));
}

struct PixelRect
{
    int32_t x, y, width, height;
};

PixelRect RoundedRect(const Rectf& rect)
{
    return PixelRect{RoundToPixel(rect.x), RoundToPixel(rect.y), RoundToPixel(rect.width), RoundToPixel(rect.height)};
}

RenderTexture* Borrow(const CurrentCameraView& camera, int32_t width, int32_t height)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    RenderTexture* texture =
        pool->Get(width, height, 0, camera.hdr ? kGrabFormatHDR : kGrabFormatLDR, 0, 0, pool->GetDefaultVRUsage(), 1);
    if (texture != nullptr)
        texture->SetName("GrabPass Temp");
    return texture;
}

void GiveBack(RenderTexture* texture)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (texture != nullptr && pool != nullptr)
        pool->Release(texture);
}

int32_t ResolveName(int32_t name)
{
    return name == -1 ? GetDefaultGrabName() : name;
}
} // namespace

int32_t GetDefaultGrabName()
{
    static const int32_t name = [] {
        FastPropertyName property;
        property.Init("_GrabTexture");
        return property.index;
    }();
    return name;
}

PreparedGrabs::~PreparedGrabs()
{
    Clear();
}

PreparedGrab* PreparedGrabs::Find(int32_t name) const
{
    const Entry* it = std::lower_bound(m_Entries.begin(), m_Entries.end(), name,
                                       [](const Entry& entry, int32_t key) { return entry.name < key; });
    return it != m_Entries.end() && it->name == name ? it->grab : nullptr;
}

void PreparedGrabs::Insert(int32_t name, PreparedGrab* grab)
{
    Entry* it = std::lower_bound(m_Entries.begin(), m_Entries.end(), name,
                                 [](const Entry& entry, int32_t key) { return entry.name < key; });
    if (it != m_Entries.end() && it->name == name)
    {
        ZANTH_DELETE(grab, m_Label);
        return;
    }
    m_Entries.insert(it, Entry{name, grab});
}

void PreparedGrabs::Clear()
{
    for (Entry& entry : m_Entries)
        ZANTH_DELETE(entry.grab, m_Label);
    m_Entries.clear();
}

RenderTexture* GetGrabTexture(const CurrentCameraView& camera, int32_t name, bool isDefault, bool grabNow,
                              bool& alreadyGrabbed)
{
    PixelRect rect;
    if (RenderTexture* active = RenderTexture::GetActive(0))
        rect = PixelRect{0, 0, active->GetDataWidth(), active->GetDataHeight()};
    else
        rect = RoundedRect(camera.pixelViewport);

    alreadyGrabbed = false;
    GrabState& state = Grabs();
    RenderTexture* texture = nullptr;
    if (isDefault)
    {
        GiveBack(state.defaultTexture);
        state.defaultTexture = Borrow(camera, rect.width, rect.height);
        texture = state.defaultTexture;
    }
    else
    {
        NamedGrab* entry = std::find_if(state.named.begin(), state.named.end(),
                                        [name](const NamedGrab& grab) { return grab.name == name; });
        if (entry != state.named.end() && entry->texture != nullptr)
        {
            alreadyGrabbed = true;
            return entry->texture;
        }
        texture = Borrow(camera, rect.width, rect.height);
        // A name the pool could not serve before tries again rather than staying without a texture.
        if (entry != state.named.end())
            entry->texture = texture;
        else
            state.named.push_back(NamedGrab{name, texture});
    }
    if (texture == nullptr)
        return nullptr;
    texture->EnsureCreated();
    texture->SetFlipState(false);
    if (grabNow)
        texture->GrabPixels(rect.x, rect.y, rect.width, rect.height);
    texture->SetFilterMode(kGrabFilterBilinear);
    return texture;
}

void GrabPassTexture(int32_t name, ShaderPassContext& context)
{
    const int32_t resolved = ResolveName(name);
    bool alreadyGrabbed = false;
    RenderTexture* texture = GetGrabTexture(GetCurrentCameraView(), resolved, name == -1, true, alreadyGrabbed);
    if (texture != nullptr)
        context.globalProperties.SetTextureWithScaleOffset(resolved, texture, kUnitScale, kZeroOffset);
}

bool PrepareGrabPass(PreparedGrabs& grabs, const Pass& pass, const CurrentCameraView& camera)
{
    const bool isDefault = pass.grabTextureName == -1;
    const int32_t name = ResolveName(pass.grabTextureName);
    if (grabs.Find(name) != nullptr)
        return true;
    bool alreadyGrabbed = false;
    RenderTexture* texture = GetGrabTexture(camera, name, isDefault, false, alreadyGrabbed);
    if (texture == nullptr || texture->GetColorSurfaceHandle() == nullptr)
        return false;

    PreparedGrab* grab = ZANTH_NEW(PreparedGrab, grabs.GetLabel())(grabs.GetLabel());
    if (grab == nullptr)
        return false;
    grab->colorSurface = texture->GetColorSurfaceHandle();
    PixelRect rect = RoundedRect(camera.pixelViewport);
    if (rect.x < 0)
    {
        rect.width += rect.x;
        rect.x = 0;
    }
    if (rect.y < 0)
    {
        rect.height += rect.y;
        rect.y = 0;
    }
    rect.width = std::min(rect.width, texture->GetDataWidth());
    rect.height = std::min(rect.height, texture->GetDataHeight());
    grab->x = rect.x;
    grab->y = rect.y;
    grab->width = rect.width;
    grab->height = rect.height;
    grab->SetTextureWithScaleOffset(name, texture, kUnitScale, kZeroOffset);
    grab->flags = (isDefault ? kPreparedGrabDefault : 0u) | (alreadyGrabbed ? kPreparedGrabTaken : 0u);
    grabs.Insert(name, grab);
    if (ShaderPassContext* global = GetDefaultShaderPassContext())
        global->globalProperties.CopyTextureFrom(name, *grab);
    return true;
}

void ApplyPreparedGrab(int32_t name, ShaderPassContext& context, PreparedGrabs& grabs)
{
    const int32_t resolved = ResolveName(name);
    PreparedGrab* grab = grabs.Find(resolved);
    if (grab == nullptr)
        return;
    if ((grab->flags & (kPreparedGrabDefault | kPreparedGrabTaken)) != kPreparedGrabTaken)
    {
        // A viewport wholly off the target clips to nothing: there is nothing to copy.
        if (grab->width > 0 && grab->height > 0)
            GrabIntoRenderSurface(grab->colorSurface, nullptr, grab->x, grab->y, grab->width, grab->height);
        grab->flags |= kPreparedGrabTaken;
    }
    context.globalProperties.CopyTextureFrom(resolved, *grab);
}

void ClearPreparedGrabs(PreparedGrabs& grabs)
{
    grabs.Clear();
}

void ReleaseGrabTextures()
{
    GrabState& state = Grabs();
    GiveBack(state.defaultTexture);
    state.defaultTexture = nullptr;
    for (NamedGrab& grab : state.named)
        GiveBack(grab.texture);
    state.named.clear();
}

void ResetGrabTextures()
{
    GrabState& state = Grabs();
    state.defaultTexture = nullptr;
    state.named.clear();
}

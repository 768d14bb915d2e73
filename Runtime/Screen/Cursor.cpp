#include "Runtime/Screen/Cursor.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
struct CursorState
{
    CursorRecord defaultCursor = {};
    CursorRecord current = {};
    bool noDefault = false;
    // Per graphics texture id, compared unsigned.
    std::map<uint32_t, CursorRecord> cache;
};

constinit CursorState* g_CursorState = nullptr;
constinit DefaultCursor g_DefaultCursor = {nullptr, Vector2f(0.0f, 0.0f)};
constinit const CursorTextureHooks* g_TextureHooks = nullptr;
constinit const CursorWindowHooks* g_WindowHooks = nullptr;

CursorState& State()
{
    if (g_CursorState == nullptr)
        g_CursorState = new CursorState();
    return *g_CursorState;
}

void DefineOnWindow(uint32_t cursor)
{
    if (g_WindowHooks != nullptr)
        g_WindowHooks->defineCursor(cursor);
}

void FreeCursor(uint32_t cursor)
{
    if (cursor != 0 && g_WindowHooks != nullptr)
        g_WindowHooks->freeCursors(&cursor, 1);
}

// The hotspot as the X cursor takes it: whole pixels inside the image (a negative, NaN or too large
// coordinate would otherwise be undefined as an unsigned number).
uint32_t ClampedHotspot(float coordinate, int size)
{
    if (!(coordinate > 0.0f))
        return 0;
    const float last = static_cast<float>(std::max(size - 1, 0));
    return static_cast<uint32_t>(std::min(coordinate, last));
}

bool SameHotspot(const Vector2f& a, const Vector2f& b)
{
    return std::fabs(a.x - b.x) <= 0.000001f && std::fabs(a.y - b.y) <= 0.000001f;
}

bool CanReuse(const CursorRecord& cached, const Vector2f& hotspot, int mode)
{
    if (!SameHotspot(cached.hotspot, hotspot))
        return false;
    if (mode == kCursorModeHardware)
        return cached.xCursor != 0;
    if (mode == kCursorModeSoftware)
        return cached.textureInstanceID != 0 && g_TextureHooks != nullptr &&
               g_TextureHooks->findObject(cached.textureInstanceID) != nullptr;
    return true;
}
} // namespace

void SetCursorTextureHooks(const CursorTextureHooks* hooks)
{
    g_TextureHooks = hooks;
}

void SetCursorWindowHooks(const CursorWindowHooks* hooks)
{
    g_WindowHooks = hooks;
}

CursorRecord CreateCursorFromTexture(Object* texture, const Vector2f& hotspot, int mode)
{
    if (mode == kCursorModeSoftware)
    {
        const int32_t id = texture != nullptr && g_TextureHooks != nullptr ? g_TextureHooks->instanceID(*texture) : 0;
        return CursorRecord{0, id, hotspot};
    }
    CursorRecord record = {0, 0, hotspot};
    if (texture == nullptr || g_TextureHooks == nullptr || g_WindowHooks == nullptr)
        return record;
    CursorImage image;
    if (!g_TextureHooks->readPixels(*texture, image) || image.width <= 0 || image.height <= 0)
        return record;
    record.xCursor = g_WindowHooks->makeCursor(image, ClampedHotspot(hotspot.x, image.width),
                                               ClampedHotspot(hotspot.y, image.height));
    return record;
}

void SetCursor(Object* texture, const Vector2f& hotspot, int mode)
{
    CursorState& state = State();
    if (texture == nullptr)
    {
        DefineOnWindow(state.defaultCursor.xCursor);
        state.current = state.defaultCursor;
        return;
    }
    const uint32_t key = g_TextureHooks != nullptr ? g_TextureHooks->textureID(*texture) : 0;
    CursorRecord record;
    auto cached = state.cache.find(key);
    if (cached != state.cache.end() && CanReuse(cached->second, hotspot, mode))
        record = cached->second;
    else
    {
        // The replaced entry's X cursor is shown by nothing any more.
        if (cached != state.cache.end())
        {
            FreeCursor(cached->second.xCursor);
            state.cache.erase(cached);
        }
        record = CreateCursorFromTexture(texture, hotspot, mode);
        state.cache[key] = record;
    }
    state.current = record;
    if (g_WindowHooks == nullptr)
        return;
    if (mode == kCursorModeHardware)
        g_WindowHooks->defineCursor(record.xCursor);
    else
        g_WindowHooks->hideCursor();
}

void SetDefaultCursor(Object* texture, const Vector2f& hotspot)
{
    CursorState& state = State();
    g_DefaultCursor = DefaultCursor{texture, hotspot};
    const CursorRecord previous = state.defaultCursor;
    if (texture != nullptr)
    {
        state.defaultCursor = CreateCursorFromTexture(texture, hotspot, kCursorModeHardware);
        state.noDefault = false;
    }
    else
    {
        state.defaultCursor = CursorRecord{};
        state.noDefault = true;
    }
    state.current = state.defaultCursor;
    DefineOnWindow(state.current.xCursor);
    // Defined away from the window first, so that X never shows a freed cursor.
    FreeCursor(previous.xCursor);
}

const DefaultCursor& GetDefaultCursor()
{
    return g_DefaultCursor;
}

Object* GetCursorTexture()
{
    const int32_t id = State().current.textureInstanceID;
    if (id == 0 || g_TextureHooks == nullptr)
        return nullptr;
    return g_TextureHooks->findObject(id);
}

int32_t GetCursorTextureInstanceID()
{
    return State().current.textureInstanceID;
}

void SetCursorFromInstanceID(int32_t textureInstanceID, const Vector2f& hotspot, int mode)
{
    Object* texture = textureInstanceID != 0 && g_TextureHooks != nullptr ? g_TextureHooks->findObject(textureInstanceID) : nullptr;
    SetCursor(texture, hotspot, mode);
}

uint32_t GetCurrentXCursor()
{
    return State().current.xCursor;
}

Vector2f GetCursorHotspot()
{
    return State().current.hotspot;
}

void CleanupCursors()
{
    if (g_CursorState == nullptr)
        return;
    CursorState& state = *g_CursorState;
    std::vector<uint32_t> cursors;
    if (!state.noDefault && state.defaultCursor.xCursor != 0)
        cursors.push_back(state.defaultCursor.xCursor);
    for (const auto& [key, record] : state.cache)
    {
        if (record.xCursor != 0)
            cursors.push_back(record.xCursor);
    }
    if (!cursors.empty() && g_WindowHooks != nullptr)
        g_WindowHooks->freeCursors(cursors.data(), static_cast<int>(cursors.size()));
    delete g_CursorState;
    g_CursorState = nullptr;
    g_DefaultCursor = DefaultCursor{nullptr, Vector2f(0.0f, 0.0f)};
}

#include "Runtime/TextRendering/TextRenderingModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/TextRendering/Bindings/TextRenderingBindings.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/GUIText.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/TextRendering/TextMeshCache.h"

#include <new>

namespace text_rendering_module
{
constinit bool g_TextRenderingModuleRegistered = false;

// Forwards every operation; the interface object carries no state.
class TextRenderingModuleInterface : public TextRenderingInterface
{
public:
    CachedTextMesh* GetCachedTextMesh(const uint16_t* text, int32_t length, FontImpl& font, int32_t anchor,
                                      int32_t alignment, float wrapWidth, float tabSize, float lineSpacing,
                                      bool richText, bool pixelCorrect, const ColorRGBA32& color, float scale,
                                      int32_t fontSize, int32_t fontStyle) override
    {
        return TextMeshCache::Get(text, length, &font, anchor, alignment, wrapWidth, tabSize, lineSpacing,
                                  richText, pixelCorrect, color, scale, fontSize, fontStyle);
    }
    Vector2f GetCursorPosition(const CachedTextMesh& record, const Rectf& rect, int32_t index) override
    {
        return CachedTextMesh::GetCursorPosition(record, rect, index);
    }
    int32_t GetCursorIndex(const CachedTextMesh& record, const Rectf& rect, const Vector2f& point) override
    {
        return CachedTextMesh::GetCursorIndex(record, rect, point);
    }
    void ReleaseCachedTextMeshes() override { TextMeshCache::ReleaseAll(); }
    int32_t CountCharactersFittingWidth(FontImpl& font, const uint16_t* text, int32_t count, float width, int32_t fontSize,
                                        int32_t fontStyle) override
    {
        return font.CountCharactersFittingWidth(text, count, width, fontSize, static_cast<uint32_t>(fontStyle));
    }
};
} // namespace text_rendering_module

using namespace text_rendering_module;

void RegisterTextRenderingModule()
{
    if (g_TextRenderingModuleRegistered)
        return;
    g_TextRenderingModuleRegistered = true;
    // A registry that already holds a class keeps its record.
    if (TypeRegistry* registry = GetTypeRegistry())
    {
        RegisterFontClass(*registry);
        RegisterGUITextClass(*registry);
        RegisterTextMeshClass(*registry);
    }
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterTextBindings);
    callbacks.moduleInitialize.Register(&InitializeTextRendering);
    callbacks.moduleCleanup.Register(&CleanupTextRendering);
}

void InitializeTextRendering()
{
    void* memory = ZANTH_MALLOC_ALIGNED(kMemFont, sizeof(TextRenderingModuleInterface), 16);
    if (memory != nullptr)
        SetTextRenderingInterface(new (memory) TextRenderingModuleInterface());
    g_PlayerLoopHooks.subHook10 = &TextMeshCache::ReleaseUnused;
    GetEngineCallbackLists().objectsUnloaded.Register(&TextMeshCache::ReleaseAll);
    GetFirstDeviceEventList().Register(&RebuildAllDynamicFontTextures);
    GetSecondDeviceEventList().Register(&TextMeshCache::ReleaseAll);
}

void CleanupTextRendering()
{
    if (TextRenderingInterface* text = GetTextRenderingInterface())
    {
        text->~TextRenderingInterface();
        ZANTH_FREE(kMemFont, text);
    }
    SetTextRenderingInterface(nullptr);
    TextMeshCache::ReleaseAll();
}

#include "Runtime/IMGUI/Rendering/GUIStyleResources.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/TextRendering/Font.h"

#include <cstdint>

namespace
{
constexpr const char* kBuiltinFontName = "Arial.ttf";
constexpr const char* kGameSkinName = "GameSkin/GameSkin.guiskin";
constexpr const char* kGUISkinScriptName = "GUISkin";
constexpr const char* kMissingFont = "Couldn't load default font or font material!";
constexpr int kSkinSlotCount = 3;

struct StyleResourceIDs
{
    int32_t defaultFont;
    int32_t builtinFont;
    int32_t skins[kSkinSlotCount];
    // Every measuring and drawing call falls back to the built-in font: a table that could not give
    // it is not asked again until its rows change, so that the miss is reported once, not every
    // frame.
    bool builtinFontMissing;
    uint32_t builtinFontMissingTable;
};
constinit StyleResourceIDs g_StyleResources = {0, 0, {0, 0, 0}, false, 0};

Font* ResolveFont(int32_t instanceID)
{
    return static_cast<Font*>(ResolveGUIReference(instanceID, g_FontClassRecord));
}

int32_t BuiltinResourceID(const ClassRecord& record, const char* name)
{
    BuiltinResourceManager* manager = GetBuiltinResourceManager();
    Object* resource = manager != nullptr ? manager->GetResource(&record, name) : nullptr;
    return resource != nullptr ? resource->GetInstanceID() : 0;
}
} // namespace

Object* ResolveGUIReference(int32_t instanceID, const ClassRecord& record)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(record) ? object : nullptr;
}

Font* GetGUIStyleCurrentFont(const GUIStyle& style)
{
    if (Font* font = ResolveFont(style.m_Font.instanceID))
        return font;
    if (Font* font = ResolveFont(g_StyleResources.defaultFont))
        return font;
    return GetBuiltinGUIFont();
}

void SetGUIStyleDefaultFont(Font* font)
{
    g_StyleResources.defaultFont = font != nullptr ? font->GetInstanceID() : 0;
}

Font* GetGUIStyleDefaultFont()
{
    return ResolveFont(g_StyleResources.defaultFont);
}

Font* GetBuiltinGUIFont()
{
    Font* font = ResolveFont(g_StyleResources.builtinFont);
    if (font != nullptr)
        return font;
    const BuiltinResourceManager* manager = GetBuiltinResourceManager();
    const uint32_t table = manager != nullptr ? manager->GetTableGeneration() : 0;
    // A font that was found and has gone since is asked for again, once.
    if (g_StyleResources.builtinFontMissing && g_StyleResources.builtinFontMissingTable == table)
        return nullptr;
    g_StyleResources.builtinFont = BuiltinResourceID(g_FontClassRecord, kBuiltinFontName);
    font = ResolveFont(g_StyleResources.builtinFont);
    // Before the table is filled in the resources answer null silently: that is no miss yet.
    g_StyleResources.builtinFontMissing = font == nullptr && manager != nullptr && manager->AreLookupsAllowed();
    g_StyleResources.builtinFontMissingTable = table;
    if (font == nullptr)
        EmitLogMessage(kMissingFont, 0, "", 0, kLogModeLog, 0, 0, 0);
    return font;
}

Object* GetBuiltinSkin(int index)
{
    if (ResolveGUIReference(g_StyleResources.skins[0], g_MonoBehaviourClassRecord) == nullptr)
    {
        // The skin's script and font are loaded first: a reference may not load an object while
        // the skin itself loads, and the skin would come up without its script.
        BuiltinResourceID(g_MonoScriptClassRecord, kGUISkinScriptName);
        GetBuiltinGUIFont();
        g_StyleResources.skins[0] = BuiltinResourceID(g_MonoBehaviourClassRecord, kGameSkinName);
    }
    if (index < 0 || index >= kSkinSlotCount)
        return nullptr;
    return ResolveGUIReference(g_StyleResources.skins[index], g_MonoBehaviourClassRecord);
}

Object* GetDefaultSkin()
{
    return GetBuiltinSkin(0);
}

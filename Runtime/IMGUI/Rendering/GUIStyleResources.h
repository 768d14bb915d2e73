#pragma once
// What a GUI style resolves at every use: its font (the style's own, else the default font, else the
// built-in "Arial.ttf") and the built-in skins. All are held as instance ids and resolved each time,
// so a destroyed or unloaded font or skin simply stops resolving and the fallbacks apply. Main
// thread only.

#include <cstdint>

class Font;
class GUIStyle;
class Object;
struct ClassRecord;

// The object of a stored reference: in memory, else loaded by its id; one of another class, or
// none, gives null.
Object* ResolveGUIReference(int32_t instanceID, const ClassRecord& record);

// Null only when even the built-in font is missing.
Font* GetGUIStyleCurrentFont(const GUIStyle& style);
// Null clears the default font.
void SetGUIStyleDefaultFont(Font* font);
Font* GetGUIStyleDefaultFont();
// Loaded on first need and again, once, whenever it stops resolving; built-in resources that could
// not give it are not asked again until their rows change, and the call that asked logs the miss.
Font* GetBuiltinGUIFont();

// Skin slot 0 holds "GameSkin/GameSkin.guiskin", loaded on first need; slots 1 and 2 stay empty in
// the player. Null for an empty slot, an index outside 0-2, or a skin that is gone.
Object* GetBuiltinSkin(int index);
Object* GetDefaultSkin();

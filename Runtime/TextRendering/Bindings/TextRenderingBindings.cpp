// The natives of ZanthEngine.GUIText, TextMesh, Font and TextGenerator. Main thread, like every
// script call.
//
// A raise leaves the native frames without running their destructors, so every check that can
// raise comes before a native list or buffer is made.
//
// Managed arrays are filled from the runtime's own array layout (data offset and element size)
// and string arrays hold pointer-sized references; list fields are found by name, so that nothing
// here depends on the word size.

#include "Runtime/TextRendering/Bindings/TextRenderingBindings.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManagedList.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/GUIText.h"
#include "Runtime/TextRendering/OSFonts.h"
#include "Runtime/TextRendering/TextGenerator.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/TextRendering/TextScriptingClasses.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/UTF16Buffer.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace text_rendering_bindings
{
// The managed CharacterInfo: the native record's first twelve words, then the flipped byte.
struct ManagedCharacterInfo
{
    uint32_t index;
    Rectf uv;
    Rectf vert;
    float advance;
    int32_t size;
    uint32_t style;
    uint8_t flipped;
    uint8_t padding[3];
};
static_assert(sizeof(ManagedCharacterInfo) == 52, "the scripting side's CharacterInfo is 52 bytes");

uint8_t ChannelToByte(float value)
{
    // NaN fails every comparison and lands on 0 with the negatives.
    if (!(value >= 0.0f))
        value = 0.0f;
    value = std::fmin(1.0f, value);
    return static_cast<uint8_t>(static_cast<uint32_t>(value * 255.0f + 0.5f) & 0xFFu);
}

ScriptingObjectPtr StringOf(const InlineString& text)
{
    return ScriptingStringNewLength(text.c_str(), text.size());
}

// The native object behind a managed Material or Font, or null.
template<class T>
T* NativeAs(ScriptingObjectPtr wrapper, const ClassRecord& record)
{
    Object* object = wrapper != nullptr ? GetScriptingObjectNativePointer(wrapper) : nullptr;
    return object != nullptr && object->IsDerivedFrom(record) ? static_cast<T*>(object) : nullptr;
}

Object* ResolveInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr ? object : ReadObjectByInstanceID(instanceID);
}

ScriptingObjectPtr WrapperOf(Object* object)
{
    return object != nullptr ? GetManagedWrapper(object) : nullptr;
}

ScriptingArrayPtr StringArray(const dynamic_array<InlineString>& names)
{
    ScriptingArrayPtr array =
        CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_string_class(), int32_t(sizeof(void*)), names.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < names.size(); ++i)
        SetScriptingArrayElementRef(array, i, StringOf(names[i]));
    return array;
}

// Every element read up to the array's own length; a null element is the empty string.
void ReadStringArray(ScriptingArrayPtr array, dynamic_array<InlineString>& names)
{
    const uintptr_t count = GetScriptingArraySize(array);
    for (uintptr_t i = 0; i < count; ++i)
    {
        const std::string text = ScriptingStringToUtf8(GetScriptingArrayStringElement(array, i));
        names.push_back(InlineString(text.c_str(), text.size(), kMemString));
    }
}

// A value class of the cache; null while the engine assembly lacks it.
ScriptingClassPtr CachedClass(ScriptingClassPtr TextScriptingClasses::*field)
{
    const TextScriptingClasses* classes = GetTextScriptingClasses();
    return classes != nullptr ? classes->*field : nullptr;
}

TextGeneratorOutput* GeneratorRecord(ScriptingObjectPtr self)
{
    return static_cast<TextGeneratorOutput*>(GetScriptingRecordPointer(self));
}

TextGeneratorOutput& GeneratorRecordOrRaise(ScriptingObjectPtr self)
{
    TextGeneratorOutput* record = GeneratorRecord(self);
    if (record == nullptr)
        RaiseNullReferenceException("GetRef");
    return *record;
}

struct RecordCopy
{
    const void* records;
    size_t recordSize;
};

void WriteRecords(ScriptingArrayPtr items, int32_t count, void* userData)
{
    const RecordCopy& copy = *static_cast<const RecordCopy*>(userData);
    if (count > 0)
        memcpy(GetScriptingArrayFirstElementPtr(items), copy.records, size_t(count) * copy.recordSize);
}

// The list gets the native array's records whatever the last population left valid.
template<class Record>
void FillList(ScriptingObjectPtr self, ScriptingObjectPtr list, ScriptingClassPtr klass,
              dynamic_array<Record> TextGeneratorOutput::*field)
{
    if (list == nullptr)
        RaiseArgumentException("The results list cannot be null");
    const dynamic_array<Record>& records = GeneratorRecordOrRaise(self).*field;
    RecordCopy copy = {records.data(), sizeof(Record)};
    FillScriptingList(list, klass, static_cast<int32_t>(records.size()), &WriteRecords, &copy);
}

// Each element is taken from the generator again, so that a record freed in between raises.
template<class Record>
ScriptingArrayPtr ResultArray(ScriptingObjectPtr self, ScriptingClassPtr klass,
                              dynamic_array<Record> TextGeneratorOutput::*field, bool vertexCount)
{
    TextGeneratorOutput& record = GeneratorRecordOrRaise(self);
    if (klass == nullptr)
        return nullptr;
    if (!record.m_IsValid)
        return CreateScriptingArray(klass, int32_t(sizeof(Record)), 0);
    size_t count = vertexCount ? size_t(std::max(0, record.m_VertexCount)) : (record.*field).size();
    count = std::min(count, (record.*field).size());
    ScriptingArrayPtr array = CreateScriptingArray(klass, int32_t(sizeof(Record)), count);
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < count; ++i)
        memcpy(GetScriptingArrayElementPtr(array, i, sizeof(Record)), &(GeneratorRecordOrRaise(self).*field)[i],
               sizeof(Record));
    return array;
}
} // namespace text_rendering_bindings

using namespace text_rendering_bindings;

ColorRGBA32 ScriptColorToBytes(const ColorRGBA& color)
{
    return ColorRGBA32(ChannelToByte(color.r), ChannelToByte(color.g), ChannelToByte(color.b), ChannelToByte(color.a));
}

ColorRGBA ScriptColorFromBytes(ColorRGBA32 color)
{
    return ColorRGBA(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

void RegisterTextBindings()
{
    InstallTextRenderingScriptingBindings();
}

// --- GUIText -------------------------------------------------------------------------------------
// A GUIText reads its fields at every draw, so the setters store and tell nobody.

ScriptingObject* GUIText_Get_Custom_PropText(GUIText& self)
{
    return StringOf(self.m_Text);
}
void GUIText_Set_Custom_PropText(GUIText& self, ScriptingObject* value)
{
    const std::string text = ScriptingStringToUtf8(value);
    self.m_Text.assign(text.c_str(), text.size());
}

// The component's own instance of the material that draws it, which it refers to from then on.
ScriptingObject* GUIText_Get_Custom_PropMaterial(GUIText& self)
{
    Material* material = self.GetMaterial();
    if (material == nullptr)
        if (BuiltinResourceManager* resources = GetBuiltinResourceManager())
            material = static_cast<Material*>(resources->GetResource(&g_MaterialClassRecord, "Font.mat"));
    if (material == nullptr)
        return nullptr;
    Material* instance = Material::GetInstantiatedMaterial(material, &self, false);
    if (instance != material)
        self.SetMaterial(instance);
    return WrapperOf(instance);
}
void GUIText_Set_Custom_PropMaterial(GUIText& self, ScriptingObject* value)
{
    self.SetMaterial(NativeAs<Material>(value, g_MaterialClassRecord));
}

void GUIText_CUSTOM_Internal_GetPixelOffset(GUIText& self, Vector2f* output)
{
    *output = self.m_PixelOffset;
}
void GUIText_CUSTOM_INTERNAL_CALL_Internal_SetPixelOffset(GUIText& self, const Vector2f* p)
{
    self.m_PixelOffset = *p;
}

ScriptingObject* GUIText_Get_Custom_PropFont(GUIText& self)
{
    return WrapperOf(self.GetFont());
}
void GUIText_Set_Custom_PropFont(GUIText& self, ScriptingObject* value)
{
    self.SetFont(GetInstanceIDOfManagedObject(value));
}

int32_t GUIText_Get_Custom_PropAlignment(GUIText& self)
{
    return self.m_Alignment;
}
void GUIText_Set_Custom_PropAlignment(GUIText& self, int32_t value)
{
    self.m_Alignment = static_cast<int16_t>(value);
}
int32_t GUIText_Get_Custom_PropAnchor(GUIText& self)
{
    return self.m_Anchor;
}
void GUIText_Set_Custom_PropAnchor(GUIText& self, int32_t value)
{
    self.m_Anchor = static_cast<int16_t>(value);
}
float GUIText_Get_Custom_PropLineSpacing(GUIText& self)
{
    return self.m_LineSpacing;
}
void GUIText_Set_Custom_PropLineSpacing(GUIText& self, float value)
{
    self.m_LineSpacing = value;
}
float GUIText_Get_Custom_PropTabSize(GUIText& self)
{
    return self.m_TabSize;
}
void GUIText_Set_Custom_PropTabSize(GUIText& self, float value)
{
    self.m_TabSize = value;
}
int32_t GUIText_Get_Custom_PropFontSize(GUIText& self)
{
    return self.m_FontSize;
}
void GUIText_Set_Custom_PropFontSize(GUIText& self, int32_t value)
{
    self.m_FontSize = value;
}
int32_t GUIText_Get_Custom_PropFontStyle(GUIText& self)
{
    return self.m_FontStyle;
}
void GUIText_Set_Custom_PropFontStyle(GUIText& self, int32_t value)
{
    self.m_FontStyle = value;
}
bool GUIText_Get_Custom_PropRichText(GUIText& self)
{
    return self.m_RichText;
}
void GUIText_Set_Custom_PropRichText(GUIText& self, uint8_t value)
{
    self.m_RichText = value != 0;
}
void GUIText_CUSTOM_INTERNAL_get_color(GUIText& self, ColorRGBA* value)
{
    *value = ScriptColorFromBytes(self.m_Color);
}
void GUIText_CUSTOM_INTERNAL_set_color(GUIText& self, const ColorRGBA* value)
{
    self.m_Color = ScriptColorToBytes(*value);
}

// --- TextMesh ------------------------------------------------------------------------------------
// The setters rebuild the mesh only when the value changed.

ScriptingObject* TextMesh_Get_Custom_PropText(TextMesh& self)
{
    return StringOf(self.GetText());
}
void TextMesh_Set_Custom_PropText(TextMesh& self, ScriptingObject* value)
{
    const std::string text = ScriptingStringToUtf8(value);
    self.SetText(text.c_str(), text.size());
}
ScriptingObject* TextMesh_Get_Custom_PropFont(TextMesh& self)
{
    return WrapperOf(self.GetFont());
}
void TextMesh_Set_Custom_PropFont(TextMesh& self, ScriptingObject* value)
{
    self.SetFont(GetInstanceIDOfManagedObject(value));
}
int32_t TextMesh_Get_Custom_PropFontSize(TextMesh& self)
{
    return self.GetFontSize();
}
void TextMesh_Set_Custom_PropFontSize(TextMesh& self, int32_t value)
{
    self.SetFontSize(value);
}
int32_t TextMesh_Get_Custom_PropFontStyle(TextMesh& self)
{
    return self.GetFontStyle();
}
void TextMesh_Set_Custom_PropFontStyle(TextMesh& self, int32_t value)
{
    self.SetFontStyle(value);
}
float TextMesh_Get_Custom_PropOffsetZ(TextMesh& self)
{
    return self.GetOffsetZ();
}
void TextMesh_Set_Custom_PropOffsetZ(TextMesh& self, float value)
{
    self.SetOffsetZ(value);
}
int32_t TextMesh_Get_Custom_PropAlignment(TextMesh& self)
{
    return self.GetAlignment();
}
void TextMesh_Set_Custom_PropAlignment(TextMesh& self, int32_t value)
{
    self.SetAlignment(static_cast<int16_t>(value));
}
int32_t TextMesh_Get_Custom_PropAnchor(TextMesh& self)
{
    return self.GetAnchor();
}
void TextMesh_Set_Custom_PropAnchor(TextMesh& self, int32_t value)
{
    self.SetAnchor(static_cast<int16_t>(value));
}
float TextMesh_Get_Custom_PropCharacterSize(TextMesh& self)
{
    return self.GetCharacterSize();
}
void TextMesh_Set_Custom_PropCharacterSize(TextMesh& self, float value)
{
    self.SetCharacterSize(value);
}
float TextMesh_Get_Custom_PropLineSpacing(TextMesh& self)
{
    return self.GetLineSpacing();
}
void TextMesh_Set_Custom_PropLineSpacing(TextMesh& self, float value)
{
    self.SetLineSpacing(value);
}
float TextMesh_Get_Custom_PropTabSize(TextMesh& self)
{
    return self.GetTabSize();
}
void TextMesh_Set_Custom_PropTabSize(TextMesh& self, float value)
{
    self.SetTabSize(value);
}
bool TextMesh_Get_Custom_PropRichText(TextMesh& self)
{
    return self.GetRichText();
}
void TextMesh_Set_Custom_PropRichText(TextMesh& self, uint8_t value)
{
    self.SetRichText(value != 0);
}
void TextMesh_CUSTOM_INTERNAL_get_color(TextMesh& self, ColorRGBA* value)
{
    *value = ScriptColorFromBytes(self.GetColor());
}
void TextMesh_CUSTOM_INTERNAL_set_color(TextMesh& self, const ColorRGBA* value)
{
    self.SetColor(ScriptColorToBytes(*value));
}

// --- Font ----------------------------------------------------------------------------------------

ScriptingObject* Font_CUSTOM_GetOSInstalledFontNames()
{
    dynamic_array<InlineString> names(kMemFont);
    GetOSFontNames(names);
    return StringArray(names);
}

void Font_CUSTOM_Internal_CreateFont(ScriptingObject* self, ScriptingObject* name)
{
    const std::string text = ScriptingStringToUtf8(name);
    Font* font = static_cast<Font*>(Object::CreateByFactory(&g_FontClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (font == nullptr)
        return;
    ResetAndAfterLoad(*font);
    font->SetName(text.c_str());
    BindManagedWrapper(self, font);
}

void Font_CUSTOM_Internal_CreateDynamicFont(ScriptingObject* self, ScriptingObject* _names, int32_t size)
{
    dynamic_array<InlineString> names(kMemFont);
    ReadStringArray(_names, names);
    if (Font* font = CreateDynamicFont(names, size))
        BindManagedWrapper(self, font);
}

ScriptingObject* Font_Get_Custom_PropMaterial(Font& self)
{
    Object* material = ResolveInstanceID(self.GetMaterial());
    return material != nullptr && material->IsDerivedFrom(g_MaterialClassRecord) ? WrapperOf(material) : nullptr;
}
void Font_Set_Custom_PropMaterial(Font& self, ScriptingObject* value)
{
    self.m_DefaultMaterial = GetInstanceIDOfManagedObject(value);
}

bool Font_CUSTOM_HasCharacter(Font& self, uint16_t c)
{
    return self.GetImpl()->HasCharacter(c, 0);
}

ScriptingObject* Font_Get_Custom_PropFontNames(Font& self)
{
    return StringArray(self.GetImpl()->m_FontNames);
}
void Font_Set_Custom_PropFontNames(Font& self, ScriptingObject* value)
{
    dynamic_array<InlineString> names(kMemFont);
    ReadStringArray(value, names);
    self.GetImpl()->SetFontNames(names);
}

ScriptingObject* Font_Get_Custom_PropCharacterInfo(Font& self)
{
    const dynamic_array<CharacterInfo>& rects = self.GetImpl()->m_CharacterRects;
    ScriptingClassPtr klass = CachedClass(&TextScriptingClasses::characterInfo);
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = CreateScriptingArray(klass, int32_t(sizeof(ManagedCharacterInfo)), rects.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < rects.size(); ++i)
    {
        const CharacterInfo& info = rects[i];
        ManagedCharacterInfo element = {info.index, info.uv, info.vert, info.advance, info.size, info.style,
                                        uint8_t(info.flipped ? 1 : 0), {0, 0, 0}};
        memcpy(GetScriptingArrayElementPtr(array, i, sizeof(element)), &element, sizeof(element));
    }
    return array;
}

// The records are read before the font is checked: a null font raises before anything is made
// natively that a raise would leak.
void Font_Set_Custom_PropCharacterInfo(ScriptingObject* self, ScriptingObject* value)
{
    Font& font = NativeObjectOrRaise<Font>(self);
    const uintptr_t count = GetScriptingArraySize(value);
    dynamic_array<CharacterInfo> records(kMemDynamicArray);
    records.resize(count);
    for (uintptr_t i = 0; i < count; ++i)
    {
        ManagedCharacterInfo element;
        memcpy(&element, GetScriptingArrayElementPtr(value, i, sizeof(element)), sizeof(element));
        CharacterInfo& info = records[i];
        info.index = element.index;
        info.uv = element.uv;
        info.vert = element.vert;
        info.advance = element.advance;
        info.size = element.size;
        info.style = element.style;
        info.scale = 1.0f;
        info.lastUsedFrame = 0;
        info.flipped = element.flipped != 0;
    }
    FontImpl& impl = *font.GetImpl();
    impl.m_CharacterRects.assign(records.begin(), records.end());
    impl.RebuildCharacterLookup();
}

void Font_CUSTOM_RequestCharactersInTexture(Font& self, ScriptingObject* characters, int32_t size, int32_t style)
{
    const std::string text = ScriptingStringToUtf8(characters);
    UTF16Buffer units(kMemUTF16String);
    UTF8ToUTF16Buffer(units, text.c_str(), kMemUTF16String);
    self.GetImpl()->RequestCharacters(units.GetData(), static_cast<int32_t>(units.GetLength()), size, 1.0f,
                                      static_cast<uint32_t>(style), nullptr);
    FreeIfOwned(units);
}

bool Font_CUSTOM_GetCharacterInfo(Font& self, uint16_t ch, void* info, int32_t size, int32_t style)
{
    FontImpl& impl = *self.GetImpl();
    const uint32_t styleBits = static_cast<uint32_t>(style);
    if (!impl.HasCharacterInTexture(ch, size, styleBits, 1.0f, nullptr))
        return false;
    ManagedCharacterInfo element = {};
    element.index = ch;
    element.size = size;
    element.style = styleBits;
    bool flipped = false;
    impl.GetCharacterRenderInfo(ch, size, styleBits, 1.0f, element.vert, element.uv, flipped, nullptr);
    element.flipped = flipped ? 1 : 0;
    element.advance = impl.GetCharacterAdvance(ch, size, styleBits, 1.0f, nullptr);
    memcpy(info, &element, sizeof(element));
    return true;
}

bool Font_Get_Custom_PropDynamic(Font& self)
{
    return self.GetImpl()->m_ConvertCase == kFontConvertCaseDynamic;
}
int32_t Font_Get_Custom_PropAscent(Font& self)
{
    return SaturatingTruncate(self.GetAscent());
}
int32_t Font_Get_Custom_PropLineHeight(Font& self)
{
    return SaturatingTruncate(self.m_LineSpacing);
}
int32_t Font_Get_Custom_PropFontSize(Font& self)
{
    return self.m_FontSize;
}

// --- TextGenerator -------------------------------------------------------------------------------
// The record lives from Init to Dispose_cpp, which clears the managed pointer itself so that no
// later call reaches the freed record.

void TextGenerator_CUSTOM_Init(ScriptingObject* self)
{
    if (self == nullptr)
        return;
    TextGeneratorOutput* record = new (std::nothrow) TextGeneratorOutput();
    SetScriptingRecordPointer(self, record);
}

void TextGenerator_CUSTOM_Dispose_cpp(ScriptingObject* self)
{
    TextGeneratorOutput* record = GeneratorRecord(self);
    if (record == nullptr)
        return;
    SetScriptingRecordPointer(self, nullptr);
    delete record;
}

bool TextGenerator_CUSTOM_INTERNAL_CALL_Populate_Internal_cpp(
    ScriptingObject* self, ScriptingObject* str, ScriptingObject* font, const ColorRGBA* color, int32_t fontSize,
    float scaleFactor, float lineSpacing, int32_t style, uint8_t richText, uint8_t resizeTextForBestFit,
    int32_t resizeTextMinSize, int32_t resizeTextMaxSize, int32_t verticalOverFlow, int32_t horizontalOverflow,
    uint8_t updateBounds, int32_t anchor, float extentsX, float extentsY, float pivotX, float pivotY,
    uint8_t generateOutOfBounds, uint8_t alignByGeometry, uint32_t* error)
{
    TextGenerationSettings settings;
    settings.color = ScriptColorToBytes(*color);
    Font& nativeFont = NativeObjectOrRaise<Font>(font);
    GeneratorRecordOrRaise(self);
    const std::string text = ScriptingStringToUtf8(str);
    settings.fontSize = fontSize;
    settings.scaleFactor = scaleFactor;
    settings.lineSpacing = lineSpacing;
    settings.fontStyle = style;
    settings.richText = richText != 0;
    settings.bestFit = resizeTextForBestFit != 0;
    settings.bestFitMinSize = resizeTextMinSize;
    settings.bestFitMaxSize = resizeTextMaxSize;
    settings.verticalOverflow = verticalOverFlow;
    settings.horizontalOverflow = horizontalOverflow;
    settings.updateBounds = updateBounds != 0;
    settings.anchor = anchor;
    settings.extents = Vector2f(extentsX, extentsY);
    settings.pivot = Vector2f(pivotX, pivotY);
    settings.deviceColors = false;
    settings.generateOutOfBounds = generateOutOfBounds != 0;
    settings.alignByGeometry = alignByGeometry != 0;
    TextGenerator::Populate(*GeneratorRecord(self), text.c_str(), nativeFont.GetImpl(), settings, error);
    // A script that heard of a rebuilt texture may have disposed of the generator meanwhile.
    return GeneratorRecordOrRaise(self).m_IsValid;
}

void TextGenerator_CUSTOM_INTERNAL_get_rectExtents(ScriptingObject* self, Rectf* value)
{
    const TextGeneratorOutput& record = GeneratorRecordOrRaise(self);
    *value = Rectf(0.0f, 0.0f, record.m_ExtentsWidth, record.m_ExtentsHeight);
}

int32_t TextGenerator_Get_Custom_PropVertexCount(ScriptingObject* self)
{
    const TextGeneratorOutput& record = GeneratorRecordOrRaise(self);
    return record.m_IsValid ? record.m_VertexCount : 0;
}
void TextGenerator_CUSTOM_GetVerticesInternal(ScriptingObject* self, ScriptingObject* vertices)
{
    FillList(self, vertices, CachedClass(&TextScriptingClasses::uiVertex), &TextGeneratorOutput::m_Vertices);
}
ScriptingObject* TextGenerator_CUSTOM_GetVerticesArray(ScriptingObject* self)
{
    return ResultArray(self, CachedClass(&TextScriptingClasses::uiVertex), &TextGeneratorOutput::m_Vertices, true);
}

int32_t TextGenerator_Get_Custom_PropCharacterCount(ScriptingObject* self)
{
    const TextGeneratorOutput& record = GeneratorRecordOrRaise(self);
    return record.m_IsValid ? static_cast<int32_t>(record.m_Characters.size()) : 0;
}
void TextGenerator_CUSTOM_GetCharactersInternal(ScriptingObject* self, ScriptingObject* characters)
{
    FillList(self, characters, CachedClass(&TextScriptingClasses::uiCharInfo), &TextGeneratorOutput::m_Characters);
}
ScriptingObject* TextGenerator_CUSTOM_GetCharactersArray(ScriptingObject* self)
{
    return ResultArray(self, CachedClass(&TextScriptingClasses::uiCharInfo), &TextGeneratorOutput::m_Characters, false);
}

int32_t TextGenerator_Get_Custom_PropLineCount(ScriptingObject* self)
{
    const TextGeneratorOutput& record = GeneratorRecordOrRaise(self);
    return record.m_IsValid ? static_cast<int32_t>(record.m_Lines.size()) : 0;
}
void TextGenerator_CUSTOM_GetLinesInternal(ScriptingObject* self, ScriptingObject* lines)
{
    FillList(self, lines, CachedClass(&TextScriptingClasses::uiLineInfo), &TextGeneratorOutput::m_Lines);
}
ScriptingObject* TextGenerator_CUSTOM_GetLinesArray(ScriptingObject* self)
{
    return ResultArray(self, CachedClass(&TextScriptingClasses::uiLineInfo), &TextGeneratorOutput::m_Lines, false);
}

int32_t TextGenerator_Get_Custom_PropFontSizeUsedForBestFit(ScriptingObject* self)
{
    return GeneratorRecordOrRaise(self).m_FontSizeUsedForBestFit;
}

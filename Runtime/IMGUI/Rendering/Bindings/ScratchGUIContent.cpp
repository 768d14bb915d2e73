#include "Runtime/IMGUI/Rendering/Bindings/ScratchGUIContent.h"

#include "Runtime/IMGUI/Rendering/GUIContent.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstring>

namespace
{
constexpr const char* kNullContentMessage = "GUIContent is null. Use GUIContent.none.";

// Where the managed content keeps its text, image and tooltip, read from the runtime for the class
// last converted (a domain reload brings a new class and new offsets).
struct ContentFieldOffsets
{
    ScriptingClassPtr klass;
    uint32_t text;
    uint32_t image;
    uint32_t tooltip;
};
constinit ContentFieldOffsets g_ContentFields = {nullptr, 0, 0, 0};
constinit GUIContent g_ScratchGUIContent = {};

uint32_t FieldOffset(ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, name);
    return field != nullptr ? ScriptingFieldGetOffset(field) : 0;
}

const ContentFieldOffsets& FieldsOf(ScriptingObjectPtr content)
{
    ScriptingClassPtr klass = ScriptingObjectGetClass(content);
    if (klass != g_ContentFields.klass)
        g_ContentFields = {klass, FieldOffset(klass, "m_Text"), FieldOffset(klass, "m_Image"), FieldOffset(klass, "m_Tooltip")};
    return g_ContentFields;
}

// A field the class lacks (offset 0) reads as null.
ScriptingObjectPtr ReferenceAt(ScriptingObjectPtr object, uint32_t offset)
{
    if (offset == 0)
        return nullptr;
    ScriptingObjectPtr value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(value));
    return value;
}

void ReadString(ScriptingObjectPtr string, const uint16_t*& characters, int32_t& length)
{
    characters = string != nullptr ? ScriptingStringChars(string) : nullptr;
    length = string != nullptr ? ScriptingStringLength(string) : 0;
}
} // namespace

GUIContent* ToScratchGUIContent(ScriptingObjectPtr content)
{
    ToGUIContent(content, g_ScratchGUIContent);
    return &g_ScratchGUIContent;
}

void ToGUIContent(ScriptingObjectPtr content, GUIContent& destination)
{
    destination = GUIContent();
    if (content == nullptr)
    {
        EmitLogMessage(kNullContentMessage, 0, "", 0, kLogModeWarning, 0, 0, 0);
        return;
    }
    const ContentFieldOffsets& fields = FieldsOf(content);
    ReadString(ReferenceAt(content, fields.text), destination.text, destination.textLength);
    ReadString(ReferenceAt(content, fields.tooltip), destination.tooltip, destination.tooltipLength);
    ScriptingObjectPtr image = ReferenceAt(content, fields.image);
    destination.image = image != nullptr ? GetInstanceIDOfManagedObject(image) : 0;
}

#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

bool ColorUtility_CUSTOM_DoTryParseHtmlColor(ScriptingObject* htmlString, ColorRGBA32* color);
bool PlayerConnection_Get_Custom_PropConnected();
void PlayerConnection_CUSTOM_SendFile(ScriptingObject* remoteFilePath, ScriptingObject* data);

using namespace ObjectBindingTestSupport;

namespace
{
typedef ObjectBindingTest ColorUtilityBindingsTest;

struct HtmlColorCase
{
    const char* text;
    bool ok;
    uint8_t r, g, b, a;
};

const HtmlColorCase kHtmlColorCases[] = {
    {"#F00", true, 255, 0, 0, 255},
    {"#F008", true, 255, 0, 0, 136},
    {"#ff000080", true, 255, 0, 0, 128},
    {"#FF0000", true, 255, 0, 0, 255},
    {"#1a2B3c", true, 0x1a, 0x2b, 0x3c, 255},
    {"RED", true, 255, 0, 0, 255},
    {"Red", true, 255, 0, 0, 255},
    {"red", true, 255, 0, 0, 255},
    {"MAGENTA", true, 255, 0, 255, 255},
    {"grey", true, 128, 128, 128, 255},
    {"gray", false, 255, 255, 255, 255},
    {" red", false, 255, 255, 255, 255},
    {"red ", false, 255, 255, 255, 255},
    {"#12345", false, 255, 255, 255, 255},
    {"#1234567", false, 255, 255, 255, 255},
    {"#", false, 255, 255, 255, 255},
    {"#GG0000", false, 255, 255, 255, 255},
    {"#FF00000000", false, 255, 255, 255, 255},
    {"", false, 255, 255, 255, 255},
};

TEST_F(ColorUtilityBindingsTest, HtmlColorTextParsesOrGivesOpaqueWhite)
{
    for (const HtmlColorCase& c : kHtmlColorCases)
    {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        ColorRGBA32 color(1, 2, 3, 4);
        EXPECT_EQ(c.ok, ColorUtility_CUSTOM_DoTryParseHtmlColor(ScriptingStringNew(c.text), &color));
        EXPECT_EQ(c.r, color.r);
        EXPECT_EQ(c.g, color.g);
        EXPECT_EQ(c.b, color.b);
        EXPECT_EQ(c.a, color.a);
    }
    ColorRGBA32 color(1, 2, 3, 4);
    EXPECT_FALSE(ColorUtility_CUSTOM_DoTryParseHtmlColor(nullptr, &color)) << "a null string is the empty text";
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255).GetUInt32(), color.GetUInt32());
}

TEST_F(ColorUtilityBindingsTest, ScriptsParseThroughTheManagedClassAndThePlayerIsNeverConnected)
{
    ScriptingObjectPtr exception = nullptr;
    CallTestStatic("ColorUtilityBindingChecks", "TryParseHtmlStringGivesTheBytesOver255", 0,
                   [](ManagedArgumentList&) {}, &exception);
    ManagedExceptionInfo info;
    if (exception != nullptr)
        ExtractExceptionInfo(exception, info);
    EXPECT_EQ(nullptr, exception) << info.message;

    PlayerConnection_CUSTOM_SendFile(ScriptingStringNew("file.txt"), nullptr);
    EXPECT_FALSE(PlayerConnection_Get_Custom_PropConnected());
}
} // namespace

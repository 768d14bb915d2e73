// A skin's styles looked up by name under the real scripting runtime, with the GUI module's natives
// registered for the styles (the scripts in Testing/GUISkinScripts.cs).

#include "Runtime/IMGUI/Rendering/IMGUIModule.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;

namespace
{
class GUISkinTest : public ObjectBindingTest
{
protected:
    // The styles' natives, once for the program: nothing else here calls them.
    static void SetUpTestSuite() { RegisterIMGUIBindings(); }

    static std::string Call(const char* method)
    {
        return CallTestString("GUISkinChecks", method, 0, [](ManagedArgumentList&) {});
    }
};

// Every built-in name finds its own slot in any case; a custom name the first custom style of that
// name, in any case; a built-in name the built-in style before a custom one of the same name; a
// missing name or none nothing. FindStyle logs nothing.
TEST_F(GUISkinTest, StylesAreFoundByTheirNamesBuiltInFirst)
{
    DeliveredLogCapture log;
    EXPECT_EQ("20 first first built-in True True", Call("StylesByName"));
    EXPECT_TRUE(DeliveredLogCapture::Entries().empty());
}

// GetStyle of a name the skin does not have logs a warning each time and answers a new style of its
// own each time.
TEST_F(GUISkinTest, AMissingStyleIsLoggedAndADefaultStyleOfItsOwnAnswers)
{
    DeliveredLogCapture log;
    EXPECT_EQ("True '' False 0 False False", Call("MissingStyle"));
    const std::string message = "The GUISkin 'Hud' has no style named 'Missing'; a default style is used instead.";
    const std::vector<DeliveredLogEntry>& entries = DeliveredLogCapture::Entries();
    ASSERT_EQ(2u, entries.size());
    for (const DeliveredLogEntry& entry : entries)
    {
        EXPECT_EQ(message, entry.messageAndStackTrace.substr(0, message.size()));
        EXPECT_EQ(kLogTypeWarning, LogTypeForMode(entry.mode));
    }
}
// A style's name where a style goes finds the current skin's style as GetStyle does: the built-in
// button and the custom title by name in any case, the title of the skin made current after; a name
// the skin lacks is logged as GetStyle logs it, with a new style of its own.
TEST_F(GUISkinTest, AStylesNameIsTheCurrentSkinsStyleOfThatName)
{
    DeliveredLogCapture log;
    EXPECT_EQ("True True True '' False", Call("StylesFromTheirNames"));
    const std::string message = "The GUISkin 'Menu' has no style named 'Missing'; a default style is used instead.";
    // Making a skin current without the player's fonts logs that too; only the lookups count.
    int missing = 0;
    for (const DeliveredLogEntry& entry : DeliveredLogCapture::Entries())
    {
        EXPECT_EQ(std::string::npos, entry.messageAndStackTrace.find("'Hud' has no style")) << entry.messageAndStackTrace;
        missing += entry.messageAndStackTrace.compare(0, message.size(), message) == 0 ? 1 : 0;
    }
    EXPECT_EQ(1, missing);
}
} // namespace

#include "Runtime/Input/Events/InputEvent.h"

#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
InputEvent KeyEvent(uint16_t keyCode, uint16_t character, uint32_t modifiers)
{
    InputEvent event(0);
    event.type = InputEvent::kKeyDown;
    event.keyCode = keyCode;
    event.character = character;
    event.modifiers = modifiers;
    return event;
}

std::string PrintOf(const InputEvent& event)
{
    ConsoleCapture capture;
    event.DebugPrint();
    return capture.Output();
}
} // namespace

TEST(InputEvent, ANewRecordIsIgnoredAndEmpty)
{
    InputEvent event(3);
    EXPECT_EQ(InputEvent::kIgnore, event.type);
    EXPECT_EQ(3, event.displayIndex);
    EXPECT_EQ(nullptr, event.commandName);
    EXPECT_EQ(0u, event.modifiers);
    EXPECT_EQ(0, event.clickCount);
    EXPECT_FALSE(event.keyRepeat);
}

TEST(InputEvent, CopiesOwnTheirCommandNames)
{
    InputEvent command = InputEvent::MakeCommandEvent("Copy", false);
    EXPECT_EQ(InputEvent::kValidateCommand, command.type);
    EXPECT_EQ(0, command.displayIndex);
    EXPECT_EQ(0.0f, command.mousePosition[0]);
    ASSERT_NE(nullptr, command.commandName);
    EXPECT_STREQ("Copy", command.commandName);
    InputEvent execute = InputEvent::MakeCommandEvent("Paste", true);
    EXPECT_EQ(InputEvent::kExecuteCommand, execute.type);

    InputEvent copy(command);
    ASSERT_NE(nullptr, copy.commandName);
    EXPECT_NE(command.commandName, copy.commandName);
    EXPECT_STREQ("Copy", copy.commandName);

    // Onto a record with a name: from one without, the name goes; from one with, a fresh copy.
    InputEvent plain(1);
    copy.CopyFrom(plain);
    EXPECT_EQ(nullptr, copy.commandName);
    EXPECT_EQ(1, copy.displayIndex);
    copy.CopyFrom(execute);
    ASSERT_NE(nullptr, copy.commandName);
    EXPECT_NE(execute.commandName, copy.commandName);
    EXPECT_STREQ("Paste", copy.commandName);
    copy.ReleaseBuffers();
    EXPECT_EQ(nullptr, copy.commandName);
    command.ReleaseBuffers();
    execute.ReleaseBuffers();
}

TEST(InputEvent, NormalizingKeyEvents)
{
    const struct
    {
        uint16_t keyCode;
        uint16_t character;
        uint32_t modifiers;
        uint16_t character2;
        uint32_t modifiers2;
    } cases[] = {
        {97, 'a', InputEvent::Control, 0, InputEvent::Control},
        {273, 'x', 0, 0, InputEvent::FunctionKey},
        {277, 'i', InputEvent::Shift, 'i', InputEvent::Shift},
        {271, 13, InputEvent::FunctionKey, 10, 0},
        {8, 8, 0, 0, InputEvent::FunctionKey},
        {127, 127, 0, 0, InputEvent::FunctionKey},
        {296, 0, 0, 0, InputEvent::FunctionKey},
        {297, 13, 0, 10, 0},
        {256, '0', InputEvent::FunctionKey | InputEvent::Shift, '0', InputEvent::Shift},
        {13, 13, 0, 10, 0},
        // The limits of the keypad's range and of the function keys' ranges on both sides.
        {255, 13, InputEvent::FunctionKey, 10, InputEvent::FunctionKey},
        {272, '=', InputEvent::FunctionKey, '=', 0},
        {276, 'x', 0, 0, InputEvent::FunctionKey},
        {278, 'x', 0, 0, InputEvent::FunctionKey},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.keyCode);
        InputEvent event = KeyEvent(c.keyCode, c.character, c.modifiers);
        event.NormalizeKeyEvent();
        EXPECT_EQ(c.character2, event.character);
        EXPECT_EQ(c.modifiers2, event.modifiers);
    }
}

TEST(InputEvent, DebugPrintWritesTheExactText)
{
    EXPECT_EQ("Event: kIgnore for display 2\n  Mod: none \n", PrintOf(InputEvent(2)));

    InputEvent down(0);
    down.type = InputEvent::kMouseDown;
    down.mousePosition[0] = 1.5f;
    down.mousePosition[1] = 2.0f;
    down.delta[0] = -1.0f;
    down.button = 1;
    down.clickCount = 2;
    down.modifiers = InputEvent::Shift | InputEvent::FunctionKey;
    EXPECT_EQ("Event: kMouseDown for display 0\n"
              "  Pos (1.500000, 2.000000) \t   Delta: (-1.000000, 0.000000)\n"
              "  Button: 1  Click count: 2  Mod: shift fkey \n",
              PrintOf(down));

    InputEvent scroll(1);
    scroll.type = InputEvent::kScrollWheel;
    scroll.character = 'q';
    scroll.keyCode = 113;
    scroll.keyRepeat = true;
    scroll.modifiers = 0x7F;
    EXPECT_EQ("Event: kScrollWheel for display 1\n  character: 'q'\n  keycode: '113'\n  keyRepeat: true\n"
              "  Mod: shift ctrl alt cmd num capslock fkey \n",
              PrintOf(scroll));

    InputEvent key(0);
    key.type = InputEvent::kKeyUp;
    key.character = 9;
    EXPECT_EQ("Event: kKeyUp for display 0\n  character: code 9\n  keycode: '0'\n  keyRepeat: false\n  Mod: none \n",
              PrintOf(key));

    InputEvent odd(0);
    odd.type = -1;
    EXPECT_EQ("Event: <unknown> for display 0\n  Mod: none \n", PrintOf(odd));
    odd.type = 16;
    EXPECT_EQ("Event: <unknown> for display 0\n  Mod: none \n", PrintOf(odd));
    odd.type = InputEvent::kContextClick;
    EXPECT_EQ("Event: kContextClick for display 0\n  Mod: none \n", PrintOf(odd));
}

TEST(InputEventQueue, PushesDeepCopiesAndDropsTypesElevenAndSixteen)
{
    InputEventQueue queue;
    for (int32_t type : {11, 16})
    {
        InputEvent event(0);
        event.type = type;
        queue.PushEvent(event);
    }
    EXPECT_EQ(0, queue.Count());
    for (int32_t type : {0, 12, 15, 17, 100})
    {
        InputEvent event(0);
        event.type = type;
        queue.PushEvent(event);
    }
    EXPECT_EQ(5, queue.Count());
    queue.Clear();
    EXPECT_EQ(0, queue.Count());

    InputEvent command = InputEvent::MakeCommandEvent("SelectAll", true);
    queue.PushEvent(command);
    command.commandName[0] = 'X';
    command.ReleaseBuffers();
    ASSERT_EQ(1, queue.Count());
    EXPECT_STREQ("SelectAll", queue.GetEvent(0).commandName);

    InputEvent out(5);
    EXPECT_TRUE(queue.PopEvent(out));
    EXPECT_STREQ("SelectAll", out.commandName);
    EXPECT_EQ(0, out.displayIndex);
    EXPECT_EQ(0, queue.Count());
    out.type = InputEvent::kMouseUp;
    EXPECT_FALSE(queue.PopEvent(out));
    EXPECT_EQ(InputEvent::kMouseUp, out.type);
    out.ReleaseBuffers();
}

TEST(InputEventQueue, DeletingNotedIndicesFromTheTopKeepsTheOthersInOrder)
{
    InputEventQueue queue;
    for (int i = 0; i < 6; ++i)
    {
        InputEvent event = InputEvent::MakeCommandEvent(std::to_string(i).c_str(), false);
        event.displayIndex = i % 2;
        queue.PushEvent(event);
        event.ReleaseBuffers();
    }
    InputEvent* last = queue.FindLastEventForDisplay(1);
    ASSERT_NE(nullptr, last);
    EXPECT_STREQ("5", last->commandName);
    EXPECT_EQ(nullptr, queue.FindLastEventForDisplay(2));
    for (int index : {4, 2, 1})
        queue.DeleteEvent(index);
    ASSERT_EQ(3, queue.Count());
    EXPECT_STREQ("0", queue.GetEvent(0).commandName);
    EXPECT_STREQ("3", queue.GetEvent(1).commandName);
    EXPECT_STREQ("5", queue.GetEvent(2).commandName);
    last = queue.FindLastEventForDisplay(0);
    ASSERT_NE(nullptr, last);
    EXPECT_STREQ("0", last->commandName);
}

TEST(InputEventQueue, TheProcessQueueExistsAfterTheRuntimeInitialisation)
{
    ExecuteRuntimeInitializations();
    InputEventQueue* queue = GetInputEventQueue();
    ASSERT_NE(nullptr, queue);
    EXPECT_EQ(queue, GetInputEventQueue());
}

namespace
{
bool g_StoredTextFieldInput = false;
bool ReadStoredTextFieldInput() { return g_StoredTextFieldInput; }
void StoreTextFieldInput(bool value) { g_StoredTextFieldInput = value; }
} // namespace

TEST(InputEvent, TheTextFieldInputFlagGoesThroughTheInstalledPairAndIsFalseWithoutIt)
{
    SetTextFieldInputHooks({});
    SetTextFieldInput(true);
    EXPECT_FALSE(GetTextFieldInput());

    SetTextFieldInputHooks({&ReadStoredTextFieldInput, &StoreTextFieldInput});
    SetTextFieldInput(true);
    EXPECT_TRUE(g_StoredTextFieldInput);
    EXPECT_TRUE(GetTextFieldInput());
    g_StoredTextFieldInput = false;
    EXPECT_FALSE(GetTextFieldInput());
    SetTextFieldInputHooks({});
}

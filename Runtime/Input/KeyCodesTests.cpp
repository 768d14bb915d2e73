#include "Runtime/Input/KeyCodes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(KeyCodes, NamesTurnIntoTheirCodesByExactBytes)
{
    const struct
    {
        const char* name;
        int code;
    } cases[] = {
        {"space", 32},          {"Space", 0},          {"", 0},
        {"mouse 6", 329},       {"joystick button 19", 349}, {"joystick 11 button 19", 569},
        {"joystick 12 button 0", 0}, {"space ", 0},    {" space", 0},
        {"backspace", 8},       {"tab", 9},            {"clear", 12},
        {"return", 13},         {"pause", 19},         {"escape", 27},
        {"!", 33},              {"\"", 34},            {"\\", 92},
        {"`", 96},              {"a", 97},             {"z", 122},
        {"A", 0},               {"%", 0},              {"{", 0},
        {"delete", 127},        {"world 0", 160},      {"world 95", 255},
        {"world 96", 0},        {"[0]", 256},          {"[9]", 265},
        {"[.]", 266},           {"[+]", 270},          {"enter", 271},
        {"equals", 272},        {"up", 273},           {"page down", 281},
        {"f1", 282},            {"f15", 296},          {"f16", 0},
        {"numlock", 300},       {"left super", 311},   {"right super", 312},
        {"alt gr", 313},        {"undo", 322},         {"mouse 0", 323},
        {"mouse 7", 0},         {"joystick button 0", 330}, {"joystick 1 button 0", 350},
        {"joystick 2 button 5", 375}, {"joystick 11 button 20", 0}, {"joystick 0 button 0", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.code, KeyNameToCode(c.name));
    }
}

TEST(KeyCodes, CodesTurnIntoTheirNames)
{
    const struct
    {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0, ""},     {7, ""},          {10, ""},        {65, ""},          {90, ""},       {97, "a"},
        {37, ""},    {126, ""},        {123, ""},       {128, ""},         {159, ""},      {160, "world 0"},
        {271, "enter"}, {297, ""},     {299, ""},       {300, "numlock"},  {301, "caps lock"}, {310, "left cmd"},
        {316, "print screen"}, {329, "mouse 6"}, {349, "joystick button 19"}, {350, "joystick 1 button 0"},
        {369, "joystick 1 button 19"}, {370, "joystick 2 button 0"}, {569, "joystick 11 button 19"}, {570, ""},
        {100000, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(std::string(c.name), KeyCodeToName(c.code));
    }
}

TEST(KeyCodes, EveryNamedCodeRoundTripsAndEveryNameIsUnique)
{
    std::set<std::string> seen;
    int named = 0;
    for (uint32_t code = 0; code < kKeyCodeCount; ++code)
    {
        const std::string name = KeyCodeToName(code);
        if (name.empty())
            continue;
        ++named;
        EXPECT_TRUE(seen.insert(name).second) << name;
        EXPECT_EQ(static_cast<int>(code), KeyNameToCode(name.c_str())) << name;
    }
    // 8 specials, 94 printable less 1 + 26 + 4 unnamed, 96 world keys, 57 - 3 from 266 to 322, and
    // 7 + 20 + 220 buttons.
    EXPECT_EQ(8 + (94 - 31) + 96 + 10 + (57 - 3) + 247, named);
}

TEST(KeyCodes, JoystickButtonsByNumber)
{
    EXPECT_EQ(333, JoystickButtonToKeyCode(0, 3));
    EXPECT_EQ(375, JoystickButtonToKeyCode(2, 5));
    EXPECT_EQ(0, JoystickButtonToKeyCode(1, 20));
    EXPECT_EQ(0, JoystickButtonToKeyCode(12, 0));
    EXPECT_EQ(0, JoystickButtonToKeyCode(0, -1));
    EXPECT_EQ(569, JoystickButtonToKeyCode(11, 19));
}

TEST(KeyCodes, BuildingTwiceLeavesTheLookupAsItWas)
{
    BuildKeyNameMap();
    ASSERT_TRUE(IsKeyNameMapBuilt());
    BuildKeyNameMap();
    EXPECT_EQ(32, KeyNameToCode("space"));
    EXPECT_EQ(271, KeyNameToCode("enter"));
    ReleaseKeyNameMap();
    EXPECT_FALSE(IsKeyNameMapBuilt());
    // A lookup without the class initialisation builds the lookup itself.
    EXPECT_EQ(308, KeyNameToCode("left alt"));
    EXPECT_TRUE(IsKeyNameMapBuilt());
}

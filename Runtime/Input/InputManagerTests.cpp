#include "Runtime/Input/InputManager.h"

#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const bool g_InputClassHooksForTests = (AddCoreClassHookInstallerForTests(&InputManager::InstallClassHooks), true);

InputManager* NewInputManager()
{
    return static_cast<InputManager*>(
        Object::CreateByFactory(&g_InputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

void SetText(InlineString& target, const char* text)
{
    target = InlineString(text, strlen(text), kMemInput);
}

void WriteManagerFunction(StreamedBinaryWriter& writer, void* object)
{
    static_cast<InputManager*>(object)->SerializeWrite(writer);
}
void ReadManagerFunction(StreamedBinaryReader& reader, void* object)
{
    static_cast<InputManager*>(object)->SerializeRead(reader);
}
}

TEST(InputManager, StoresOnlyTheAxesWithTheNegativeButtonsFirst)
{
    InputManager* manager = NewInputManager();
    ASSERT_NE(nullptr, manager);
    TypeTree tree(kMemTypeTree);
    tree.Reset();
    {
        TypeTreeGenerator generator(tree, 0, manager, sizeof(InputManager));
        manager->SerializeTypeTree(generator);
    }
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("InputManager", root.Type());
    EXPECT_EQ(2, root.GetNode().m_Version);
    TypeTreeIterator axes = root.FirstChild();
    ASSERT_FALSE(axes.IsNull());
    EXPECT_STREQ("m_Axes", axes.Name());
    EXPECT_STREQ("vector", axes.Type());
    EXPECT_TRUE(axes.NextSibling().IsNull());
    TypeTreeIterator data = axes.FirstChild().FirstChild().NextSibling();
    ASSERT_FALSE(data.IsNull());
    EXPECT_STREQ("InputAxis", data.Type());
    EXPECT_EQ(3, data.GetNode().m_Version);
    const char* const names[] = {"m_Name",       "descriptiveName", "descriptiveNegativeName", "negativeButton",
                                 "positiveButton", "altNegativeButton", "altPositiveButton",    "gravity",
                                 "dead",         "sensitivity",     "snap",                    "invert",
                                 "type",         "axis",            "joyNum"};
    TypeTreeIterator field = data.FirstChild();
    for (const char* name : names)
    {
        ASSERT_FALSE(field.IsNull()) << name;
        EXPECT_STREQ(name, field.Name());
        field = field.NextSibling();
    }
    EXPECT_TRUE(field.IsNull());
    DestroyObjectNow(manager);
}

TEST(InputManager, AxesRoundTripThroughTheStreamedForm)
{
    InputManager* manager = NewInputManager();
    ASSERT_NE(nullptr, manager);
    InputAxis axis;
    SetText(axis.m_Name, "Horizontal");
    SetText(axis.negativeButton, "left");
    SetText(axis.positiveButton, "right");
    SetText(axis.altNegativeButton, "a");
    SetText(axis.altPositiveButton, "d");
    axis.gravity = 3.0f;
    axis.dead = 0.25f;
    axis.sensitivity = 2.0f;
    axis.snap = true;
    axis.type = 2;
    axis.axis = 5;
    axis.joyNum = 3;
    manager->GetAxes().push_back(axis);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteSerializedDataToVector(manager, &WriteManagerFunction, bytes, 0));
    // Count, then "Horizontal" (4 + 10 + 2 pad), two empty names, "left", "right" (4 + 5 + 3 pad),
    // "a", "d", three floats, two flags and their pad, three ints.
    ASSERT_EQ(92u, bytes.size());
    uint32_t nameLength = 0;
    memcpy(&nameLength, bytes.data() + 4, 4);
    EXPECT_EQ(10u, nameLength);
    EXPECT_EQ(0, memcmp(bytes.data() + 4 + 16 + 8 + 4, "left", 4));
    float gravity = 0.0f;
    memcpy(&gravity, bytes.data() + 64, 4);
    EXPECT_EQ(3.0f, gravity);

    InputManager* read = NewInputManager();
    ASSERT_TRUE(ReadSerializedDataFromVector(read, &ReadManagerFunction, bytes, 0, kMemInput));
    ASSERT_EQ(1u, read->GetAxes().size());
    const InputAxis& got = read->GetAxes()[0];
    EXPECT_STREQ("Horizontal", got.m_Name.c_str());
    EXPECT_STREQ("left", got.negativeButton.c_str());
    EXPECT_STREQ("right", got.positiveButton.c_str());
    EXPECT_STREQ("a", got.altNegativeButton.c_str());
    EXPECT_STREQ("d", got.altPositiveButton.c_str());
    EXPECT_EQ(0.25f, got.dead);
    EXPECT_EQ(2.0f, got.sensitivity);
    EXPECT_TRUE(got.snap);
    EXPECT_FALSE(got.invert);
    EXPECT_EQ(2, got.type);
    EXPECT_EQ(5, got.axis);
    EXPECT_EQ(3, got.joyNum);
    DestroyObjectNow(manager);
    DestroyObjectNow(read);
}

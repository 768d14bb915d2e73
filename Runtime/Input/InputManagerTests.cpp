#include "Runtime/Input/InputManager.h"

#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

#include "Runtime/Utilities/StringUtilities.h"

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

void WriteManagerFunction(StreamedBinaryWriter& writer, void* object)
{
    static_cast<InputManager*>(object)->SerializeWrite(writer);
}
void ReadManagerFunction(StreamedBinaryReader& reader, void* object)
{
    static_cast<InputManager*>(object)->SerializeRead(reader);
}

} // namespace

class InputManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = NewInputManager();
        ASSERT_NE(nullptr, m_Manager);
    }
    void TearDown() override
    {
        if (m_Manager != nullptr)
            DestroyObjectNow(m_Manager);
    }
    InputManager* m_Manager = nullptr;
};

namespace
{
} // namespace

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
    manager->GetAxes().clear();
    InputAxis axis("Horizontal");
    axis.negativeButton = KeyNameToCode("left");
    axis.positiveButton = KeyNameToCode("right");
    axis.altNegativeButton = KeyNameToCode("a");
    axis.altPositiveButton = KeyNameToCode("d");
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
    EXPECT_EQ(HashString("Horizontal"), got.nameHash);
    EXPECT_EQ(276, got.negativeButton);
    EXPECT_EQ(275, got.positiveButton);
    EXPECT_EQ(97, got.altNegativeButton);
    EXPECT_EQ(100, got.altPositiveButton);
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

TEST_F(InputManagerTest, AKeyDownAndUpWithinOneFrameCountsForThatFrameOnly)
{
    m_Manager->SetKeyState(97, true);
    m_Manager->SetKeyState(97, false);
    EXPECT_TRUE(m_Manager->GetKey(97));
    EXPECT_TRUE(m_Manager->GetKeyDown(97));
    EXPECT_TRUE(m_Manager->GetKeyUp(97));
    EXPECT_TRUE(m_Manager->GetAnyKey());
    EXPECT_TRUE(m_Manager->GetAnyKeyDown());
    m_Manager->InputEndFrame();
    EXPECT_FALSE(m_Manager->GetKey(97));
    EXPECT_FALSE(m_Manager->GetKeyDown(97));
    EXPECT_FALSE(m_Manager->GetKeyUp(97));
    EXPECT_FALSE(m_Manager->GetAnyKey());
}

TEST_F(InputManagerTest, RepeatedDownsAndUnheldUpsSetNoNewBits)
{
    m_Manager->SetKeyState(32, true);
    m_Manager->InputEndFrame();
    m_Manager->SetKeyState(32, true);
    EXPECT_TRUE(m_Manager->GetKey(32));
    EXPECT_FALSE(m_Manager->GetKeyDown(32));
    EXPECT_TRUE(m_Manager->GetAnyKey());
    EXPECT_FALSE(m_Manager->GetAnyKeyDown());
    m_Manager->SetKeyState(33, false);
    EXPECT_FALSE(m_Manager->GetKeyUp(33));
    // Codes beyond the arrays are ignored.
    m_Manager->SetKeyState(570, true);
    EXPECT_FALSE(m_Manager->GetKey(570));
    EXPECT_FALSE(m_Manager->GetKeyDown(570));
}

TEST_F(InputManagerTest, MouseButtonsAreTheirKeyCodes)
{
    m_Manager->SetKeyState(323 + 6, true);
    EXPECT_TRUE(m_Manager->GetMouseButton(6));
    EXPECT_TRUE(m_Manager->GetMouseButtonDown(6));
    EXPECT_FALSE(m_Manager->GetMouseButton(5));
    m_Manager->SetKeyState(323 + 6, false);
    EXPECT_TRUE(m_Manager->GetMouseButtonUp(6));
}

TEST_F(InputManagerTest, TheFirstKeyDownSkipsTheAnyJoystickButtons)
{
    int key = -7;
    EXPECT_FALSE(m_Manager->FindKeyDownThisFrame(key));
    EXPECT_EQ(-7, key);
    m_Manager->SetKeyState(331, true);
    m_Manager->SetKeyState(371, true);
    ASSERT_TRUE(m_Manager->FindKeyDownThisFrame(key));
    EXPECT_EQ(371, key);
    m_Manager->SetKeyState(329, true);
    ASSERT_TRUE(m_Manager->FindKeyDownThisFrame(key));
    EXPECT_EQ(329, key);
    m_Manager->InputEndFrame();
    m_Manager->SetKeyState(569, true);
    ASSERT_TRUE(m_Manager->FindKeyDownThisFrame(key));
    EXPECT_EQ(569, key);
}

TEST_F(InputManagerTest, RowZeroTakesTheLargestMagnitudeOfTheJoysticks)
{
    const struct
    {
        int a;
        float aValue;
        int b;
        float bValue;
        float combined;
    } cases[] = {
        {2, 0.5f, 5, -0.8f, -0.8f},
        {2, 0.5f, 3, -0.5f, 0.5f},
        {3, -0.5f, 2, 0.5f, 0.5f},
        {11, -0.25f, 1, 0.0f, -0.25f},
    };
    for (const auto& c : cases)
    {
        m_Manager->ResetAxes();
        m_Manager->SetJoystickPosition(0, 4, 0.9f);
        m_Manager->SetJoystickPosition(c.a, 4, c.aValue);
        m_Manager->SetJoystickPosition(c.b, 4, c.bValue);
        m_Manager->ProcessInput(0.0f);
        EXPECT_EQ(c.combined, m_Manager->GetJoystickPosition(0, 4)) << c.a << " " << c.b;
        EXPECT_EQ(0.0f, m_Manager->GetJoystickPosition(0, 3));
    }
    // Outside the table: nothing written, 0 read.
    m_Manager->SetJoystickPosition(12, 0, 1.0f);
    m_Manager->SetJoystickPosition(1, 28, 1.0f);
    m_Manager->SetJoystickPosition(-1, 0, 1.0f);
    EXPECT_EQ(0.0f, m_Manager->GetJoystickPosition(12, 0));
    EXPECT_EQ(0.0f, m_Manager->GetJoystickPosition(1, 28));
    EXPECT_EQ(0.0f, m_Manager->GetJoystickPosition(1, -1));
}

TEST_F(InputManagerTest, EndFrameClearsOnlyWhatLastsOneFrame)
{
    m_Manager->SetKeyState(100, true);
    m_Manager->mouseDelta[0] = 3.0f;
    m_Manager->mouseScrollDelta[1] = 1.0f;
    m_Manager->mousePosition[0] = 12.0f;
    m_Manager->inputString = "typed";
    m_Manager->compositionString = "ime";
    m_Manager->SetJoystickPosition(1, 0, 0.5f);
    m_Manager->InputEndFrame();
    EXPECT_TRUE(m_Manager->GetKey(100));
    EXPECT_FALSE(m_Manager->GetKeyDown(100));
    EXPECT_EQ(0.0f, m_Manager->mouseDelta[0]);
    EXPECT_EQ(0.0f, m_Manager->mouseScrollDelta[1]);
    EXPECT_EQ(12.0f, m_Manager->mousePosition[0]);
    EXPECT_TRUE(m_Manager->inputString.empty());
    EXPECT_STREQ("ime", m_Manager->compositionString.c_str());
    EXPECT_EQ(0.5f, m_Manager->GetJoystickPosition(1, 0));
}

TEST_F(InputManagerTest, ResetAxesDropsHeldKeysUntilTheirNextDown)
{
    m_Manager->SetKeyState(275, true);
    m_Manager->ProcessInput(1.0f / 60.0f);
    m_Manager->SetJoystickPosition(3, 2, 0.7f);
    m_Manager->mouseDelta[1] = 2.0f;
    m_Manager->mousePosition[1] = 40.0f;
    ASSERT_NE(0.0f, m_Manager->GetAxis("Horizontal"));
    m_Manager->ResetAxes();
    EXPECT_FALSE(m_Manager->GetKey(275));
    EXPECT_EQ(0.0f, m_Manager->GetAxis("Horizontal"));
    EXPECT_EQ(0.0f, m_Manager->GetAxisRaw("Horizontal"));
    EXPECT_EQ(0.0f, m_Manager->GetJoystickPosition(3, 2));
    EXPECT_EQ(0.0f, m_Manager->mouseDelta[1]);
    EXPECT_EQ(40.0f, m_Manager->mousePosition[1]);
    m_Manager->SetKeyState(275, true);
    EXPECT_TRUE(m_Manager->GetKeyDown(275));
}

TEST_F(InputManagerTest, ResetToDefaultsLeavesTheEighteenDefaultAxes)
{
    m_Manager->GetAxes().clear();
    m_Manager->GetAxes().push_back(InputAxis("Custom"));
    m_Manager->compositionString = "ime";
    m_Manager->inputString = "kept";
    m_Manager->ResetToDefaults();
    ASSERT_EQ(18u, m_Manager->GetAxes().size());
    EXPECT_STREQ("Horizontal", m_Manager->GetAxes()[0].m_Name.c_str());
    EXPECT_STREQ("Cancel", m_Manager->GetAxes()[17].m_Name.c_str());
    EXPECT_TRUE(m_Manager->compositionString.empty());
    EXPECT_STREQ("kept", m_Manager->inputString.c_str());
}

TEST_F(InputManagerTest, QuitRequestAndCancelMoveBothFlags)
{
    EXPECT_FALSE(m_Manager->QuitRequested());
    EXPECT_FALSE(m_Manager->ShouldQuit());
    m_Manager->RequestQuit();
    EXPECT_TRUE(m_Manager->QuitRequested());
    EXPECT_TRUE(m_Manager->ShouldQuit());
    m_Manager->CancelQuit();
    EXPECT_FALSE(m_Manager->QuitRequested());
    EXPECT_FALSE(m_Manager->ShouldQuit());
}

TEST_F(InputManagerTest, ConstructionSetsTheDocumentedState)
{
    EXPECT_TRUE(m_Manager->eatKeyPressOnTextFieldFocus);
    EXPECT_TRUE(m_Manager->simulateMouseWithTouches);
    EXPECT_FALSE(m_Manager->textFieldInput);
    EXPECT_FALSE(m_Manager->imeIsSelected);
    EXPECT_EQ(0, m_Manager->imeCompositionMode);
    ASSERT_EQ(12u, m_Manager->GetJoystickRows().size());
    for (const dynamic_array<float>& row : m_Manager->GetJoystickRows())
        EXPECT_EQ(28u, row.size());
    EXPECT_EQ(18u, m_Manager->GetAxes().size());
    EXPECT_FALSE(m_Manager->GetAnyKey());
}

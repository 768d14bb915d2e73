#include "Runtime/Input/InputManager.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include "Runtime/Utilities/StringUtilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
const float kFrame = 1.0f / 60.0f;

InputManager* NewAxisTestManager()
{
    return static_cast<InputManager*>(
        Object::CreateByFactory(&g_InputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

} // namespace

class InputAxisTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = NewAxisTestManager();
        ASSERT_NE(nullptr, m_Manager);
    }
    void TearDown() override
    {
        if (m_Manager != nullptr)
            DestroyObjectNow(m_Manager);
    }
    // One frame at 60 per second: the platform's keys, the axes, then the end of the frame.
    void Frame()
    {
        m_Manager->ProcessInput(kFrame);
    }
    InputManager* m_Manager = nullptr;
};

namespace
{

struct StoredNode
{
    int depth;
    std::string name;
    std::string type;
    int32_t size;
    uint32_t flags;
    int version;
    bool isArray;
};

void AppendStringNodes(std::vector<StoredNode>& nodes, int depth, const char* name)
{
    nodes.push_back({depth, name, "string", -1, 0x8000, 1, false});
    nodes.push_back({depth + 1, "Array", "Array", -1, 0x4001, 1, true});
    nodes.push_back({depth + 2, "size", "int", 4, 0x1, 1, false});
    nodes.push_back({depth + 2, "data", "char", 1, 0x1, 1, false});
}

std::vector<StoredNode> NodesOf(const TypeTree& tree)
{
    std::vector<StoredNode> nodes;
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeNode& node = tree.GetNode(i);
        TypeTreeIterator it(&tree, i);
        nodes.push_back({node.m_Depth, it.Name(), it.Type(), node.m_ByteSize, node.m_MetaFlag, node.m_Version,
                         node.m_IsArray != 0});
    }
    return nodes;
}

std::string Describe(const StoredNode& n)
{
    char text[160];
    snprintf(text, sizeof(text), "%d %s %s size %d flags 0x%x version %d%s", n.depth, n.name.c_str(), n.type.c_str(),
             n.size, n.flags, n.version, n.isArray ? " array" : "");
    return text;
}

// The manager stored by the file writer, its tree's root version set to the version asked for, read
// back by name in the file's byte order.
bool ReadStoredManager(InputManager& source, InputManager& target, int version, bool bigEndian)
{
    SerializedFileWriter writer;
    writer.SetBigEndian(bigEndian);
    const int index = writer.AddObject(2, g_InputManagerClassRecord.classID, source);
    SerializedFileWriterObject& object = writer.GetObject(index);
    SerializedFileWriterType& type = writer.GetType(object.typeIndex);
    type.tree.GetNode(0).m_Version = static_cast<int16_t>(version);
    const dynamic_array<uint8_t>& data = bigEndian ? object.swappedData : object.nativeData;
    MemoryCacheReader cache(data);
    return SafeReadObject(target, type.tree.Root(), cache, 0, static_cast<uint32_t>(data.size()),
                          bigEndian ? static_cast<uint32_t>(kTransferFlagSwapEndian) : 0u);
}

std::vector<std::string> AxisNames(const InputManager& manager)
{
    std::vector<std::string> names;
    for (const InputAxis& axis : manager.GetAxes())
        names.push_back(axis.m_Name.c_str());
    return names;
}
} // namespace

TEST_F(InputAxisTest, AHeldKeyMovesHorizontalAtSixtyFramesASecond)
{
    m_Manager->SetKeyState(275, true);
    Frame();
    EXPECT_FLOAT_EQ(0.05f, m_Manager->GetAxis("Horizontal"));
    EXPECT_EQ(1.0f, m_Manager->GetAxisRaw("Horizontal"));
    for (int frame = 1; frame < 20; ++frame)
        Frame();
    EXPECT_EQ(1.0f, m_Manager->GetAxis("Horizontal"));
    Frame();
    EXPECT_EQ(1.0f, m_Manager->GetAxis("Horizontal"));
    m_Manager->SetKeyState(275, false);
    m_Manager->InputEndFrame();
    float previous = 1.0f;
    int frames = 0;
    while (m_Manager->GetAxis("Horizontal") > 0.0f && frames < 40)
    {
        Frame();
        const float now = m_Manager->GetAxis("Horizontal");
        EXPECT_NEAR(std::max(previous - 0.05f, 0.0f), now, 1e-5f);
        EXPECT_EQ(0.0f, m_Manager->GetAxisRaw("Horizontal"));
        previous = now;
        ++frames;
    }
    EXPECT_EQ(20, frames);
    Frame();
    EXPECT_EQ(0.0f, m_Manager->GetAxis("Horizontal"));
}

TEST_F(InputAxisTest, SnapJumpsToZeroBeforeTurning)
{
    InputAxis& horizontal = m_Manager->GetAxes()[0];
    horizontal.value = 0.5f;
    m_Manager->SetKeyState(276, true);
    Frame();
    EXPECT_EQ(0.0f, horizontal.value);
    EXPECT_EQ(-1.0f, horizontal.rawValue);
    Frame();
    EXPECT_FLOAT_EQ(-0.05f, horizontal.value);
    // Both sides held: the value stays and the raw value is 0.
    m_Manager->SetKeyState(275, true);
    Frame();
    EXPECT_FLOAT_EQ(-0.05f, horizontal.value);
    EXPECT_EQ(0.0f, m_Manager->GetAxisRaw("Horizontal"));
}

TEST_F(InputAxisTest, JoystickAxesApplyTheDeadZoneAfterTheClamp)
{
    const struct
    {
        float joystick;
        bool right;
        float expected;
    } cases[] = {
        {0.1f, false, 0.0f},
        {0.595f, false, 0.5f},
        {0.595f, true, 0.5f},
        {-0.595f, false, -0.5f},
        {1.5f, false, 1.0f},
        {0.19f, false, 0.0f},
        {0.0f, true, 0.05f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.joystick);
        m_Manager->ResetAxes();
        m_Manager->SetJoystickPosition(1, 0, c.joystick);
        if (c.right)
            m_Manager->SetKeyState(275, true);
        Frame();
        EXPECT_NEAR(c.expected, m_Manager->GetAxis("Horizontal"), 1e-6f);
    }
}

TEST_F(InputAxisTest, VerticalFromTheJoystickIsInverted)
{
    m_Manager->SetJoystickPosition(2, 1, 1.0f);
    Frame();
    EXPECT_EQ(-1.0f, m_Manager->GetAxis("Vertical"));
    EXPECT_EQ(-1.0f, m_Manager->GetAxisRaw("Vertical"));
    // The negation is undone before the next evaluation, so it does not accumulate.
    Frame();
    EXPECT_EQ(-1.0f, m_Manager->GetAxis("Vertical"));
}

TEST_F(InputAxisTest, MouseAxesScaleTheMotionAndTheRawQueryGivesTheValue)
{
    m_Manager->mouseDelta[0] = 10.0f;
    m_Manager->mouseDelta[1] = -20.0f;
    m_Manager->mouseScrollDelta[1] = 3.0f;
    Frame();
    EXPECT_FLOAT_EQ(1.0f, m_Manager->GetAxis("Mouse X"));
    EXPECT_FLOAT_EQ(1.0f, m_Manager->GetAxisRaw("Mouse X"));
    EXPECT_EQ(10.0f, m_Manager->GetAxes()[6].rawValue);
    EXPECT_FLOAT_EQ(-2.0f, m_Manager->GetAxis("Mouse Y"));
    EXPECT_FLOAT_EQ(0.3f, m_Manager->GetAxis("Mouse ScrollWheel"));
    // Horizontal scroll (3) and an unknown component (reads the vertical scroll).
    m_Manager->GetAxes().clear();
    InputAxis horizontalScroll("H");
    horizontalScroll.type = kMouseMovement;
    horizontalScroll.axis = 3;
    horizontalScroll.sensitivity = 1.0f;
    InputAxis other = horizontalScroll;
    other.SetName("O");
    other.axis = 9;
    m_Manager->GetAxes().push_back(horizontalScroll);
    m_Manager->GetAxes().push_back(other);
    m_Manager->mouseScrollDelta[0] = -4.0f;
    Frame();
    EXPECT_EQ(-4.0f, m_Manager->GetAxis("H"));
    EXPECT_EQ(3.0f, m_Manager->GetAxis("O"));
}

TEST_F(InputAxisTest, ButtonQueriesCombineEveryAxisOfTheName)
{
    const uint32_t fireKeys[] = {306, 323, 330};
    for (uint32_t key : fireKeys)
    {
        SCOPED_TRACE(key);
        m_Manager->SetKeyState(key, true);
        EXPECT_TRUE(m_Manager->GetButtonDown("Fire1"));
        EXPECT_TRUE(m_Manager->GetButton("Fire1"));
        EXPECT_FALSE(m_Manager->GetButtonDown("Fire2"));
        m_Manager->InputEndFrame();
        EXPECT_FALSE(m_Manager->GetButtonDown("Fire1"));
        m_Manager->SetKeyState(key, false);
        EXPECT_TRUE(m_Manager->GetButtonUp("Fire1"));
        m_Manager->InputEndFrame();
    }
    m_Manager->SetKeyState(97, true);
    EXPECT_TRUE(m_Manager->GetButton("Horizontal"));
    EXPECT_FALSE(m_Manager->GetButton("horizontal"));
    EXPECT_FALSE(m_Manager->GetButton("Unknown"));
    EXPECT_EQ(0.0f, m_Manager->GetAxis("Unknown"));
}

TEST_F(InputAxisTest, ButtonDownIgnoresMouseAndJoystickAxesButButtonDoesNot)
{
    m_Manager->GetAxes().clear();
    InputAxis mouse("Odd");
    mouse.type = kMouseMovement;
    mouse.positiveButton = 32;
    m_Manager->GetAxes().push_back(mouse);
    m_Manager->SetKeyState(32, true);
    EXPECT_FALSE(m_Manager->GetButtonDown("Odd"));
    EXPECT_TRUE(m_Manager->GetButton("Odd"));
    m_Manager->GetAxes()[0].type = kJoystickAxis;
    EXPECT_FALSE(m_Manager->GetButtonDown("Odd"));
    m_Manager->GetAxes()[0].type = kKeyOrMouseButton;
    EXPECT_TRUE(m_Manager->GetButtonDown("Odd"));
}

TEST_F(InputAxisTest, AJumpAxisStreamsToSeventyTwoBytes)
{
    m_Manager->GetAxes().clear();
    InputAxis jump("Jump");
    jump.positiveButton = 32;
    jump.dead = 0.0f;
    jump.sensitivity = 0.0f;
    m_Manager->GetAxes().push_back(jump);
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*m_Manager, false, bytes));
    ASSERT_EQ(72u, bytes.size());
    const uint8_t expected[] = {1, 0, 0, 0, 4, 0, 0, 0, 'J', 'u', 'm', 'p', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                5, 0, 0, 0, 's', 'p', 'a', 'c', 'e', 0, 0, 0};
    EXPECT_EQ(0, memcmp(expected, bytes.data(), sizeof(expected)));
}

TEST_F(InputAxisTest, TheDefaultAxesRoundTripInBothByteOrders)
{
    InputAxis extra("Extra");
    extra.positiveButton = 65; // no name: comes back as no key
    extra.negativeButton = 569;
    extra.descriptiveName = "Right";
    extra.descriptiveNegativeName = "Left";
    extra.type = 7;
    extra.joyNum = 4;
    extra.invert = true;
    m_Manager->GetAxes().push_back(extra);
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*m_Manager, swapped, bytes));
        InputManager* copy = NewAxisTestManager();
        ASSERT_NE(nullptr, copy);
        copy->GetAxes().clear();
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*copy, swapped, bytes, kMemTest));
        ASSERT_EQ(19u, copy->GetAxes().size());
        for (size_t i = 0; i < 19; ++i)
        {
            const InputAxis& a = m_Manager->GetAxes()[i];
            const InputAxis& b = copy->GetAxes()[i];
            SCOPED_TRACE(a.m_Name.c_str());
            EXPECT_STREQ(a.m_Name.c_str(), b.m_Name.c_str());
            EXPECT_EQ(a.nameHash, b.nameHash);
            EXPECT_STREQ(a.descriptiveName.c_str(), b.descriptiveName.c_str());
            EXPECT_STREQ(a.descriptiveNegativeName.c_str(), b.descriptiveNegativeName.c_str());
            EXPECT_EQ(i == 18 ? 0 : a.positiveButton, b.positiveButton);
            EXPECT_EQ(a.negativeButton, b.negativeButton);
            EXPECT_EQ(a.altPositiveButton, b.altPositiveButton);
            EXPECT_EQ(a.altNegativeButton, b.altNegativeButton);
            EXPECT_EQ(a.gravity, b.gravity);
            EXPECT_EQ(a.dead, b.dead);
            EXPECT_EQ(a.sensitivity, b.sensitivity);
            EXPECT_EQ(a.snap, b.snap);
            EXPECT_EQ(a.invert, b.invert);
            EXPECT_EQ(a.type, b.type);
            EXPECT_EQ(a.axis, b.axis);
            EXPECT_EQ(a.joyNum, b.joyNum);
        }
        DestroyObjectNow(copy);
    }
}

TEST_F(InputAxisTest, TheTypeTreeIsTheStoredLayout)
{
    TypeTree tree(kMemTypeTree);
    tree.Reset();
    {
        TypeTreeGenerator generator(tree, 0, m_Manager, sizeof(InputManager));
        m_Manager->SerializeTypeTree(generator);
    }
    std::vector<StoredNode> expected = {
        {0, "Base", "InputManager", -1, 0x8000, 2, false},
        {1, "m_Axes", "vector", -1, 0x8000, 1, false},
        {2, "Array", "Array", -1, 0x8000, 1, true},
        {3, "size", "int", 4, 0, 1, false},
        {3, "data", "InputAxis", -1, 0x8000, 3, false},
    };
    for (const char* name : {"m_Name", "descriptiveName", "descriptiveNegativeName", "negativeButton",
                             "positiveButton", "altNegativeButton", "altPositiveButton"})
        AppendStringNodes(expected, 4, name);
    expected.push_back({4, "gravity", "float", 4, 0, 1, false});
    expected.push_back({4, "dead", "float", 4, 0, 1, false});
    expected.push_back({4, "sensitivity", "float", 4, 0, 1, false});
    expected.push_back({4, "snap", "bool", 1, 0, 1, false});
    expected.push_back({4, "invert", "bool", 1, 0x4000, 1, false});
    expected.push_back({4, "type", "int", 4, 0, 1, false});
    expected.push_back({4, "axis", "int", 4, 0, 1, false});
    expected.push_back({4, "joyNum", "int", 4, 0, 1, false});
    const std::vector<StoredNode> got = NodesOf(tree);
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(Describe(expected[i]), Describe(got[i])) << i;
}

TEST_F(InputAxisTest, AStoredVersionOneGainsSubmitSubmitCancel)
{
    // Two axes stored; version 1 ends with the three Submit and Cancel axes, version 2 is as stored.
    InputManager* source = NewAxisTestManager();
    ASSERT_NE(nullptr, source);
    source->GetAxes().resize(2);
    source->GetAxes()[1] = InputAxis("Fire9");
    source->GetAxes()[1].positiveButton = 371;
    for (bool bigEndian : {false, true})
    {
        for (int version : {1, 2})
        {
            SCOPED_TRACE(testing::Message() << "big endian " << bigEndian << " version " << version);
            InputManager* target = NewAxisTestManager();
            ASSERT_NE(nullptr, target);
            ASSERT_TRUE(ReadStoredManager(*source, *target, version, bigEndian));
            std::vector<std::string> names = {"Horizontal", "Fire9"};
            if (version == 1)
                names.insert(names.end(), {"Submit", "Submit", "Cancel"});
            EXPECT_EQ(names, AxisNames(*target));
            EXPECT_EQ(371, target->GetAxes()[1].positiveButton);
            EXPECT_EQ(HashString("Fire9"), target->GetAxes()[1].nameHash);
            EXPECT_EQ(276, target->GetAxes()[0].negativeButton);
            EXPECT_EQ(3.0f, target->GetAxes()[0].gravity);
            if (version == 1)
            {
                EXPECT_EQ(13, target->GetAxes()[2].positiveButton);
                EXPECT_EQ(330, target->GetAxes()[2].altPositiveButton);
                EXPECT_EQ(32, target->GetAxes()[3].altPositiveButton);
                EXPECT_EQ(27, target->GetAxes()[4].positiveButton);
            }
            DestroyObjectNow(target);
        }
    }
    DestroyObjectNow(source);
}

TEST_F(InputAxisTest, AStoredAxisWithoutButtonFieldsKeepsTheButtons)
{
    // A tree that lacks "positiveButton": the read keeps what the element had.
    InputManager* source = NewAxisTestManager();
    ASSERT_NE(nullptr, source);
    SerializedFileWriter writer;
    const int index = writer.AddObject(2, g_InputManagerClassRecord.classID, *source);
    SerializedFileWriterObject& object = writer.GetObject(index);
    TypeTree& tree = writer.GetType(object.typeIndex).tree;
    // Rename the stored field so that the reader finds no "positiveButton".
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        if (strcmp(TypeTreeIterator(&tree, i).Name(), "positiveButton") == 0)
            tree.SetName(i, "renamedButton");
    }
    MemoryCacheReader cache(object.nativeData);
    ASSERT_TRUE(SafeReadObject(*m_Manager, tree.Root(), cache, 0, static_cast<uint32_t>(object.nativeData.size()), 0));
    ASSERT_EQ(18u, m_Manager->GetAxes().size());
    EXPECT_EQ(275, m_Manager->GetAxes()[0].positiveButton);
    EXPECT_EQ(276, m_Manager->GetAxes()[0].negativeButton);
    DestroyObjectNow(source);
}

TEST(InputAxisDisplayName, EachDirectionIsNamedByTheAxisTable)
{
    struct Case
    {
        const char* descriptive;
        const char* descriptiveNegative;
        int32_t negativeButton;
        const char* positive;
        const char* negative;
    };
    const Case cases[] = {
        {"", "", 276, "Horizontal (+)", "Horizontal (-)"},
        {"", "", 0, "Horizontal", "Horizontal (-)"},
        {"Right", "Left", 276, "Right", "Left"},
        {"Right", "", 276, "Right (+)", "Right (-)"},
        {"Right", "", 0, "Right", "Right (-)"},
        {"", "Left", 276, "Horizontal (+)", "Left"},
        {"Right", "Left", 0, "Right", "Left"},
    };
    for (const Case& c : cases)
    {
        InputAxis axis("Horizontal");
        axis.descriptiveName = c.descriptive;
        axis.descriptiveNegativeName = c.descriptiveNegative;
        axis.negativeButton = c.negativeButton;
        EXPECT_EQ(c.positive, axis.GetDisplayName(false)) << c.descriptive << "/" << c.descriptiveNegative << "/" << c.negativeButton;
        EXPECT_EQ(c.negative, axis.GetDisplayName(true)) << c.descriptive << "/" << c.descriptiveNegative << "/" << c.negativeButton;
    }
}

// --- The named queries' index ----------------------------------------------------------------------

TEST_F(InputAxisTest, NamesOfEveryLengthFindOnlyThemselves)
{
    const std::string forty(40, 'x');
    std::string fortyMiddle = forty;
    fortyMiddle[20] = 'y';
    const std::string names[] = {
        "", "a", "b", "abcdefg", "abcdefh", "abcdefgh", "abcdefgi", "abcdefghi", "abcdefghj",
        "Horizontal", "Horizontam", "abcdefghijklmno", "abcdefghijklmnop", "abcdefghijklmnoq",
        // 17 bytes differing only at byte 8, which neither end word holds.
        "abcdefgh1jklmnopq", "abcdefgh2jklmnopq", forty, fortyMiddle,
    };
    m_Manager->GetAxes().clear();
    for (size_t i = 0; i < std::size(names); ++i)
    {
        InputAxis axis(names[i].c_str());
        axis.value = static_cast<float>(i + 1);
        m_Manager->GetAxes().push_back(axis);
    }
    for (size_t i = 0; i < std::size(names); ++i)
    {
        SCOPED_TRACE("\"" + names[i] + "\"");
        EXPECT_EQ(static_cast<float>(i + 1), m_Manager->GetAxis(names[i].c_str()));
    }
    for (const char* absent : {"abcdef", "abcdefghijklmnopq", "Horizontal ", "horizontal", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})
    {
        SCOPED_TRACE(absent);
        EXPECT_EQ(0.0f, m_Manager->GetAxis(absent));
    }
}

TEST_F(InputAxisTest, EditsThroughTheAxisListReachTheNextQuery)
{
    m_Manager->SetKeyState(275, true); // right: Horizontal's positive button
    EXPECT_TRUE(m_Manager->GetButton("Horizontal"));
    EXPECT_FALSE(m_Manager->GetButton("Sideways"));

    m_Manager->GetAxes()[0].SetName("Sideways");
    EXPECT_TRUE(m_Manager->GetButton("Sideways"));
    // The joystick's Horizontal has no key held.
    EXPECT_FALSE(m_Manager->GetButton("Horizontal"));

    InputAxis added("Horizontal");
    added.positiveButton = 275;
    m_Manager->GetAxes().push_back(added);
    EXPECT_TRUE(m_Manager->GetButton("Horizontal"));

    m_Manager->GetAxes().clear();
    EXPECT_FALSE(m_Manager->GetButton("Horizontal"));
    EXPECT_FALSE(m_Manager->GetButton("Sideways"));

    m_Manager->ResetToDefaults();
    EXPECT_TRUE(m_Manager->GetButton("Horizontal"));
    EXPECT_FALSE(m_Manager->GetButton("Sideways"));
}

TEST_F(InputAxisTest, AStoredReadOfTheSameCountReachesTheNextQuery)
{
    InputManager* source = NewAxisTestManager();
    ASSERT_NE(nullptr, source);
    source->GetAxes()[17].SetName("Renamed");
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*source, false, bytes));
    DestroyObjectNow(source);

    m_Manager->SetKeyState(27, true); // escape: Cancel's positive button
    EXPECT_TRUE(m_Manager->GetButton("Cancel"));
    EXPECT_FALSE(m_Manager->GetButton("Renamed"));
    EXPECT_EQ(bytes.size(), ReadInByteOrder(*m_Manager, false, bytes, kMemTest));
    EXPECT_TRUE(m_Manager->GetButton("Renamed"));
    EXPECT_FALSE(m_Manager->GetButton("Cancel"));
}

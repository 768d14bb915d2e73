#include "Runtime/Input/InputManager.h"

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
InputManager* NewSyncManager()
{
    return static_cast<InputManager*>(
        Object::CreateByFactory(&g_InputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

dynamic_array<uint8_t> WriteSection(InputManager& manager)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    manager.WriteSyncState(writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return bytes;
}

bool ReadSection(InputManager& manager, const dynamic_array<uint8_t>& bytes, uint32_t& end)
{
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(0, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    const bool read = manager.ReadSyncState(reader);
    end = reader.GetCachedReader().End();
    return read;
}

void ExpectSameState(const InputManager& a, const InputManager& b)
{
    EXPECT_EQ(0, memcmp(a.GetCurrentKeyState().blocks, b.GetCurrentKeyState().blocks, sizeof(InputKeyBits)));
    EXPECT_EQ(0, memcmp(a.GetThisFrameKeyDown().blocks, b.GetThisFrameKeyDown().blocks, sizeof(InputKeyBits)));
    EXPECT_EQ(0, memcmp(a.GetThisFrameKeyUp().blocks, b.GetThisFrameKeyUp().blocks, sizeof(InputKeyBits)));
    ASSERT_EQ(a.GetJoystickRows().size(), b.GetJoystickRows().size());
    for (size_t row = 0; row < a.GetJoystickRows().size(); ++row)
    {
        ASSERT_EQ(a.GetJoystickRows()[row].size(), b.GetJoystickRows()[row].size());
        EXPECT_EQ(0, memcmp(a.GetJoystickRows()[row].data(), b.GetJoystickRows()[row].data(),
                            a.GetJoystickRows()[row].size() * sizeof(float)));
    }
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(a.mouseDelta[i], b.mouseDelta[i]);
        EXPECT_EQ(a.mouseScrollDelta[i], b.mouseScrollDelta[i]);
        EXPECT_EQ(a.mousePosition[i], b.mousePosition[i]);
    }
    ASSERT_EQ(a.GetAxes().size(), b.GetAxes().size());
    for (size_t i = 0; i < a.GetAxes().size(); ++i)
    {
        EXPECT_STREQ(a.GetAxes()[i].m_Name.c_str(), b.GetAxes()[i].m_Name.c_str());
        EXPECT_EQ(a.GetAxes()[i].positiveButton, b.GetAxes()[i].positiveButton);
        EXPECT_EQ(a.GetAxes()[i].sensitivity, b.GetAxes()[i].sensitivity);
    }
}

} // namespace

class InputSyncTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Master = NewSyncManager();
        m_Node = NewSyncManager();
        ASSERT_NE(nullptr, m_Master);
        ASSERT_NE(nullptr, m_Node);
    }
    void TearDown() override
    {
        if (m_Master != nullptr)
            DestroyObjectNow(m_Master);
        if (m_Node != nullptr)
            DestroyObjectNow(m_Node);
    }
    void MoveTheMaster()
    {
        m_Master->SetKeyState(275, true);
        m_Master->SetKeyState(98, true);
        m_Master->SetKeyState(98, false);
        m_Master->SetKeyState(569, true);
        m_Master->SetJoystickPosition(3, 27, -0.75f);
        m_Master->SetJoystickPosition(11, 0, 0.5f);
        m_Master->mouseDelta[0] = 4.0f;
        m_Master->mouseScrollDelta[1] = -1.0f;
        m_Master->mousePosition[0] = 100.0f;
        m_Master->mousePosition[1] = 568.0f;
        m_Master->GetAxes().push_back(InputAxis("Extra"));
    }
    InputManager* m_Master = nullptr;
    InputManager* m_Node = nullptr;
};

namespace
{
} // namespace

TEST_F(InputSyncTest, TheDefaultSectionIs3088Bytes)
{
    const dynamic_array<uint8_t> bytes = WriteSection(*m_Master);
    EXPECT_EQ(3088u, bytes.size());
    // Items 3 on: 12 rows of 28, then a key array of 570 bits in 72 bytes.
    const uint32_t rowsAt = 1420;
    int32_t words[3];
    memcpy(words, bytes.data() + rowsAt, sizeof(words));
    EXPECT_EQ(12, words[0]);
    EXPECT_EQ(28, words[1]);
    memcpy(words, bytes.data() + rowsAt + 1396, 8);
    EXPECT_EQ(570, words[0]);
    EXPECT_EQ(72, words[1]);
}

TEST_F(InputSyncTest, ASecondManagerReadsTheMastersState)
{
    MoveTheMaster();
    // The node has more axes than the master before the read; it ends with exactly the master's.
    m_Node->GetAxes().push_back(InputAxis("A"));
    m_Node->GetAxes().push_back(InputAxis("B"));
    const dynamic_array<uint8_t> bytes = WriteSection(*m_Master);
    uint32_t end = 0;
    ASSERT_TRUE(ReadSection(*m_Node, bytes, end));
    EXPECT_EQ(bytes.size(), end);
    ExpectSameState(*m_Master, *m_Node);
    EXPECT_TRUE(m_Node->GetKeyDown(98));
    EXPECT_TRUE(m_Node->GetKeyUp(98));
    m_Node->ProcessInput(1.0f / 60.0f);
    m_Master->ProcessInput(1.0f / 60.0f);
    // The keyboard axis moved one frame's step; joystick 11 at 0.5 beyond the dead zone 0.19 wins.
    EXPECT_FLOAT_EQ(0.05f, m_Node->GetAxes()[0].value);
    EXPECT_NEAR(0.31f / 0.81f, m_Node->GetAxis("Horizontal"), 1e-6f);
    EXPECT_EQ(m_Master->GetAxis("Horizontal"), m_Node->GetAxis("Horizontal"));
    EXPECT_EQ(-0.75f, m_Node->GetJoystickPosition(0, 27));
}

// A master whose joystick table has other shapes: rows of one value, of none and of two are each
// read value for value, and what follows them still lines up.
TEST_F(InputSyncTest, JoystickRowsOfEveryLengthAreReadValueForValue)
{
    MoveTheMaster();
    const dynamic_array<uint8_t> bytes = WriteSection(*m_Master);
    const size_t keysAt = bytes.size() - 32 - 3 * 80;
    const size_t rowsAt = keysAt - 12 * (4 + 28 * 4) - 4;
    const std::vector<std::vector<float>> rows = {{0.25f}, {}, {-0.5f, 0.75f}};
    dynamic_array<uint8_t> section(bytes.begin(), bytes.begin() + rowsAt, kMemTest);
    auto put = [&section](const void* word) {
        const uint8_t* at = static_cast<const uint8_t*>(word);
        section.insert(section.end(), at, at + 4);
    };
    const int32_t rowCount = static_cast<int32_t>(rows.size());
    put(&rowCount);
    for (const std::vector<float>& row : rows)
    {
        const int32_t count = static_cast<int32_t>(row.size());
        put(&count);
        for (const float& value : row)
            put(&value);
    }
    section.insert(section.end(), bytes.begin() + keysAt, bytes.end());

    uint32_t end = 0;
    ASSERT_TRUE(ReadSection(*m_Node, section, end));
    EXPECT_EQ(section.size(), end);
    ASSERT_EQ(rows.size(), m_Node->GetJoystickRows().size());
    for (size_t row = 0; row < rows.size(); ++row)
    {
        const dynamic_array<float>& read = m_Node->GetJoystickRows()[row];
        ASSERT_EQ(rows[row].size(), read.size()) << "row " << row;
        for (size_t value = 0; value < rows[row].size(); ++value)
            EXPECT_EQ(rows[row][value], read[value]) << "row " << row << " value " << value;
    }
    EXPECT_EQ(0, memcmp(m_Master->GetCurrentKeyState().blocks, m_Node->GetCurrentKeyState().blocks, sizeof(InputKeyBits)));
    EXPECT_EQ(100.0f, m_Node->mousePosition[0]);
    EXPECT_EQ(568.0f, m_Node->mousePosition[1]);
}

TEST_F(InputSyncTest, ACutOrForeignSectionChangesNothing)
{
    MoveTheMaster();
    const dynamic_array<uint8_t> bytes = WriteSection(*m_Master);
    const dynamic_array<uint8_t> before = WriteSection(*m_Node);
    LogCapture log;
    // Cut anywhere, from inside the first axis to the last reserved word.
    for (size_t length : {size_t(0), size_t(3), size_t(10), size_t(700), size_t(1500), bytes.size() - 100,
                          bytes.size() - 1})
    {
        SCOPED_TRACE(length);
        dynamic_array<uint8_t> cut(bytes.begin(), bytes.begin() + length, kMemTest);
        uint32_t end = 0;
        EXPECT_FALSE(ReadSection(*m_Node, cut, end));
        EXPECT_EQ(0u, end);
        const dynamic_array<uint8_t> after = WriteSection(*m_Node);
        ASSERT_EQ(before.size(), after.size());
        EXPECT_EQ(0, memcmp(before.data(), after.data(), before.size()));
    }
    // Counts that claim more than the bytes hold, and key arrays of another size.
    const size_t keysAt = bytes.size() - 32 - 3 * 80;
    const size_t rowsAt = keysAt - 12 * (4 + 28 * 4) - 4;
    const struct
    {
        size_t at;
        int32_t value;
    } damages[] = {
        {0, 1 << 28}, {0, -1}, {4, 0x7FFFFFF0}, {4, -5}, {rowsAt, 1 << 30}, {rowsAt + 4, 1 << 29},
        {keysAt, 571}, {keysAt, 32}, {keysAt + 4, 76}, {keysAt + 80 + 4, 0x40000000}, {keysAt + 160, 569},
    };
    for (const auto& damage : damages)
    {
        SCOPED_TRACE(testing::Message() << damage.at << " " << damage.value);
        dynamic_array<uint8_t> damaged(bytes);
        memcpy(damaged.data() + damage.at, &damage.value, 4);
        uint32_t end = 0;
        EXPECT_FALSE(ReadSection(*m_Node, damaged, end));
        const dynamic_array<uint8_t> after = WriteSection(*m_Node);
        ASSERT_EQ(before.size(), after.size());
        EXPECT_EQ(0, memcmp(before.data(), after.data(), before.size()));
    }
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(InputSyncTest, TheTopBitsOfTheLastBlockAreCleared)
{
    dynamic_array<uint8_t> bytes = WriteSection(*m_Master);
    const size_t lastBlockAt = bytes.size() - 32 - 3 * 80 + 8 + 68;
    const uint32_t topBits = 0xFC000000u | (1u << 1);
    memcpy(bytes.data() + lastBlockAt, &topBits, 4);
    uint32_t end = 0;
    ASSERT_TRUE(ReadSection(*m_Node, bytes, end));
    EXPECT_EQ(1u << 1, m_Node->GetCurrentKeyState().blocks[17]);
    EXPECT_TRUE(m_Node->GetKey(545));
    EXPECT_TRUE(m_Node->GetAnyKey());
}

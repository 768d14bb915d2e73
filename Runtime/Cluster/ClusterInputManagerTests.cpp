// The cluster input manager: adding and editing inputs with their messages, lookups, the value
// blocks the frames carry, the stored form, and the script natives before a cluster interface
// exists.

#include "Runtime/Cluster/Bindings/ClusterBindings.h"
#include "Runtime/Cluster/ClusterInputManager.h"
#include "Runtime/Cluster/ClusterMessages.h"
#include "Runtime/Cluster/ClusterModule.h"
#include "Runtime/Cluster/Testing/ClusterTestSupport.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::string Printed(const char* format, const char* name)
{
    char text[512];
    snprintf(text, sizeof(text), format, name);
    return text;
}

dynamic_array<uint8_t> WriteValueBlock(const ClusterInputManager& manager)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    CachedWriter writer;
    writer.InitWrite(cache);
    manager.WriteValues(writer);
    EXPECT_TRUE(writer.CompleteWriting());
    return bytes;
}

void ReadValueBlock(ClusterInputManager& manager, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cache(bytes);
    CachedReader reader;
    reader.InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    manager.ReadValues(reader);
    reader.End();
}
} // namespace

class ClusterInputManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetGlobalManager(kClusterInputManagerSlot);
    }
    void TearDown() override
    {
        SetGlobalManager(kClusterInputManagerSlot, m_Previous);
        for (Object* manager : m_Made)
            DestroyObjectNow(manager);
    }
    ClusterInputManager& Make()
    {
        auto* manager = static_cast<ClusterInputManager*>(
            Object::CreateByFactory(&g_ClusterInputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        EXPECT_NE(nullptr, manager);
        m_Made.push_back(manager);
        return *manager;
    }
    // A manager with the settings inputs "S0".."S<n-1>" (custom, so tests can set them).
    ClusterInputManager& MakeWithSettings(int count)
    {
        ClusterInputManager& manager = Make();
        for (int i = 0; i < count; ++i)
            manager.GetInputs().emplace_back(("S" + std::to_string(i)).c_str(), "", "", i, kClusterInputCustom);
        return manager;
    }

    Object* m_Previous = nullptr;
    std::vector<Object*> m_Made;
};

TEST_F(ClusterInputManagerTest, AddAndEditRefuseWithTheirFourMessages)
{
    ClusterInputManager& manager = MakeWithSettings(1);
    ASSERT_TRUE(manager.AddInput("Run", "Joy", "127.0.0.1:1", 2, kClusterInputAxis));
    struct Case
    {
        bool edit;
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {false, "S0", ClusterMessages::kInputExistsSerialized},
        {false, "Run", ClusterMessages::kInputAddedBefore},
        {true, "S0", ClusterMessages::kInputEditSerialized},
        {true, "Missing", ClusterMessages::kInputNotFound},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        const bool done = c.edit ? manager.EditInput(c.name, "Other", "h:2", 5, kClusterInputTracker)
                                 : manager.AddInput(c.name, "Other", "h:2", 5, kClusterInputTracker);
        EXPECT_FALSE(done) << c.name;
        EXPECT_NE(std::string::npos, console.Output().find(Printed(c.message, c.name))) << console.Output();
    }
    ASSERT_EQ(1u, manager.GetRuntimeInputs().size());
    const ClusterInput& run = manager.GetRuntimeInputs()[0];
    EXPECT_STREQ("Joy", run.m_DeviceName.c_str());
    EXPECT_EQ(kClusterInputAxis, run.m_Type);
    EXPECT_EQ(kClusterInputCustom, manager.GetInputs()[0].m_Type);
}

TEST_F(ClusterInputManagerTest, EditKeepsNameAndValuesAndAsksForANewDeviceKey)
{
    ClusterInputManager& manager = Make();
    ASSERT_TRUE(manager.AddInput("Axis1", "Joy", "127.0.0.1:1", 2, kClusterInputAxis));
    ClusterInput& input = manager.GetRuntimeInputs()[0];
    input.SetAxis(0.5f);
    input.m_KeyNeedsRebuild = false;
    ASSERT_TRUE(manager.EditInput("Axis1", "Head", "127.0.0.1:2", 4, kClusterInputTracker));
    EXPECT_STREQ("Axis1", input.m_Name.c_str());
    EXPECT_STREQ("Head", input.m_DeviceName.c_str());
    EXPECT_STREQ("127.0.0.1:2", input.m_ServerUrl.c_str());
    EXPECT_EQ(4, input.m_Index);
    EXPECT_EQ(kClusterInputTracker, input.m_Type);
    EXPECT_EQ(0.5f, input.GetAxis());
    EXPECT_TRUE(input.m_KeyNeedsRebuild);
}

TEST_F(ClusterInputManagerTest, NamesMatchExactlyAndSettingsInputsComeFirst)
{
    ClusterInputManager& manager = MakeWithSettings(0);
    manager.GetInputs().emplace_back("Axis1", "", "", 0, kClusterInputCustom);
    ASSERT_TRUE(manager.AddInput("axis1", "", "", 0, kClusterInputCustom));
    ASSERT_TRUE(manager.AddInput("Axis", "", "", 0, kClusterInputCustom));
    EXPECT_EQ(&manager.GetInputs()[0], manager.FindInput("Axis1"));
    EXPECT_EQ(&manager.GetRuntimeInputs()[0], manager.FindInput("axis1"));
    EXPECT_EQ(&manager.GetRuntimeInputs()[1], manager.FindInput("Axis"));
    EXPECT_EQ(nullptr, manager.FindInput("Axis12"));
    EXPECT_EQ(nullptr, manager.FindInput(""));
}

TEST_F(ClusterInputManagerTest, ThreeSettingsAndTwoRuntimeInputsMake165BytesThatASlaveApplies)
{
    ClusterInputManager& master = MakeWithSettings(3);
    ASSERT_TRUE(master.AddInput("R0", "", "", 0, kClusterInputCustom));
    ASSERT_TRUE(master.AddInput("R1", "", "", 0, kClusterInputCustom));
    master.GetInputs()[0].SetButton(true);
    master.GetInputs()[1].SetAxis(-2.5f);
    master.GetRuntimeInputs()[1].SetTrackerPosition(Vector3f(1.0f, 2.0f, 3.0f));
    master.GetRuntimeInputs()[1].SetTrackerRotation(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
    const dynamic_array<uint8_t> block = WriteValueBlock(master);
    ASSERT_EQ(165u, block.size());

    // The first input's block: button 1, axis 0, position 0, rotation (0, 0, 0, 1), little-endian.
    const uint8_t first[33] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F};
    EXPECT_EQ(0, memcmp(first, block.data(), sizeof(first)));
    const float axis = -2.5f;
    EXPECT_EQ(0, memcmp(&axis, block.data() + 33 + 1, 4)) << "the second settings input follows at 33";

    ClusterInputManager& slave = MakeWithSettings(3);
    ASSERT_TRUE(slave.AddInput("R0", "", "", 0, kClusterInputCustom));
    ASSERT_TRUE(slave.AddInput("R1", "", "", 0, kClusterInputCustom));
    slave.GetRuntimeInputs()[0].SetAxis(9.0f);
    ReadValueBlock(slave, block);
    EXPECT_TRUE(slave.GetInputs()[0].GetButton());
    EXPECT_EQ(-2.5f, slave.GetInputs()[1].GetAxis());
    EXPECT_EQ(0.0f, slave.GetRuntimeInputs()[0].GetAxis()) << "the master's block overwrites what a slave set";
    EXPECT_EQ(3.0f, slave.GetRuntimeInputs()[1].GetTrackerPosition().z);
    EXPECT_EQ(0.5f, slave.GetRuntimeInputs()[1].GetTrackerRotation().w);
    EXPECT_STREQ("R1", slave.GetRuntimeInputs()[1].m_Name.c_str());
}

TEST_F(ClusterInputManagerTest, OneInputIsStoredIn36BytesAndReadsBack)
{
    ClusterInputManager& manager = Make();
    manager.GetInputs().emplace_back("n", "d", "s", 2, kClusterInputAxis);
    manager.AddInput("runtime", "x", "y", 1, kClusterInputButton);
    dynamic_array<uint8_t> bytes(kMemTest);
    {
        MemoryCacheWriter cache(bytes);
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        manager.SerializeWrite(writer);
        ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    const uint8_t expected[36] = {1, 0, 0, 0, 1, 0, 0, 0, 'n', 0, 0, 0, 1, 0, 0, 0, 'd', 0,
                                  0, 0, 1, 0, 0, 0, 's', 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_EQ(36u, bytes.size());
    EXPECT_EQ(0, memcmp(expected, bytes.data(), 36));

    // The record read into was updated already: its key names its old device.
    ClusterInputManager& other = MakeWithSettings(3);
    other.GetInputs()[0].m_DeviceKey = "custom";
    other.GetInputs()[0].m_KeyNeedsRebuild = false;
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(0, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, 36);
    other.SerializeRead(reader);
    EXPECT_EQ(36u, reader.GetCachedReader().End());
    ASSERT_EQ(1u, other.GetInputs().size());
    const ClusterInput& read = other.GetInputs()[0];
    EXPECT_STREQ("n", read.m_Name.c_str());
    EXPECT_STREQ("d", read.m_DeviceName.c_str());
    EXPECT_STREQ("s", read.m_ServerUrl.c_str());
    EXPECT_EQ(2, read.m_Index);
    EXPECT_EQ(kClusterInputAxis, read.m_Type);
    EXPECT_TRUE(read.m_KeyNeedsRebuild);
    EXPECT_TRUE(other.GetRuntimeInputs().empty());
}

TEST_F(ClusterInputManagerTest, WithoutAClusterInterfaceTheNativesAnswerDefaultsAndAddNothing)
{
    ClusterInputManager& manager = MakeWithSettings(1);
    manager.GetInputs()[0].SetAxis(4.0f);
    SetGlobalManager(kClusterInputManagerSlot, &manager);
    ClusterInterface* previous = GetClusterInterface();
    SetClusterInterface(nullptr);
    // The natives return before reading their strings, so no string is needed here.
    EXPECT_EQ(0.0f, ClusterInput_CUSTOM_GetAxis(nullptr));
    EXPECT_FALSE(ClusterInput_CUSTOM_GetButton(nullptr));
    Vector3f position(7.0f, 7.0f, 7.0f);
    ClusterInput_CUSTOM_INTERNAL_CALL_GetTrackerPosition(nullptr, &position);
    EXPECT_EQ(0.0f, position.x);
    Quaternionf rotation(7.0f, 7.0f, 7.0f, 7.0f);
    ClusterInput_CUSTOM_INTERNAL_CALL_GetTrackerRotation(nullptr, &rotation);
    EXPECT_EQ(1.0f, rotation.w);
    EXPECT_EQ(0.0f, rotation.x);
    ClusterInput_CUSTOM_SetAxis(nullptr, 3.0f);
    EXPECT_FALSE(ClusterInput_CUSTOM_AddInput(nullptr, nullptr, nullptr, 0, kClusterInputCustom));
    EXPECT_FALSE(ClusterInput_CUSTOM_EditInput(nullptr, nullptr, nullptr, 0, kClusterInputCustom));
    EXPECT_FALSE(ClusterInput_CUSTOM_CheckConnectionToServer(nullptr));
    EXPECT_TRUE(manager.GetRuntimeInputs().empty());
    EXPECT_EQ(4.0f, manager.GetInputs()[0].GetAxis());

    EXPECT_FALSE(ClusterNetwork_Get_Custom_PropIsMasterOfCluster());
    EXPECT_TRUE(ClusterNetwork_Get_Custom_PropIsDisconnected());
    ClusterNetwork_Set_Custom_PropNodeIndex(5);
    EXPECT_EQ(-1, ClusterNetwork_Get_Custom_PropNodeIndex());
    SetClusterInterface(previous);
}

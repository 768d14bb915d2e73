// The controller parameter record: the list built from a constant's parameter table with names from
// the controller, the typed default accessors with their refusals and change notices, and the
// stored form in every transfer kind.
#include "Runtime/Animation/Animator/Controllers/AnimatorControllerParameter.h"

#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace AnimatorControllerParameterTestsDetail
{
uint32_t NameID(const char* name)
{
    BuildCrcTable();
    return Crc32Finish(Crc32Update(Crc32Init(), name, strlen(name)));
}

class ControllerParameterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        using namespace GameObjectTestFixtures;
        GameObject::InitializeClass();
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        table.RegisterCallback(g_MeshFilterClassRecord, kOnDidModifyAnimatorController, &RecordMessage, nullptr);
        table.ResolveHandlers();
        m_Controller = static_cast<AnimatorController*>(
            Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_User = NewRegisteredObject<MeshFilterProbe>();
        m_Target = new TrackedComponentTarget(m_User, false);
        m_Controller->LinkUserList(*m_Target);
        ReceivedMessages().clear();
    }
    void TearDown() override
    {
        UnlinkMotionUser(*m_Target);
        delete m_Target;
        DestroyObjectNow(m_User);
        DestroyObjectNow(m_Controller);
        GetMessageTable().Cleanup();
        GameObject::CleanupClass();
        GameObjectTestFixtures::ReceivedMessages().clear();
    }
    static size_t Notices()
    {
        const size_t count = GameObjectTestFixtures::ReceiversOf(kOnDidModifyAnimatorController).size();
        GameObjectTestFixtures::ReceivedMessages().clear();
        return count;
    }

    AnimatorController* m_Controller = nullptr;
    GameObjectTestFixtures::MeshFilterProbe* m_User = nullptr;
    TrackedComponentTarget* m_Target = nullptr;
};

TEST_F(ControllerParameterTest, TheListFollowsTheTableWithNamesAndTheDefaultOfEachOwnType)
{
    RecordingRuntimeAllocator allocator;
    ControllerConstantBuilder build(allocator);
    ValueArrayConstant* values = build.Values({{NameID("Speed"), kFloatType},
                                               {NameID("Count"), kIntType},
                                               {NameID("Grounded"), kBoolType},
                                               {NameID("Jump"), kTriggerType},
                                               {NameID("Unnamed"), kFloatType}});
    ValueArray* defaults = build.Defaults(*values);
    defaults->m_FloatValues[values->m_ValueArray[0].m_Index] = 1.5f;
    defaults->m_IntValues[values->m_ValueArray[1].m_Index] = 7;
    defaults->m_BoolValues[values->m_ValueArray[2].m_Index] = 1;
    // A trigger's slot holds true, yet it is listed false.
    defaults->m_BoolValues[values->m_ValueArray[3].m_Index] = 1;
    defaults->m_FloatValues[values->m_ValueArray[4].m_Index] = -2.0f;
    ControllerConstant* constant = build.Controller({}, {}, values, defaults);
    for (const char* name : {"Speed", "Count", "Grounded", "Jump"})
        HashAndStoreName(m_Controller->GetTableOfStrings(), name);

    const std::vector<AnimatorControllerParameter> listed = BuildControllerParameters(constant, m_Controller);
    struct Expected
    {
        const char* name;
        int32_t type;
        float defaultFloat;
        int32_t defaultInt;
        bool defaultBool;
    };
    const Expected expected[] = {
        {"Speed", 1, 1.5f, 0, false}, {"Count", 3, 0.0f, 7, false}, {"Grounded", 4, 0.0f, 0, true},
        {"Jump", 9, 0.0f, 0, false},  {"", 1, -2.0f, 0, false},
    };
    ASSERT_EQ(std::size(expected), listed.size());
    for (size_t i = 0; i < listed.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].name, listed[i].m_Name);
        EXPECT_EQ(expected[i].type, listed[i].m_Type);
        EXPECT_EQ(expected[i].defaultFloat, listed[i].m_DefaultFloat);
        EXPECT_EQ(expected[i].defaultInt, listed[i].m_DefaultInt);
        EXPECT_EQ(expected[i].defaultBool, listed[i].m_DefaultBool);
        EXPECT_EQ(0, listed[i].m_Controller);
    }
    // Without a controller the names are empty; without a constant there is nothing to list.
    EXPECT_EQ("", BuildControllerParameters(constant, nullptr)[0].m_Name);
    EXPECT_TRUE(BuildControllerParameters(nullptr, m_Controller).empty());
}

TEST_F(ControllerParameterTest, AccessorsRefuseOtherTypesAndOnlyChangesTellTheController)
{
    AnimatorControllerParameter parameter;
    parameter.m_Type = int32_t(kIntType);
    parameter.SetController(m_Controller->GetInstanceID());
    EXPECT_EQ(m_Controller, parameter.GetController());
    {
        LogCapture log;
        parameter.SetDefaultFloat(3.0f);
        EXPECT_EQ(0.0f, parameter.GetDefaultFloat());
        parameter.SetDefaultBool(true);
        EXPECT_FALSE(parameter.GetDefaultBool());
        const std::vector<CapturedLogEntry> entries = log.Entries();
        const std::vector<std::string> messages = {
            "Can't set DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat",
            "Can't get DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat",
            "Can't set DefaultBool for a Parameter that is not of type AnimatorControllerParameterTypeBool or "
            "AnimatorControllerParameterTypeTrigger",
            "Can't get DefaultBool for a Parameter that is not of type AnimatorControllerParameterTypeBool or "
            "AnimatorControllerParameterTypeTrigger",
        };
        ASSERT_EQ(messages.size(), entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ(messages[i], entries[i].message);
            EXPECT_EQ(0, entries[i].instanceID);
        }
    }
    EXPECT_EQ(0.0f, parameter.m_DefaultFloat);
    EXPECT_FALSE(parameter.m_DefaultBool);
    EXPECT_EQ(0u, Notices());

    parameter.SetDefaultInt(4);
    EXPECT_EQ(4, parameter.GetDefaultInt());
    EXPECT_EQ(1u, Notices());
    parameter.SetDefaultInt(4);
    parameter.SetType(int32_t(kIntType));
    parameter.SetName("");
    EXPECT_EQ(0u, Notices());
    parameter.SetName("Count");
    parameter.SetType(int32_t(kFloatType));
    EXPECT_EQ(2u, Notices());
    // A NaN is never the stored value.
    parameter.SetDefaultFloat(NAN);
    parameter.SetDefaultFloat(NAN);
    EXPECT_EQ(2u, Notices());
    {
        LogCapture log;
        EXPECT_EQ(0, parameter.GetDefaultInt());
        EXPECT_EQ(1, log.Count("Can't get DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt"));
        parameter.SetDefaultInt(9);
        EXPECT_EQ(1, log.Count("Can't set DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt"));
    }
    parameter.m_Type = int32_t(kTriggerType);
    parameter.SetDefaultBool(true);
    EXPECT_TRUE(parameter.GetDefaultBool());
    // Without a controller nothing is told.
    Notices();
    parameter.SetController(0);
    EXPECT_EQ(nullptr, parameter.GetController());
    parameter.SetDefaultBool(false);
    EXPECT_EQ(0u, Notices());
}

TEST_F(ControllerParameterTest, TheStoredFormHasItsFieldsInOrderWithTheBoolAligned)
{
    AnimatorControllerParameter source;
    source.m_Name = "Speed";
    source.m_Type = 1;
    source.m_DefaultFloat = 0.5f;
    source.m_DefaultInt = -3;
    source.m_DefaultBool = true;
    source.m_Controller = 4242;

    TypeTree tree(kMemTypeTree);
    {
        TypeTreeGenerator generator(tree, 0);
        generator.BeginField("Base", "AnimatorControllerParameter", &source, 0);
        source.Transfer(generator);
        generator.EndField();
    }
    const char* const names[] = {"m_Name", "m_Type", "m_DefaultFloat", "m_DefaultInt", "m_DefaultBool", "m_Controller"};
    const char* const types[] = {"string", "int", "float", "int", "bool", "PPtr<AnimatorController>"};
    TypeTreeIterator child = tree.Root().FirstChild();
    for (size_t i = 0; i < std::size(names); ++i, child = child.NextSibling())
    {
        ASSERT_FALSE(child.IsNull()) << i;
        EXPECT_STREQ(names[i], child.Name());
        EXPECT_STREQ(types[i], child.Type());
    }
    EXPECT_NE(0u, tree.Root().FindChildByPath("m_DefaultBool").GetNode().m_MetaFlag & kMetaFlagAlignAfter);
    EXPECT_STREQ("SInt64", tree.Root().FindChildByPath("m_Controller.m_PathID").Type());

    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        dynamic_array<uint8_t> bytes(kMemTest);
        MemoryCacheWriter cache(bytes);
        if (swapped)
        {
            StreamedBinaryWriterSwapped writer(0);
            writer.GetCachedWriter().InitWrite(cache);
            source.Transfer(writer);
            ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
        }
        else
        {
            StreamedBinaryWriter writer(0);
            writer.GetCachedWriter().InitWrite(cache);
            source.Transfer(writer);
            ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
        }
        // Name 4 + 5 + 3 padding, three words, the bool and 3 padding, the reference 12.
        ASSERT_EQ(4u + 8u + 12u + 4u + 12u, bytes.size());
        EXPECT_EQ(1, bytes[24]);
        AnimatorControllerParameter read;
        MemoryCacheReader input(bytes);
        if (swapped)
        {
            StreamedBinaryReaderSwapped reader(0, kMemTest);
            reader.GetCachedReader().InitRead(input, 0, uint32_t(bytes.size()));
            read.Transfer(reader);
            EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
        }
        else
        {
            StreamedBinaryReader reader(0, kMemTest);
            reader.GetCachedReader().InitRead(input, 0, uint32_t(bytes.size()));
            read.Transfer(reader);
            EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
        }
        EXPECT_EQ("Speed", read.m_Name);
        EXPECT_EQ(1, read.m_Type);
        EXPECT_EQ(0.5f, read.m_DefaultFloat);
        EXPECT_EQ(-3, read.m_DefaultInt);
        EXPECT_TRUE(read.m_DefaultBool);
        EXPECT_EQ(4242, read.m_Controller);
    }

    // The remapping pass sees the controller reference only.
    struct Remap : RemapFunctor
    {
        int32_t GenerateInstanceID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return id + 1;
        }
        std::vector<int32_t> seen;
    } remap;
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&remap);
    source.Transfer(remapper);
    EXPECT_EQ(std::vector<int32_t>{4242}, remap.seen);
    EXPECT_EQ(4243, source.m_Controller);
}
} // namespace AnimatorControllerParameterTestsDetail

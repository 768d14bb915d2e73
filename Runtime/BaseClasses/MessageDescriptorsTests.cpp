#include "Runtime/BaseClasses/MessageDescriptors.h"

#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

namespace
{
TEST(MessageDescriptors, ListHoldsTheSeventyOneDescriptorsInDeclarationOrderFromRuntimeInit)
{
    ChildProcessResult child = RunInChildProcess([] {
        ExecuteRuntimeInitializations();
        const MessageDescriptorList* list = GetMessageDescriptorList();
        int walked = 0;
        for (const MessageDescriptorListNode* node = list->First(); node != list->End(); node = node->next)
            ++walked;
        printf("%d %d %s %s %s %d ", list->Size(), walked, list->First()->descriptor->name,
               list->First()->next->descriptor->name, list->End()->previous->descriptor->name,
               list->First()->descriptor == &kOnTriggerEnter);
        ExecuteRuntimeCleanups();
        printf("%d", GetMessageDescriptorList() != nullptr);
    });
    EXPECT_EQ("71 71 OnTriggerEnter OnTriggerExit OnMeshFilterChanged 1 0", child.standardOutput);
}

// The declarations as the program starts, before any message table numbers them: other tests of
// this program number them, in whatever order the tests run.
struct DescriptorCase
{
    const MessageDescriptor* descriptor;
    const char* name;
    const char* managedParameterTypeName;
    bool hasParameter;
    uint32_t options;
};
const DescriptorCase kDescriptorCases[] = {
    {&kOnTriggerEnter, "OnTriggerEnter", nullptr, true, 1},
    {&kOnTransformChanged, "OnTransformChanged", nullptr, true, 0},
    {&kOnDestroyedComponent, "OnDestroyedComponent", nullptr, false, 2},
    {&kOnWillRenderObject, "OnWillRenderObject", nullptr, false, 5},
    {&kOnDidVelocityChange, "OnDidVelocityChange", nullptr, true, 4},
    {&kOnServerInitialized, "OnServerInitialized", "NetworkPlayer", true, 1},
    {&kOnFailedToConnect, "OnFailedToConnect", "NetworkConnectionError", true, 1},
    {&kOnTerrainChanged, "OnTerrainChanged", "TerrainChangedFlags", true, 1},
    {&kOnMeshFilterChanged, "OnMeshFilterChanged", nullptr, false, 0},
};

std::vector<int32_t> MessageIndicesOfTheCases()
{
    std::vector<int32_t> indices;
    for (const DescriptorCase& c : kDescriptorCases)
        indices.push_back(c.descriptor->messageIndex);
    return indices;
}
const std::vector<int32_t> g_MessageIndicesAtStart = MessageIndicesOfTheCases();

TEST(MessageDescriptors, DeclarationsCarryTheirOptionsAndStartUnnumbered)
{
    for (size_t i = 0; i < std::size(kDescriptorCases); ++i)
    {
        const DescriptorCase& c = kDescriptorCases[i];
        EXPECT_STREQ(c.name, c.descriptor->name);
        if (c.managedParameterTypeName == nullptr)
        {
            EXPECT_EQ(nullptr, c.descriptor->managedParameterTypeName) << c.name;
        }
        else
        {
            EXPECT_STREQ(c.managedParameterTypeName, c.descriptor->managedParameterTypeName) << c.name;
        }
        EXPECT_EQ(c.hasParameter, c.descriptor->parameterType != nullptr) << c.name;
        EXPECT_EQ(c.options, c.descriptor->options) << c.name;
        EXPECT_EQ(-1, g_MessageIndicesAtStart[i]) << c.name;
    }
    // Messages of one parameter type share its record.
    EXPECT_EQ(kOnTransformChanged.parameterType, kOnAnimatorIK.parameterType);
    EXPECT_NE(kOnTransformChanged.parameterType, kOnApplicationPause.parameterType);
}

TEST(MessageDescriptors, ListOwnsOnlyItsNodes)
{
    MessageDescriptor local = {"Local", nullptr, -1, nullptr, 0};
    MessageDescriptorList list;
    EXPECT_EQ(list.End(), list.First());
    ASSERT_TRUE(list.PushBack(&local));
    ASSERT_TRUE(list.PushBack(&kOnPreCull));
    EXPECT_EQ(2, list.Size());
    EXPECT_EQ(&local, list.First()->descriptor);
    EXPECT_EQ(&kOnPreCull, list.First()->next->descriptor);
    EXPECT_EQ(list.End(), list.First()->next->next);
    list.Clear();
    EXPECT_EQ(0, list.Size());
    EXPECT_EQ(list.End(), list.First());
    EXPECT_STREQ("Local", local.name);
}
}

#include "Runtime/BaseClasses/ComponentRequirements.h"

#include "Runtime/BaseClasses/Testing/ComponentClassTestFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ComponentClassTestFixtures;

namespace
{
std::vector<int32_t> AsVector(const ComponentClassIDSet& set)
{
    return std::vector<int32_t>(set.begin(), set.end());
}

class ComponentRequirementsTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureStandInClassesRegistered(); }
};

TEST_F(ComponentRequirementsTest, RequirementsAreInheritedByDerivedClassesAndSorted)
{
    struct Case
    {
        const char* className;
        int32_t classID;
        std::vector<int32_t> required;
    };
    const Case cases[] = {
        {"MeshRenderer (from Renderer)", 23, {4}},
        {"HingeJoint (from Joint)", 59, {54}},
        {"Canvas", 223, {224}},
        {"TextMesh", 102, {4, 23}},
        {"BoxCollider (from Collider)", 65, {4}},
        {"AudioLowPassFilter", 169, {180}},
        {"Transform", 4, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.required, AsVector(GetRequiredComponents(c.classID))) << c.className;
}

TEST_F(ComponentRequirementsTest, ConflictsAreStoredAsRegisteredAndInherited)
{
    struct Case
    {
        const char* className;
        int32_t classID;
        std::vector<int32_t> conflicting;
    };
    const Case cases[] = {
        {"BoxCollider2D (from Collider2D)", 61, {54, 56, 57, 75}},
        {"AreaEffector2D (from Effector2D, which excludes itself)", 249, {54, 56, 248}},
        {"MeshFilter", 33, {102, 212}},
        {"SpriteRenderer", 212, {23, 33}},
        // Only the 2D side registers against the effector: a Rigidbody does not list it.
        {"Rigidbody", 54, {50, 53, 230}},
        {"HingeJoint (from Joint)", 59, {50, 53, 230}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.conflicting, AsVector(GetConflictingComponents(c.classID))) << c.className;
}

TEST_F(ComponentRequirementsTest, MultipleInstancesAreAllowedByExactClassOnly)
{
    struct Case
    {
        const char* className;
        int32_t classID;
        bool allowed;
    };
    const Case cases[] = {
        {"BoxCollider", 65, true},   {"Collider", 56, false},     {"WheelCollider", 146, false},
        {"TerrainCollider", 154, false}, {"MonoBehaviour", 114, true}, {"AudioSource", 82, true},
        {"Rigidbody", 54, false},    {"Transform", 4, false},     {"unknown", 90777, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.allowed, AllowsMultipleComponents(c.classID)) << c.className;
}

TEST_F(ComponentRequirementsTest, AnUnknownClassIdYieldsAnEmptySetThatStaysBehind)
{
    for (int32_t classID : {-1, 90555})
    {
        const ComponentClassIDSet& first = GetRequiredComponents(classID);
        EXPECT_TRUE(first.empty());
        // The entry left behind is the one handed out again, so references stay valid.
        EXPECT_EQ(&first, &GetRequiredComponents(classID));
        EXPECT_TRUE(GetConflictingComponents(classID).empty());
    }
}

TEST_F(ComponentRequirementsTest, RegistrationMergesDuplicatesAndReachesEveryDescendant)
{
    // Collider is abstract; its concrete descendants and itself all receive the entry, once.
    RegisterRequiredComponent(56, 54);
    RegisterRequiredComponent(56, 54);
    EXPECT_EQ(std::vector<int32_t>({4, 54}), AsVector(GetRequiredComponents(56)));
    EXPECT_EQ(std::vector<int32_t>({4, 54}), AsVector(GetRequiredComponents(65)));
    EXPECT_EQ(std::vector<int32_t>({4, 54}), AsVector(GetRequiredComponents(146)));
    // A sibling branch is untouched.
    EXPECT_EQ(std::vector<int32_t>({54}), AsVector(GetRequiredComponents(59)));

    // Filling again starts from the built-in list.
    BuildComponentRequirementTables();
    EXPECT_EQ(std::vector<int32_t>({4}), AsVector(GetRequiredComponents(65)));
}
}

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TransformTestFixtures;

namespace
{
const char* const kMergedMessage = "GameObject has multiple Transform components! Merged into single one.";

// A loaded scene fragment around one game object that lists two transforms:
//   Parent -> {Before, Replaced, After}, Replaced -> {ChildA, ChildB}
// Replaced is a Transform with a pose of its own; the game object's other transform comes first or
// second in its list as the test chooses. Every transform has its game object.
class TransformReplacementTest : public testing::Test
{
protected:
    void BuildScene()
    {
        parent = NewTransform(Vector3f(10, 0, 0));
        before = NewTransform();
        replaced = NewTransform(kReplacedPosition, kReplacedRotation, Vector3f(2, 2, 2));
        after = NewTransform();
        childA = NewTransform(Vector3f(0, 1, 0));
        childB = NewTransform(Vector3f(0, 2, 0));
        Link(*parent, *before);
        Link(*parent, *replaced);
        Link(*parent, *after);
        Link(*replaced, *childA);
        Link(*replaced, *childB);
        for (Transform* t : {parent, before, after, childA, childB})
            Attach(*t, "other", false);
        gameObject = NewObject<TransformTestGameObject>();
        gameObjectID = gameObject->GetInstanceID();
        gameObject->ResetToDefaults();
        gameObject->SetName("Merged");
        parent->EnsureHierarchy();
    }
    RectTransform* NewRectTransform()
    {
        RectTransform* rect = NewObject<RectTransform>();
        rect->ResetToDefaults();
        rect->EnsureHierarchy();
        return rect;
    }
    std::vector<Component*> Components() const
    {
        std::vector<Component*> components;
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
            components.push_back(gameObject->GetComponentAtIndex(i));
        return components;
    }
    std::vector<Transform*> ChildrenOf(const Transform& t) const
    {
        return std::vector<Transform*>(t.GetChildren().begin(), t.GetChildren().end());
    }
    void TearDown() override
    {
        // The tree goes with the game objects of its transforms, the merged game object among them
        // when its transform ended up in the tree.
        if (parent != nullptr)
            DestroyTree(parent);
        if (gameObjectID != 0 && Object::FindByInstanceID(gameObjectID) != nullptr)
        {
            while (gameObject->GetComponentCount() > 0)
            {
                Component* component = gameObject->GetComponentAtIndex(0);
                gameObject->RemoveComponentAtIndex(0);
                DestroyObjectNow(component);
            }
            DestroyObjectNow(gameObject);
        }
    }

    const Vector3f kReplacedPosition = Vector3f(1, 2, 3);
    const Quaternionf kReplacedRotation = Quaternionf(0, 0.6f, 0, 0.8f);
    Transform* parent = nullptr;
    Transform* before = nullptr;
    Transform* replaced = nullptr;
    Transform* after = nullptr;
    Transform* childA = nullptr;
    Transform* childB = nullptr;
    TransformTestGameObject* gameObject = nullptr;
    int32_t gameObjectID = 0;
};

void ExpectPose(const Transform& t, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    const Vector3f p = t.GetLocalPosition();
    const Quaternionf q = t.GetLocalRotation();
    const Vector3f s = t.GetLocalScale();
    EXPECT_FLOAT_EQ(position.x, p.x);
    EXPECT_FLOAT_EQ(position.y, p.y);
    EXPECT_FLOAT_EQ(position.z, p.z);
    EXPECT_FLOAT_EQ(rotation.x, q.x);
    EXPECT_FLOAT_EQ(rotation.y, q.y);
    EXPECT_FLOAT_EQ(rotation.z, q.z);
    EXPECT_FLOAT_EQ(rotation.w, q.w);
    EXPECT_FLOAT_EQ(scale.x, s.x);
    EXPECT_FLOAT_EQ(scale.y, s.y);
    EXPECT_FLOAT_EQ(scale.z, s.z);
}

TEST_F(TransformReplacementTest, RepairMergesATransformIntoTheRectTransformListedFirst)
{
    BuildScene();
    RectTransform* rect = NewRectTransform();
    gameObject->AppendComponentPair(*rect);
    gameObject->AppendComponentPair(*replaced);
    const int32_t replacedID = replaced->GetInstanceID();

    LogCapture capture;
    gameObject->CheckConsistency();

    ASSERT_EQ(1u, capture.Entries().size());
    EXPECT_EQ(kMergedMessage, capture.Entries()[0].message);
    EXPECT_EQ(kLogModeError, capture.Entries()[0].mode);
    EXPECT_EQ((std::vector<Component*>{rect}), Components());
    EXPECT_EQ(nullptr, Object::FindByInstanceID(replacedID));

    // The rect transform took the replaced one's slot among its siblings and its children.
    EXPECT_EQ((std::vector<Transform*>{before, rect, after}), ChildrenOf(*parent));
    EXPECT_EQ(parent, rect->GetParent());
    EXPECT_EQ((std::vector<Transform*>{childA, childB}), ChildrenOf(*rect));
    EXPECT_EQ(rect, childA->GetParent());
    EXPECT_EQ(rect, childB->GetParent());
    ASSERT_NE(nullptr, parent->GetHierarchy());
    EXPECT_EQ(parent->GetHierarchy(), rect->GetHierarchy());
    EXPECT_EQ(parent->GetHierarchy(), childB->GetHierarchy());
    ExpectHierarchyConsistent(*parent->GetHierarchy());

    ExpectPose(*rect, kReplacedPosition, kReplacedRotation, Vector3f(2, 2, 2));
    EXPECT_FLOAT_EQ(1.0f, rect->GetAnchoredPosition().x);
    EXPECT_FLOAT_EQ(2.0f, rect->GetAnchoredPosition().y);
    // The children kept their own poses.
    EXPECT_FLOAT_EQ(2.0f, childB->GetLocalPosition().y);
}

TEST_F(TransformReplacementTest, RepairMergesASecondTransformOfTheSameClassWithoutTakingItsPose)
{
    BuildScene();
    Transform* kept = NewTransform(Vector3f(7, 8, 9));
    kept->EnsureHierarchy();
    Transform* keptChild = NewTransform();
    Attach(*keptChild, "keptChild", false);
    gameObject->AppendComponentPair(*kept);
    // The kept one already has a child of its own: it stays first.
    Link(*kept, *keptChild);
    kept->BuildHierarchy();
    gameObject->AppendComponentPair(*replaced);

    LogCapture capture;
    gameObject->CheckConsistency();

    ASSERT_EQ(1u, capture.Entries().size());
    EXPECT_EQ(kMergedMessage, capture.Entries()[0].message);
    EXPECT_EQ((std::vector<Component*>{kept}), Components());
    EXPECT_EQ((std::vector<Transform*>{before, kept, after}), ChildrenOf(*parent));
    EXPECT_EQ((std::vector<Transform*>{keptChild, childA, childB}), ChildrenOf(*kept));
    ExpectHierarchyConsistent(*parent->GetHierarchy());
    ExpectPose(*kept, Vector3f(7, 8, 9), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
}

TEST_F(TransformReplacementTest, AddingARectTransformReplacesTheTransformInItsPlace)
{
    BuildScene();
    gameObject->AddComponentInternal(*replaced);
    const int32_t replacedID = replaced->GetInstanceID();

    std::string error;
    Component* added = AddComponent(*gameObject, 224, nullptr, &error);
    ASSERT_NE(nullptr, added) << error;
    ASSERT_TRUE(added->IsDerivedFrom(g_RectTransformClassRecord));
    RectTransform* rect = static_cast<RectTransform*>(added);

    EXPECT_EQ((std::vector<Component*>{rect}), Components());
    EXPECT_EQ(nullptr, Object::FindByInstanceID(replacedID));
    EXPECT_EQ((std::vector<Transform*>{before, rect, after}), ChildrenOf(*parent));
    EXPECT_EQ((std::vector<Transform*>{childA, childB}), ChildrenOf(*rect));
    ExpectHierarchyConsistent(*parent->GetHierarchy());
    ExpectPose(*rect, kReplacedPosition, kReplacedRotation, Vector3f(2, 2, 2));
    EXPECT_FLOAT_EQ(1.0f, rect->GetAnchoredPosition().x);
    EXPECT_FLOAT_EQ(2.0f, rect->GetAnchoredPosition().y);
}

TEST_F(TransformReplacementTest, ASecondRectTransformIsMergedAwayAndTheFirstStandsForIt)
{
    BuildScene();
    // Linked the way loaded data is, before any block exists for it.
    RectTransform* first = NewObject<RectTransform>();
    first->ResetToDefaults();
    Link(*parent, *first);
    parent->BuildHierarchy();
    gameObject->AddComponentInternal(*first);

    // AddComponent refuses a second RectTransform before it creates one; the creation step itself
    // merges the new one away.
    std::string error;
    EXPECT_EQ(nullptr, AddComponent(*gameObject, 224, nullptr, &error));
    Component* added = CreateAndAttachComponent(*gameObject, 224, nullptr, nullptr, &error);
    EXPECT_EQ(first, added) << error;
    EXPECT_EQ((std::vector<Component*>{first}), Components());
    EXPECT_EQ((std::vector<Transform*>{before, replaced, after, first}), ChildrenOf(*parent));
    ExpectHierarchyConsistent(*parent->GetHierarchy());
}

// The transform handed over is left outside every tree, so that destroying it touches none of the
// links it gave away.
TEST_F(TransformReplacementTest, TheReplacingRootTakesTheParentsSlotAndTheReplacedLeavesTheParent)
{
    BuildScene();
    Transform* incoming = NewTransform(Vector3f(4, 5, 6));
    incoming->EnsureHierarchy();

    ReplaceTransformInHierarchy(*replaced, *incoming, false);

    EXPECT_EQ((std::vector<Transform*>{before, incoming, after}), ChildrenOf(*parent));
    EXPECT_EQ(parent, incoming->GetParent());
    EXPECT_EQ((std::vector<Transform*>{childA, childB}), ChildrenOf(*incoming));
    EXPECT_EQ(nullptr, replaced->GetParent());
    EXPECT_TRUE(replaced->GetChildren().empty());
    ExpectHierarchyConsistent(*parent->GetHierarchy());
    ExpectPose(*incoming, Vector3f(4, 5, 6), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    DestroyTree(replaced);
}

TEST_F(TransformReplacementTest, AReplacingTransformUnderAnotherParentStaysThereAndTheSlotCloses)
{
    BuildScene();
    Transform* elsewhere = NewTransform();
    Transform* incoming = NewTransform();
    Link(*elsewhere, *incoming);
    elsewhere->EnsureHierarchy();

    ReplaceTransformInHierarchy(*replaced, *incoming, false);

    EXPECT_EQ((std::vector<Transform*>{before, after}), ChildrenOf(*parent));
    EXPECT_EQ(elsewhere, incoming->GetParent());
    EXPECT_EQ((std::vector<Transform*>{incoming}), ChildrenOf(*elsewhere));
    EXPECT_EQ((std::vector<Transform*>{childA, childB}), ChildrenOf(*incoming));
    EXPECT_EQ(incoming, childA->GetParent());
    EXPECT_EQ(nullptr, replaced->GetParent());
    ExpectHierarchyConsistent(*parent->GetHierarchy());
    ExpectHierarchyConsistent(*elsewhere->GetHierarchy());
    DestroyTree(replaced);
    DestroyTree(elsewhere);
}

TEST_F(TransformReplacementTest, EnsureSingleTransformRefusesOnAPersistentGameObjectUnlessAllowed)
{
    BuildScene();
    RectTransform* rect = NewRectTransform();
    gameObject->AppendComponentPair(*rect);
    gameObject->AppendComponentPair(*replaced);
    gameObject->SetIsPersistent(true);

    EXPECT_FALSE(gameObject->EnsureSingleTransform(false, false));
    EXPECT_EQ((std::vector<Component*>{rect, replaced}), Components());
    EXPECT_EQ(parent, replaced->GetParent());

    // Allowed, the Transform found second wins when the added one is preferred.
    EXPECT_FALSE(gameObject->EnsureSingleTransform(true, true));
    gameObject->SetIsPersistent(false);
    EXPECT_EQ((std::vector<Component*>{replaced}), Components());
    EXPECT_EQ((std::vector<Transform*>{before, replaced, after}), ChildrenOf(*parent));
    EXPECT_TRUE(gameObject->EnsureSingleTransform(true, true));
}
}

// Game objects whose component lists hold real transforms beside probe components.

#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace GameObjectTestFixtures;
using namespace ObjectTestFixtures;

namespace
{
class GameObjectTest : public testing::Test
{
protected:
    MessageTableScope m_Messages;
};

TEST_F(GameObjectTest, LookupsByTypeScanThePairsInListOrder)
{
    TestGameObject* gameObject = NewGameObject();
    MeshFilterProbe* meshFilter = NewRegisteredObject<MeshFilterProbe>();
    RectTransform* rectTransform = NewRegisteredObject<RectTransform>();
    Transform* transform = NewRegisteredObject<Transform>();
    MeshRendererProbe* meshRenderer = NewRegisteredObject<MeshRendererProbe>();
    SkinnedMeshRendererProbe* skinned = NewRegisteredObject<SkinnedMeshRendererProbe>();
    for (Component* component : std::initializer_list<Component*>{meshFilter, rectTransform, transform, meshRenderer, skinned})
        gameObject->AddComponentInternal(*component);

    struct Case
    {
        const ClassRecord* type;
        Component* ofType;
        Component* ofExactType;
    };
    const Case cases[] = {
        {&g_TransformClassRecord, rectTransform, transform},
        {&g_RectTransformClassRecord, rectTransform, rectTransform},
        {&g_RendererClassRecord, meshRenderer, nullptr},
        {&g_SkinnedMeshRendererClassRecord, skinned, skinned},
        {&g_ComponentClassRecord, meshFilter, nullptr},
        {&g_MeshFilterClassRecord, meshFilter, meshFilter},
        {&g_BehaviourClassRecord, nullptr, nullptr},
        {&g_GameObjectClassRecord, nullptr, nullptr},
        // A class no registry numbered matches nothing.
        {&g_ColliderClassRecord, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.ofType, gameObject->FindComponentOfType(*c.type)) << c.type->className;
        EXPECT_EQ(c.ofExactType, gameObject->FindComponentOfExactType(*c.type)) << c.type->className;
    }
    EXPECT_EQ(rectTransform, gameObject->GetTransformComponent());

    struct CountCase
    {
        int32_t classID;
        int count;
    };
    const CountCase counts[] = {{4, 2}, {224, 1}, {25, 2}, {2, 5}, {33, 1}, {8, 0}, {9999, 0}, {-1, 0}};
    for (const CountCase& c : counts)
        EXPECT_EQ(c.count, gameObject->CountComponentsOfClassID(c.classID)) << c.classID;

    struct AnyCase
    {
        std::vector<int32_t> classIDs;
        Component* found;
    };
    const AnyCase anyCases[] = {
        {{9999, 23, 4}, rectTransform},  // list order of the pairs decides, not of the ids
        {{137}, skinned},
        {{25}, meshRenderer},
        {{9999}, nullptr},
        {{}, nullptr},
        {{8, 114}, nullptr},
    };
    for (const AnyCase& c : anyCases)
        EXPECT_EQ(c.found, gameObject->FindComponentOfAnyClass(c.classIDs.data(), c.classIDs.size()));

    EXPECT_EQ(2, gameObject->GetComponentIndex(transform));
    EXPECT_EQ(meshRenderer, gameObject->GetComponentAtIndex(3));
    EXPECT_EQ(nullptr, gameObject->GetComponentAtIndex(5));
    TestGameObject* other = NewGameObject();
    MeshFilterProbe* foreign = NewRegisteredObject<MeshFilterProbe>();
    other->AddComponentInternal(*foreign);
    EXPECT_EQ(-1, gameObject->GetComponentIndex(foreign));
    EXPECT_EQ(-1, gameObject->GetComponentIndex(nullptr));
    DestroyAll({meshFilter, rectTransform, transform, meshRenderer, skinned, foreign, gameObject, other});
}

TEST_F(GameObjectTest, DeliveryReachesOnlyClassesWithTheBitIncludingInheritedHandlers)
{
    TestGameObject* gameObject = NewGameObject();
    Transform* transform = NewRegisteredObject<Transform>();
    RectTransform* rectTransform = NewRegisteredObject<RectTransform>();
    MeshFilterProbe* meshFilter = NewRegisteredObject<MeshFilterProbe>();
    CameraProbe* camera = NewRegisteredObject<CameraProbe>();
    for (Component* component : std::initializer_list<Component*>{transform, meshFilter, camera, rectTransform})
        gameObject->AddComponentInternal(*component);
    ReceivedMessages().clear();

    MessageData changeKinds = MessageData::FromInt(0x41);
    gameObject->DeliverMessage(kOnTransformChanged, changeKinds);
    EXPECT_EQ((std::vector<Component*>{transform, rectTransform}), ComponentReceiversOf(kOnTransformChanged));
    for (const ReceivedMessage& received : ReceivedMessages())
    {
        EXPECT_EQ(&g_IntClassRecord, received.type);
        EXPECT_EQ(0x41u, received.data);
    }

    // A message nobody handles, and one that has no id, reach nobody.
    ReceivedMessages().clear();
    MessageData none;
    gameObject->DeliverMessage(kOnBecameVisible, none);
    gameObject->DeliverMessage(kOnDestroyedComponent, none);
    EXPECT_TRUE(ReceivedMessages().empty());

    EXPECT_TRUE(gameObject->WillHandleMessage(kOnTransformChanged));
    EXPECT_TRUE(gameObject->WillHandleMessage(kOnLayersChanged));
    EXPECT_FALSE(gameObject->WillHandleMessage(kOnBecameVisible));
    EXPECT_FALSE(gameObject->WillHandleMessage(kOnDestroyedComponent));
    DestroyAll({transform, rectTransform, meshFilter, camera, gameObject});
}

TEST_F(GameObjectTest, SetComponentAtIndexStoresOnlyComponents)
{
    TestGameObject* gameObject = NewGameObject();
    MeshFilterProbe* placeholder = NewRegisteredObject<MeshFilterProbe>();
    gameObject->AppendComponentPair(*placeholder);
    Transform* transform = NewRegisteredObject<Transform>();
    TestObject* notAComponent = NewTestObject();

    gameObject->SetComponentAtIndex(transform->GetInstanceID(), 0);
    EXPECT_EQ(transform, gameObject->GetComponentAtIndex(0));
    // The pair carries the new component's type index.
    EXPECT_EQ(transform, gameObject->FindComponentOfExactType(g_TransformClassRecord));
    EXPECT_EQ(nullptr, gameObject->FindComponentOfType(g_MeshFilterClassRecord));

    for (int32_t id : {notAComponent->GetInstanceID(), -987654, 0})
    {
        gameObject->SetComponentAtIndex(id, 0);
        EXPECT_EQ(nullptr, gameObject->GetComponentAtIndex(0)) << id;
        EXPECT_EQ(nullptr, gameObject->FindComponentOfType(g_ComponentClassRecord)) << id;
    }
    gameObject->SetComponentAtIndex(transform->GetInstanceID(), 1);
    EXPECT_EQ(1u, gameObject->GetComponentCount());
    DestroyAll({placeholder, transform, notAComponent, gameObject});
}
} // namespace

#pragma once
// Test support for the renderers: a renderer kind with settable local bounds, game objects that carry
// it, a message table with the Renderer class's handlers and a recorder of the visibility messages
// (with an optional action run inside a notification), and a visibility pass as one camera's cull
// would report it.

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/Camera/SceneCulling/CullingTypes.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Materials exist in these programs, as in the player.
inline void AddRendererMaterialClassesForTests()
{
    AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);
}

// The renderer kind of the tests: local bounds as set, type as given.
class TestRenderer : public Renderer
{
public:
    TestRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode, kRendererTypeMesh) {}
    void UpdateLocalAABB() override { m_RendererData.localAABB = localBounds; }
    void UpdateSceneMembership() override
    {
        Renderer::UpdateSceneMembership();
        if (onMembership)
            onMembership();
    }
    uint32_t GetMessageInterest() const override { return messageInterest; }
    AABB localBounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    std::function<void()> onMembership;
    uint32_t messageInterest = 0;
};

struct RendererTestAccess
{
    static RendererBlock& Block(Renderer& r) { return r.m_RendererData; }
    static uint8_t& VisibleFlag(Renderer& r) { return r.m_VisibleFlag; }
};

struct VisibilityMessage
{
    const Renderer* renderer;
    std::string message;
};

class RendererTest : public testing::Test
{
protected:
    static std::vector<VisibilityMessage>& Messages()
    {
        static std::vector<VisibilityMessage> messages;
        return messages;
    }
    // Run once, inside the next visibility message that reaches the given renderer.
    static std::function<void(Renderer&)>& Action()
    {
        static std::function<void(Renderer&)> action;
        return action;
    }

    void SetUp() override
    {
        Messages().clear();
        Action() = nullptr;
        if (GetActiveGameObjectLists() == nullptr)
        {
            GameObject::InitializeClass();
            m_OwnsGameObjectClass = true;
        }
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        Renderer::InitializeClass();
        table.RegisterCallback(g_RendererClassRecord, kOnBecameVisible, &Record, nullptr);
        table.RegisterCallback(g_RendererClassRecord, kOnBecameInvisible, &Record, nullptr);
        table.ResolveHandlers();
        ASSERT_NE(GetRendererRegistry(), nullptr);
        ASSERT_EQ(GetRendererRegistry()->GetNodeCount(), 0);
    }
    void TearDown() override
    {
        Action() = nullptr;
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectWithRules(gameObject, false);
        m_GameObjects.clear();
        Renderer::ProcessUpdateList(true);
        GetRendererRegistry()->ProcessPendingRemovalsIfAny();
        GetRendererRegistry()->UpdateDirtyBounds();
        EXPECT_EQ(GetRendererRegistry()->GetNodeCount(), 0);
        Renderer::CleanupClass();
        GetMessageTable().Cleanup();
        if (m_OwnsGameObjectClass)
            GameObject::CleanupClass();
    }

    // A renderer on a new game object of that name, loaded the way a scene loads it (pending until
    // the update list is processed when the game object is active).
    TestRenderer* NewRenderer(const char* name, bool active = true, const Vector3f& position = Vector3f(0, 0, 0))
    {
        Transform* transform = TransformTestFixtures::NewTransform(position);
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, name, active);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        TestRenderer* renderer = TransformTestFixtures::NewObject<TestRenderer>();
        gameObject->AppendComponentPair(*renderer);
        renderer->AfterLoad(kAfterLoadFromSerializedFile);
        m_GameObjects.push_back(gameObject);
        return renderer;
    }
    TestRenderer* NewRegisteredRenderer(const char* name, const Vector3f& position = Vector3f(0, 0, 0))
    {
        TestRenderer* renderer = NewRenderer(name, true, position);
        Renderer::ProcessUpdateList(true);
        EXPECT_TRUE(renderer->IsInScene());
        return renderer;
    }

    // One camera's cull reporting these dynamic renderers as visible.
    static void SeeRenderers(const std::vector<Renderer*>& seen)
    {
        RendererRegistry& registry = *GetRendererRegistry();
        IndexList visible[kSceneListCount] = {};
        SceneList scenes[kSceneListCount] = {};
        visible[kSceneListDynamic].Allocate(static_cast<int32_t>(seen.size()) + 1);
        for (Renderer* renderer : seen)
            visible[kSceneListDynamic].indices[visible[kSceneListDynamic].count++] = renderer->GetSceneHandle() - registry.GetStaticCount();
        GetEngineCallbackLists().customCulling.Invoke(visible, scenes);
        visible[kSceneListDynamic].Free();
    }

    // The hidden game object is protected from destruction with the rules.
    static void DestroyIdentityTransform()
    {
        Transform* transform = Renderer::GetIdentityTransform();
        ASSERT_NE(transform, nullptr);
        GameObject* gameObject = transform->GetGameObject();
        DestroyObjectNow(transform);
        DestroyObjectNow(gameObject);
    }

    static int CountMessages(const Renderer* renderer, const char* message)
    {
        int count = 0;
        for (const VisibilityMessage& m : Messages())
            count += m.renderer == renderer && m.message == message ? 1 : 0;
        return count;
    }

    std::vector<GameObject*> m_GameObjects;
    bool m_OwnsGameObjectClass = false;

private:
    static void Record(Object* receiver, int messageID, MessageData*)
    {
        Renderer* renderer = static_cast<Renderer*>(receiver);
        Messages().push_back(VisibilityMessage{renderer, GetMessageTable().GetMessageName(messageID)});
        if (Action())
        {
            std::function<void(Renderer&)> action = Action();
            Action() = nullptr;
            action(*renderer);
        }
    }
};

// A drawable that is not a component, as the one-frame renderers are.
class TestIntermediateRenderer : public RendererBase
{
public:
    TestIntermediateRenderer() : RendererBase(kRendererTypeIntermediate) {}
    int GetLayer() const override { return 3; }
    int GetMaterialCount() const override { return materialCount; }
    int32_t GetMaterial(int) const override { return 0; }
    void UpdateTransformInfo() override {}
    int materialCount = 1;
};

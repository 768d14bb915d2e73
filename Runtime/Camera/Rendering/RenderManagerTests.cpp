#include "Runtime/Camera/Rendering/RenderManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// Behaviours stand in by address only: the list never looks inside its owners, and the pass hands
// them to the installed function, which records them.
struct FakeBehaviours
{
    // Distinct addresses with a behaviour's alignment: the manager binds references to them.
    alignas(16) char storage[4][16] = {};
    Behaviour* Get(int i) { return reinterpret_cast<Behaviour*>(storage[i]); }
};

std::vector<Behaviour*>& Calls()
{
    static std::vector<Behaviour*> calls;
    return calls;
}

std::function<void(Behaviour&)>& DuringCall()
{
    static std::function<void(Behaviour&)> action;
    return action;
}

void RecordCall(Behaviour& behaviour)
{
    Calls().push_back(&behaviour);
    if (DuringCall())
        DuringCall()(behaviour);
}

class RenderManagerRenderObjectsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Calls().clear();
        DuringCall() = nullptr;
        SetRenderObjectFunction(&RecordCall);
        for (int i = 0; i < 4; ++i)
            nodes[i].owner = behaviours.Get(i);
    }
    void TearDown() override
    {
        SetRenderObjectFunction(nullptr);
        DuringCall() = nullptr;
        for (BehaviourListNode& node : nodes)
            BehaviourUpdateManager::RemoveBehaviour(node);
    }

    FakeBehaviours behaviours;
    BehaviourListNode nodes[4];
    RenderManager manager;
};

TEST_F(RenderManagerRenderObjectsTest, NewReceiversGoToTheFrontAndReAddingMovesThem)
{
    EXPECT_FALSE(manager.HasRenderObjects());
    manager.AddRenderObject(nodes[0]);
    manager.AddRenderObject(nodes[1]);
    manager.AddRenderObject(nodes[2]);
    EXPECT_TRUE(manager.HasRenderObjects());
    manager.RenderObjects();
    EXPECT_EQ((std::vector<Behaviour*>{behaviours.Get(2), behaviours.Get(1), behaviours.Get(0)}), Calls());

    Calls().clear();
    manager.AddRenderObject(nodes[0]);
    BehaviourUpdateManager::RemoveBehaviour(nodes[1]);
    manager.RenderObjects();
    EXPECT_EQ((std::vector<Behaviour*>{behaviours.Get(0), behaviours.Get(2)}), Calls());
}

TEST_F(RenderManagerRenderObjectsTest, ChangesDuringThePassTakeEffectFromTheNextPass)
{
    manager.AddRenderObject(nodes[0]);
    manager.AddRenderObject(nodes[1]);
    manager.AddRenderObject(nodes[2]);
    // Order 2, 1, 0: the first call adds 3 and unlinks 0, the second unlinks itself.
    DuringCall() = [this](Behaviour& behaviour) {
        if (&behaviour == behaviours.Get(2))
        {
            manager.AddRenderObject(nodes[3]);
            BehaviourUpdateManager::RemoveBehaviour(nodes[0]);
        }
        if (&behaviour == behaviours.Get(1))
            BehaviourUpdateManager::RemoveBehaviour(nodes[1]);
    };
    manager.RenderObjects();
    EXPECT_EQ((std::vector<Behaviour*>{behaviours.Get(2), behaviours.Get(1)}), Calls());
    EXPECT_FALSE(nodes[0].IsLinked());
    EXPECT_FALSE(nodes[1].IsLinked());

    DuringCall() = nullptr;
    Calls().clear();
    manager.RenderObjects();
    EXPECT_EQ((std::vector<Behaviour*>{behaviours.Get(3), behaviours.Get(2)}), Calls());
}

TEST_F(RenderManagerRenderObjectsTest, WithoutAFunctionNothingIsCalledAndTheManagerUnlinksAllWhenGone)
{
    SetRenderObjectFunction(nullptr);
    {
        RenderManager local;
        local.AddRenderObject(nodes[0]);
        local.AddRenderObject(nodes[1]);
        local.RenderObjects();
        EXPECT_TRUE(Calls().empty());
        EXPECT_TRUE(nodes[0].IsLinked());
    }
    EXPECT_FALSE(nodes[0].IsLinked());
    EXPECT_FALSE(nodes[1].IsLinked());
}
} // namespace

#pragma once
// The physics world with the module's interface object made for each test (and gone after it),
// and game objects made at a position, kept by the test or parented under another.

#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"

#include <gtest/gtest.h>

class ModuleInterfaceTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        CreatePhysicsModuleInterface();
        m_Physics = GetPhysicsInterface();
        ASSERT_NE(nullptr, m_Physics);
    }
    void TearDown() override
    {
        DestroyPhysicsModuleInterface();
        EXPECT_EQ(nullptr, GetPhysicsInterface());
        PhysicsWorldTest::TearDown();
    }

    template<class T>
    T* Make(const char* name, const char* component, const Vector3f& position, const ClassRecord& type,
            GameObject* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, "Transform", component, nullptr);
        if (parent != nullptr)
            TransformOf(*gameObject)->SetParent(TransformOf(*parent), KeepWorldPose);
        else
            Keep(gameObject);
        TransformOf(*gameObject)->SetPosition(position);
        return static_cast<T*>(gameObject->FindComponentOfType(type));
    }

    PhysicsInterface* m_Physics = nullptr;
};

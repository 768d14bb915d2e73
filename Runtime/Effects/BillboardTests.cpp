// Billboard assets in their least form: the shared block copied before a write while a render node
// holds it, the last release freeing it, counts and values stored unchecked, and the camera's
// billboard directions.
#include "Runtime/Effects/Billboard.h"
#include "Runtime/Camera/Rendering/BillboardCamera.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Effects/EffectsClasses.h"
#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const bool g_EffectsClassesForBillboardTests = AddCoreClassHookInstallerForTests(&InstallEffectsClassHooks);

BillboardAsset* NewAsset()
{
    return static_cast<BillboardAsset*>(
        Object::CreateByFactory(&g_BillboardAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

TEST(BillboardAsset, AWriteCopiesAHeldBlockAndTheNodesReleaseFreesTheOldOne)
{
    BillboardAsset* asset = NewAsset();
    ASSERT_NE(nullptr, asset);
    const Vector2f vertices[] = {Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f)};
    asset->SetVertices(vertices, 2);
    asset->SetWidth(2.0f);
    SharedBillboardData* held = asset->AcquireData();
    EXPECT_EQ(2, held->GetRefCount());
    EXPECT_EQ(held, &asset->GetData());
    asset->SetWidth(5.0f);
    EXPECT_NE(held, &asset->GetData());
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(2.0f, held->width);
    EXPECT_EQ(5.0f, asset->GetWidth());
    ASSERT_EQ(2u, asset->GetData().vertices.size());
    EXPECT_EQ(1.0f, asset->GetData().vertices[1].y);
    held->Release();
    // Unshared now: a second write keeps the block.
    const SharedBillboardData* own = &asset->GetData();
    const uint16_t indices[] = {0, 1, 9};
    asset->SetIndices(indices, 3);
    EXPECT_EQ(own, &asset->GetData());
    EXPECT_EQ(3, asset->GetIndexCount());
    EXPECT_EQ(9, asset->GetData().indices[2]);
    asset->SetIndices(nullptr, -4);
    EXPECT_EQ(0, asset->GetIndexCount());
    DestroyObjectNow(asset);
}

TEST(BillboardAsset, AnUnturnedViewGivesAnXTangentAndAStraightDownViewItsOwnXAxis)
{
    Matrix4x4f view;
    view.MakeIdentity();
    // The view looks down -z in its own space, so its world z row is (0, 0, -1) for an unturned camera.
    view.Get(2, 2) = -1.0f;
    Vector3f tangent;
    Vector3f normal;
    float angle = -1.0f;
    CalculateBillboardCameraProperties(view, tangent, normal, angle);
    EXPECT_FLOAT_EQ(1.0f, tangent.x);
    EXPECT_FLOAT_EQ(-1.0f, normal.z);
    EXPECT_FLOAT_EQ(1.5f * 3.14159265f, angle);

    // Straight down: the z row is vertical, so the tangent is the x row as it is.
    Matrix4x4f down;
    down.MakeIdentity();
    down.Get(0, 0) = 0.0f;
    down.Get(0, 2) = 2.0f;
    down.Get(1, 1) = 0.0f;
    down.Get(2, 2) = 0.0f;
    down.Get(2, 1) = -1.0f;
    CalculateBillboardCameraProperties(down, tangent, normal, angle);
    EXPECT_EQ(0.0f, tangent.x);
    EXPECT_EQ(2.0f, tangent.z);
    EXPECT_GE(angle, 0.0f);
    EXPECT_LT(angle, 2.0f * 3.14159265f);
}
} // namespace

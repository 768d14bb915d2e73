// The GUI element base: its hit test over the rectangle a derived element reports.
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/IMGUI/GUIElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// An element that reports one fixed rectangle whatever the camera.
class FixedRectElement : public GUIElement
{
public:
    FixedRectElement(MemoryLabel label, ObjectCreationMode mode) : GUIElement(label, mode) {}
    void DrawElement(const Rectf&, ShaderPassContext&) override {}
    Rectf GetScreenRect(const Rectf&) override { return rect; }

    Rectf rect;
};
} // namespace

TEST(GUIElement, TheHitTestTakesTheLeftAndBottomEdgesButNotTheRightAndTop)
{
    FixedRectElement* element = GameObjectTestFixtures::NewRegisteredObject<FixedRectElement>();
    element->rect = Rectf(10, 20, 30, 40);
    const Rectf camera(0, 0, 800, 600);
    const struct
    {
        float x, y;
        bool hit;
    } cases[] = {
        {10, 20, true},        {25, 40, true},   {39.99f, 59.99f, true}, {40, 40, false},
        {25, 60, false},       {9.99f, 40, false}, {25, 19.99f, false},  {NAN, 40, false},
        {25, NAN, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hit, element->HitTest(Vector2f(c.x, c.y), camera)) << c.x << ", " << c.y;
    DestroyObjectNow(element);
}

TEST(GUIElementRegistry, QueuedChangesApplyInOrderOnceAndEmptyTheQueue)
{
    GUIElementRegistry registry;
    registry.QueueChange(true, 5);
    registry.QueueChange(true, 5);
    registry.QueueChange(false, 7);
    registry.QueueChange(true, 3);
    EXPECT_TRUE(registry.GetElements().empty());
    registry.ApplyPendingChanges();
    EXPECT_EQ((std::vector<int32_t>{3, 5}), std::vector<int32_t>(registry.GetElements().begin(), registry.GetElements().end()));
    EXPECT_EQ(0u, registry.GetPendingChangeCount());
    // A later pass applies only what was queued since: the removal, not the adds again.
    registry.QueueChange(false, 5);
    registry.ApplyPendingChanges();
    EXPECT_EQ((std::vector<int32_t>{3}), std::vector<int32_t>(registry.GetElements().begin(), registry.GetElements().end()));
}

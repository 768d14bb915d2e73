// The GeometryUtility bindings under the managed runtime, driven by Testing/GeometryBindingScripts.cs.
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
typedef ObjectBindingTest GeometryUtilityBindingsTest;

std::string Call(const char* method)
{
    return StringOf(CallScript("GeometryCalls", method));
}

TEST_F(GeometryUtilityBindingsTest, TheIdentitysPlanesKeepTheUnitBoxAndTheSecondRejectsABoxAtFive)
{
    EXPECT_EQ("1,0,0,1 -1,0,0,1 0,1,0,1 0,-1,0,1 0,0,1,1 0,0,-1,1", Call("IdentityPlanes"));
    EXPECT_EQ("True False 1", Call("IdentityBoxes"));
    EXPECT_EQ("True True", Call("EmptyAndNullPlanes"));
}

// Past the 32 bits of a plane mask every plane still counts, the last one included.
TEST_F(GeometryUtilityBindingsTest, EveryPlaneOfALongArrayIsTested)
{
    struct Case
    {
        int count;
        int rejectAt;
        bool passes;
    };
    const Case cases[] = {{2, 1, false}, {6, -1, true}, {31, 30, false}, {32, 31, false}, {40, -1, true}, {40, 39, false},
                          {40, 33, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.passes, ValueOf<bool>(CallScript("GeometryCalls", "ManyPlanes", c.count, c.rejectAt)))
            << c.count << " planes, rejecting at " << c.rejectAt;
}

// The six planes are never written past the array: a short or null one is refused untouched.
TEST_F(GeometryUtilityBindingsTest, ExtractingIntoANullOrShortArrayRaisesAndWritesNothing)
{
    EXPECT_EQ("ok 1", StringOf(CallScript("GeometryCalls", "ExtractInto", 6)));
    EXPECT_EQ("ok 1", StringOf(CallScript("GeometryCalls", "ExtractInto", 8)));
    EXPECT_EQ("ArgumentNullException:planes", StringOf(CallScript("GeometryCalls", "ExtractInto", -1)));
    EXPECT_EQ("ArgumentException:", StringOf(CallScript("GeometryCalls", "ExtractInto", 0)));
    EXPECT_EQ("ArgumentException: first=0", StringOf(CallScript("GeometryCalls", "ExtractInto", 5)));
}

TEST_F(GeometryUtilityBindingsTest, BoundsOfTransformedPoints)
{
    struct Case
    {
        int kind;
        const char* box;
    };
    const Case cases[] = {
        {0, "1,2,3|0,0,0"},
        {1, "10,1,4|1,1,1"},
        // Within 0.00001 of the identity: the points are used as they are.
        {2, "0,1,4|1,1,1"},
        {3, "0,2,8|2,2,2"},
        {4, "ArgumentNullException:positions"},
        {5, "ArgumentException:Zero-sized array is not allowed."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.box, StringOf(CallScript("GeometryCalls", "Bounds", c.kind))) << c.kind;
}
} // namespace

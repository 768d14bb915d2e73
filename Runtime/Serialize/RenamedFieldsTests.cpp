#include "Runtime/Serialize/RenamedFields.h"

#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> OldNamesOf(const char* typeName, const char* currentName)
{
    RenamedFieldSet set = FindRenamedFields(typeName, currentName);
    std::vector<std::string> names;
    for (size_t i = 0; i < set.GetCount(); ++i)
        names.push_back(set.GetOldName(i));
    return names;
}

TEST(RenamedFields, OldNamesAreKeptOncePerPairInNameOrder)
{
    RegisterRenamedField("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");
    RegisterRenamedField("PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations");
    RegisterRenamedField("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");
    RegisterRenamedField("PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations");
    EXPECT_EQ(std::vector<std::string>({"m_SolverVelocityIterationCount", "m_SolverVelocityIterations"}),
              OldNamesOf("PhysicsManager", "m_DefaultSolverVelocityIterations"));
    EXPECT_EQ(std::vector<std::string>({"m_SolverIterationCount"}), OldNamesOf("PhysicsManager", "m_DefaultSolverIterations"));

    // Keys and members compare by content.
    std::string type = "PhysicsManager";
    std::string current = "m_DefaultSolverIterations";
    std::string old = "m_SolverIterationCount";
    RenamedFieldSet set = FindRenamedFields(type.c_str(), current.c_str());
    EXPECT_TRUE(set.Contains(old.c_str()));
    EXPECT_FALSE(set.Contains("m_SolverVelocityIterations"));
    EXPECT_TRUE(FindRenamedFields("PhysicsManager", "m_NotRenamed").IsEmpty());
    EXPECT_TRUE(FindRenamedFields("physicsmanager", "m_DefaultSolverIterations").IsEmpty());
}

// A class with one field that has had two earlier names.
struct SolverSettings
{
    int32_t m_DefaultSolverVelocityIterations = -1;
    static const char* GetTypeName() { return "PhysicsManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_DefaultSolverVelocityIterations, "m_DefaultSolverVelocityIterations");
    }
};

// A stored layout of one int field under the given name, in a class of the given type name.
StoredObject StoreOneInt(const char* typeName, const char* fieldName, int32_t value)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, typeName);
    tree.Add(0, fieldName, "int", 4);
    ByteWriter().Put(value).Into(stored);
    return stored;
}

TEST(RenamedFields, EachOldNameIsReadIntoTheCurrentField)
{
    RegisterRenamedField("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");
    RegisterRenamedField("PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations");
    const struct
    {
        const char* storedName;
        int32_t expected;
    } cases[] = {
        {"m_SolverVelocityIterations", 8},
        {"m_SolverVelocityIterationCount", 8},
        {"m_DefaultSolverVelocityIterations", 8},
        {"m_SomethingElse", -1},
    };
    for (const auto& c : cases)
    {
        SolverSettings read;
        EXPECT_TRUE(SafeReadStored(read, StoreOneInt("PhysicsManager", c.storedName, 8)));
        EXPECT_EQ(c.expected, read.m_DefaultSolverVelocityIterations) << c.storedName;
    }
}

// The key is the type requested for the enclosing field: a struct's fields go by the struct's name.
struct CameraLike
{
    bool orthographic = false;
    static const char* GetTypeName() { return "Camera"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(orthographic, "orthographic");
    }
};
struct LightLike : CameraLike
{
    static const char* GetTypeName() { return "Light"; }
};
struct HoldsCamera
{
    CameraLike camera;
    LightLike light;
    static const char* GetTypeName() { return "SafeReadHoldsCamera"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(camera, "camera");
        transfer.Transfer(light, "light");
    }
};

TEST(RenamedFields, AnOldNameHoldsOnlyForTheTypeItWasRegisteredFor)
{
    RegisterRenamedField("Camera", "is ortho graphic", "orthographic");
    StoredObject stored;
    TreeBuilder tree(stored.tree, "SafeReadHoldsCamera");
    // The stored struct types are older names too; the requested type names are the keys.
    int camera = tree.Add(0, "camera", "OldCamera", 1);
    tree.Add(camera, "is ortho graphic", "bool", 1);
    int light = tree.Add(0, "light", "OldLight", 1);
    tree.Add(light, "is ortho graphic", "bool", 1);
    ByteWriter().Put<uint8_t>(1).Put<uint8_t>(1).Into(stored);
    HoldsCamera read;
    EXPECT_TRUE(SafeReadStored(read, stored));
    EXPECT_TRUE(read.camera.orthographic);
    EXPECT_FALSE(read.light.orthographic);
}

struct AsksXThenNew
{
    int32_t x = 0;
    int32_t value = 0;
    static const char* GetTypeName() { return "SafeReadBothNames"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(value, "m_New");
    }
};

TEST(RenamedFields, CurrentNameAtOrAfterTheCursorWinsElseTheFirstInStoredOrder)
{
    RegisterRenamedField("SafeReadBothNames", "m_Old", "m_New");
    const struct
    {
        const char* order[3];
        int32_t expected;
    } cases[] = {
        // The current name after the cursor (at x) is met by the first pass.
        {{"m_Old", "x", "m_New"}, 300},
        // Both before the cursor: the second pass takes whichever comes first.
        {{"m_New", "m_Old", "x"}, 100},
        {{"m_Old", "m_New", "x"}, 100},
        // Only the old name, after the cursor: found by the second pass.
        {{"x", "m_Old", "other"}, 200},
    };
    for (const auto& c : cases)
    {
        StoredObject stored;
        TreeBuilder tree(stored.tree, "SafeReadBothNames");
        ByteWriter data;
        for (int i = 0; i < 3; ++i)
        {
            tree.Add(0, c.order[i], "int", 4);
            data.Put<int32_t>(strcmp(c.order[i], "x") == 0 ? 7 : (i + 1) * 100);
        }
        data.Into(stored);
        AsksXThenNew read;
        EXPECT_TRUE(SafeReadStored(read, stored));
        EXPECT_EQ(7, read.x);
        EXPECT_EQ(c.expected, read.value) << c.order[0] << " " << c.order[1] << " " << c.order[2];
    }
}
} // namespace

#include "Runtime/BaseClasses/BuiltinResources.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace GameObjectTestFixtures;

namespace
{
// A texture as the resource table holds one: only its class record matters.
class BuiltinTextureStandIn : public NamedObject
{
public:
    BuiltinTextureStandIn(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_Texture2DClassRecord; }
};

// Managed classes and the wrapper are opaque pointers: distinct bytes stand for them.
unsigned char g_BuiltinManagedStorage[5];
ScriptingClassPtr ManagedTexture() { return reinterpret_cast<ScriptingClassPtr>(&g_BuiltinManagedStorage[0]); }
ScriptingClassPtr ManagedTexture2D() { return reinterpret_cast<ScriptingClassPtr>(&g_BuiltinManagedStorage[1]); }
ScriptingClassPtr ManagedMesh() { return reinterpret_cast<ScriptingClassPtr>(&g_BuiltinManagedStorage[2]); }
// Stands for the engine's Texture class but is no base of the managed Texture2D.
ScriptingClassPtr ManagedUnrelatedTexture() { return reinterpret_cast<ScriptingClassPtr>(&g_BuiltinManagedStorage[3]); }
ScriptingObjectPtr TextureWrapper() { return reinterpret_cast<ScriptingObjectPtr>(&g_BuiltinManagedStorage[4]); }

// The reflection type object of a managed class is the class pointer itself here.
ScriptingObjectPtr TypeOf(ScriptingClassPtr klass)
{
    return reinterpret_cast<ScriptingObjectPtr>(klass);
}

std::vector<std::string>& RaisedExceptions()
{
    static std::vector<std::string> raised;
    return raised;
}

class BuiltinResourcesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetScriptingObjectModelFunctions();
        RaisedExceptions().clear();
        ScriptingObjectModelFunctions& f = GetScriptingObjectModelFunctions();
        f.ScriptingClassFromReflectionType = [](ScriptingObjectPtr type) {
            return reinterpret_cast<ScriptingClassPtr>(type);
        };
        f.NativeTypeForManagedClass = [](ScriptingClassPtr klass) -> const ClassRecord* {
            if (klass == ManagedTexture() || klass == ManagedUnrelatedTexture())
                return &g_TextureClassRecord;
            if (klass == ManagedTexture2D())
                return &g_Texture2DClassRecord;
            if (klass == ManagedMesh())
                return &g_MeshClassRecord;
            return nullptr;
        };
        f.GetManagedWrapper = [](Object* object) { return object != nullptr ? TextureWrapper() : nullptr; };
        f.ScriptingObjectGetClass = [](ScriptingObjectPtr) { return ManagedTexture2D(); };
        f.ScriptingClassIsSubclassOf = [](ScriptingClassPtr klass, ScriptingClassPtr base, bool) {
            return klass == base || (klass == ManagedTexture2D() && base == ManagedTexture());
        };
        f.RaiseArgumentException = [](const char* message) { RaisedExceptions().push_back(std::string("argument: ") + message); };
        f.RaiseNullReferenceException = [](const char* message) {
            RaisedExceptions().push_back(std::string("null reference: ") + message);
        };

        m_Texture = NewRegisteredObject<BuiltinTextureStandIn>();
        ASSERT_NE(nullptr, GetBuiltinResourceManager());
        m_SavedResourceCount = GetBuiltinResourceManager()->m_Resources.size();
        GetBuiltinResourceManager()->RegisterResource("Default-Checker.png", *m_Texture);
    }
    void TearDown() override
    {
        GetBuiltinResourceManager()->m_Resources.resize(m_SavedResourceCount);
        DestroyObjectNow(m_Texture);
        GetScriptingObjectModelFunctions() = m_Saved;
    }

    ScriptingObjectModelFunctions m_Saved = {};
    BuiltinTextureStandIn* m_Texture = nullptr;
    size_t m_SavedResourceCount = 0;
};

TEST_F(BuiltinResourcesTest, TheResourceIsReturnedOnlyForItsOwnManagedTypeOrABaseOfIt)
{
    struct Case
    {
        const char* what;
        ScriptingClassPtr type;
        const char* path;
        ScriptingObjectPtr expected;
    };
    const Case cases[] = {
        {"own type", ManagedTexture2D(), "Default-Checker.png", TextureWrapper()},
        {"base type", ManagedTexture(), "Default-Checker.png", TextureWrapper()},
        {"unrelated engine class", ManagedMesh(), "Default-Checker.png", nullptr},
        {"same engine class, unrelated managed type", ManagedUnrelatedTexture(), "Default-Checker.png", nullptr},
        {"no such path", ManagedTexture(), "Missing.png", nullptr},
        {"path differing in case", ManagedTexture(), "default-checker.png", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ScriptingGetBuiltinResource(TypeOf(c.type), c.path)) << c.what;
    EXPECT_TRUE(RaisedExceptions().empty());
}

TEST_F(BuiltinResourcesTest, AnEmptyPathOrANullTypeRaisesAndReturnsNothing)
{
    EXPECT_EQ(nullptr, ScriptingGetBuiltinResource(TypeOf(ManagedTexture()), ""));
    EXPECT_EQ(nullptr, ScriptingGetBuiltinResource(nullptr, "Default-Checker.png"));
    EXPECT_EQ(std::vector<std::string>({"argument: Invalid path", "null reference: (null)"}), RaisedExceptions());
}

TEST(BuiltinResourceManagerLifetime, ItIsMadeEmptyAndDestroyedByItsInitialisationEntry)
{
    BuiltinResourceManager* before = GetBuiltinResourceManager();
    ASSERT_NE(nullptr, before);
    DestroyBuiltinResourceManager(nullptr);
    EXPECT_EQ(nullptr, GetBuiltinResourceManager());
    // Without a manager nothing is found and nothing breaks.
    EXPECT_EQ(nullptr, GetBuiltinResourceForManagedType(nullptr, "Default-Checker.png"));
    CreateBuiltinResourceManager(nullptr);
    ASSERT_NE(nullptr, GetBuiltinResourceManager());
    EXPECT_TRUE(GetBuiltinResourceManager()->m_Resources.empty());
    EXPECT_TRUE(GetBuiltinResourceManager()->m_ResourceFilePath.empty());
}
}

#include "Runtime/SceneManager/Resources/BuiltinResources.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Mono/ScriptingObjectModel.h"
#include "Runtime/SceneManager/Resources/Testing/ResourcesTestFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ResourcesTestFixtures;

namespace
{
std::string MissText(const char* name)
{
    return std::string("The resource ") + name + " could not be loaded from the resource file!";
}

// The built-in resource file of these tests, in a scratch folder, under the path the engine names.
class BuiltinResourcesTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Folder = new SerializeFileFixtures::ScratchFolder();
        s_File = s_Folder->File("zanth default resources");
        // Three objects under "Arial.ttf", the font's stored class derived from Font, and the soft
        // texture.
        ASSERT_TRUE(WriteAssetFile(s_File, {{10001, kTextureStandInClassID, 1},
                                            {10100, kMaterialStandInClassID, 2},
                                            {10102, kDerivedFontClassID, 3},
                                            {10103, kTextureStandInClassID, 4},
                                            {10401, kMaterialStandInClassID, 5}}));
        PersistentObjectManager* manager = GetPersistentObjectManager();
        manager->Lock();
        manager->SetPathRemap("library/zanth default resources", s_File);
        manager->Unlock();
    }
    static void TearDownTestSuite()
    {
        PersistentObjectManager* manager = GetPersistentObjectManager();
        manager->Lock();
        manager->SetPathRemap("library/zanth default resources", "");
        manager->Unlock();
        delete s_Folder;
    }

    void SetUp() override
    {
        m_Manager = GetBuiltinResourceManager();
        ASSERT_NE(nullptr, m_Manager);
        ReadLog().clear();
    }
    void TearDown() override
    {
        m_Manager->DestroyAllResources();
        // The destroyed built-ins may be read again by the next test.
        GetPersistentObjectManager()->UnloadStream(kBuiltinResourceFilePath, true);
        GetPersistentObjectManager()->RemoveInstanceIDsOfPath(kBuiltinResourceFilePath);
    }

    BuiltinResourceManager* m_Manager = nullptr;
    static inline SerializeFileFixtures::ScratchFolder* s_Folder = nullptr;
    static inline std::string s_File;
};

TEST_F(BuiltinResourcesTest, TheTableIsRegisteredWithInstanceIdsAndSortedByNameThenClass)
{
    InitializeBuiltinResources();
    EXPECT_TRUE(AreBuiltinResourcesInitialized());
    EXPECT_TRUE(m_Manager->AreLookupsAllowed());
    EXPECT_STREQ("Library/zanth default resources", m_Manager->GetResourceFilePath().c_str());
    const dynamic_array<BuiltinResource>& rows = m_Manager->GetResources();
    // 56 landed rows, the five hidden shaders of the blits and the cube filters, the screen-space
    // shadow shader, the stencil-write shader, the six-sided sky, the motion vectors shader and the
    // two depth-normals shaders, the light pre-pass lighting shader, the deferred shading shader and
    // the deferred reflections shader, the GUI texture shader, the halo and lens-flare shaders,
    // the GI debug view's three hidden shaders, the far trees' billboard shader and the GUI's three
    // clip-drawing shaders.
    ASSERT_EQ(80u, rows.size());
    for (size_t i = 1; i < rows.size(); ++i)
    {
        const int names = strcmp(rows[i - 1].name, rows[i].name);
        ASSERT_LE(names, 0) << i;
        if (names == 0 && rows[i - 1].type != nullptr)
        {
            ASSERT_LT(rows[i - 1].type->classID, rows[i].type->classID) << i;
        }
    }
    // Every row's id is the persistent object manager's for its local id in the file.
    for (const BuiltinResource& row : rows)
        EXPECT_EQ(InstanceIDOf(kBuiltinResourceFilePath, row.localFileID), row.instanceID) << row.name;

    struct Expected
    {
        int64_t localFileID;
        const char* name;
        const ClassRecord* type;
        bool flag;
    };
    const Expected expected[] = {
        {17, "Internal-ErrorShader.shader", &g_ShaderClassRecord, false},
        {10101, "Font.shader", &g_ShaderClassRecord, true},
        {10102, "Arial.ttf", &g_FontStandInClassRecord, true},
        {10210, "Quad.fbx", &g_MeshClassRecord, true},
        {10404, "ZanthSplash-cube.png", &g_SpriteClassRecord, false},
        {11000, "GameSkin/GameSkin.guiskin", &g_MonoBehaviourClassRecord, false},
        {11001, "GameSkin/box.png", &g_Texture2DClassRecord, false},
        {11012, "GameSkin/slidert humb hover.png", &g_Texture2DClassRecord, false},
        {11026, "GameSkin/textfield hover.png", &g_Texture2DClassRecord, false},
        {11998, "DeveloperConsole", &g_MonoScriptClassRecord, false},
        {12001, "GUISkin", &g_MonoScriptClassRecord, false},
        {12113, "Internal-DeferredShading.shader", &g_ShaderClassRecord, false},
        {12110, "Internal-MotionVectors.shader", &g_ShaderClassRecord, false},
        {12114, "Internal-DeferredReflections.shader", &g_ShaderClassRecord, false},
        {12115, "Internal-StencilWrite.shader", &g_ShaderClassRecord, false},
        {12118, "Skybox-6Sided.shader", &g_ShaderClassRecord, false},
        {12119, "Internal-PrePassLighting.shader", &g_ShaderClassRecord, false},
        {12150, "Internal-GUITextureClip.shader", &g_ShaderClassRecord, false},
        {12151, "Internal-GUITextureClipText.shader", &g_ShaderClassRecord, false},
        {12152, "Internal-GUITextureBlit.shader", &g_ShaderClassRecord, false},
    };
    for (const Expected& e : expected)
    {
        const BuiltinResource* found = nullptr;
        for (const BuiltinResource& row : rows)
            if (row.localFileID == e.localFileID)
                found = &row;
        ASSERT_NE(nullptr, found) << e.localFileID;
        EXPECT_STREQ(e.name, found->name);
        EXPECT_EQ(e.type, found->type) << e.name;
        EXPECT_EQ(e.flag, found->flag) << e.name;
    }
}

TEST_F(BuiltinResourcesTest, OneNameHoldsThreeClassesAndThreeObjectsLoadedOnDemand)
{
    InitializeBuiltinResources();
    EXPECT_TRUE(ReadLog().empty());
    LogCapture log;
    Object* material = m_Manager->GetResource(&g_MaterialClassRecord, "Arial.ttf");
    Object* font = m_Manager->GetResource(&g_FontStandInClassRecord, "Arial.ttf");
    Object* texture = m_Manager->GetResource(&g_Texture2DClassRecord, "Arial.ttf");
    ASSERT_TRUE(material != nullptr && font != nullptr && texture != nullptr);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_TRUE(material->IsDerivedFrom(g_MaterialStandInClassRecord));
    // The font's stored class derives from Font.
    EXPECT_TRUE(font->IsDerivedFrom(g_DerivedFontClassRecord));
    EXPECT_TRUE(texture->IsDerivedFrom(g_TextureStandInClassRecord));
    EXPECT_NE(texture, m_Manager->GetResource(&g_Texture2DClassRecord, "Soft.psd"));
    EXPECT_EQ(4u, ReadLog().size());
    // In memory now: asked again, nothing is read.
    EXPECT_EQ(font, m_Manager->GetResource(&g_FontStandInClassRecord, "Arial.ttf"));
    EXPECT_EQ(4u, ReadLog().size());
    // Built-in objects carry hide flags 63.
    EXPECT_EQ(63u, font->GetHideFlags());
}

TEST_F(BuiltinResourcesTest, NamesCompareCaseSensitivelyAndRowsMatchOnTheExactClass)
{
    InitializeBuiltinResources();
    ObjectTestFixtures::SilencedConsole quiet;
    LogCapture log;
    struct Case
    {
        const char* what;
        const ClassRecord* type;
        const char* name;
    };
    const Case cases[] = {
        {"lower case", &g_FontStandInClassRecord, "arial.ttf"},
        {"a base of Font", &g_NamedObjectClassRecord, "Arial.ttf"},
        {"no class", nullptr, "Arial.ttf"},
        {"a class the name has no row of", &g_MeshClassRecord, "Arial.ttf"},
        {"a row whose object is not in the file", &g_MeshClassRecord, "Cube.fbx"},
        {"no such name", &g_Texture2DClassRecord, "Missing.png"},
        // The file holds a material under this texture's row.
        {"an object of an unrelated class", &g_Texture2DClassRecord, "EscToExit_back.png"},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        EXPECT_EQ(nullptr, m_Manager->GetResource(c.type, c.name)) << c.what;
        ASSERT_EQ(1u, log.Entries().size()) << c.what;
        EXPECT_EQ(MissText(c.name), log.Entries()[0].message) << c.what;
        EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
    }
}

TEST_F(BuiltinResourcesTest, TheInstanceIdOfARowIsTheSameBeforeAndAfterItsObjectLoads)
{
    InitializeBuiltinResources();
    const int32_t before = m_Manager->FindInstanceID(&g_FontStandInClassRecord, "Arial.ttf");
    EXPECT_NE(0, before);
    EXPECT_EQ(nullptr, GetInstanceIDMap()->Find(before));
    Object* font = m_Manager->GetResource(&g_FontStandInClassRecord, "Arial.ttf");
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(before, font->GetInstanceID());
    EXPECT_EQ(before, m_Manager->FindInstanceID(&g_FontStandInClassRecord, "Arial.ttf"));
    EXPECT_EQ(0, m_Manager->FindInstanceID(&g_NamedObjectClassRecord, "Arial.ttf"));
    EXPECT_EQ(0, m_Manager->FindInstanceID(nullptr, "Arial.ttf"));
    EXPECT_EQ(0, m_Manager->FindInstanceID(&g_FontStandInClassRecord, "Arial"));
}

TEST_F(BuiltinResourcesTest, EveryRowIsFoundByItsNameAndClassAndNoOtherNameFindsOne)
{
    InitializeBuiltinResources();
    for (const BuiltinResource& row : m_Manager->GetResources())
        EXPECT_EQ(row.instanceID, m_Manager->FindInstanceID(row.type, row.name)) << row.name;
    // Names that begin, extend or almost equal stored ones, short and long.
    struct Case
    {
        const ClassRecord* type;
        const char* name;
    };
    const Case misses[] = {
        {&g_MonoScriptClassRecord, "GUISki"},
        {&g_MonoScriptClassRecord, "GUISkiN"},
        {&g_MonoScriptClassRecord, "GUISkin "},
        {&g_Texture2DClassRecord, "Soft.ps"},
        {&g_Texture2DClassRecord, "Soft.psdx"},
        {&g_Texture2DClassRecord, "GameSkin/button"},
        {&g_Texture2DClassRecord, "GameSkin/button on.pn"},
        {&g_Texture2DClassRecord, "GameSkin/button on.pngx"},
        {&g_Texture2DClassRecord, "GameSkin/button on hover.pnG"},
        {&g_Texture2DClassRecord, "gameSkin/button on hover.png"},
        {&g_Texture2DClassRecord, ""},
    };
    for (const Case& c : misses)
        EXPECT_EQ(0, m_Manager->FindInstanceID(c.type, c.name)) << c.name;
}

TEST_F(BuiltinResourcesTest, ARowRegisteredAfterTheTableIsFoundWhereItWasAppended)
{
    InitializeBuiltinResources();
    const int32_t font = m_Manager->FindInstanceID(&g_FontStandInClassRecord, "Arial.ttf");
    // Appended past the sorted rows: a name that sorts last keeps the rows in order.
    const int32_t extra = m_Manager->RegisterResource(99001, "zz-extra.png", &g_Texture2DClassRecord, false);
    EXPECT_NE(0, extra);
    EXPECT_EQ(extra, m_Manager->FindInstanceID(&g_Texture2DClassRecord, "zz-extra.png"));
    EXPECT_EQ(font, m_Manager->FindInstanceID(&g_FontStandInClassRecord, "Arial.ttf"));
    // Destroyed and registered again, the rows are the table's own.
    m_Manager->DestroyAllResources();
    m_Manager->InitializeResources();
    EXPECT_EQ(0, m_Manager->FindInstanceID(&g_Texture2DClassRecord, "zz-extra.png"));
    EXPECT_NE(0, m_Manager->FindInstanceID(&g_FontStandInClassRecord, "Arial.ttf"));
}

TEST_F(BuiltinResourcesTest, TheShaderShorthandRegistersAShaderRowWithItsFlag)
{
    InitializeBuiltinResources();
    for (bool flag : {true, false})
    {
        const char* name = flag ? "zz-flagged.shader" : "zz-plain.shader";
        const int64_t localFileID = flag ? 99002 : 99003;
        const int32_t shader = m_Manager->RegisterShader(localFileID, name, flag);
        EXPECT_NE(0, shader) << name;
        EXPECT_EQ(shader, m_Manager->FindInstanceID(&g_ShaderClassRecord, name)) << name;
        EXPECT_EQ(0, m_Manager->FindInstanceID(&g_Texture2DClassRecord, name)) << name;
        const BuiltinResource& row = m_Manager->GetResources().back();
        EXPECT_STREQ(name, row.name);
        EXPECT_EQ(&g_ShaderClassRecord, row.type);
        EXPECT_EQ(localFileID, row.localFileID);
        EXPECT_EQ(flag, row.flag) << name;
    }
}

TEST_F(BuiltinResourcesTest, DestroyingTheResourcesEmptiesTheRowsUntilTheyAreRegisteredAgain)
{
    InitializeBuiltinResources();
    Object* font = m_Manager->GetResource(&g_FontStandInClassRecord, "Arial.ttf");
    ASSERT_NE(nullptr, font);
    const int32_t fontID = font->GetInstanceID();
    ReadLog().clear();
    m_Manager->DestroyAllResources();
    // Only what was in memory is destroyed; nothing is loaded for it.
    EXPECT_EQ(nullptr, GetInstanceIDMap()->Find(fontID));
    EXPECT_TRUE(ReadLog().empty());
    EXPECT_TRUE(m_Manager->GetResources().empty());
    EXPECT_TRUE(m_Manager->AreLookupsAllowed());
    EXPECT_TRUE(AreBuiltinResourcesInitialized());
    {
        ObjectTestFixtures::SilencedConsole quiet;
        LogCapture log;
        EXPECT_EQ(nullptr, m_Manager->GetResource(&g_FontStandInClassRecord, "Arial.ttf"));
        EXPECT_EQ(1, log.Count(MissText("Arial.ttf")));
    }
    GetPersistentObjectManager()->UnloadStream(kBuiltinResourceFilePath, true);
    InitializeBuiltinResources();
    EXPECT_NE(nullptr, m_Manager->GetResource(&g_FontStandInClassRecord, "Arial.ttf"));
}

TEST_F(BuiltinResourcesTest, AllResourcesComeBackInRowOrderWithNullWhereNoneLoads)
{
    InitializeBuiltinResources();
    ObjectTestFixtures::SilencedConsole quiet;
    LogCapture log;
    dynamic_array<Object*> all = m_Manager->GetAllResources();
    const dynamic_array<BuiltinResource>& rows = m_Manager->GetResources();
    ASSERT_EQ(rows.size(), all.size());
    size_t loaded = 0;
    for (size_t i = 0; i < all.size(); ++i)
    {
        if (all[i] == nullptr)
            continue;
        ++loaded;
        EXPECT_EQ(rows[i].instanceID, all[i]->GetInstanceID());
    }
    EXPECT_EQ(4u, loaded);
    // Every other row logged its miss, the material under a texture's row included.
    EXPECT_EQ(rows.size() - 4, log.Entries().size());
}

TEST(BuiltinResourceManagerLifetime, BeforeTheTableOnlySoftTexturesAreAskedForAndTheEntryMakesItEmpty)
{
    BuiltinResourceManager* before = GetBuiltinResourceManager();
    ASSERT_NE(nullptr, before);
    DestroyBuiltinResourceManager(nullptr);
    EXPECT_EQ(nullptr, GetBuiltinResourceManager());
    EXPECT_FALSE(AreBuiltinResourcesInitialized());
    // Without a manager nothing is found and nothing breaks.
    EXPECT_EQ(nullptr, GetBuiltinResourceForManagedType(nullptr, "Default-Checker.png"));
    InitializeBuiltinResources();
    EXPECT_FALSE(AreBuiltinResourcesInitialized());
    CreateBuiltinResourceManager(nullptr);
    BuiltinResourceManager* manager = GetBuiltinResourceManager();
    ASSERT_NE(nullptr, manager);
    EXPECT_TRUE(manager->GetResources().empty());
    EXPECT_TRUE(manager->GetResourceFilePath().empty());
    EXPECT_FALSE(manager->AreLookupsAllowed());

    ObjectTestFixtures::SilencedConsole quiet;
    LogCapture log;
    EXPECT_EQ(nullptr, manager->GetResource(&g_Texture2DClassRecord, "Arial.ttf"));
    EXPECT_TRUE(log.Entries().empty());
    // The one early name finds no row and says so.
    EXPECT_EQ(nullptr, manager->GetResource(&g_Texture2DClassRecord, "Soft.psd"));
    EXPECT_EQ(1, log.Count(MissText("Soft.psd")));
}

// The scripts' request by managed type.
// Managed classes and the wrapper are opaque pointers: distinct bytes stand for them.
unsigned char g_BuiltinManagedStorage[5];
ScriptingClassPtr ManagedTexture() { return reinterpret_cast<ScriptingClassPtr>(&g_BuiltinManagedStorage[0]); }
ScriptingClassPtr ManagedTexture2D() { return reinterpret_cast<ScriptingClassPtr>(&g_BuiltinManagedStorage[1]); }
ScriptingClassPtr ManagedMesh() { return reinterpret_cast<ScriptingClassPtr>(&g_BuiltinManagedStorage[2]); }
// Stands for the engine's Texture2D class but is no base of the managed Texture2D.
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

class BuiltinResourceScriptingTest : public BuiltinResourcesTest
{
protected:
    void SetUp() override
    {
        BuiltinResourcesTest::SetUp();
        m_Saved = GetScriptingObjectModelFunctions();
        RaisedExceptions().clear();
        ScriptingObjectModelFunctions& f = GetScriptingObjectModelFunctions();
        f.ScriptingClassFromReflectionType = [](ScriptingObjectPtr type) {
            return reinterpret_cast<ScriptingClassPtr>(type);
        };
        f.NativeTypeForManagedClass = [](ScriptingClassPtr klass) -> const ClassRecord* {
            if (klass == ManagedTexture())
                return &g_TextureClassRecord;
            if (klass == ManagedTexture2D() || klass == ManagedUnrelatedTexture())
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
        InitializeBuiltinResources();
    }
    void TearDown() override
    {
        GetScriptingObjectModelFunctions() = m_Saved;
        BuiltinResourcesTest::TearDown();
    }

    ScriptingObjectModelFunctions m_Saved = {};
};

TEST_F(BuiltinResourceScriptingTest, TheResourceIsReturnedOnlyForItsExactEngineClassAndAMatchingManagedType)
{
    ObjectTestFixtures::SilencedConsole quiet;
    struct Case
    {
        const char* what;
        ScriptingClassPtr type;
        const char* path;
        ScriptingObjectPtr expected;
    };
    const Case cases[] = {
        {"own type", ManagedTexture2D(), "Soft.psd", TextureWrapper()},
        // Rows match on the exact engine class: the base class Texture has no row of the name.
        {"base engine class", ManagedTexture(), "Soft.psd", nullptr},
        {"unrelated engine class", ManagedMesh(), "Soft.psd", nullptr},
        {"same engine class, unrelated managed type", ManagedUnrelatedTexture(), "Soft.psd", nullptr},
        {"no such path", ManagedTexture2D(), "Missing.png", nullptr},
        {"path differing in case", ManagedTexture2D(), "soft.psd", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ScriptingGetBuiltinResource(TypeOf(c.type), c.path)) << c.what;
    EXPECT_TRUE(RaisedExceptions().empty());
}

TEST_F(BuiltinResourceScriptingTest, AnEmptyPathOrANullTypeRaisesAndReturnsNothing)
{
    EXPECT_EQ(nullptr, ScriptingGetBuiltinResource(TypeOf(ManagedTexture2D()), ""));
    EXPECT_EQ(nullptr, ScriptingGetBuiltinResource(nullptr, "Soft.psd"));
    EXPECT_EQ(std::vector<std::string>({"argument: Invalid path", "null reference: (null)"}), RaisedExceptions());
}
}

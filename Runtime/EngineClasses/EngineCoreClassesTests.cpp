#include "Runtime/EngineClasses/EngineCoreClasses.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/EngineClasses/Testing/EngineClassesTestFixtures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Screen/Cursor.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/Resources/ResourceManager.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Serialize/Persistent/GameManagerLoading.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SerializedFileWriter/StoredGameObjectForms.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(EngineCoreClasses, TheSettingsAndResourceClassesHaveFactoriesAndKeepTheirRegisteredSizes)
{
    struct Case
    {
        int32_t classID;
        const char* name;
        int32_t registeredSize;
        const ClassRecord* record;
    };
    const Case cases[] = {
        {47, "QualitySettings", 44, &g_QualitySettingsClassRecord},
        {129, "PlayerSettings", 452, &g_PlayerSettingsClassRecord},
        {141, "BuildSettings", 144, &g_BuildSettingsClassRecord},
        {147, "ResourceManager", 64, &g_ResourceManagerClassRecord},
        {4, "Transform", 112, &g_TransformClassRecord},
    };
    for (const Case& c : cases)
    {
        const ClassRecord* record = FindClassByID(c.classID);
        ASSERT_EQ(c.record, record) << c.name;
        EXPECT_STREQ(c.name, record->className);
        EXPECT_EQ(c.registeredSize, record->size) << c.name;
        ASSERT_NE(nullptr, record->factory) << c.name;
        EXPECT_TRUE(record->IsDerivedFrom(c.classID == 4 ? g_ComponentClassRecord : g_GlobalGameManagerClassRecord));
        Object* made = Object::CreateByFactory(record, 0, kMemBaseObject, kCreateAndRegister);
        ASSERT_NE(nullptr, made) << c.name;
        EXPECT_EQ(record, made->GetClassRecord());
        EXPECT_TRUE(made->IsDerivedFrom(*record));
        DestroyObjectNow(made);
    }
    GetEngineCallbackLists().initializedEngineNoGraphics.Clear();
    // The player settings' class initialisation registered the former field names.
    EXPECT_TRUE(FindRenamedFields("PlayerSettings", "defaultScreenWidthWeb").Contains("defaultWebScreenWidth"));
    EXPECT_TRUE(FindRenamedFields("PlayerSettings", "muteOtherAudioSources").Contains("Override IPod Music"));
}

// The global managers file as the build writes it: the four managers at local ids slot + 1.
class GlobalManagersFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Path = m_Folder.File("globalgamemanagers");
        m_AssetsPath = m_Folder.File("globalgamemanagers.assets");
        BindManagerSlotClasses();
    }
    void TearDown() override
    {
        for (int slot = 0; slot < kManagerSlotCount; ++slot)
            SetGlobalManager(slot, nullptr);
        for (Object* made : m_Made)
            DestroyObjectNow(made);
        PersistentObjectManager* manager = GetPersistentObjectManager();
        for (int slot : {kPlayerSettingsSlot, kBuildSettingsSlot, kQualitySettingsSlot, kResourceManagerSlot})
        {
            const int32_t instanceID = manager->InstanceIDFromPathAndFileID(m_Path, slot + 1);
            if (Object* object = GetInstanceIDMap()->Find(instanceID))
                DestroyObjectNow(object);
        }
        manager->CloseAllFiles();
        manager->RemoveInstanceIDsOfPath(m_Path);
        GetEngineCallbackLists().initializedEngineNoGraphics.Clear();
    }

    template<class T>
    T* Make(const ClassRecord& record)
    {
        T* made = static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
        m_Made.push_back(made);
        return made;
    }

    void WriteManagersFile(bool bigEndian)
    {
        PlayerSettings* player = Make<PlayerSettings>(g_PlayerSettingsClassRecord);
        player->ResetToDefaults();
        player->productName = "Forest Walk";
        player->m_ActiveColorSpace = 1;
        player->m_StackTraceTypes[3] = 0;
        BuildSettings* build = Make<BuildSettings>(g_BuildSettingsClassRecord);
        build->m_Version = "5.5.2f1";
        build->scenes.push_back(InlineString("Assets/Levels/Forest.zanth"));
        build->scenes.push_back(InlineString("Assets/Menus/Title.zanth"));
        QualitySettings* quality = Make<QualitySettings>(g_QualitySettingsClassRecord);
        quality->ResetToDefaults();
        quality->SetCurrentIndex(2, false);
        ResourceManager* resources = Make<ResourceManager>(g_ResourceManagerClassRecord);

        SerializedFileWriter writer;
        writer.SetBigEndian(bigEndian);
        writer.AddObject(kPlayerSettingsSlot + 1, 129, *player);
        writer.AddObject(kBuildSettingsSlot + 1, 141, *build);
        writer.AddObject(kQualitySettingsSlot + 1, 47, *quality);
        writer.AddObject(kResourceManagerSlot + 1, 147, *resources);
        ASSERT_TRUE(writer.WriteToPath(m_Path.c_str()));
    }

    SerializeFileFixtures::ScratchFolder m_Folder;
    std::string m_Path;
    std::string m_AssetsPath;
    std::vector<Object*> m_Made;
};

TEST_F(GlobalManagersFileTest, EveryManagerOfTheWrittenFileIsReadPlainly)
{
    for (bool bigEndian : {false, true})
    {
        WriteManagersFile(bigEndian);
        SerializedFile* file = ZANTH_NEW(SerializedFile, kMemSerialization)();
        ASSERT_EQ(kSerializedFileOpenSuccess, file->Open(m_Path.c_str(), ResourceImageGroup(), 7168, 0));
        struct Case
        {
            int slot;
            const ClassRecord* record;
        };
        LogCapture log;
        for (Case c : {Case{kPlayerSettingsSlot, &g_PlayerSettingsClassRecord},
                       Case{kBuildSettingsSlot, &g_BuildSettingsClassRecord},
                       Case{kQualitySettingsSlot, &g_QualitySettingsClassRecord},
                       Case{kResourceManagerSlot, &g_ResourceManagerClassRecord}})
        {
            EXPECT_EQ(c.record, file->GetClassOfObject(c.slot + 1));
            Object* read = Make<Object>(*c.record);
            bool readByName = true;
            file->ReadObject(c.slot + 1, kSerializedFileReadOnCallingThread, false, nullptr, &readByName, *read);
            // The stored layout is the class's own: the streamed reader took it.
            EXPECT_FALSE(readByName) << c.record->className << (bigEndian ? " big-endian" : "");
        }
        EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
        file->Release();
    }
}

TEST_F(GlobalManagersFileTest, TheManagerLoaderFillsSlotsZeroTenElevenAndTwelve)
{
    WriteManagersFile(false);
    const uint32_t mask = (1u << kPlayerSettingsSlot) | (1u << kBuildSettingsSlot) | (1u << kQualitySettingsSlot) |
                          (1u << kResourceManagerSlot);
    // No assets file in this folder: the slots fill before the preload data is looked for.
    EXPECT_EQ(kPreloadDataMissingMessage, LoadRemainingGlobalGameManagers(m_Path.c_str(), m_AssetsPath.c_str(), mask));

    PlayerSettings* player = GetPlayerSettingsPtr();
    BuildSettings* build = GetBuildSettingsPtr();
    QualitySettings* quality = GetQualitySettingsOrNull();
    ResourceManager* resources = GetResourceManagerPtr();
    ASSERT_TRUE(player != nullptr && build != nullptr && quality != nullptr && resources != nullptr);
    EXPECT_STREQ("Forest Walk", player->productName.c_str());
    EXPECT_EQ(1, GetActiveColorSpace());
    EXPECT_EQ(6u, player->m_StackTraceTypes.size());
    // Woken after the read: the scene files are named and the quality level is in force.
    ASSERT_EQ(2u, build->sceneFileNames.size());
    EXPECT_STREQ("level1", build->GetSceneFileName(1).c_str());
    EXPECT_EQ(1, build->FindSceneIndex("title"));
    EXPECT_EQ(6, quality->GetLevelCount());
    EXPECT_STREQ("Simple", quality->GetCurrent().name.c_str());
    EXPECT_EQ(0, resources->GetAll().second - resources->GetAll().first);
    // Each slot holds the object of its local id.
    PersistentObjectManager* manager = GetPersistentObjectManager();
    EXPECT_EQ(manager->InstanceIDFromPathAndFileID(m_Path, 1), player->GetInstanceID());
    EXPECT_EQ(manager->InstanceIDFromPathAndFileID(m_Path, 13), resources->GetInstanceID());
}

// The PreloadData of an assets file, written field by field.
struct StoredPreloadData
{
    InlineString m_Name;
    dynamic_array<StoredObjectReference> m_Assets{kMemTest};
    dynamic_array<InlineString> m_Dependencies{kMemTest};

    static const char* GetTypeName() { return "PreloadData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name", kMetaFlagHidden);
        transfer.Transfer(m_Assets, "m_Assets");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

TEST_F(GlobalManagersFileTest, TheSecondStageLoadsTheAssetsThePreloadDataListsFromOtherFiles)
{
    WriteManagersFile(false);
    // The preloaded assets live in a file of their own, which nothing else loads.
    const std::string preloadedPath = m_Folder.File("preloaded.assets");
    QualitySettings* asset = Make<QualitySettings>(g_QualitySettingsClassRecord);
    asset->ResetToDefaults();
    {
        SerializedFileWriter writer;
        writer.AddObject(3, 47, *asset);
        writer.AddObject(4, 47, *asset);
        ASSERT_TRUE(writer.WriteToPath(preloadedPath.c_str()));
    }
    StoredPreloadData preload;
    preload.m_Assets.push_back(StoredObjectReference{1, 3});
    {
        SerializedFileWriter writer;
        const int fileID = writer.AddExternal(preloadedPath.c_str(), GUID());
        ASSERT_EQ(1, fileID);
        writer.AddObject(1, 150, preload);
        ASSERT_TRUE(writer.WriteToPath(m_AssetsPath.c_str()));
    }

    EXPECT_EQ("", LoadRemainingGlobalGameManagers(m_Path.c_str(), m_AssetsPath.c_str(), 1u << kQualitySettingsSlot));
    PersistentObjectManager* manager = GetPersistentObjectManager();
    const int32_t listed = manager->InstanceIDFromPathAndFileID(preloadedPath, 3);
    const int32_t unlisted = manager->InstanceIDFromPathAndFileID(preloadedPath, 4);
    Object* loaded = GetInstanceIDMap()->Find(listed);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(&g_QualitySettingsClassRecord, loaded->GetClassRecord());
    EXPECT_EQ(nullptr, GetInstanceIDMap()->Find(unlisted));
    Object* preloadData = GetInstanceIDMap()->Find(manager->InstanceIDFromPathAndFileID(m_AssetsPath, 1));
    ASSERT_NE(nullptr, preloadData);
    EXPECT_EQ(&g_PreloadDataClassRecord, preloadData->GetClassRecord());

    DestroyObjectNow(loaded);
    DestroyObjectNow(preloadData);
    manager->CloseAllFiles();
    manager->RemoveInstanceIDsOfPath(preloadedPath);
    manager->RemoveInstanceIDsOfPath(m_AssetsPath);
}
}

namespace EngineCursorTesting
{
CursorImage g_MadeImage;

uint32_t KeepCursorImage(const CursorImage& image, uint32_t, uint32_t)
{
    g_MadeImage = image;
    return 1;
}
void FreeNoCursors(const uint32_t*, int) {}
void DefineNoCursor(uint32_t) {}
void HideNoCursor() {}
const CursorWindowHooks kKeepingWindowHooks = {&KeepCursorImage, &FreeNoCursors, &DefineNoCursor, &HideNoCursor};
} // namespace EngineCursorTesting

// A cursor reads its texture through the hooks the engine classes install: BGRA bytes with the
// picture's top row first, where the texture keeps its bottom row first. A texture without pixels
// makes no cursor.
TEST(EngineCoreClasses, ACursorTexturesPixelsReachTheWindowAsBGRATopRowFirst)
{
    using namespace EngineCursorTesting;
    SetCursorWindowHooks(&kKeepingWindowHooks);
    Texture2D* texture = static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, texture);
    texture->ResetToDefaults();
    ASSERT_TRUE(texture->Resize(1, 2, kTexFormatRGBA32, false));
    const ColorRGBA32 pixels[2] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 128)};
    texture->SetAllPixels32(0, pixels, 2);

    EXPECT_NE(0u, CreateCursorFromTexture(texture, Vector2f(0.0f, 0.0f), kCursorModeHardware).xCursor);
    ASSERT_EQ(1, g_MadeImage.width);
    ASSERT_EQ(2, g_MadeImage.height);
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 128, 0, 0, 255, 255}), g_MadeImage.bgra);

    // One row high, as the one above is one column wide: the smallest size on either side is taken.
    g_MadeImage = CursorImage();
    Texture2D* row = static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, row);
    row->ResetToDefaults();
    ASSERT_TRUE(row->Resize(2, 1, kTexFormatRGBA32, false));
    row->SetAllPixels32(0, pixels, 2);
    EXPECT_NE(0u, CreateCursorFromTexture(row, Vector2f(0.0f, 0.0f), kCursorModeHardware).xCursor);
    EXPECT_EQ(2, g_MadeImage.width);
    EXPECT_EQ(1, g_MadeImage.height);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255, 0, 255, 0, 128}), g_MadeImage.bgra);
    DestroyObjectNow(row);

    g_MadeImage = CursorImage();
    Texture2D* empty = static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    empty->ResetToDefaults();
    EXPECT_EQ(0u, CreateCursorFromTexture(empty, Vector2f(0.0f, 0.0f), kCursorModeHardware).xCursor);
    EXPECT_EQ(0, g_MadeImage.width);
    SetCursorWindowHooks(nullptr);
    DestroyObjectNow(empty);
    DestroyObjectNow(texture);
}

// A texture made at run time has a negative id and is never stored: a software cursor, which keeps
// its texture by id, finds it in memory. An id that names nothing gives no texture.
TEST(EngineCoreClasses, ACursorSetByIdFindsATextureMadeAtRunTime)
{
    using namespace EngineCursorTesting;
    SetCursorWindowHooks(&kKeepingWindowHooks);
    Texture2D* texture = static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, texture);
    texture->ResetToDefaults();
    ASSERT_TRUE(texture->Resize(2, 2, kTexFormatRGBA32, false));
    ASSERT_LT(texture->GetInstanceID(), 0);

    SetCursorFromInstanceID(texture->GetInstanceID(), Vector2f(1.0f, 1.0f), kCursorModeSoftware);
    EXPECT_EQ(texture->GetInstanceID(), GetCursorTextureInstanceID());
    EXPECT_EQ(texture, GetCursorTexture());

    SetCursorFromInstanceID(-987654, Vector2f(1.0f, 1.0f), kCursorModeSoftware);
    EXPECT_EQ(nullptr, GetCursorTexture());
    CleanupCursors();
    SetCursorWindowHooks(nullptr);
    DestroyObjectNow(texture);
}

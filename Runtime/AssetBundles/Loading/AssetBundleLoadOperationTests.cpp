#include "Runtime/AssetBundles/Loading/AssetBundleLoadOperation.h"

#include "Runtime/AssetBundles/Loading/AssetBundleUnload.h"
#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"
#include "Runtime/AssetBundles/Manager/Testing/AssetBundleTestFixtures.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace AssetBundleTestFixtures;
using SerializedFileTestSupport::kTestItemClassID;
using SerializedFileTestSupport::TestItem;

std::string AsString(const dynamic_array<uint8_t>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A bundle's serialized file: the bundle at local id 1 (unless left out) naming the test items 5
// and 6 under "assets/crate.prefab" and "assets/barrel.prefab".
std::string MakeBundleFile(const char* bundleName, bool withBundleObject = true, bool typeTrees = true)
{
    SerializedFileWriter writer;
    writer.SetTypeTreesEnabled(typeTrees);
    if (withBundleObject)
    {
        StoredAssetBundle stored;
        stored.m_Name = bundleName;
        stored.m_AssetBundleName = bundleName;
        stored.AddPreload(0, 5);
        stored.AddPreload(0, 6);
        stored.Add("assets/barrel.prefab", 6, 1, 1);
        stored.Add("assets/crate.prefab", 5, 0, 2);
        writer.AddObject(1, 142, stored);
    }
    TestItem item(kMemTest, kCreateUnregistered);
    item.m_Value = 41;
    writer.AddObject(5, kTestItemClassID, item);
    item.m_Value = 42;
    writer.AddObject(6, kTestItemClassID, item);
    dynamic_array<uint8_t> bytes(kMemTest);
    EXPECT_TRUE(writer.WriteToBuffer(bytes));
    return AsString(bytes);
}

struct BundleArchiveRecipe
{
    std::string firstNode = "CAB-props";
    std::string serializedFile;
    ArchiveWriterLayoutKind layout = kArchiveWriterZanthFS;
    // 0 stores the blocks plain; 1 with streamed is one LZMA stream; 2 chunked LZ4.
    uint32_t kind = 0;
    bool streamed = false;
    std::string resource = "resource bytes";
};

class AssetBundleLoadTest : public testing::Test
{
protected:
    void SetUp() override { CreateAssetBundleManager(); }
    void TearDown() override
    {
        if (PreloadManager* preload = GetPreloadManagerIfExists())
            preload->WaitForAllOperations();
        for (AssetBundle* bundle : m_Loaded)
            Unload(bundle);
        DestroyAssetBundleManager();
    }

    std::string WriteBundle(const char* fileName, const BundleArchiveRecipe& recipe, std::vector<uint8_t>* data = nullptr)
    {
        ArchiveWriter writer;
        writer.AddNode(recipe.firstNode, kStorageNodeSerializedFile,
                       recipe.serializedFile.empty() ? MakeBundleFile("props") : recipe.serializedFile);
        writer.AddNode(recipe.firstNode + ".resS", 0, recipe.resource);
        writer.Options().layout = recipe.layout;
        ArchiveWriterBlockRun run;
        run.kind = recipe.kind;
        run.streamed = recipe.streamed;
        run.chunkSize = 4096;
        writer.Options().runs = {run};
        const std::string path = m_Folder.File(fileName);
        EXPECT_TRUE(writer.WriteToPath(path));
        if (data != nullptr)
            *data = writer.GetData();
        return path;
    }

    AssetBundle* Keep(AssetBundle* bundle)
    {
        if (bundle != nullptr)
            m_Loaded.push_back(bundle);
        return bundle;
    }
    void Unload(AssetBundle* bundle)
    {
        UnloadAssetBundle(bundle, true);
        DestroyObjectNow(bundle);
    }

    static bool PumpUntil(const std::function<bool()>& condition)
    {
        testwait::Until([&] {
            if (condition())
                return true;
            GetPreloadManager().UpdateLoading();
            return false;
        });
        return condition();
    }

    // The item of the bundle's entry, read from the bundle's file.
    static int32_t ValueOfAsset(AssetBundle& bundle, const char* name)
    {
        AssetBundle::Range range = bundle.FindAssetRange(name);
        if (range.first == range.second)
            return -1000;
        Object* object = ReadObjectByInstanceID(range.first->second.asset.instanceID);
        return object != nullptr ? static_cast<TestItem*>(object)->m_Value : -2000;
    }

    SerializeFileFixtures::ScratchFolder m_Folder;
    std::vector<AssetBundle*> m_Loaded;
    ObjectTestFixtures::SilencedConsole m_Quiet;
};

TEST_F(AssetBundleLoadTest, AFileBundleLoadsInPlaceRegistersAndUnloadsWithItsFilesAndReader)
{
    const std::string path = WriteBundle("props.bundle", BundleArchiveRecipe());
    AssetBundle* bundle = LoadAssetBundleFromFile(path.c_str(), 0, 0);
    ASSERT_NE(nullptr, bundle);
    EXPECT_STREQ("props", bundle->GetName());
    EXPECT_EQ(1u, bundle->m_RuntimeCompatibility);
    EXPECT_TRUE(bundle->m_BackingFolder.empty());
    ASSERT_NE(nullptr, bundle->m_ArchiveReader);
    EXPECT_EQ(bundle, GetAssetBundleManager().FindBundleByName("props"));
    PersistentObjectManager* manager = GetPersistentObjectManager();
    EXPECT_TRUE(manager->IsStreamLoaded("archive:/CAB-props/CAB-props"));
    EXPECT_EQ(&SerializedFileTestSupport::g_TestItemClassRecord,
              bundle->GetStoredClass(bundle->FindAssetRange("crate").first->second.asset.instanceID));
    EXPECT_EQ(41, ValueOfAsset(*bundle, "crate"));
    EXPECT_EQ(42, ValueOfAsset(*bundle, "assets/barrel.prefab"));
    // The bundle's other node is served by the archive file system.
    EXPECT_TRUE(FileExists("archive:/CAB-props/CAB-props.resS"));

    const int32_t crateID = bundle->FindAssetRange("crate").first->second.asset.instanceID;
    Unload(bundle);
    EXPECT_EQ(nullptr, GetAssetBundleManager().FindBundleByName("props"));
    EXPECT_FALSE(manager->IsStreamLoaded("archive:/CAB-props/CAB-props"));
    EXPECT_EQ(nullptr, Object::FindByInstanceIDLocked(crateID, true));
    EXPECT_FALSE(FileExists("archive:/CAB-props/CAB-props.resS"));

    // Once unloaded the same file loads again.
    AssetBundle* again = Keep(LoadAssetBundleFromFile(path.c_str(), 0, 0));
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(41, ValueOfAsset(*again, "crate"));
}

TEST_F(AssetBundleLoadTest, UnloadingTwiceReportsTheMissingFile)
{
    const std::string path = WriteBundle("props.bundle", BundleArchiveRecipe());
    AssetBundle* bundle = LoadAssetBundleFromFile(path.c_str(), 0, 0);
    ASSERT_NE(nullptr, bundle);
    UnloadAssetBundle(bundle, true);
    LogCapture log;
    UnloadAssetBundle(bundle, true);
    EXPECT_EQ(1, log.Count("Resource file has already been unloaded."));
    DestroyObjectNow(bundle);
}

// A game that leaves a level unloads its bundle and loads it again when it comes back, from the file
// or from its bytes. The scripting interface's unload leaves the bundle object to the object model,
// so it is alive here as it is for a script. Unloading with the assets leaves nothing of the first
// load for the second to take up; unloading without them lets the second give the very assets kept.
TEST_F(AssetBundleLoadTest, ABundleLoadedAgainAfterAScriptsUnloadReadsItsAssetsBack)
{
    const std::string path = WriteBundle("props.bundle", BundleArchiveRecipe());
    const std::string bytes = filetest::ReadFileForTest(path);
    enum Source
    {
        kFromFile,
        kFromMemory
    };
    const auto load = [&](Source source) {
        return source == kFromFile ? LoadAssetBundleFromFile(path.c_str(), 0, 0)
                                   : LoadAssetBundleFromMemory(bytes.data(), bytes.size(), 0);
    };
    const auto valueOf = [](Object* object) { return object != nullptr ? static_cast<TestItem*>(object)->m_Value : -1; };
    struct Case
    {
        const char* what;
        Source first;
        bool destroyAssets;
        Source second;
    };
    const Case cases[] = {
        {"file, with its assets, file", kFromFile, true, kFromFile},
        {"file, without its assets, file", kFromFile, false, kFromFile},
        {"memory, with its assets, memory", kFromMemory, true, kFromMemory},
        {"memory, without its assets, memory", kFromMemory, false, kFromMemory},
        {"file, with its assets, memory", kFromFile, true, kFromMemory},
        {"file, without its assets, memory", kFromFile, false, kFromMemory},
        {"memory, with its assets, file", kFromMemory, true, kFromFile},
        {"memory, without its assets, file", kFromMemory, false, kFromFile},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AssetBundle* first = load(c.first);
        ASSERT_NE(nullptr, first);
        Object* crate = first->LoadAsset("crate", nullptr);
        ASSERT_EQ(41, valueOf(crate));
        const int32_t crateID = crate->GetInstanceID();
        UnloadAssetBundle(first, c.destroyAssets);
        EXPECT_EQ(c.destroyAssets, Object::FindByInstanceIDLocked(crateID, false) == nullptr);
        if (!c.destroyAssets)
        {
            EXPECT_EQ(41, valueOf(crate)) << "a kept asset stays usable";
        }

        AssetBundle* second = load(c.second);
        ASSERT_NE(nullptr, second);
        Object* crateAgain = second->LoadAsset("crate", nullptr);
        EXPECT_EQ(41, valueOf(crateAgain));
        EXPECT_EQ(42, valueOf(second->LoadAsset("barrel", nullptr)));
        if (c.destroyAssets)
        {
            EXPECT_NE(first, second);
        }
        else
        {
            EXPECT_EQ(first, second);
            EXPECT_EQ(crate, crateAgain);
        }

        // Unloading the second load with its assets takes a kept one along too.
        UnloadAssetBundle(second, true);
        EXPECT_EQ(nullptr, Object::FindByInstanceIDLocked(crateID, false));
        DestroyObjectNow(second);
        if (first != second)
            DestroyObjectNow(first);
    }
}

TEST_F(AssetBundleLoadTest, TheSameFilesLoadedTwiceFailAndLeaveTheFirstBundleAlone)
{
    const std::string path = WriteBundle("props.bundle", BundleArchiveRecipe());
    const std::string copy = WriteBundle("copy.bundle", BundleArchiveRecipe());
    AssetBundle* first = Keep(LoadAssetBundleFromFile(path.c_str(), 0, 0));
    ASSERT_NE(nullptr, first);
    LogCapture log;
    EXPECT_EQ(nullptr, LoadAssetBundleFromFile(copy.c_str(), 0, 0));
    EXPECT_EQ(1, log.Count("The AssetBundle '" + copy +
                           "' can't be loaded because another AssetBundle with the same files is already loaded."));
    EXPECT_EQ(first, GetAssetBundleManager().FindBundleByName("props"));
    EXPECT_EQ(41, ValueOfAsset(*first, "crate"));
}

// A bundle read in place is checked by its open, which keeps the expected CRC; converted data is
// checked once, after its conversion, and the open of the converted archive checks nothing more.
TEST_F(AssetBundleLoadTest, TheExpectedCrcOfTheUncompressedDataIsCheckedAndAMismatchLoadsNothing)
{
    BundleArchiveRecipe lzma;
    lzma.kind = 1;
    lzma.streamed = true;
    struct Case
    {
        const char* what;
        BundleArchiveRecipe recipe;
        bool converted;
    };
    const Case cases[] = {{"in place", BundleArchiveRecipe(), false}, {"converted", lzma, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data;
        const std::string path = WriteBundle((std::string(c.what) + ".bundle").c_str(), c.recipe, &data);
        const uint32_t crc = Crc32Finish(Crc32Update(Crc32Init(), data.data(), data.size()));
        AssetBundleLoadFromFileOperation* operation =
            ZANTH_NEW(AssetBundleLoadFromFileOperation, kMemTempAlloc)(kMemTempAlloc, path.c_str(), 0);
        operation->SetExpectedCRC(crc);
        operation->LoadSynchronously();
        AssetBundle* bundle = operation->GetAssetBundle();
        EXPECT_EQ(c.converted ? 0u : crc, operation->GetExpectedCRC());
        operation->Release();
        ASSERT_NE(nullptr, bundle);
        EXPECT_EQ(41, ValueOfAsset(*bundle, "crate"));
        Unload(bundle);

        LogCapture log;
        const uint32_t wrong = crc ^ 0x00A0000Bu;
        EXPECT_EQ(nullptr, LoadAssetBundleFromFile(path.c_str(), wrong, 0));
        char expected[256];
        snprintf(expected, sizeof(expected),
                 "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'", wrong, crc,
                 path.c_str());
        EXPECT_EQ(1, log.Count(expected));
        EXPECT_EQ(1u, log.Entries().size());
        EXPECT_EQ(nullptr, GetAssetBundleManager().FindBundleByName("props"));
        EXPECT_FALSE(GetPersistentObjectManager()->IsStreamLoaded("archive:/CAB-props/CAB-props"));
    }
}

TEST_F(AssetBundleLoadTest, TheFirstNodeNamesTheFolderTheFilesAreServedUnder)
{
    struct Case
    {
        const char* firstNode;
        const char* servedAs;
    };
    const Case cases[] = {
        {"CAB-1234", "archive:/CAB-1234/CAB-1234"},
        {"CustomAssetBundle-9", "archive:/CustomAssetBundle-9/CustomAssetBundle-9"},
        {"BuildPlayer-Level.sharedAssets", "archive:/BuildPlayer-Level/BuildPlayer-Level.sharedAssets"},
        {"props", "archive:/props"},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        BundleArchiveRecipe recipe;
        recipe.firstNode = c.firstNode;
        const std::string path = WriteBundle(("named" + std::to_string(index++)).c_str(), recipe);
        AssetBundle* bundle = LoadAssetBundleFromFile(path.c_str(), 0, 0);
        ASSERT_NE(nullptr, bundle) << c.firstNode;
        EXPECT_TRUE(GetPersistentObjectManager()->IsStreamLoaded(c.servedAs)) << c.firstNode;
        EXPECT_EQ(41, ValueOfAsset(*bundle, "crate")) << c.firstNode;
        Unload(bundle);
        EXPECT_FALSE(GetPersistentObjectManager()->IsStreamLoaded(c.servedAs)) << c.firstNode;
    }
}

TEST_F(AssetBundleLoadTest, FilesWithoutABundleObjectAreTooNewUnlessTheChecksAreOff)
{
    BundleArchiveRecipe recipe;
    recipe.serializedFile = MakeBundleFile("none", false);
    const std::string path = WriteBundle("plain.bundle", recipe);
    LogCapture log;
    EXPECT_EQ(nullptr, LoadAssetBundleFromFile(path.c_str(), 0, 0));
    EXPECT_EQ(1, log.Count("The AssetBundle '" + path +
                           "' could not be loaded because it is not compatible with this newer version of the Zanth "
                           "runtime. Rebuild the AssetBundle to fix this error."));
    EXPECT_FALSE(GetPersistentObjectManager()->IsStreamLoaded("archive:/CAB-props/CAB-props"));

    AssetBundleLoadFromFileOperation* operation =
        ZANTH_NEW(AssetBundleLoadFromFileOperation, kMemTempAlloc)(kMemTempAlloc, path.c_str(), 0);
    operation->DisableCompatibilityChecks();
    operation->LoadSynchronously();
    AssetBundle* empty = Keep(operation->GetAssetBundle());
    operation->Release();
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, empty->m_RuntimeCompatibility);
    EXPECT_TRUE(empty->GetAllAssetsRange().first == empty->GetAllAssetsRange().second);
    EXPECT_TRUE(GetPersistentObjectManager()->IsStreamLoaded("archive:/CAB-props/CAB-props"));
}

TEST_F(AssetBundleLoadTest, AFileWithoutTypeTreesNeedsTheBuildsClassHashes)
{
    // Without build settings every class hash the build knows is zero; the written hash is not.
    BundleArchiveRecipe recipe;
    recipe.serializedFile = MakeBundleFile("props", true, false);
    const std::string path = WriteBundle("hashed.bundle", recipe);
    LogCapture log;
    EXPECT_EQ(nullptr, LoadAssetBundleFromFile(path.c_str(), 0, 0));
    EXPECT_EQ(1, log.Count("The AssetBundle '" + path +
                           "' could not be loaded because it contains run-time classes of incompatible version. "
                           "Rebuild the AssetBundle to fix this error."));
    EXPECT_FALSE(GetPersistentObjectManager()->IsStreamLoaded("archive:/CAB-props/CAB-props"));
}

TEST_F(AssetBundleLoadTest, NoSerializedFileAndDamagedArchivesFailWithTheirMessages)
{
    ArchiveWriter writer;
    writer.AddNode("readme.txt", 0, "no serialized file here");
    const std::string noFiles = m_Folder.File("nofiles.bundle");
    ASSERT_TRUE(writer.WriteToPath(noFiles));
    LogCapture log;
    EXPECT_EQ(nullptr, LoadAssetBundleFromFile(noFiles.c_str(), 0, 0));
    EXPECT_EQ(1, log.Count("The AssetBundle '" + noFiles + "' can't be loaded because it doesn't have serialized data."));

    // A header whose blocks info reaches past the end of the file.
    std::vector<uint8_t> bytes = writer.Write();
    bytes.resize(writer.GetLayout().blocksInfoPosition + 4);
    const std::string damaged = m_Folder.File("damaged.bundle");
    ASSERT_TRUE(filetest::WriteFileForTest(damaged, std::string(bytes.begin(), bytes.end())));
    log.Clear();
    EXPECT_EQ(nullptr, LoadAssetBundleFromFile(damaged.c_str(), 0, 0));
    EXPECT_EQ(1, log.Count("Failed to read data for the AssetBundle '" + damaged + "'."));
}

TEST_F(AssetBundleLoadTest, StreamedAndOldLayoutsAreConvertedIntoTheMemoryFileSystem)
{
    struct Case
    {
        const char* label;
        ArchiveWriterLayoutKind layout;
        uint32_t kind;
        bool streamed;
        // The old layout's directory lies inside its stream, unknown when the folder is made.
        const char* folderPrefix;
    };
    const Case cases[] = {{"lzma", kArchiveWriterZanthFS, 1, true, "mem:/CAB-props"},
                          {"web", kArchiveWriterZanthWebStream, 1, true, "mem:/ZanthAssetBundle"}};
    for (const Case& c : cases)
    {
        BundleArchiveRecipe recipe;
        recipe.layout = c.layout;
        recipe.kind = c.kind;
        recipe.streamed = c.streamed;
        const std::string path = WriteBundle(c.label, recipe);
        AssetBundle* bundle = LoadAssetBundleFromFile(path.c_str(), 0, 0);
        ASSERT_NE(nullptr, bundle) << c.label;
        const std::string folder = bundle->m_BackingFolder.c_str();
        EXPECT_EQ(0u, folder.find(c.folderPrefix)) << folder;
        // The prefix and 32 hexadecimal digits of a GUID.
        EXPECT_EQ(strlen(c.folderPrefix) + 32, folder.size()) << folder;
        EXPECT_FALSE(bundle->m_BackingFolderIsCacheEntry);
        EXPECT_TRUE(FileExists(folder + "/__data")) << c.label;
        EXPECT_EQ(41, ValueOfAsset(*bundle, "crate")) << c.label;
        EXPECT_EQ(42, ValueOfAsset(*bundle, "barrel")) << c.label;
        Unload(bundle);
        EXPECT_FALSE(DirectoryExists(folder)) << c.label;
    }
}

TEST_F(AssetBundleLoadTest, AsynchronousFileLoadsEndInTheIntegration)
{
    BundleArchiveRecipe lzma;
    lzma.kind = 1;
    lzma.streamed = true;
    const std::string inPlace = WriteBundle("inplace.bundle", BundleArchiveRecipe());
    for (const std::string& path : {inPlace, WriteBundle("lzma.bundle", lzma)})
    {
        AssetBundleLoadFromFileOperation* operation = LoadAssetBundleFromFileAsync(path.c_str(), 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return operation->IsDone(); })) << path;
        AssetBundle* bundle = operation->GetAssetBundle();
        ASSERT_NE(nullptr, bundle) << path;
        EXPECT_FLOAT_EQ(1.0f, operation->GetProgress());
        operation->Release();
        EXPECT_EQ(bundle, GetAssetBundleManager().FindBundleByName("props"));
        EXPECT_EQ(42, ValueOfAsset(*bundle, "barrel"));
        Unload(bundle);
    }

    // A failure is done before the integration and logged once, by it.
    LogCapture log;
    AssetBundleLoadFromFileOperation* failing = LoadAssetBundleFromFileAsync(inPlace.c_str(), 1, 0);
    testwait::Until([&] { return failing->GetResult() != kLoadResultNone; });
    EXPECT_EQ(kLoadResultInvalidCRC, failing->GetResult());
    EXPECT_TRUE(failing->IsDone());
    EXPECT_EQ(0u, log.Entries().size()) << "logged before its integration";
    // The background job queues the operation for its integration just after it sets the result:
    // the wait may come before the queueing, so it is repeated until the integration has run.
    testwait::Until([&] {
        if (!(log.Entries().empty()))
            return true;
        GetPreloadManager().WaitForAllOperations();
        return false;
    });
    GetPreloadManager().WaitForAllOperations();
    EXPECT_EQ(1u, log.Entries().size());
    EXPECT_EQ(nullptr, failing->GetAssetBundle());
    failing->Release();
}

TEST_F(AssetBundleLoadTest, MemoryLoadsConvertOnTheConvertersThreadAndNameThemselvesMemory)
{
    std::vector<uint8_t> chunked;
    {
        ArchiveWriter writer;
        writer.AddNode("CAB-props", kStorageNodeSerializedFile, MakeBundleFile("props"));
        ArchiveWriterBlockRun run;
        run.kind = 1;
        run.streamed = true;
        writer.Options().runs = {run};
        chunked = writer.Write();
    }
    AssetBundle* bundle = LoadAssetBundleFromMemory(chunked.data(), chunked.size(), 0);
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(41, ValueOfAsset(*bundle, "crate"));
    Unload(bundle);

    AssetBundleLoadFromMemoryOperation* operation = LoadAssetBundleFromMemoryAsync(chunked.data(), chunked.size(), 0);
    ASSERT_TRUE(PumpUntil([&] { return operation->IsDone(); }));
    AssetBundle* asynchronous = operation->GetAssetBundle();
    ASSERT_NE(nullptr, asynchronous);
    EXPECT_FLOAT_EQ(1.0f, operation->GetProgress());
    operation->Release();
    EXPECT_EQ(42, ValueOfAsset(*asynchronous, "barrel"));
    Unload(asynchronous);

    LogCapture log;
    const std::string noise(5000, 'x');
    EXPECT_EQ(nullptr, LoadAssetBundleFromMemory(noise.data(), noise.size(), 0));
    EXPECT_EQ(1, log.Count("Failed to decompress data for the AssetBundle 'Memory'."));
}

// A load cancelled before its background work ends through the integration like any other, but
// without a bundle, without converting anything and without a word; the same loads left alone
// give their bundles.
TEST_F(AssetBundleLoadTest, ACancelledLoadEndsWithoutABundleAndWithoutAWord)
{
    BundleArchiveRecipe lzma;
    lzma.kind = 1;
    lzma.streamed = true;
    const std::string inPlace = WriteBundle("inplace.bundle", BundleArchiveRecipe());
    const std::string converted = WriteBundle("lzma.bundle", lzma);
    const std::string bytes = filetest::ReadFileForTest(converted);
    FileSystem& files = *GetFileSystem();
    const auto memoryMounted = [&] { return files.FindBackend("mem:/probe") == files.GetMemoryFileSystem(); };
    enum Source
    {
        kFileInPlace,
        kFileConverted,
        kMemory
    };
    const auto start = [&](Source source, bool cancelled) -> AssetBundleLoadOperation* {
        if (source == kMemory)
        {
            AssetBundleLoadFromMemoryOperation* operation =
                ZANTH_NEW(AssetBundleLoadFromMemoryOperation, kMemFile)(kMemFile);
            if (cancelled)
                operation->Cancel();
            operation->LoadAsync(bytes.data(), bytes.size());
            return operation;
        }
        AssetBundleLoadFromFileOperation* operation = ZANTH_NEW(AssetBundleLoadFromFileOperation, kMemFile)(
            kMemFile, (source == kFileInPlace ? inPlace : converted).c_str(), 0);
        if (cancelled)
            operation->Cancel();
        operation->StartAsync();
        return operation;
    };
    struct Case
    {
        const char* what;
        Source source;
    };
    const Case cases[] = {{"a file read in place", kFileInPlace},
                          {"a file to convert", kFileConverted},
                          {"bytes in memory", kMemory}};
    for (const Case& c : cases)
    {
        for (const bool cancelled : {true, false})
        {
            SCOPED_TRACE(std::string(c.what) + (cancelled ? ", cancelled" : ", left alone"));
            LogCapture log;
            AssetBundleLoadOperation* operation = start(c.source, cancelled);
            ASSERT_TRUE(PumpUntil([&] { return operation->GetState() == AsyncOperation::kStateDone; }));
            EXPECT_EQ(cancelled ? kLoadResultCancelled : kLoadResultNone, operation->GetResult());
            AssetBundle* bundle = operation->GetAssetBundle();
            operation->Release();
            EXPECT_EQ(cancelled, bundle == nullptr);
            EXPECT_EQ(bundle, GetAssetBundleManager().FindBundleByName("props"));
            EXPECT_EQ(!cancelled && c.source != kFileInPlace, memoryMounted());
            EXPECT_TRUE(log.Entries().empty());
            if (bundle != nullptr)
                Unload(bundle);
        }
    }
}

// Every converted bundle holds one use of "mem:/" while it lives. A conversion that fails after it
// made its folder gives back its own use only: a bundle still loaded from memory keeps its data
// served, and "mem:/" goes when the last bundle is unloaded, then comes back for the next.
TEST_F(AssetBundleLoadTest, AFailedMemoryLoadGivesBackOnlyItsOwnUseOfTheMemoryFileSystem)
{
    FileSystem& files = *GetFileSystem();
    const auto memoryMounted = [&] { return files.FindBackend("mem:/probe") == files.GetMemoryFileSystem(); };
    ASSERT_FALSE(memoryMounted());

    std::vector<uint8_t> data;
    const std::string file = filetest::ReadFileForTest(WriteBundle("props.bundle", BundleArchiveRecipe(), &data));
    const std::vector<uint8_t> bytes(file.begin(), file.end());
    const uint32_t crc = Crc32Finish(Crc32Update(Crc32Init(), data.data(), data.size()));
    std::vector<uint8_t> noSerializedFile;
    {
        ArchiveWriter writer;
        writer.AddNode("readme.txt", 0, "no serialized file here");
        noSerializedFile = writer.Write();
    }
    struct Case
    {
        const char* what;
        const std::vector<uint8_t>* data;
        uint32_t crc;
        const char* logged;
    };
    const Case failures[] = {
        {"a CRC mismatch of the converted data", &bytes, crc ^ 0x5u, "CRC Mismatch. Provided"},
        {"an archive without a serialized file", &noSerializedFile, 0, "The 'Memory' file is not a valid AssetBundle."},
    };
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        AssetBundle* kept = LoadAssetBundleFromMemory(bytes.data(), bytes.size(), crc);
        ASSERT_NE(nullptr, kept);
        const std::string keptData = std::string(kept->m_BackingFolder.c_str()) + "/__data";
        ASSERT_TRUE(memoryMounted());
        for (const Case& c : failures)
        {
            SCOPED_TRACE(c.what);
            LogCapture log;
            EXPECT_EQ(nullptr, LoadAssetBundleFromMemory(c.data->data(), c.data->size(), c.crc));
            const std::vector<CapturedLogEntry> entries = log.Entries();
            EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                    [&](const CapturedLogEntry& e) { return e.message.rfind(c.logged, 0) == 0; }));
            EXPECT_TRUE(memoryMounted());
            EXPECT_TRUE(FileExists(keptData));
        }
        EXPECT_EQ(41, ValueOfAsset(*kept, "crate"));

        UnloadAssetBundle(kept, true);
        EXPECT_TRUE(kept->m_BackingFolder.empty()) << "an unloaded bundle names no folder of its own";
        EXPECT_FALSE(memoryMounted());
        DestroyObjectNow(kept);
    }
}

// Records the thread that parses the archive's header, the one the conversion runs on.
template<class Operation>
class ConversionThreadProbe : public Operation
{
public:
    using Operation::Operation;
    bool OnHeaderParsed(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override
    {
        m_ConversionThread = CurrentThreadID();
        return Operation::OnHeaderParsed(converter, reader);
    }
    ThreadID m_ConversionThread{};
};

// Bytes in memory are converted away from the thread that hands them over, so that it returns at
// once; a file is converted on the thread that reads it, a background job or the caller of a
// synchronous load.
TEST_F(AssetBundleLoadTest, MemoryBytesConvertAwayFromTheFeedingThreadAndFilesOnTheThreadReadingThem)
{
    // Large enough that its header is seen before the input ends.
    BundleArchiveRecipe lzma;
    lzma.kind = 1;
    lzma.streamed = true;
    const std::vector<uint8_t> resource = MakeCompressibleArchiveTestData(300000, 7);
    lzma.resource.assign(resource.begin(), resource.end());
    const std::string path = WriteBundle("lzma.bundle", lzma);
    const std::string bytes = filetest::ReadFileForTest(path);

    // The probe's thread against this one; the bundle loaded either way.
    const auto finish = [&](auto* operation, bool convertedHere) {
        const bool here = operation->m_ConversionThread == CurrentThreadID();
        AssetBundle* bundle = operation->GetAssetBundle();
        operation->Release();
        EXPECT_EQ(convertedHere, here);
        ASSERT_NE(nullptr, bundle);
        EXPECT_EQ(41, ValueOfAsset(*bundle, "crate"));
        Unload(bundle);
    };
    auto* memory = ZANTH_NEW(ConversionThreadProbe<AssetBundleLoadFromMemoryOperation>, kMemFile)(kMemFile);
    memory->LoadAsync(bytes.data(), bytes.size());
    ASSERT_TRUE(PumpUntil([&] { return memory->IsDone(); }));
    finish(memory, false);

    auto* file = ZANTH_NEW(ConversionThreadProbe<AssetBundleLoadFromFileOperation>, kMemTempAlloc)(kMemTempAlloc,
                                                                                                   path.c_str(), 0);
    file->LoadSynchronously();
    finish(file, true);
}

TEST(AssetBundleLoadResult, TheFirstResultAndItsTextWin)
{
    AssetBundleLoadFromMemoryOperation* operation =
        ZANTH_NEW(AssetBundleLoadFromMemoryOperation, kMemTempAlloc)(kMemTempAlloc);
    EXPECT_FALSE(operation->IsDone());
    operation->SetResult(kLoadResultNotAnAssetBundle);
    operation->SetResult(kLoadResultInvalidCRC, "later");
    EXPECT_EQ(kLoadResultNotAnAssetBundle, operation->GetResult());
    EXPECT_EQ("The 'Memory' file is not a valid AssetBundle.", operation->GetErrorMessage());
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
    operation->Release();

    const struct
    {
        int32_t code;
        const char* text;
    } defaults[] = {
        {1, "Cancelled loading AssetBundle 'n'."},
        {3, "Failed to initialize cache for the AssetBundle 'n'."},
        {6, "The AssetBundle 'n' can't be loaded because it was not built with the right version or build target."},
        {10, "The AssetBundle 'n' can't be loaded because of internal error."},
    };
    for (const auto& c : defaults)
        EXPECT_EQ(c.text, GetAssetBundleLoadResultMessage(c.code, "n")) << c.code;
}
} // namespace

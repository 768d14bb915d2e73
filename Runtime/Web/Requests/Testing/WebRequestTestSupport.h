#pragma once
// Test support for the web request programs: the behaviours' environment (object module with the
// persistent manager, the scripting runtime, MonoManager) over a game folder of this program
// (MonoTestData/WebRequest: the engine assembly, Behaviours.dll and WebRequestTests.dll, compiled
// from Testing/*.cs), the asset-bundle registry, the main job pool, and the web request module
// initialised with its pool, its bindings and the download functions installed. Every request of
// the tests goes to a LocalHttpServer on 127.0.0.1 that the test starts.
//
// The main thread stands in for the player loop: Pump runs what the workers handed to it (the
// main-thread jobs), the script handlers' deliveries and the web streams' sweep.
//
// A program asks for the environment ("WebRequest" in Tools/Testing/TestEnvironments.cmake), after
// the behaviours'.

#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"
#include "Runtime/AssetBundles/Manager/Testing/AssetBundleTestFixtures.h"
#include "Runtime/Audio/AudioClasses.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Web/Requests/DownloadHandlerScript.h"
#include "Runtime/Web/Requests/WWWScripting.h"
#include "Runtime/Web/Requests/WebRequestModule.h"
#include "Runtime/Web/Requests/WebStream.h"
#include "Runtime/Web/Requests/ZanthWebRequest.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Generated from Bindings/WebRequest.bindings.
void InstallWebRequestScriptingBindings();

namespace WebRequestTestSupport
{
class WebRequestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!HasJobWorkerPool())
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 4);
        CreateAssetBundleManager();
        InitializeWebRequestModule();
        CreateWebRequestJobPool();
        InstallWWWFunctions();
        if (!ScriptingTestData::IsChildProcess())
            InstallWebRequestScriptingBindings();
    }
    void TearDown() override
    {
        UninstallWWWFunctions();
        ShutdownWebRequestModule();
        if (PreloadManager* preload = GetPreloadManagerIfExists())
            preload->WaitForAllOperations();
        DestroyAssetBundleManager();
        // The main pool stays: pools made later, such as the background worker's that the runtime
        // clean-ups stop after this environment, take their job nodes from the main pool's free
        // lists.
    }
};

// The behaviours' game is this program's, and the downloads' textures and audio clips are made
// through the object model.
inline void AddWebRequestEnvironment()
{
    BehaviourTestSupport::Game().folder = "WebRequest";
    BehaviourTestSupport::Game().extraAssemblies = {"WebRequestTests.dll"};
    AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);
    ObjectTestFixtures::AddTestClassRegistration(&RegisterAudioClasses);
    testing::AddGlobalTestEnvironment(new WebRequestEnvironment());
}

// One pass of what the player loop does for downloads and requests on the main thread.
inline void Pump()
{
    while (RunOneMainThreadJobGroup())
    {
    }
    PumpScriptDownloadHandlers();
    UpdateWebStreams();
    if (PreloadManager* preload = GetPreloadManagerIfExists())
        preload->UpdateLoading();
}

// Pumps until the condition holds, up to the tree's answer time; whether it held. It is pumped once
// more after it held, as the frame after an answer delivers what the answer brought.
inline bool PumpUntil(const std::function<bool()>& condition)
{
    const bool held = testwait::Until([&] {
        if (condition())
            return true;
        Pump();
        return false;
    });
    if (held)
        Pump();
    return held;
}

inline bool WaitForRequest(ZanthWebRequest& request)
{
    return PumpUntil([&] { return request.IsDone(); });
}

// A request of the method to the URL with the handlers given (the request holds its own references;
// the caller keeps or releases theirs).
inline ZanthWebRequest* NewRequest(const std::string& url, int32_t method = kWebRequestGET,
                                   DownloadHandler* download = nullptr, UploadHandler* upload = nullptr)
{
    ZanthWebRequest* request = ZanthWebRequest::Create();
    EXPECT_NE(nullptr, request);
    if (request == nullptr)
        return nullptr;
    EXPECT_EQ(0, request->SetUrl(url));
    EXPECT_EQ(0, request->SetMethod(method));
    EXPECT_EQ(0, request->SetDownloadHandler(download));
    EXPECT_EQ(0, request->SetUploadHandler(upload));
    return request;
}

// Begins the request and waits for it; the operation is released (its completion ran first).
inline bool SendAndWait(ZanthWebRequest& request)
{
    WebRequestAsyncOperation* operation = nullptr;
    EXPECT_EQ(0, request.Begin(&operation));
    const bool done = WaitForRequest(request);
    if (operation != nullptr)
        operation->Release();
    return done;
}

// A bundle archive whose one serialized file holds the bundle "name" naming the test item of the
// value under "assets/crate.prefab"; LZMA-streamed with a large resource node, as downloads bring
// bundles, when streamed is set.
inline std::vector<uint8_t> MakeBundleArchive(const char* name, int32_t value, bool streamed = true)
{
    SerializedFileWriter writer;
    AssetBundleTestFixtures::StoredAssetBundle stored;
    stored.m_Name = name;
    stored.m_AssetBundleName = name;
    stored.AddPreload(0, 5);
    stored.Add("assets/crate.prefab", 5, 0, 1);
    writer.AddObject(1, 142, stored);
    SerializedFileTestSupport::TestItem item(kMemTest, kCreateUnregistered);
    item.m_Value = value;
    writer.AddObject(5, SerializedFileTestSupport::kTestItemClassID, item);
    dynamic_array<uint8_t> file(kMemTest);
    writer.WriteToBuffer(file);
    ArchiveWriter archive;
    const std::string node = std::string("CAB-") + name;
    archive.AddNode(node, kStorageNodeSerializedFile, file.data(), file.size());
    const std::vector<uint8_t> resource = MakeCompressibleArchiveTestData(streamed ? 200000 : 4000, 7);
    archive.AddNode(node + ".resS", 0, resource.data(), resource.size());
    ArchiveWriterBlockRun run;
    run.kind = streamed ? 1 : 0;
    run.streamed = streamed;
    archive.Options().runs = {run};
    return archive.Write();
}

// A zlib stream of count zero bytes in one block of the fixed codes: a literal 0, then copies of
// 258 bytes from one back, then literals for the rest.
inline std::string DeflatedZeros(size_t count)
{
    std::string out = "\x78\x01";
    uint64_t bits = 0;
    int used = 0;
    auto put = [&](uint32_t value, int length) {
        bits |= uint64_t(value) << used;
        for (used += length; used >= 8; used -= 8, bits >>= 8)
            out += static_cast<char>(bits & 0xFF);
    };
    // Codes go most significant bit first.
    auto code = [&](uint32_t value, int length) {
        uint32_t reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((value >> i) & 1u) << (length - 1 - i);
        put(reversed, length);
    };
    put(1, 1);
    put(1, 2);
    size_t left = count;
    if (left != 0)
    {
        code(0x30, 8);
        --left;
    }
    for (; left >= 258; left -= 258)
    {
        code(0xC5, 8);
        code(0, 5);
    }
    for (; left != 0; --left)
        code(0x30, 8);
    code(0, 7);
    if (used != 0)
        put(0, 8 - used);
    const uint32_t adler = (uint32_t(count % 65521) << 16) | 1u;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((adler >> shift) & 0xFF);
    return out;
}

// The bytes a handler keeps, as text.
inline std::string BodyOf(DownloadHandler& handler)
{
    return handler.GetData() != nullptr
               ? std::string(reinterpret_cast<const char*>(handler.GetData()), handler.GetDataLength())
               : std::string();
}

inline std::string AsText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The value of the test item the bundle names as "crate"; -1 when it cannot be had.
inline int32_t CrateValue(AssetBundle& bundle)
{
    AssetBundle::Range range = bundle.FindAssetRange("crate");
    Object* object = range.first != range.second ? ReadObjectByInstanceID(range.first->second.asset.instanceID) : nullptr;
    return object != nullptr ? static_cast<SerializedFileTestSupport::TestItem*>(object)->m_Value : -1;
}
} // namespace WebRequestTestSupport

// A 64 MiB GET over loopback from a server of the benchmark on 127.0.0.1:
// - through a web request into a buffer download handler (the request's job on its pool, its hop,
//   header and progress callbacks), beside curl_easy_perform with the request's options appending
//   into a std::vector;
// - through the legacy download (its own thread, its receive buffer), beside the same anchor.
// The anchor's vector reserves nothing, as neither download knows the length before the headers.

// goal BM_WebRequestIntoBufferHandler <= 1.5 x BM_CurlEasyPerformIntoVector
// goal BM_WWWCurlDownload <= 1.5 x BM_CurlEasyPerformIntoVector

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Web/Requests/DownloadHandler.h"
#include "Runtime/Web/Requests/WWWScripting.h"
#include "Runtime/Web/Requests/WebRequestModule.h"
#include "Runtime/Web/Requests/ZanthWebRequest.h"
#include "Runtime/Web/WWW.h"
#include "Tools/Testing/LocalHttpServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr size_t kBodySize = 64u << 20;

struct WebBenchServer
{
    WebBenchServer()
        : body(kBodySize, 'b'), server([this](const webtest::HttpRequestRecord&) { return webtest::Reply(200, body); })
    {
    }
    std::string body;
    webtest::LocalHttpServer server;
};

WebBenchServer& Server()
{
    static WebBenchServer* server = nullptr;
    if (server == nullptr)
    {
        if (!HasJobWorkerPool())
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 4);
        InitializeWebRequestModule();
        CreateWebRequestJobPool();
        InstallWWWFunctions();
        server = new WebBenchServer();
    }
    return *server;
}

size_t AppendToVector(char* bytes, size_t size, size_t count, void* userData)
{
    std::vector<uint8_t>& out = *static_cast<std::vector<uint8_t>*>(userData);
    out.insert(out.end(), bytes, bytes + size * count);
    return size * count;
}

int IgnoreProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return 0;
}

size_t IgnoreHeader(char*, size_t size, size_t count, void*)
{
    return size * count;
}

void BM_CurlEasyPerformIntoVector(benchmark::State& state)
{
    const std::string url = Server().server.Url("/body");
    CURL* handle = curl_easy_init();
    for (auto _ : state)
    {
        std::vector<uint8_t> out;
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &IgnoreProgress);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &out);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &AppendToVector);
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &IgnoreHeader);
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        if (curl_easy_perform(handle) != CURLE_OK || out.size() != kBodySize)
            state.SkipWithError("the anchor's transfer failed");
        benchmark::DoNotOptimize(out.data());
    }
    curl_easy_cleanup(handle);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}
BENCHMARK(BM_CurlEasyPerformIntoVector)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WebRequestIntoBufferHandler(benchmark::State& state)
{
    const std::string url = Server().server.Url("/body");
    for (auto _ : state)
    {
        ZanthWebRequest* request = ZanthWebRequest::Create();
        DownloadHandlerBuffer* buffer = ZANTH_NEW(DownloadHandlerBuffer, kMemWebRequest)();
        request->SetUrl(url);
        request->SetMethod(kWebRequestGET);
        request->SetDownloadHandler(buffer);
        WebRequestAsyncOperation* operation = nullptr;
        request->Begin(&operation);
        while (!request->IsDone())
            ThreadSleep(0.0001);
        if (request->GetState() != kWebRequestCompleted || buffer->GetDataLength() != kBodySize)
            state.SkipWithError("the request failed");
        if (operation != nullptr)
            operation->Release();
        request->Release();
        buffer->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}
BENCHMARK(BM_WebRequestIntoBufferHandler)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WWWCurlDownload(benchmark::State& state)
{
    const std::string url = Server().server.Url("/body");
    for (auto _ : state)
    {
        WWW* www = CreateWWW(url.c_str(), nullptr, -1, WWWHeaders());
        if (www == nullptr)
        {
            state.SkipWithError("no download transport");
            break;
        }
        if (www->WaitAndGetSize() != kBodySize || www->GetError() != nullptr)
            state.SkipWithError("the download failed");
        benchmark::DoNotOptimize(www->WaitAndGetData());
        www->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}
BENCHMARK(BM_WWWCurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

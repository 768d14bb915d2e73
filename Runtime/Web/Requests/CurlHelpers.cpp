#include "Runtime/Web/Requests/CurlHelpers.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Platform/Linux/ProcessServices.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Web/WWW.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace
{
// Set once, also after a failed initialisation, so that it is tried only once per process.
constinit std::atomic<uint8_t> g_CurlInitialised{0};
constinit std::atomic<int32_t> g_CurlUserCount{0};

// The TLS library's locks, made at runtime initialisation.
constinit Mutex* g_TlsLocks = nullptr;
constinit int32_t g_TlsLockCount = 0;

// The log mode of the initialisation failure: an error.
constexpr uint32_t kCurlInitFailureLogMode = 17;

constexpr const char* kFileScheme = "file://";

// The request error code of every library result that has one of its own (numbers as the library
// gives them); every other result is 2, "Unknown Error".
struct CurlResultCode
{
    int32_t result;
    int32_t code;
};
constexpr CurlResultCode kCurlResultCodes[] = {
    {0, 0},   // CURLE_OK
    {2, 3},   // CURLE_FAILED_INIT
    {3, 5},   // CURLE_URL_MALFORMAT
    {5, 6},   // CURLE_COULDNT_RESOLVE_PROXY
    {6, 7},   // CURLE_COULDNT_RESOLVE_HOST
    {7, 8},   // CURLE_COULDNT_CONNECT
    {9, 9},   // CURLE_REMOTE_ACCESS_DENIED
    {22, 10}, // CURLE_HTTP_RETURNED_ERROR
    {23, 11}, // CURLE_WRITE_ERROR
    {26, 12}, // CURLE_READ_ERROR
    {27, 13}, // CURLE_OUT_OF_MEMORY
    {28, 14}, // CURLE_OPERATION_TIMEDOUT
    {34, 15}, // CURLE_HTTP_POST_ERROR
    {35, 16}, // CURLE_SSL_CONNECT_ERROR
    {42, 17}, // CURLE_ABORTED_BY_CALLBACK
    {47, 18}, // CURLE_TOO_MANY_REDIRECTS
    {52, 19}, // CURLE_GOT_NOTHING
    {53, 20}, // CURLE_SSL_ENGINE_NOTFOUND
    {54, 20}, // CURLE_SSL_ENGINE_SETFAILED
    {55, 21}, // CURLE_SEND_ERROR
    {56, 22}, // CURLE_RECV_ERROR
    {58, 23}, // CURLE_SSL_CERTPROBLEM
    {59, 24}, // CURLE_SSL_CIPHER
    {60, 25}, // CURLE_SSL_CACERT (the peer's certificate failed verification)
    {61, 26}, // CURLE_BAD_CONTENT_ENCODING
    {64, 20}, // CURLE_USE_SSL_FAILED
    {66, 20}, // CURLE_SSL_ENGINE_INITFAILED
    {67, 27}, // CURLE_LOGIN_DENIED
    {80, 28}, // CURLE_SSL_SHUTDOWN_FAILED
};
constexpr int32_t kUnknownError = 2;

void InstallTlsLocks(void*)
{
    const int32_t count = CRYPTO_num_locks();
    void* block = count > 0 ? ZANTH_MALLOC(kMemWebRequest, sizeof(Mutex) * static_cast<size_t>(count)) : nullptr;
    if (block == nullptr)
        return;
    g_TlsLocks = static_cast<Mutex*>(block);
    for (int32_t i = 0; i < count; ++i)
        new (ZanthNewPlacement(), &g_TlsLocks[i]) Mutex();
    g_TlsLockCount = count;
    CRYPTO_set_locking_callback(TlsLockCallback);
}

void RemoveTlsLocks(void*)
{
    CRYPTO_set_locking_callback(nullptr);
    if (g_TlsLocks != nullptr)
    {
        for (int32_t i = 0; i < g_TlsLockCount; ++i)
            g_TlsLocks[i].~Mutex();
        ZANTH_FREE(kMemWebRequest, g_TlsLocks);
    }
    g_TlsLocks = nullptr;
    g_TlsLockCount = 0;
}

const RuntimeInitCleanupRegistrar g_TlsLocksRegistrar(&InstallTlsLocks, &RemoveTlsLocks, 0, nullptr);
} // namespace

void EnsureCurlGlobalInit()
{
    if (g_CurlInitialised.load(std::memory_order_acquire) != 0)
        return;
    if (curl_global_init(CURL_GLOBAL_SSL) != CURLE_OK)
        EmitLogMessage(WebRequestTexts::kUnableToInitialize, 0, "", 0, kCurlInitFailureLogMode, 0, 0, 0);
    g_CurlInitialised.store(1, std::memory_order_release);
}

void AcquireCurlUser()
{
    g_CurlUserCount.fetch_add(1, std::memory_order_acq_rel);
}

void ReleaseCurlUser()
{
    if (g_CurlUserCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        curl_global_cleanup();
}

void ConfigureCurlProxy(CURL* handle, const char* url)
{
    if (handle == nullptr || StartsWithIgnoringAsciiCase(url, kFileScheme))
        return;
    if (const char* noProxy = getenv("ZANTH_NOPROXY"))
    {
        ConsolePrintf(WebRequestTexts::kNoProxyFormat, noProxy);
        curl_easy_setopt(handle, CURLOPT_NOPROXY, noProxy);
    }
    if (const char* proxyServer = getenv("ZANTH_PROXYSERVER"))
    {
        ConsolePrintf(WebRequestTexts::kProxyServerFormat, proxyServer);
        curl_easy_setopt(handle, CURLOPT_PROXY, proxyServer);
        return;
    }
    std::string proxy;
    std::string credentials;
    if (!GetProxyFromEnvironment(url != nullptr ? url : "", proxy, credentials))
        return;
    // The library copies option strings.
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    if (!credentials.empty())
        curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, credentials.c_str());
}

int32_t CurlResultToWebRequestError(int32_t result)
{
    for (const CurlResultCode& row : kCurlResultCodes)
    {
        if (row.result == result)
            return row.code;
    }
    return kUnknownError;
}

void TlsLockCallback(int mode, int n, const char* file, int line)
{
    (void)file, (void)line;
    if (g_TlsLocks == nullptr || n < 0 || n >= g_TlsLockCount)
        return;
    if ((mode & CRYPTO_LOCK) != 0)
        g_TlsLocks[n].Lock();
    else
        g_TlsLocks[n].Unlock();
}

int32_t GetTlsLockCount()
{
    return g_TlsLockCount;
}

#pragma once
// What the downloads and the web requests share of the HTTP library: its process-wide
// initialisation, the count of its users (the global clean-up runs when the last goes), the proxy
// set-up of a transfer handle from the environment, the thread locks handed to the TLS library, the
// mapping of the library's results to request error codes, and the version texts every request
// carries. Only the web requests include the library's own header; this one names its handle only.

#include <cstdint>

typedef void CURL;

// Initialises the library once per process ("Unable to initialize curl" logged once when that
// fails; transfers then fail through the library). Main thread.
void EnsureCurlGlobalInit();

// One user more of the library (a live request and its transfer hold one each, the initialised web
// request module one); the release that takes the count to 0 runs the library's global clean-up.
void AcquireCurlUser();
void ReleaseCurlUser();

// The proxy options of a transfer for the URL: none for "file://" URLs; else "ZANTH_NOPROXY" sets
// the no-proxy list and "ZANTH_PROXYSERVER" the proxy (both announced on the console), and without
// the latter the proxy of the URL's scheme from the usual environment variables, its user part as
// the proxy credentials.
void ConfigureCurlProxy(CURL* handle, const char* url);

// The request error code (Runtime/Web/Requests/ZanthWebRequest.h) of a library result.
int32_t CurlResultToWebRequestError(int32_t result);

// The locking callback given to the TLS library: locks lock n when bit 0 of mode is set, else
// unlocks it; an n outside the installed locks does nothing. The locks exist between the runtime
// initialisation and clean-up of this library.
void TlsLockCallback(int mode, int n, const char* file, int line);
int32_t GetTlsLockCount();

// The texts every download and request sends, kept together: servers and tools match them.
namespace WebRequestTexts
{
constexpr const char* kVersionHeader = "X-Zanth-Version";
constexpr const char* kEngineVersion = "5.5.2xf1Linux";
// The maker's web address shown in the legacy download's user agent.
constexpr const char* kMakerWebAddress = "https://zanth3d.example";
constexpr const char* kDownloadUserAgentProduct = "ZanthPlayer/5.5.2xf1Linux";
constexpr const char* kRequestUserAgent = "ZanthPlayer/5.5.2xf1Linux (ZanthWebRequest/1.0, libcurl/7.46.0-DEV)";
constexpr const char* kUnableToInitialize = "Unable to initialize curl";
constexpr const char* kNoProxyFormat = "Setting up noproxy from ZANTH_NOPROXY environment variable. Setting to: %s\n";
constexpr const char* kProxyServerFormat =
    "Setting up proxyserver from ZANTH_PROXYSERVER environment variable. Setting to: %s\n";
} // namespace WebRequestTexts

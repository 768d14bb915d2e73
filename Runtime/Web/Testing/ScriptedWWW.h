#pragma once
// A download whose answers a test sets: every operation the implementations must provide reads the
// public fields below, and the shared rules of the base (errors, readiness, the bundle stream, the
// attached object) run as they do for real downloads. Tests derive from it to record or count.

#include "Runtime/Web/WWW.h"

#include <string>
#include <vector>

class ScriptedWWW : public WWW
{
public:
    explicit ScriptedWWW(const char* url, int32_t kind = kWWWKindPlain, bool storeInCache = false,
                         const Hash128& versionHash = Hash128(), uint32_t crc = 0)
        : WWW(storeInCache, versionHash, crc), url(url != nullptr ? url : ""), kind(kind)
    {
    }

    const uint8_t* WaitAndGetData() override { return data.empty() ? nullptr : data.data(); }
    const uint8_t* GetDataSoFar() override { return data.empty() ? nullptr : data.data(); }
    uint32_t WaitAndGetSize() override { return static_cast<uint32_t>(data.size()); }
    uint32_t GetSizeSoFar() override { return static_cast<uint32_t>(data.size()); }
    double GetSecondsRemaining() override { return done ? 0.0 : secondsRemaining; }
    void LockData() override {}
    void UnlockData() override {}
    bool Cancel() override
    {
        SetError("WWW request was cancelled");
        ++cancels;
        return !done;
    }
    float GetProgress() override { return progress; }
    float GetUploadProgress() override { return uploadProgress; }
    const char* GetUrl() override { return url.c_str(); }
    std::string GetResponseHeaders() override { return responseHeaders; }
    void WaitUntilDone() override {}
    int32_t GetKind() override { return kind; }
    void SetThreadPriority(int32_t priority) override { m_ThreadPriority = priority; }
    bool IsTransferDone() override { return done; }

    // Gives the download a bundle stream (taking a reference to it), as a received archive would.
    void AttachBundleStream(WWWBundleStream* stream)
    {
        if (stream != nullptr)
            stream->Retain();
        if (WWWBundleStream* previous = m_BundleStream.exchange(stream, std::memory_order_acq_rel))
            previous->Release();
    }

    std::string url;
    int32_t kind;
    bool done = true;
    std::vector<uint8_t> data;
    std::string responseHeaders = "Content-Type: text/plain\r\n";
    float progress = 1.0f;
    float uploadProgress = 0.5f;
    double secondsRemaining = 0.0;
    int cancels = 0;
};

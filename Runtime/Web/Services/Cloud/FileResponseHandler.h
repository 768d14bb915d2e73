#pragma once
// The response handler that stores a successful response body in a file. The target file is made
// (empty, with its missing folders) when the path is set, but emptied and rewritten only when data
// arrives, which happens only on success: a failed or not-modified download leaves an earlier file
// as it was. One handler serves one target. Main thread, from the request's per-frame update.

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Web/Services/Cloud/CloudWebRequest.h"

#include <cstdint>
#include <string>

class FileResponseHandler;

class FileResponseHandlerListener
{
public:
    // The handler delivered an outcome (success or failure).
    virtual void OnFileResponseDone(FileResponseHandler& handler) = 0;
    virtual ~FileResponseHandlerListener() {}
};

class FileResponseHandler : public CloudResponseHandler
{
public:
    explicit FileResponseHandler(FileResponseHandlerListener* listener = nullptr) : m_Listener(listener) {}
    FileResponseHandler(const FileResponseHandler&) = delete;
    FileResponseHandler& operator=(const FileResponseHandler&) = delete;
    ~FileResponseHandler() override;

    // Writes into the target, opened ("wb") on the first call; 0 when it cannot be opened.
    uint32_t OnData(const uint8_t* data, uint32_t size) override;
    void SetExpectedSize(uint32_t size) override { m_ExpectedSize = size; }
    void OnSuccess() override;
    void OnFailure() override;
    bool IsDone() override { return m_Done; }
    bool HasFailed() override { return m_Failed; }
    void Reset() override
    {
        m_Done = false;
        m_Failed = false;
    }
    // Makes the parent folders and, when nothing is there, an empty file; false when either fails
    // (a directory at the path fails).
    virtual bool SetTargetPath(const std::string& path);

    const std::string& GetTargetPath() const { return m_TargetPath; }
    uint32_t GetBytesWritten() const { return m_BytesWritten; }
    uint32_t GetExpectedSize() const { return m_ExpectedSize; }

private:
    bool OpenTarget();
    void CloseTarget();

    bool m_Done = false;
    bool m_Failed = false;
    FileResponseHandlerListener* m_Listener;
    bool m_TargetReady = false;
    bool m_Opened = false;
    bool m_OpenFailed = false;
    std::string m_TargetPath;
    FileHandle m_File;
    uint32_t m_ExpectedSize = 0;
    uint32_t m_BytesWritten = 0;
};

#include "Runtime/Web/Services/Cloud/FileResponseHandler.h"

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Utilities/PathUtilities.h"

FileResponseHandler::~FileResponseHandler()
{
    CloseTarget();
}

void FileResponseHandler::CloseTarget()
{
    if (m_TargetReady && m_Opened)
        m_File.Close();
}

bool FileResponseHandler::SetTargetPath(const std::string& path)
{
    if (m_TargetReady)
        CloseTarget();
    m_BytesWritten = 0;
    m_TargetPath = path;
    m_TargetReady = false;
    if (!MakeDirectoryTree(GetParentPath(path)))
        return false;
    if (!CreateFileAt(path.c_str()))
        return false;
    m_TargetReady = true;
    return true;
}

bool FileResponseHandler::OpenTarget()
{
    m_Opened = m_File.Open(m_TargetPath.c_str(), kFileOpenWrite, 0);
    if (!m_Opened)
        m_OpenFailed = true;
    return m_Opened;
}

uint32_t FileResponseHandler::OnData(const uint8_t* data, uint32_t size)
{
    if (m_OpenFailed)
        return 0;
    if (!m_Opened && !OpenTarget())
        return 0;
    uint64_t written = 0;
    if (size != 0)
        m_File.Write(size, data, &written);
    m_BytesWritten += static_cast<uint32_t>(written);
    return static_cast<uint32_t>(written);
}

void FileResponseHandler::OnSuccess()
{
    CloseTarget();
    m_Done = true;
    m_Failed = false;
    if (m_Listener != nullptr)
        m_Listener->OnFileResponseDone(*this);
}

void FileResponseHandler::OnFailure()
{
    CloseTarget();
    m_Done = true;
    m_Failed = true;
    if (m_Listener != nullptr)
        m_Listener->OnFileResponseDone(*this);
}

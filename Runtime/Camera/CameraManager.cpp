#include "Runtime/Camera/CameraManager.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cmath>

namespace
{
constinit CameraManager* g_CameraManager = nullptr;
}

CameraPixelRect CameraManager::GetCurrentCameraPixelRect() const
{
    return CameraPixelRect{static_cast<int>(lroundf(m_PixelRect[0])), static_cast<int>(lroundf(m_PixelRect[1])),
                           static_cast<int>(lroundf(m_PixelRect[2])), static_cast<int>(lroundf(m_PixelRect[3]))};
}

void CameraManager::SetCurrentCamera(float x, float y, float width, float height)
{
    m_PixelRect[0] = x;
    m_PixelRect[1] = y;
    m_PixelRect[2] = width;
    m_PixelRect[3] = height;
    m_HasCurrentCamera = true;
}

CameraManager* GetCameraManager()
{
    return g_CameraManager;
}

void CreateCameraManager()
{
    if (g_CameraManager == nullptr)
        g_CameraManager = ZANTH_NEW(CameraManager, kMemRenderer);
}

void DestroyCameraManager()
{
    ZANTH_DELETE(g_CameraManager, kMemRenderer);
    g_CameraManager = nullptr;
}

#pragma once
// The camera manager, as far as code outside the cameras asks for it today: the camera that is
// rendering now, through its pixel rectangle rounded to whole pixels. The camera classes set and
// clear the current camera around their rendering; before any camera renders there is none.
//
// Main thread only.

struct CameraPixelRect
{
    int x;
    int y;
    int width;
    int height;
};

class CameraManager
{
public:
    bool HasCurrentCamera() const { return m_HasCurrentCamera; }
    // The current camera's pixel rectangle, each value rounded to the nearest integer.
    CameraPixelRect GetCurrentCameraPixelRect() const;
    void SetCurrentCamera(float x, float y, float width, float height);
    void ClearCurrentCamera() { m_HasCurrentCamera = false; }

private:
    bool m_HasCurrentCamera = false;
    float m_PixelRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Null before CreateCameraManager and after DestroyCameraManager.
CameraManager* GetCameraManager();
void CreateCameraManager();
void DestroyCameraManager();

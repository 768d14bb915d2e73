#pragma once
// The screenshot request a script makes with Application.CaptureScreenshot: only recorded here;
// the capture step after rendering reads it. A new request replaces a pending one. Main thread.

#include <string>

// Highest super-size factor: the picture is at most 16 times the screen in each direction.
const int kMaxScreenshotSuperSize = 16;

// Records the path made absolute and the factor clamped to 0..16.
void RequestScreenshot(const std::string& path, int superSize);
bool IsScreenshotRequested();
// The pending request's absolute path ("" when none) and factor (0 when none).
std::string GetRequestedScreenshotPath();
int GetRequestedScreenshotSuperSize();
// Drops the pending request, if any.
void ClearScreenshotRequest();

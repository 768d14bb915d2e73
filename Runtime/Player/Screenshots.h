#pragma once
// Screenshots a script asks for with Application.CaptureScreenshot. The request is only recorded;
// the capture step after rendering reads the screen back (rendering it N x N times, shifted by a
// fraction of a pixel, for a super-size factor N of 2 or more) and hands the picture to one writer
// thread, which encodes it as an RGB PNG and writes the file, so that neither stalls the frame.
// Everything but the writer runs on the main thread.

#include <string>

// Highest super-size factor: the picture is at most 16 times the screen in each direction.
const int kMaxScreenshotSuperSize = 16;

// Records the path made absolute and the factor clamped to 0..16. A new request replaces a pending
// one.
void RequestScreenshot(const std::string& path, int superSize);
bool IsScreenshotRequested();
// The pending request's absolute path ("" when none) and factor (0 when none).
std::string GetRequestedScreenshotPath();
int GetRequestedScreenshotSuperSize();
// Drops the pending request, if any.
void ClearScreenshotRequest();

// The player-loop step after rendering: captures a pending request from the current target of the
// graphics device at the screen manager's size, hands it to the writer thread and drops the request.
// A failed read-back logs "Failed to capture screen shot" and writes nothing.
void CaptureRequestedScreenshot();
// Reads back the rectangle (bottom-left origin) and writes it on the calling thread.
void CaptureScreenshotToFile(const std::string& path, int x, int y, int width, int height);
// Waits until the writer thread has written the last picture handed over.
void StopScreenshotWriter();

#pragma once
// The display manager: the monitors found once at engine start-up, in a small fixed table. Cameras
// rendering to another display read its size here, the render loop draws each active display, the
// screen selector lists their names, and scripts reach them through the Display bindings. Displays
// come from XRandR (one per active CRTC with a connected output) and, when that yields nothing,
// from the screens of the player's own X server and of the other servers of its user listed in
// "/tmp/.X11-unix". A display other than the first is
// activated by a window and a context of its own.
//
// Main thread only.

#include "Runtime/GfxDevice/opengles/Objects/GLContext.h"

#include <X11/Xlib.h>

#include <cstdint>

enum
{
    kMaxDisplays = 8,
    // Output names are cut to this many characters.
    kDisplayNameLength = 32,
};

struct DisplayRecord
{
    Display* connection;
    int32_t index;
    int32_t deviceIndex;
    int32_t systemWidth;
    int32_t systemHeight;
    int32_t renderingWidth;
    int32_t renderingHeight;
    int32_t x;
    int32_t y;
    int32_t x2;
    int32_t y2;
    char name[kDisplayNameLength + 1];
    bool connected;
    bool active;
    bool primary;
};

// What the scan reads of XRandR's resources: each CRTC with its size and its outputs.
struct DisplayScanOutput
{
    bool connected;
    bool hasCrtc;
    const char* name;
};
struct DisplayScanCrtc
{
    int width;
    int height;
    const DisplayScanOutput* outputs;
    int outputCount;
};
// Records one display per CRTC (its first connected output with a CRTC), side by side from x = 0,
// into the table from its current count; at most kMaxDisplays in all.
void RecordDisplaysFromCrtcs(const DisplayScanCrtc* crtcs, int crtcCount);
// Records every screen of the server DISPLAY names first, then of every other server named
// "X<number>" in the folder whose socket belongs to the player's user (the real user id). Other
// users' sockets are skipped; so, with one line each that says what it did, is every server that
// refuses the connection, closes it unanswered, does not finish its answer within a second (however
// much of it came), breaks off after the first bytes of its answer or while it is read (Xlib's fatal
// I/O error is caught for the scan's connections), or does not open (refuses the setup, with the
// user's authority for it when the authority file has one). Every server is asked at once and the
// answers are read in that order, so the silent ones cost one bound in all: a local server is read
// from that answer alone and never opened through Xlib, whose opening has no bound.
void RecordDisplaysFromServerFolder(const char* folder);
// Display 0 connected and active, whatever was found.
void FinishDisplayScan();
// Empties the table (before a scan; tests).
void ResetDisplayTable();

// Scans and answers true; false without scanning when the null device was chosen.
bool InitDisplayManager();
int GetDisplayCount();
// Null when the index is out of range.
const DisplayRecord* GetDisplayInfo(int index);
bool IsDisplayConnected(int index);
// True for 0 always.
bool IsDisplayActive(int index);
// Outputs untouched when the index is out of range.
void GetSystemSize(int index, int& width, int& height);
void GetRenderingSize(int index, int& width, int& height);
// Activates the main display (fullscreen at display 0's size, once), then another display on the
// real device; answers the main display's result.
bool ActivateDisplay(int index);
// Requests this platform accepts without effect: no surface word is written, no size or parameter
// changes (SetDisplayParams answers 0), and every position lies on display 0 at (0, 0).
void GetDisplayRenderingBuffers(int index, void** colorSurface, void** depthSurface);
void SetDisplayRenderingResolution(int index, int width, int height);
int SetDisplayParams(int index);
int DisplayRelativeMouseAt(int x, int y, int& relativeX, int& relativeY);
// Hands the display functions above to the scripting bindings (InitDisplayManager does it).
void InstallDisplayFunctions();

// A secondary display's window and context (seven words, zero when made): the record the OpenGL
// device keeps per display.
typedef GLDisplayWindow DisplayWindow;
bool OpenDisplayWindow(DisplayWindow& object, DisplayRecord& record, int index);
bool PresentDisplayWindow(DisplayWindow& object);
void CloseDisplayWindow(DisplayWindow& object);

// What the OpenGL device asks of the display manager (the count, and opening a connected display
// that is not active yet, presenting and closing one); the screen manager installs it.
const GLDisplayFunctions* GetDeviceDisplayFunctions();

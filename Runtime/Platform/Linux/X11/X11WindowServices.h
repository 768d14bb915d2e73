#pragma once
// A thin layer over Xlib that the screen manager, the display activation, the screen selector, the
// input layer and the system services use for everything X11: the input method, the game window
// with its window-manager properties, the window manager's fullscreen and maximize protocol, size
// hints, the clipboard, cursors, icons, the X error handler, event access, and the table that turns
// X keysyms into the engine's key codes. Every function takes the connection (and where relevant a
// window id); the little state kept here is the input method, the held clipboard text, the saved
// size hints, the font cursors and the keysym map.
//
// Main thread only. Failures are logged and answered as false/0/null; X protocol errors reach the
// installed handler, which logs them and lets Xlib go on.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstddef>
#include <cstdint>

// --- Start-up and connection ---

// Once per process, before anything else touches X: thread support, the input method's own
// connection and the input context. Without a display (or input method) it logs and goes on.
void InitXInputMethod();
// Closes the input context, the input method and its connection, and frees the keysym map and the
// held clipboard text.
void ShutdownXInputMethod();
// The input context, null without an input method.
XIC GetXInputContext();
// Null when the display cannot be opened; name null means the DISPLAY environment's.
Display* OpenXDisplay(const char* name);
void CloseXDisplay(Display* display);
// The handler that logs every X error and lets Xlib continue.
void InstallXErrorHandler();
int HandleXError(Display* display, XErrorEvent* error);

// --- Windows ---

// The game window on the visual, with size hints (minimum 100 x 100), the title, the icon from a
// PNG file (empty path: none), the delete-window protocol; hidden windows are not mapped, a
// fullscreen one asks the window manager for fullscreen, a popup one loses its decorations.
Window CreateMainWindow(Display* display, const XVisualInfo* visual, const char* title, int x, int y, int width,
                        int height, bool fullscreen, bool hidden, const char* iconPath, bool popup);
// A window on another screen for display activation, mapped and asked to be fullscreen.
Window CreateDisplayWindow(Display* display, const XVisualInfo* visual, int screen, int x, int y, int width,
                           int height);
// The 320 x 240 key-capture prompt, centred on the screen centre; not mapped.
Window CreatePromptWindow(Display* display, const char* title);
Window CreateSimpleWindow(Display* display, int x, int y, int width, int height);
// A width x height window at (0, 0) made transient for the root window; decorated ones get the
// title, icon, size hints and delete-window protocol, undecorated ones bypass the window manager.
Window CreateTransientWindow(Display* display, const XVisualInfo* visual, const char* title, int width, int height,
                             const char* iconPath, bool decorated);
// To the root window (at 0, 0) when parent is 0.
void ReparentXWindow(Display* display, Window window, Window parent, int x, int y);
// The title as the window name and as both class-hint strings.
void SetWindowNameAndClass(Display* display, Window window, const char* name);
void DestroyXWindow(Display* display, Window window);
void MapXWindow(Display* display, Window window);
void UnmapXWindow(Display* display, Window window);
void RaiseXWindow(Display* display, Window window);
void LowerXWindow(Display* display, Window window);
void MoveXWindow(Display* display, Window window, int x, int y);
void MoveResizeXWindow(Display* display, Window window, int x, int y, int width, int height);
void SelectXInput(Display* display, Window window, long mask);
void SetXInputFocus(Display* display, Window window);
// _NET_WM_NAME as UTF-8.
void SetWindowNetName(Display* display, Window window, const char* name);

// Asks the window manager (through the root window) to add or remove the fullscreen state; logs
// and does nothing when the window manager has no fullscreen atom.
void SetWindowFullscreenState(Display* display, Window window, bool on);
// Asks the window manager to remove both maximized states (no flush).
void Unmaximize(Display* display, Window window);
void UnmaximizeAndResize(Display* display, Window window, int width, int height);
// Window types: 4 utility, 5 splash, 8 popup menu, 13 normal; others log and use normal.
void SetWindowType(Display* display, Window window, int type);
// Minimum and maximum size both width x height; the first call keeps the window's normal hints.
void FixWindowSize(Display* display, Window window, int width, int height);
// Puts back the normal hints kept by the first FixWindowSize, when there are any.
void RestoreWindowSizeHints(Display* display, Window window);

// --- Queries ---

Window GetRootWindow(Display* display);
// The centre the prompt windows use: a very wide screen (twice as wide as high or more) is taken
// as several monitors and the first quarter's centre is used.
void GetScreenCentre(Display* display, int& x, int& y);
void GetScreenCentreOfSize(int width, int height, int& x, int& y);
// Outputs untouched on failure.
void GetWindowSize(Display* display, Window window, int& width, int& height);
// The position of CRTC `index` of the root window's screen resources; false when there are none or
// the index is out of range.
bool GetOutputPosition(Display* display, int index, int& x, int& y);
bool HasCompositingManager(Display* display);
// False (outputs untouched) when the server refuses the query.
bool GetWindowGeometry(Display* display, Window window, int& x, int& y, int& width, int& height);
Window GetParentWindow(Display* display, Window window);
// Root coordinates of a window point, and back.
bool TranslateToRoot(Display* display, Window window, int x, int y, int& rootX, int& rootY);
bool TranslateFromRoot(Display* display, Window window, int rootX, int rootY, int& x, int& y);
// The pointer relative to the window; false when it is on another screen.
bool GetPointerPosition(Display* display, Window window, int& x, int& y);
Window GetInputFocusWindow(Display* display);
// Root window pixels as RGBA floats, bottom row first (channels of 16 bits scaled to 0..1, alpha
// 1); when the region cannot be read every colour is (1, 1, 1, 1) and the answer is false.
bool ReadScreenPixels(Display* display, int x, int y, int width, int height, float* rgbaColours);

// --- Cursors, pointer, keyboard ---

// show: undefines the window cursor; hide: defines an invisible cursor.
void ShowDefaultCursor(Display* display, Window window, bool show);
void DefineCursor(Display* display, Window window, Cursor cursor);
// An X cursor of width x height pixels (4 bytes blue, green, red, alpha each, straight alpha, the
// top row first), its colours premultiplied by the alpha as X takes them; 0 when none is made.
Cursor MakeImageCursor(Display* display, int width, int height, const uint8_t* bgra, unsigned hotspotX, unsigned hotspotY);
// Frees cursors MakeImageCursor made, gathered in one list.
void FreeImageCursors(Display* display, const Cursor* cursors, int count);
void SetFontCursor(Display* display, Window window, int index);
// Font cursor 150 (watch) when busy, else 2 (arrow).
void SetBusyCursor(Display* display, Window window, bool busy);
void WarpPointerToCentre(Display* display, Window window, int width, int height);
void WarpPointer(Display* display, Window window, int x, int y);
// Confined to the window; true when the grab succeeded.
bool GrabPointerConfined(Display* display, Window window);
void UngrabPointer(Display* display);
void SetPointerGrabbed(Display* display, Window window, bool grab);
void ResetScreenSaver(Display* display);
void ActivateScreenSaver(Display* display);
// off false turns detectable auto-repeat on (what the screen manager asks).
void SetDetectableAutoRepeat(Display* display, bool off);
void Bell(Display* display, int percent);

// --- Icons ---

// The largest icon side decoded; larger files are refused before any pixel is allocated.
enum { kMaxIconSide = 4096 };
// Decodes a PNG file into 32-bit pixels (blue-green-red-alpha when `bgra`, else red-green-blue-
// alpha) and a 1-bit mask ((width + 7) / 8 bytes per row, bit x & 7 set where alpha is not 0).
// The caller frees both with FreeIconPixels. False (nothing returned) on a decode failure.
bool LoadPngForX(const char* path, bool bgra, uint8_t*& pixels, uint8_t*& mask, int& width, int& height,
                 int& rowBytes);
void FreeIconPixels(uint8_t* pixels, uint8_t* mask);
bool CreateIconPixmaps(Display* display, const uint8_t* pixels, const uint8_t* mask, int width, int height,
                       int rowBytes, Pixmap& pixmap, Pixmap& maskBitmap);
// Empty path: nothing, false. Logs "Unable to load image %s" when the file cannot be decoded.
bool LoadIconPixmaps(Display* display, const char* path, Pixmap& pixmap, Pixmap& mask, int& width, int& height);
void LogUnableToLoadImage(const char* path);

// --- Clipboard ---

// Keeps a copy of the text, stores it in the window's CLIPBOARD property and takes the selection.
void SetClipboardText(Display* display, Window window, const char* text, size_t length);
// Heap string (label kMemDefault, free with FreeClipboardText) with its length, or null.
char* GetClipboardText(Display* display, Window window, size_t& length);
void FreeClipboardText(char* text);
// Answers another client's request for the selection: TARGETS gets {STRING, UTF8_STRING}, other
// targets the held text; no held text (or another selection) answers property None.
void AnswerSelectionRequest(const XSelectionRequestEvent& request);

// --- Events ---

// The size of one event record, as callers allocate it.
size_t GetXEventSize();
int GetPendingXEventCount(Display* display);
void NextXEvent(Display* display, XEvent& event);
bool CheckWindowEvent(Display* display, Window window, long mask, XEvent& event);
bool CheckTypedWindowEvent(Display* display, Window window, int type, XEvent& event);
int GetQueuedXEventCount(Display* display, int mode);

int XEventGetType(const XEvent& event);
unsigned int XEventGetState(const XEvent& event);
void XEventGetPointerPosition(const XEvent& event, float& x, float& y);
// X button 1 is 0, 3 is 1; others unchanged.
int XEventGetButton(const XEvent& event);
// Index 0, 1, 2: the state bits of buttons 1 to 3; others false.
bool XEventIsButtonHeld(const XEvent& event, int index);
void XEventGetConfigureSize(const XEvent& event, int& width, int& height, unsigned long& serial);
// The event's words that callers read per event type (by field name: the record is sizeof(XEvent)
// on this word size): the event's window, the focus change's mode and the client message's type
// and first data word.
Window XEventGetWindow(const XEvent& event);
int XEventGetFocusMode(const XEvent& event);
Atom XEventGetMessageType(const XEvent& event);
long XEventGetFirstDataWord(const XEvent& event);
bool XEventIsAltHeldOnKeyPress(const XEvent& event);
bool XEventIsAltHeldOnKeyRelease(const XEvent& event);

inline bool XStateHasShift(unsigned int state) { return (state & 0x1) != 0; }
inline bool XStateHasLock(unsigned int state) { return (state & 0x2) != 0; }
inline bool XStateHasControl(unsigned int state) { return (state & 0x4) != 0; }
inline bool XStateHasMod1(unsigned int state) { return (state & 0x8) != 0; }
inline bool XStateHasMod4(unsigned int state) { return (state & 0x40) != 0; }

// A format-32 client message whose first word is the WM_DELETE_WINDOW atom.
bool IsDeleteWindowMessage(Display* display, const XEvent& event);
const char* GetEventTypeName(int type);

// --- Keys ---

// Fills the keysym map (once; the input layer calls it at its start).
void BuildKeysymMap();
// The engine key code of a keysym, 0 when it is not in the map.
int LookupKeysym(uint32_t keysym);
int GetKeysymMapSize();
// The engine key code of a key press or release (0: no key), the typed text (at most 6 bytes) in
// textBuffer, the event's state word and the keysym it types (the character for keypad keys).
int TranslateKeyEvent(Display* display, XKeyEvent& event, char* textBuffer, unsigned int& state, KeySym& keysym);

#pragma once
// GLStateCache: the one object every GL call of the OpenGL device goes through. It owns the
// entry-point table and answers the extension queries; the shadow of GL's binding state lands
// beside them.
//
// Device thread with the device's GL context current.

#include "Runtime/GfxDevice/opengles/GLEntryPoints.h"
#include "Runtime/Utilities/LabelledString.h"

struct GLDeviceCaps;

class GLStateCache
{
public:
    // Entry points, null until loaded; callers check the implying capability before a call.
    GLEntryPoints gl = {};

    // The capabilities whose context level the extension queries read (set before the entry
    // points are loaded, so the loader's queries answer for the asked level).
    void SetDeviceCaps(GLDeviceCaps* caps) { m_Caps = caps; }
    GLDeviceCaps* GetDeviceCaps() const { return m_Caps; }
    // The "no-extensions" switch: every extension query answers false.
    void SetExtensionsDisabled(bool disabled) { m_ExtensionsDisabled = disabled; }

    // Loads the table for the level (the lookup of GetGLProcAddress, the fallbacks by extension).
    void LoadEntryPoints(int contextLevel);

    // Whether the driver lists the extension: on OpenGL ES 2.0 as an entry of the space-separated
    // GL_EXTENSIONS text, on other levels as one of the indexed extension names.
    bool HasExtension(const char* name) const;
    // The driver's extension list as one text: the GL_EXTENSIONS string on OpenGL ES 2.0; elsewhere
    // " " before each indexed name. Empty when the driver lists none.
    LabelledString GetExtensionString() const;

private:
    int ContextLevel() const;

    GLDeviceCaps* m_Caps = nullptr;
    bool m_ExtensionsDisabled = false;
};

#pragma once
// Test support: a GL driver double. While a RecordingGL lives it is the device's name lookup
// (SetGLProcLookup): it answers the names its driver record exports with recording functions,
// one distinct function per name (so a test can tell which name filled a slot), and answers the
// queries from the record. The real libGL answers every name, unknown ones too, so absence,
// fallbacks and driver rules are tested here. One RecordingGL at a time; main thread.

#include "Runtime/GfxDevice/opengles/Objects/GLEntryPoints.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct RecordedGLCall;

struct GLDriverRecord
{
    // glGetString answers; an unset string answers null.
    std::optional<std::string> vendor;
    std::optional<std::string> renderer;
    std::optional<std::string> version;
    std::optional<std::string> shadingLanguageVersion;
    // glGetString(GL_EXTENSIONS); unset: the extensions below joined with spaces.
    std::optional<std::string> extensionString;
    // glGetStringi(GL_EXTENSIONS, i); GL_NUM_EXTENSIONS answers their count unless integers says.
    std::vector<std::string> extensions;
    // glGetIntegerv answers by enum; enums not listed leave the destination untouched.
    std::map<unsigned int, int> integers;
    // Queued errors, answered by glGetError first to last, then GL_NO_ERROR.
    std::vector<unsigned int> errors;
    // Which names the lookup answers: every slot's own name unless exportsSlotNames is false, the
    // suffixed names listed in exportedNames, never those in missingNames.
    bool exportsSlotNames = true;
    std::set<std::string> exportedNames;
    std::set<std::string> missingNames;
    // Functions answered by name as they are (names outside the table, such as GLX queries).
    std::map<std::string, void*> otherFunctions;
    // glMapBufferRange answers this pointer (null by default).
    void* mappedMemory = nullptr;
    // glFenceSync answers 1, 2, 3 ... in creation order; glClientWaitSync answers
    // GL_ALREADY_SIGNALED for the fences numbered up to this one, GL_TIMEOUT_EXPIRED for later ones.
    uint64_t fencesSignaledThrough = 0;
    // Called with every call as it is recorded, while its pointer arguments are still valid (a test
    // copies the pixels an upload hands over).
    std::function<void(const RecordedGLCall&)> observer;
    // glCheckFramebufferStatus answers these first to last, then GL_FRAMEBUFFER_COMPLETE.
    std::vector<unsigned int> framebufferStatuses;
    // glGetTexParameteriv answers by parameter enum; parameters not listed leave it untouched.
    std::map<unsigned int, int> textureParameters;
};

struct RecordedGLCall
{
    std::string name;
    // Integers and pointers as their value; floating-point arguments as the bits of a double.
    std::vector<uint64_t> args;
    double Real(size_t index) const;
};

class RecordingGL
{
public:
    explicit RecordingGL(GLDriverRecord driver = GLDriverRecord());
    ~RecordingGL();
    RecordingGL(const RecordingGL&) = delete;
    RecordingGL& operator=(const RecordingGL&) = delete;

    GLDriverRecord& Driver() { return m_Driver; }
    const std::vector<RecordedGLCall>& Calls() const { return m_Calls; }
    std::vector<std::string> CallNames() const;
    void ClearCalls() { m_Calls.clear(); }
    // Every name asked of the lookup, in order.
    const std::vector<std::string>& LookedUp() const { return m_LookedUp; }
    // The name the lookup answered with this function; empty for null or a foreign pointer.
    std::string NameOf(const void* function) const;
    // The function the lookup answers for a name the record exports (null otherwise), without
    // recording the lookup.
    void* FunctionFor(const char* name) const;

    // Called by the recording functions.
    static RecordingGL* Current();
    uint64_t Record(int slot, int variant, std::vector<uint64_t>&& args);

private:
    static void* Lookup(const char* name);
    bool Resolve(const char* name, int& slot, int& variant) const;
    uint64_t Answer(int slot, const std::vector<uint64_t>& args);
    const char* ExtensionString();

    GLDriverRecord m_Driver;
    std::vector<RecordedGLCall> m_Calls;
    std::vector<std::string> m_LookedUp;
    std::string m_JoinedExtensions;
    size_t m_NextError = 0;
    unsigned int m_NextName = 1;
    uint64_t m_NextFence = 1;
    size_t m_NextFramebufferStatus = 0;
};

#include "Tools/Testing/RecordingGL/RecordingGL.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace
{
// Variant 0 is the slot's own name; the others are the extension names that stand in for it.
// glDiscardFramebufferEXT fills glInvalidateFramebuffer under a name of its own.
constexpr const char* kSuffixes[] = {"", "EXT", "ARB", "KHR", "OES", "NV", "IMG", "APPLE"};
constexpr int kSuffixCount = 8;
constexpr int kDiscardVariant = kSuffixCount;
constexpr int kVariantCount = kSuffixCount + 1;
constexpr const char kDiscardName[] = "glDiscardFramebufferEXT";

RecordingGL* g_Current = nullptr;

template <typename T>
uint64_t ToWord(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
    else if constexpr (std::is_floating_point_v<T>)
    {
        double real = static_cast<double>(value);
        uint64_t bits;
        memcpy(&bits, &real, sizeof(bits));
        return bits;
    }
    else
        return static_cast<uint64_t>(value);
}

template <typename R>
R FromWord(uint64_t word)
{
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(static_cast<uintptr_t>(word));
    else
        return static_cast<R>(word);
}

template <int Slot, int Variant, typename F>
struct Recorder;

template <int Slot, int Variant, typename R, typename... A>
struct Recorder<Slot, Variant, R (*)(A...)>
{
    static R Call(A... args)
    {
        RecordingGL* gl = RecordingGL::Current();
        if (gl == nullptr)
            return FromWord<R>(0);
        return FromWord<R>(gl->Record(Slot, Variant, std::vector<uint64_t>{ToWord(args)...}));
    }
};

template <int Slot, typename F, int... Variants>
void FillRow(void** row, std::integer_sequence<int, Variants...>)
{
    ((row[Variants] = reinterpret_cast<void*>(&Recorder<Slot, Variants, F>::Call)), ...);
}

void* (*RecorderTable())[kVariantCount]
{
    static void* table[kGLEntryPointCount][kVariantCount];
    static bool filled = false;
    if (!filled)
    {
#define ZANTH_RECORDING_ROW(name, type)                                                                \
    FillRow<kGLEntry_##name, type>(table[kGLEntry_##name], std::make_integer_sequence<int, kVariantCount>());
        ZANTH_GL_ENTRY_POINTS(ZANTH_RECORDING_ROW)
#undef ZANTH_RECORDING_ROW
        filled = true;
    }
    return table;
}

std::string VariantName(int slot, int variant)
{
    if (variant == kDiscardVariant)
        return kDiscardName;
    return std::string(GetGLEntryPointName(slot)) + kSuffixes[variant];
}

bool IsGenerator(int slot)
{
    switch (slot)
    {
        case kGLEntry_glGenBuffers:
        case kGLEntry_glGenFramebuffers:
        case kGLEntry_glGenRenderbuffers:
        case kGLEntry_glGenTextures:
        case kGLEntry_glGenQueries:
        case kGLEntry_glGenVertexArrays:
        case kGLEntry_glGenTransformFeedbacks:
        case kGLEntry_glGenSamplers: return true;
        default: return false;
    }
}
} // namespace

double RecordedGLCall::Real(size_t index) const
{
    double real = 0.0;
    if (index < args.size())
        memcpy(&real, &args[index], sizeof(real));
    return real;
}

RecordingGL::RecordingGL(GLDriverRecord driver) : m_Driver(std::move(driver))
{
    g_Current = this;
    SetGLProcLookup(&RecordingGL::Lookup);
}

RecordingGL::~RecordingGL()
{
    SetGLProcLookup(nullptr);
    g_Current = nullptr;
}

RecordingGL* RecordingGL::Current()
{
    return g_Current;
}

std::vector<std::string> RecordingGL::CallNames() const
{
    std::vector<std::string> names;
    names.reserve(m_Calls.size());
    for (const RecordedGLCall& call : m_Calls)
        names.push_back(call.name);
    return names;
}

bool RecordingGL::Resolve(const char* name, int& slot, int& variant) const
{
    const std::string text(name);
    if (m_Driver.missingNames.count(text) != 0)
        return false;
    const bool listed = m_Driver.exportedNames.count(text) != 0;
    for (int index = 0; index < kGLEntryPointCount; ++index)
    {
        if (text == GetGLEntryPointName(index))
        {
            if (!listed && !m_Driver.exportsSlotNames)
                return false;
            slot = index;
            variant = 0;
            return true;
        }
    }
    if (!listed)
        return false;
    if (text == kDiscardName)
    {
        slot = kGLEntry_glInvalidateFramebuffer;
        variant = kDiscardVariant;
        return true;
    }
    for (int suffix = 1; suffix < kSuffixCount; ++suffix)
    {
        const size_t length = strlen(kSuffixes[suffix]);
        if (text.size() <= length || text.compare(text.size() - length, length, kSuffixes[suffix]) != 0)
            continue;
        const std::string base = text.substr(0, text.size() - length);
        for (int index = 0; index < kGLEntryPointCount; ++index)
        {
            if (base == GetGLEntryPointName(index))
            {
                slot = index;
                variant = suffix;
                return true;
            }
        }
    }
    return false;
}

void* RecordingGL::FunctionFor(const char* name) const
{
    auto other = m_Driver.otherFunctions.find(name);
    if (other != m_Driver.otherFunctions.end())
        return other->second;
    int slot = 0;
    int variant = 0;
    if (!Resolve(name, slot, variant))
        return nullptr;
    return RecorderTable()[slot][variant];
}

void* RecordingGL::Lookup(const char* name)
{
    if (g_Current == nullptr)
        return nullptr;
    g_Current->m_LookedUp.emplace_back(name);
    return g_Current->FunctionFor(name);
}

std::string RecordingGL::NameOf(const void* function) const
{
    if (function == nullptr)
        return std::string();
    void* (*table)[kVariantCount] = RecorderTable();
    for (int slot = 0; slot < kGLEntryPointCount; ++slot)
        for (int variant = 0; variant < kVariantCount; ++variant)
            if (table[slot][variant] == function)
                return VariantName(slot, variant);
    for (const auto& other : m_Driver.otherFunctions)
        if (other.second == function)
            return other.first;
    return std::string();
}

uint64_t RecordingGL::Record(int slot, int variant, std::vector<uint64_t>&& args)
{
    m_Calls.push_back(RecordedGLCall{VariantName(slot, variant), std::move(args)});
    if (m_Driver.observer)
        m_Driver.observer(m_Calls.back());
    return Answer(slot, m_Calls.back().args);
}

const char* RecordingGL::ExtensionString()
{
    if (m_Driver.extensionString.has_value())
        return m_Driver.extensionString->c_str();
    m_JoinedExtensions.clear();
    for (const std::string& extension : m_Driver.extensions)
    {
        if (!m_JoinedExtensions.empty())
            m_JoinedExtensions += ' ';
        m_JoinedExtensions += extension;
    }
    return m_JoinedExtensions.c_str();
}

uint64_t RecordingGL::Answer(int slot, const std::vector<uint64_t>& args)
{
    auto text = [](const std::optional<std::string>& value) -> uint64_t {
        return value.has_value() ? ToWord(value->c_str()) : 0;
    };
    if (IsGenerator(slot))
    {
        GLuint* names = FromWord<GLuint*>(args[1]);
        for (uint64_t i = 0; i < args[0]; ++i)
            names[i] = m_NextName++;
        return 0;
    }
    switch (slot)
    {
        case kGLEntry_glGetError:
            if (m_NextError < m_Driver.errors.size())
                return m_Driver.errors[m_NextError++];
            return GL_NO_ERROR;
        case kGLEntry_glGetString:
            switch (args[0])
            {
                case GL_VENDOR: return text(m_Driver.vendor);
                case GL_RENDERER: return text(m_Driver.renderer);
                case GL_VERSION: return text(m_Driver.version);
                case GL_SHADING_LANGUAGE_VERSION: return text(m_Driver.shadingLanguageVersion);
                case GL_EXTENSIONS: return ToWord(ExtensionString());
                default: return 0;
            }
        case kGLEntry_glGetStringi:
            if (args[0] == GL_EXTENSIONS && args[1] < m_Driver.extensions.size())
                return ToWord(m_Driver.extensions[args[1]].c_str());
            return 0;
        case kGLEntry_glGetIntegerv:
        {
            GLint* data = FromWord<GLint*>(args[1]);
            auto found = m_Driver.integers.find(static_cast<unsigned int>(args[0]));
            if (found != m_Driver.integers.end())
                *data = found->second;
            else if (args[0] == GL_NUM_EXTENSIONS)
                *data = static_cast<GLint>(m_Driver.extensions.size());
            return 0;
        }
        case kGLEntry_glCreateProgram:
        case kGLEntry_glCreateShader: return m_NextName++;
        case kGLEntry_glCheckFramebufferStatus:
            if (m_NextFramebufferStatus < m_Driver.framebufferStatuses.size())
                return m_Driver.framebufferStatuses[m_NextFramebufferStatus++];
            return GL_FRAMEBUFFER_COMPLETE;
        case kGLEntry_glMapBufferRange: return ToWord(m_Driver.mappedMemory);
        case kGLEntry_glFenceSync: return m_NextFence++;
        case kGLEntry_glClientWaitSync:
            return args[0] != 0 && args[0] <= m_Driver.fencesSignaledThrough ? GL_ALREADY_SIGNALED : GL_TIMEOUT_EXPIRED;
        case kGLEntry_glGetTexParameteriv:
        {
            auto found = m_Driver.textureParameters.find(static_cast<unsigned int>(args[1]));
            if (found != m_Driver.textureParameters.end())
                *FromWord<GLint*>(args[2]) = found->second;
            return 0;
        }
        default: return 0;
    }
}

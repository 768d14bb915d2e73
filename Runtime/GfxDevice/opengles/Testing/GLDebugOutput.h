#pragma once

// The driver's own account of what a test's GL calls did wrong: every context a test window makes
// sends its debug output (KHR_debug, which Mesa's llvmpipe has) here, synchronously, so each
// message arrives inside the call that caused it. Errors, undefined behaviour and the driver's
// medium and high notes (an incomplete framebuffer among them) count as faults: a test that
// provokes some on purpose says so with a ProvokedGLMessages scope and checks them there; any
// other fails the test when its window closes (and the program, should one be left at the test's
// end). A test program has this where it asks for it ("GLDebugOutput" in
// Tools/Testing/TestEnvironments.cmake); a test that provokes messages in a program that has not
// asked fails.

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/Testing/GLXTestWindow.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

struct GLDebugMessage
{
    GLenum source;
    GLenum type;
    GLuint id;
    GLenum severity;
    std::string text;
};

class GLDebugOutput
{
public:
    // Turns the debug output of the current context on, into this collector; false when the
    // context has none.
    static bool InstallOnCurrentContext()
    {
        const auto callback = reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glDebugMessageCallback")));
        if (callback == nullptr)
            return false;
        glEnable(GL_DEBUG_OUTPUT);
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        callback(&Receive, nullptr);
        return true;
    }

    // The faults no scope took, since the last call; the list is emptied.
    static std::vector<GLDebugMessage> TakeUnprovoked()
    {
        std::vector<GLDebugMessage> taken;
        taken.swap(Unprovoked());
        return taken;
    }

    // Fails the running test with every fault no scope took (and forgets them).
    static void ExpectNoUnprovoked(const char* where)
    {
        for (const GLDebugMessage& message : TakeUnprovoked())
            ADD_FAILURE() << "GL debug output " << where << ": " << Describe(message);
    }

    static std::string Describe(const GLDebugMessage& message)
    {
        return std::string(message.type == GL_DEBUG_TYPE_ERROR ? "error" : "note") + " " + std::to_string(message.id) +
               ": " + message.text;
    }

    // Whether a message is a fault; notifications and low notes (shader compiler chatter,
    // buffer placement hints) are not.
    static bool IsFault(GLenum type, GLenum severity)
    {
        if (type == GL_DEBUG_TYPE_ERROR || type == GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR)
            return true;
        return severity == GL_DEBUG_SEVERITY_HIGH || severity == GL_DEBUG_SEVERITY_MEDIUM;
    }

private:
    friend class ProvokedGLMessages;

    static std::vector<GLDebugMessage>& Unprovoked()
    {
        static std::vector<GLDebugMessage> messages;
        return messages;
    }
    static std::vector<GLDebugMessage>*& Scope()
    {
        static std::vector<GLDebugMessage>* scope = nullptr;
        return scope;
    }

    static void GLAPIENTRY Receive(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                   const GLchar* text, const void*)
    {
        if (!IsFault(type, severity))
            return;
        GLDebugMessage message = {source, type, id, severity,
                                  length >= 0 ? std::string(text, static_cast<size_t>(length)) : std::string(text)};
        std::vector<GLDebugMessage>* scope = Scope();
        (scope != nullptr ? *scope : Unprovoked()).push_back(message);
    }
};

// While it lives, the faults the driver reports are the test's own, provoked on purpose: they go
// here instead of failing the test, and the test checks them.
class ProvokedGLMessages
{
public:
    ProvokedGLMessages()
    {
        EXPECT_NE(nullptr, g_GLXTestContextMade) << "the program takes GL debug output without asking for it "
                                                    "(\"GLDebugOutput\" in Tools/Testing/TestEnvironments.cmake)";
        m_Outer = GLDebugOutput::Scope();
        GLDebugOutput::Scope() = &m_Messages;
    }
    ~ProvokedGLMessages() { GLDebugOutput::Scope() = m_Outer; }
    ProvokedGLMessages(const ProvokedGLMessages&) = delete;
    ProvokedGLMessages& operator=(const ProvokedGLMessages&) = delete;

    const std::vector<GLDebugMessage>& Messages() const { return m_Messages; }
    int ErrorCount() const
    {
        int count = 0;
        for (const GLDebugMessage& message : m_Messages)
            count += message.type == GL_DEBUG_TYPE_ERROR ? 1 : 0;
        return count;
    }
    // Messages whose text holds the part.
    int Count(const char* part) const
    {
        int count = 0;
        for (const GLDebugMessage& message : m_Messages)
            count += message.text.find(part) != std::string::npos ? 1 : 0;
        return count;
    }
    void Clear() { m_Messages.clear(); }

private:
    std::vector<GLDebugMessage> m_Messages;
    std::vector<GLDebugMessage>* m_Outer = nullptr;
};

// A test starts with no faults; any left when it ends (after its window closed) fail the program.
class GLDebugOutputListener : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo&) override { GLDebugOutput::TakeUnprovoked(); }
    void OnTestEnd(const testing::TestInfo& test) override
    {
        const std::string where = std::string("after ") + test.test_suite_name() + "." + test.name() + " ended";
        GLDebugOutput::ExpectNoUnprovoked(where.c_str());
    }
};

inline void InstallGLDebugOutputForTests()
{
    g_GLXTestContextMade = [] { GLDebugOutput::InstallOnCurrentContext(); };
    g_GLXTestWindowClosing = [] { GLDebugOutput::ExpectNoUnprovoked("that the test did not provoke"); };
    testing::UnitTest::GetInstance()->listeners().Append(new GLDebugOutputListener);
}

#include "Runtime/GfxDevice/opengles/Objects/GLErrors.h"

#include "Runtime/GfxDevice/opengles/Objects/GLEntryPoints.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"
#include "Tools/Testing/RecordingGL/RecordingGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const char kPluginMessage[] = "OPENGL NATIVE PLUG-IN ERROR";
const char kDeviceFile[] = "Runtime/GfxDevice/opengles/GfxDeviceGLES";

bool NoExtensionsForErrors(void*, const char*)
{
    return false;
}
} // namespace

class GLErrorsTest : public testing::Test
{
protected:
    void Load(std::vector<unsigned int> errors)
    {
        m_GL.Driver().errors = std::move(errors);
        LoadGLEntryPoints(m_Table, 12, &NoExtensionsForErrors, nullptr);
    }

    QuietConsole m_Quiet;
    RecordingGL m_GL;
    GLEntryPoints m_Table = {};
};

TEST_F(GLErrorsTest, NoPendingErrorLogsNothing)
{
    Load({});
    LogCapture log;
    EXPECT_TRUE(CheckGLErrors(m_Table, kPluginMessage, kDeviceFile, 299));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(GLErrorsTest, OnePendingErrorIsOneAssertRecordUnderTheMessage)
{
    Load({0x0500});
    LogCapture log;
    EXPECT_FALSE(CheckGLErrors(m_Table, kPluginMessage, kDeviceFile, 299));
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range", entries[0].message);
    EXPECT_EQ(2u, entries[0].mode);
    EXPECT_EQ(kDeviceFile, entries[0].file);
    EXPECT_EQ(299, entries[0].line);
    // The queue was read until it answered no error.
    EXPECT_EQ((std::vector<std::string>{"glGetError", "glGetError"}), m_GL.CallNames());
}

TEST_F(GLErrorsTest, ElevenErrorsAreReportedThenTheRestStayQueued)
{
    std::vector<unsigned int> errors(12, 0x0502);
    errors[11] = 0x0505;
    Load(errors);
    LogCapture log;
    ConsoleCapture console;
    EXPECT_FALSE(CheckGLErrors(m_Table, kPluginMessage, kDeviceFile, 304));
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(11u, entries.size());
    for (const CapturedLogEntry& entry : entries)
        EXPECT_EQ("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_OPERATION: Operation illegal in current state", entry.message);
    EXPECT_EQ("GLES: error count exceeds 10, stop reporting errors\n", console.Output());
    EXPECT_EQ(11u, m_GL.Calls().size());
    // The twelfth error is still in the queue for the next check.
    EXPECT_EQ(0x0505u, m_Table.glGetError());
}

TEST_F(GLErrorsTest, TheCountLineFollowsTheEleventhReportWithoutReadingFurther)
{
    Load(std::vector<unsigned int>(11, 0x0501));
    LogCapture log;
    ConsoleCapture console;
    EXPECT_FALSE(CheckGLErrors(m_Table, kPluginMessage, kDeviceFile, 304));
    EXPECT_EQ(11u, log.Entries().size());
    EXPECT_EQ("GLES: error count exceeds 10, stop reporting errors\n", console.Output());
    EXPECT_EQ(11u, m_GL.Calls().size());
}

TEST_F(GLErrorsTest, TenErrorsEndAtTheEmptyQueueWithoutTheCountLine)
{
    Load(std::vector<unsigned int>(10, 0x0501));
    LogCapture log;
    ConsoleCapture console;
    EXPECT_FALSE(CheckGLErrors(m_Table, kPluginMessage, kDeviceFile, 304));
    EXPECT_EQ(10u, log.Entries().size());
    EXPECT_EQ("", console.Output());
    EXPECT_EQ(11u, m_GL.Calls().size());
}

TEST_F(GLErrorsTest, EveryCodeHasItsTextAndANullMessageLogsTheTextAlone)
{
    struct Case
    {
        unsigned int code;
        const char* text;
    };
    const Case cases[] = {
        {0x0500, "GL_INVALID_ENUM: enum argument out of range"},
        {0x0501, "GL_INVALID_VALUE: Numeric argument out of range"},
        {0x0502, "GL_INVALID_OPERATION: Operation illegal in current state"},
        {0x0503, "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow"},
        {0x0504, "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow"},
        {0x0505, "GL_OUT_OF_MEMORY: Not enough memory left to execute command"},
        {0x0506, "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command"},
        {0x0507, "Unknown error"},
        {0x04FF, "Unknown error"},
    };
    std::vector<unsigned int> codes;
    for (const Case& c : cases)
        codes.push_back(c.code);
    Load(codes);
    LogCapture log;
    EXPECT_FALSE(CheckGLErrors(m_Table, nullptr, "file.cpp", 7));
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(9u, entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(cases[i].text, entries[i].message) << i;

    log.Clear();
    ReportGLError("Heading", "Unknown error", "file.cpp", 8);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Heading: Unknown error", log.Entries()[0].message);
}

TEST(GLErrors, AnUnloadedTableHasNoErrors)
{
    GLEntryPoints table = {};
    QuietConsole quiet;
    LogCapture log;
    EXPECT_TRUE(CheckGLErrors(table, kPluginMessage, kDeviceFile, 299));
    EXPECT_TRUE(log.Entries().empty());
}

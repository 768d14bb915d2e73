#include "Runtime/Utilities/LogMessageOnce.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

class LogMessageOnceTest : public testing::Test
{
protected:
    void SetUp() override { CreateLogMessageOnceSet(); }
    void TearDown() override { DestroyLogMessageOnceSet(); }
};

TEST_F(LogMessageOnceTest, EachTripleIsLoggedOnceUntilCleared)
{
    LogCapture capture;
    LogMessageOnce("texture missing", kLogModeWarning, 7);
    LogMessageOnce("texture missing", kLogModeWarning, 7);
    EXPECT_EQ(1, capture.Count("texture missing"));

    LogMessageOnce("texture missing", kLogModeWarning, 8);
    LogMessageOnce("texture missing", kLogModeError, 7);
    LogMessageOnce("texture missing!", kLogModeWarning, 7);
    LogMessageOnce("texture", kLogModeWarning, 7);
    EXPECT_EQ(3, capture.Count("texture missing"));
    EXPECT_EQ(1, capture.Count("texture missing!"));
    EXPECT_EQ(1, capture.Count("texture"));

    ClearLogMessagesOnce();
    LogMessageOnce("texture missing", kLogModeWarning, 7);
    EXPECT_EQ(4, capture.Count("texture missing"));

    for (const CapturedLogEntry& entry : capture.Entries())
    {
        EXPECT_EQ("", entry.file);
        EXPECT_EQ(0, entry.line);
    }
    EXPECT_EQ(kLogModeError, capture.Entries()[2].mode);
}

TEST(LogMessageOnce, EveryCallLogsWhileTheSetDoesNotExist)
{
    DestroyLogMessageOnceSet();
    LogCapture capture;
    LogMessageOnce("early", kLogModeWarning, 0);
    LogMessageOnce("early", kLogModeWarning, 0);
    ClearLogMessagesOnce();
    EXPECT_EQ(2, capture.Count("early"));
}

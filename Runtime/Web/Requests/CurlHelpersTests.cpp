// What every transfer shares: the request error of each result of the HTTP library and the texts of
// the error codes, and the locks handed to the TLS library.

#include "Runtime/Web/Requests/CurlHelpers.h"
#include "Runtime/Web/Requests/ZanthWebRequest.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace
{
TEST(CurlResults, EveryLibraryResultMapsToItsRequestError)
{
    // The library's numbers, as they stand in its results table.
    const std::map<int32_t, int32_t> mapped = {
        {0, 0},   {2, 3},   {3, 5},   {5, 6},   {6, 7},   {7, 8},   {9, 9},   {22, 10}, {23, 11}, {26, 12},
        {27, 13}, {28, 14}, {34, 15}, {35, 16}, {42, 17}, {47, 18}, {52, 19}, {53, 20}, {54, 20}, {55, 21},
        {56, 22}, {58, 23}, {59, 24}, {60, 25}, {61, 26}, {64, 20}, {66, 20}, {67, 27}, {80, 28},
    };
    for (int32_t result = -1; result <= 120; ++result)
    {
        const auto found = mapped.find(result);
        EXPECT_EQ(found != mapped.end() ? found->second : 2, CurlResultToWebRequestError(result)) << result;
    }
    // The names the library gives its results today stand for the same numbers.
    EXPECT_EQ(17, CurlResultToWebRequestError(CURLE_ABORTED_BY_CALLBACK));
    EXPECT_EQ(11, CurlResultToWebRequestError(CURLE_WRITE_ERROR));
    EXPECT_EQ(25, CurlResultToWebRequestError(CURLE_PEER_FAILED_VERIFICATION));
    // Unsupported protocol is no code of its own: 4 never comes from a transfer.
    EXPECT_EQ(2, CurlResultToWebRequestError(CURLE_UNSUPPORTED_PROTOCOL));
}

TEST(CurlResults, ErrorCodesHaveTheirTextsAndOthersNone)
{
    EXPECT_EQ(nullptr, GetWebRequestErrorText(0));
    EXPECT_EQ(nullptr, GetWebRequestErrorText(1));
    EXPECT_STREQ("Unknown Error", GetWebRequestErrorText(2));
    EXPECT_STREQ("Unable to write data", GetWebRequestErrorText(11));
    EXPECT_STREQ("Request aborted", GetWebRequestErrorText(17));
    EXPECT_STREQ("Encountered invalid redirect (missing Location header?)", GetWebRequestErrorText(30));
    EXPECT_STREQ("Cannot override system-specified headers", GetWebRequestErrorText(34));
    EXPECT_STREQ("Not implemented", GetWebRequestErrorText(37));
    EXPECT_EQ(nullptr, GetWebRequestErrorText(38));
    EXPECT_EQ(nullptr, GetWebRequestErrorText(-1));
}

// The TLS library of this system locks itself; the pair still gives it the locks it asks for, and
// they exclude one another across threads.
TEST(TlsLocks, TheLibraryGetsTheLocksItAsksForAndTheyExclude)
{
    ASSERT_EQ(CRYPTO_num_locks(), GetTlsLockCount());
    TlsLockCallback(CRYPTO_LOCK, 0, __FILE__, __LINE__);
    std::atomic<pid_t> otherThread{0};
    std::atomic<bool> otherGotIt{false};
    std::thread other([&] {
        // The lock is recursive only for its holder: another thread must wait.
        otherThread = testwait::KernelThreadID();
        TlsLockCallback(CRYPTO_LOCK, 0, __FILE__, __LINE__);
        otherGotIt = true;
        TlsLockCallback(0, 0, __FILE__, __LINE__);
    });
    // Asleep in the kernel, however late it started: the other thread waits for the lock.
    ASSERT_TRUE(testwait::Until([&] { return otherThread.load() != 0; }));
    ASSERT_TRUE(testwait::UntilBlocked(otherThread.load()));
    EXPECT_FALSE(otherGotIt);
    TlsLockCallback(0, 0, __FILE__, __LINE__);
    other.join();
    EXPECT_TRUE(otherGotIt);
    // A lock number the library does not have does nothing.
    TlsLockCallback(CRYPTO_LOCK, GetTlsLockCount() + 3, __FILE__, __LINE__);
}
} // namespace

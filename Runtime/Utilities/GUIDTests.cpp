#include "Runtime/Utilities/GUID.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <errno.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <random>
#include <set>
#include <stddef.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
bool HasVersion4Bits(const GUID& guid)
{
    uint8_t bytes[16];
    memcpy(bytes, guid.data, sizeof(bytes));
    return (bytes[6] & 0xF0) == 0x40 && (bytes[8] & 0xC0) == 0x80;
}

TEST(GUID, TextWritesEachWordLeastSignificantNibbleFirst)
{
    const GUID guid(0x12345678u, 0, 0, 0);
    const std::string text = GUIDToString(guid);
    EXPECT_EQ("87654321000000000000000000000000", text);
    EXPECT_EQ(guid, StringToGUID(text));
    EXPECT_EQ("87654321-0000-0000-0000-000000000000", GUIDToDashedString(guid));

    const GUID all(0x01234567u, 0x89ABCDEFu, 0xFEDCBA98u, 0x76543210u);
    EXPECT_EQ("76543210fedcba9889abcdef01234567", GUIDToString(all));
    EXPECT_EQ("76543210-fedc-ba98-89ab-cdef01234567", GUIDToDashedString(all));
    char buffer[33];
    buffer[32] = '#';
    GUIDToString(all, buffer);
    EXPECT_EQ('#', buffer[32]);
    EXPECT_EQ(0, memcmp(buffer, "76543210fedcba9889abcdef01234567", 32));
}

TEST(GUID, ParsingAcceptsExactlyThirtyTwoHexDigits)
{
    const GUID expected(0x01234567u, 0x89ABCDEFu, 0xFEDCBA98u, 0x76543210u);
    EXPECT_EQ(expected, StringToGUID(std::string("76543210FEDCBA9889ABCDEF01234567")));
    EXPECT_EQ(expected, StringToGUID(std::string("76543210fedcBA9889abcdef01234567")));

    const std::string valid = "76543210fedcba9889abcdef01234567";
    std::string withNul = valid;
    withNul[10] = '\0';
    std::string highByte = valid;
    highByte[31] = static_cast<char>(0xB7);
    const std::string rejected[] = {
        valid.substr(0, 31), valid + "0", "", "76543210fedcba9889abcdef0123456g", "-6543210fedcba9889abcdef01234567",
        withNul, highByte,
    };
    for (const std::string& text : rejected)
        EXPECT_FALSE(StringToGUID(text).IsValid()) << "'" << text << "'";
    EXPECT_FALSE(StringToGUID(valid.data(), 31).IsValid());
    EXPECT_FALSE(StringToGUID(nullptr, 32).IsValid());
}

TEST(GUID, OrderIsTheOrderOfTheTexts)
{
    EXPECT_FALSE(GUID(1, 0, 0, 0) < GUID(0x10, 0, 0, 0));
    EXPECT_TRUE(GUID(0x10, 0, 0, 0) < GUID(1, 0, 0, 0));
    EXPECT_FALSE(GUID(5, 6, 7, 8) < GUID(5, 6, 7, 8));

    std::mt19937 random(3);
    for (int i = 0; i < 2000; ++i)
    {
        // Few distinct nibble values, so that long shared prefixes and every word position get tested.
        GUID a, b;
        for (int w = 0; w < 4; ++w)
        {
            a.data[w] = random() & 0x11111111u;
            b.data[w] = random() & 0x11111111u;
        }
        if (i % 3 == 0)
            b.data[0] = a.data[0];
        EXPECT_EQ(GUIDToString(a) < GUIDToString(b), a < b) << GUIDToString(a) << " " << GUIDToString(b);
    }
}

TEST(GUID, RandomGUIDsAreVersion4AndDistinct)
{
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i)
    {
        GUID guid;
        CreateRandomGUID(guid);
        EXPECT_TRUE(HasVersion4Bits(guid)) << GUIDToString(guid);
        EXPECT_TRUE(seen.insert(GUIDToString(guid)).second) << "repeated " << GUIDToString(guid);
    }
}

TEST(GUID, RandomGUIDsLeaveTheRandSequenceAlone)
{
    EXPECT_EXIT(
        {
            srand(77);
            const int first = rand();
            srand(77);
            GUID guid;
            CreateRandomGUID(guid);
            exit(rand() == first ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Makes getrandom fail with ENOSYS and every open fail with EACCES for the calling process.
bool DenyKernelRandomness()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

TEST(GUID, WithoutAnyRandomSourceGUIDsStillDifferAndKeepTheirVersion)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (!DenyKernelRandomness())
            _exit(77);
        GUID a, b;
        CreateRandomGUID(a);
        CreateRandomGUID(b);
        _exit(HasVersion4Bits(a) && HasVersion4Bits(b) && a != b && a.IsValid() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "system call filters are not available here";
    EXPECT_EQ(0, WEXITSTATUS(status));
}
}

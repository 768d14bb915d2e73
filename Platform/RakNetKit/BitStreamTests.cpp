#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/StringCompressor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <string>
#include <vector>

using namespace RakNetKit;

namespace
{
std::vector<uint8_t> Bytes(const BitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

TEST(BitStream, BitsGoMostSignificantFirstWithoutAlignment)
{
    BitStream stream;
    stream.Write1();
    stream.Write0();
    stream.Write1();
    stream.Write(static_cast<uint8_t>(0xFF));
    stream.Write(static_cast<uint16_t>(0x1234));
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 27u);
    // 101 11111111 0001001000110100, padded with zeros.
    EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{0xBF, 0xE2, 0x46, 0x80}));

    bool bit = false;
    uint8_t byte = 0;
    uint16_t word = 0;
    ASSERT_TRUE(stream.ReadBit(bit));
    EXPECT_TRUE(bit);
    ASSERT_TRUE(stream.ReadBit(bit));
    EXPECT_FALSE(bit);
    ASSERT_TRUE(stream.ReadBit(bit));
    ASSERT_TRUE(stream.Read(byte));
    ASSERT_TRUE(stream.Read(word));
    EXPECT_EQ(byte, 0xFF);
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
}

TEST(BitStream, IntegersAreBigEndian)
{
    BitStream stream;
    stream.Write(static_cast<uint32_t>(0x01020304u));
    stream.Write(static_cast<int32_t>(-2));
    stream.Write(static_cast<uint64_t>(0x0102030405060708ull));
    stream.Write(static_cast<int16_t>(-3));
    EXPECT_EQ(Bytes(stream),
              (std::vector<uint8_t>{1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0xFD}));
    uint32_t a = 0;
    int32_t b = 0;
    uint64_t c = 0;
    int16_t d = 0;
    ASSERT_TRUE(stream.Read(a) && stream.Read(b) && stream.Read(c) && stream.Read(d));
    EXPECT_EQ(a, 0x01020304u);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 0x0102030405060708ull);
    EXPECT_EQ(d, -3);
}

TEST(BitStream, SystemAddressIsTheComplementOfItsIPv4BytesThenTheBigEndianPort)
{
    SystemAddress address = {htonl(0x7F000001u), 7777, 3};
    BitStream stream;
    stream.Write1();
    stream.Write(address);
    BitStream aligned;
    aligned.Write(address);
    EXPECT_EQ(Bytes(aligned), (std::vector<uint8_t>{0x80, 0xFF, 0xFF, 0xFE, 0x1E, 0x61}));
    bool bit = false;
    SystemAddress read = UNASSIGNED_SYSTEM_ADDRESS;
    ASSERT_TRUE(stream.ReadBit(bit));
    ASSERT_TRUE(stream.Read(read));
    EXPECT_EQ(read, address);
}

TEST(BitStream, PartialBytesAreTakenFromTheLowOrHighBits)
{
    const uint8_t input[2] = {0xAB, 0x05};
    BitStream right;
    right.WriteBits(input, 11, true);
    EXPECT_EQ(Bytes(right), (std::vector<uint8_t>{0xAB, 0xA0}));
    BitStream left;
    left.WriteBits(input, 11, false);
    EXPECT_EQ(Bytes(left), (std::vector<uint8_t>{0xAB, 0x00}));

    uint8_t output[2] = {0, 0};
    ASSERT_TRUE(right.ReadBits(output, 11, true));
    EXPECT_EQ(output[0], 0xAB);
    EXPECT_EQ(output[1], 0x05);
    right.ResetReadPointer();
    ASSERT_TRUE(right.ReadBits(output, 11, false));
    EXPECT_EQ(output[1], 0xA0);
}

// One read of each kind that needs more than 9 bits; true when it answered a value.
bool ReadsSomething(BitStream& stream, int kind)
{
    uint16_t u16 = 7;
    uint32_t u32 = 7;
    uint64_t u64 = 7;
    SystemAddress address = UNASSIGNED_SYSTEM_ADDRESS;
    uint8_t bytes[2] = {7, 7};
    switch (kind)
    {
    case 0: return stream.Read(u16) || u16 != 7;
    case 1: return stream.Read(u32) || u32 != 7;
    case 2: return stream.Read(u64) || u64 != 7;
    case 3: return stream.Read(address) || address != UNASSIGNED_SYSTEM_ADDRESS;
    case 4: return stream.ReadBytes(bytes, 2) || bytes[0] != 7;
    case 5: return stream.ReadBits(bytes, 10) || bytes[0] != 7;
    default: return stream.IgnoreBits(10);
    }
}

TEST(BitStream, ReadsPastTheEndFailWithoutMoving)
{
    BitStream stream;
    stream.Write(static_cast<uint8_t>(0x81));
    stream.Write1();
    for (int kind = 0; kind <= 6; ++kind)
    {
        stream.SetReadOffset(0);
        EXPECT_FALSE(ReadsSomething(stream, kind)) << kind;
        EXPECT_EQ(stream.GetReadOffset(), 0u) << kind;
    }
    uint8_t byte = 0;
    bool bit = false;
    ASSERT_TRUE(stream.Read(byte) && stream.ReadBit(bit));
    EXPECT_FALSE(stream.ReadBit(bit));
    EXPECT_EQ(stream.GetReadOffset(), 9u);
}

// Unaligned writes that end a stream exactly on the last byte of its storage (32 bytes for a new
// stream) keep every bit and touch nothing past it, whatever the offset they start at.
TEST(BitStream, UnalignedWritesThatFillTheStorageExactlyStayWithinIt)
{
    constexpr uint32_t kStorageBits = 32 * 8;
    uint8_t input[32];
    for (uint32_t i = 0; i < sizeof(input); ++i)
        input[i] = static_cast<uint8_t>(0xA5 ^ (i * 37));
    for (uint32_t lead = 1; lead < 8; ++lead)
    {
        SCOPED_TRACE(lead);
        BitStream stream;
        for (uint32_t i = 0; i < lead; ++i)
            stream.Write1();
        stream.WriteBits(input, kStorageBits - lead, false);
        ASSERT_EQ(stream.GetNumberOfBitsUsed(), kStorageBits);
        for (uint32_t i = 0; i < lead; ++i)
        {
            bool bit = false;
            ASSERT_TRUE(stream.ReadBit(bit));
            EXPECT_TRUE(bit);
        }
        uint8_t output[32] = {};
        ASSERT_TRUE(stream.ReadBits(output, kStorageBits - lead, false));
        // The last byte holds only the high bits that were written.
        const uint8_t lastMask = static_cast<uint8_t>(0xFF << lead);
        EXPECT_EQ(std::vector<uint8_t>(output, output + 31), std::vector<uint8_t>(input, input + 31));
        EXPECT_EQ(output[31], input[31] & lastMask);
    }
}

TEST(BitStream, ViewOfForeignBytesCopiesThemBeforeWriting)
{
    uint8_t foreign[2] = {0x12, 0x34};
    BitStream view(foreign, 2, false);
    EXPECT_EQ(view.GetData(), foreign);
    uint16_t value = 0;
    ASSERT_TRUE(view.Read(value));
    EXPECT_EQ(value, 0x1234);
    view.Write(static_cast<uint8_t>(0x56));
    EXPECT_NE(view.GetData(), foreign);
    EXPECT_EQ(Bytes(view), (std::vector<uint8_t>{0x12, 0x34, 0x56}));
    EXPECT_EQ(foreign[0], 0x12);

    BitStream copy;
    copy.SetData(foreign, 2);
    copy.Reset();
    copy.Write1();
    EXPECT_EQ(Bytes(copy), (std::vector<uint8_t>{0x80})) << "bits left from before a reset are cleared";

    // A view reset, or given new bytes, holds bytes of its own from then on, however few it writes.
    uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BitStream reset(eight, 8, false);
    reset.Reset();
    reset.Write(static_cast<uint8_t>(0x9A));
    EXPECT_NE(reset.GetData(), eight);
    EXPECT_EQ(Bytes(reset), (std::vector<uint8_t>{0x9A}));
    BitStream given(eight, 8, false);
    given.SetData(foreign, 2);
    EXPECT_NE(given.GetData(), eight);
    EXPECT_EQ(Bytes(given), (std::vector<uint8_t>{0x12, 0x34}));
    EXPECT_EQ(eight[0], 1);
}

std::string RoundTrip(const std::string& text, uint32_t limit = StringCompressor::kDefaultLimit)
{
    BitStream stream;
    StringCompressor::EncodeString(text.c_str(), limit, stream);
    std::vector<char> output(limit);
    EXPECT_TRUE(StringCompressor::DecodeString(output.data(), limit, stream));
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    return std::string(output.data());
}

TEST(StringCompressor, TextRoundTripsAndCommonTextShrinks)
{
    std::string everyByte;
    for (int c = 1; c < 256; ++c)
        everyByte.push_back(static_cast<char>(c));
    for (const std::string& text : {std::string(), std::string("a"), std::string("__RPCNetworkInstantiate"),
                                    std::string("Hello, world! 0123456789"), everyByte})
        EXPECT_EQ(RoundTrip(text), text);

    BitStream stream;
    const std::string sentence = "the quick brown fox jumps over the lazy dog";
    StringCompressor::EncodeString(sentence.c_str(), StringCompressor::kDefaultLimit, stream);
    EXPECT_LT(stream.GetNumberOfBitsUsed(), 32 + 8 * sentence.size() * 3 / 4);
}

// The table is the form in which peers exchange every RPC name and string value, so it must not
// drift: each class of byte keeps the code length that a Huffman code over the weights (the lower
// byte first among equal weights) gives it, worked out apart from this code.
TEST(StringCompressor, EachClassOfByteKeepsItsCodeLength)
{
    struct Case
    {
        const char* what;
        char byte;
        uint32_t bits;
    };
    const Case cases[] = {
        {"space", ' ', 3},
        {"common letter", 'e', 4},
        {"line feed", '\n', 9},
        {"rare letter", 'q', 11},
        {"other printable", '~', 12},
        {"byte above 127", static_cast<char>(0xC3), 13},
        {"delete", static_cast<char>(0x7F), 14},
        {"control byte", static_cast<char>(0x01), 14},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const char text[2] = {c.byte, 0};
        BitStream stream;
        StringCompressor::EncodeString(text, StringCompressor::kDefaultLimit, stream);
        uint32_t bits = 0;
        ASSERT_TRUE(stream.Read(bits));
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), c.bits);
    }
}

TEST(StringCompressor, LongTextIsCutAtTheLimit)
{
    const std::string text(5000, 'x');
    EXPECT_EQ(RoundTrip(text), std::string(4095, 'x'));
    EXPECT_EQ(RoundTrip("abcdef", 4), "abc");
}

TEST(StringCompressor, DecodingNeverPassesItsBufferOrTheStream)
{
    // A stream that claims more text than the reader's limit: the rest is skipped, the next field
    // still reads.
    BitStream stream;
    const std::string text(6000, 'e');
    StringCompressor::EncodeString(text.c_str(), 10000, stream);
    stream.Write(static_cast<uint32_t>(0xDEADBEEFu));
    std::vector<char> output(StringCompressor::kDefaultLimit + 16, 'Z');
    ASSERT_TRUE(StringCompressor::DecodeString(output.data(), StringCompressor::kDefaultLimit, stream));
    EXPECT_EQ(strlen(output.data()), 4095u);
    EXPECT_EQ(output[StringCompressor::kDefaultLimit], 'Z');
    uint32_t marker = 0;
    ASSERT_TRUE(stream.Read(marker));
    EXPECT_EQ(marker, 0xDEADBEEFu);

    // A claimed bit count beyond the stream fails and leaves the position.
    BitStream claim;
    claim.Write(static_cast<uint32_t>(1000));
    claim.Write(static_cast<uint8_t>(0));
    char small[16] = "unchanged";
    EXPECT_FALSE(StringCompressor::DecodeString(small, sizeof(small), claim));
    EXPECT_STREQ(small, "");
    EXPECT_EQ(claim.GetReadOffset(), 0u);

    // A last code cut in the middle fails too.
    BitStream cut;
    StringCompressor::EncodeString("q", StringCompressor::kDefaultLimit, cut);
    BitStream shortened;
    uint32_t bits = 0;
    cut.Read(bits);
    shortened.Write(bits - 1);
    uint8_t code[4] = {0, 0, 0, 0};
    cut.ReadBits(code, bits, false);
    shortened.WriteBits(code, bits - 1, false);
    EXPECT_FALSE(StringCompressor::DecodeString(small, sizeof(small), shortened));
    EXPECT_STREQ(small, "");
}
} // namespace

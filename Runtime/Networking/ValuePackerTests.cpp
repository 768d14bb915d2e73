#include "Platform/RakNetKit/BitStream.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "Runtime/Networking/ValuePacker.h"

#include "Runtime/Networking/Testing/NetworkTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
float StoredFloat(const dynamic_array<uint8_t>& state, uint32_t offset)
{
    float value;
    memcpy(&value, state.data() + offset, sizeof(value));
    return value;
}

TEST(ValuePacker, PlainModeWritesWholeValuesInNetworkOrder)
{
    RakNetKit::BitStream stream;
    ValuePacker writer;
    writer.InitPlain(&stream, false);
    bool flag = true;
    char letter = 'Z';
    int16_t small = -2;
    int32_t number = 0x01020304;
    float real = 1.0f;
    writer.SerializeBool(flag);
    writer.SerializeChar(letter);
    writer.SerializeShort(small);
    writer.SerializeInt(number);
    writer.SerializeFloat(real, -1.0f);
    EXPECT_TRUE(writer.HasChanged());
    EXPECT_FALSE(writer.IsDeltaMode());
    // 1 | 'Z' | FFFE | 01020304 | 3F800000, one bit ahead of the byte grid.
    EXPECT_EQ(WrittenBytes(stream),
              (std::vector<uint8_t>{0xAD, 0x7F, 0xFF, 0x00, 0x81, 0x01, 0x82, 0x1F, 0xC0, 0x00, 0x00, 0x00}));

    Vector3f position(1.5f, -2.0f, 3.25f);
    Quaternionf rotation(0.0f, 0.5f, 0.0f, 0.75f);
    NetworkViewID id = TestAllocatedID(300);
    LabelledString text("hello");
    uint8_t raw[3] = {9, 8, 7};
    writer.SerializeVector3(position, 0.0f);
    writer.SerializeQuaternion(rotation, 0.0f);
    writer.SerializeViewID(id);
    writer.SerializeString(text);
    writer.SerializeBytes(raw, 3);

    ValuePacker reader;
    reader.InitPlain(&stream, true);
    bool flagRead = false;
    char letterRead = 0;
    int16_t smallRead = 0;
    int32_t numberRead = 0;
    float realRead = 0;
    Vector3f positionRead(0, 0, 0);
    Quaternionf rotationRead(0, 0, 0, 0);
    NetworkViewID idRead;
    LabelledString textRead;
    uint8_t rawRead[3] = {};
    reader.SerializeBool(flagRead);
    reader.SerializeChar(letterRead);
    reader.SerializeShort(smallRead);
    reader.SerializeInt(numberRead);
    reader.SerializeFloat(realRead, -1.0f);
    reader.SerializeVector3(positionRead, 0.0f);
    reader.SerializeQuaternion(rotationRead, 0.0f);
    reader.SerializeViewID(idRead);
    reader.SerializeString(textRead);
    reader.SerializeBytes(rawRead, 3);
    EXPECT_TRUE(reader.IsOK());
    EXPECT_FALSE(reader.HasChanged());
    EXPECT_TRUE(flagRead);
    EXPECT_EQ(letterRead, 'Z');
    EXPECT_EQ(smallRead, -2);
    EXPECT_EQ(numberRead, 0x01020304);
    EXPECT_EQ(realRead, 1.0f);
    EXPECT_EQ(positionRead.y, -2.0f);
    EXPECT_EQ(rotationRead.w, 0.75f);
    EXPECT_EQ(idRead, id);
    EXPECT_EQ(textRead, "hello");
    EXPECT_EQ(rawRead[2], 7);

    // Past the end: ok clears, the variable keeps its value, a view id becomes unassigned.
    int32_t untouched = 55;
    reader.SerializeInt(untouched);
    EXPECT_EQ(untouched, 55);
    EXPECT_FALSE(reader.IsOK());
    reader.SerializeViewID(idRead);
    EXPECT_EQ(idRead, NetworkViewID());
}

TEST(ValuePacker, PlainStringsArriveCutAtTheCompressorsLimit)
{
    RakNetKit::BitStream stream;
    ValuePacker writer;
    writer.InitPlain(&stream, false);
    LabelledString text(5000, 'q');
    writer.SerializeString(text);
    ValuePacker reader;
    reader.InitPlain(&stream, true);
    LabelledString read;
    reader.SerializeString(read);
    EXPECT_EQ(read, LabelledString(4095, 'q'));
    // A string that cannot be decoded reads as empty and leaves ok alone.
    LabelledString missing("kept?");
    reader.SerializeString(missing);
    EXPECT_EQ(missing, "");
    EXPECT_TRUE(reader.IsOK());
}

TEST(ValuePacker, DeltaAgainstAnEmptyPreviousStateSendsOnlyWhatIsNotZero)
{
    struct Case
    {
        int32_t value;
        uint32_t bits;
    };
    for (const Case& c : {Case{0, 1}, Case{7, 33}})
    {
        RakNetKit::BitStream stream;
        dynamic_array<uint8_t> state(kMemNetwork);
        ValuePacker packer;
        packer.Init(&stream, &state, nullptr, 0, false);
        int32_t value = c.value;
        packer.SerializeInt(value);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.value;
        EXPECT_EQ(packer.HasChanged(), c.value != 0);
        ASSERT_EQ(state.size(), 4u);
        EXPECT_EQ(packer.GetNewStateSize(), 4u);
        bool flag = false;
        packer.SerializeBool(flag);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits + 1) << "a bool always costs its bit";
        EXPECT_EQ(state.size(), 5u);
    }
}

TEST(ValuePacker, FloatsBelowTheMaximumDeltaKeepAFixedBase)
{
    const float previous = 0.995f;
    RakNetKit::BitStream stream;
    dynamic_array<uint8_t> written(kMemNetwork);
    ValuePacker writer;
    writer.Init(&stream, &written, reinterpret_cast<const uint8_t*>(&previous), sizeof(previous), false);
    float value = 1.0f;
    writer.SerializeFloat(value, 0.01f);
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 1u);
    EXPECT_FALSE(writer.HasChanged());
    EXPECT_EQ(StoredFloat(written, 0), 0.995f) << "the base stays";

    ValuePacker reader;
    dynamic_array<uint8_t> read(kMemNetwork);
    reader.Init(&stream, &read, reinterpret_cast<const uint8_t*>(&previous), sizeof(previous), true);
    float arrived = 0.0f;
    reader.SerializeFloat(arrived, 0.01f);
    EXPECT_EQ(arrived, 0.995f);
    EXPECT_EQ(StoredFloat(read, 0), 0.995f);

    // 1.006 differs from the kept 0.995 by 0.011: it is sent and becomes the base.
    RakNetKit::BitStream next;
    dynamic_array<uint8_t> nextState(kMemNetwork);
    writer.Init(&next, &nextState, written.data(), static_cast<uint32_t>(written.size()), false);
    value = 1.006f;
    writer.SerializeFloat(value, 0.01f);
    EXPECT_EQ(next.GetNumberOfBitsUsed(), 33u);
    EXPECT_TRUE(writer.HasChanged());
    EXPECT_EQ(StoredFloat(nextState, 0), 1.006f);
    reader.Init(&next, &read, written.data(), static_cast<uint32_t>(written.size()), true);
    reader.SerializeFloat(arrived, 0.01f);
    EXPECT_EQ(arrived, 1.006f);

    // A NaN always counts as a change.
    RakNetKit::BitStream nan;
    dynamic_array<uint8_t> nanState(kMemNetwork);
    writer.Init(&nan, &nanState, written.data(), static_cast<uint32_t>(written.size()), false);
    value = __builtin_nanf("");
    writer.SerializeFloat(value, 1000.0f);
    EXPECT_EQ(nan.GetNumberOfBitsUsed(), 33u);

    // Differences exact in binary: a value exactly the maximum delta away, on either side, is not
    // a change; the next float past it is.
    const float base = 1.0f;
    const struct
    {
        float value;
        bool changed;
    } limits[] = {
        {1.25f, false},
        {0.75f, false},
        {std::nextafter(1.25f, 2.0f), true},
        {std::nextafter(0.75f, 0.0f), true},
    };
    for (const auto& limit : limits)
    {
        RakNetKit::BitStream limitStream;
        dynamic_array<uint8_t> limitState(kMemNetwork);
        writer.Init(&limitStream, &limitState, reinterpret_cast<const uint8_t*>(&base), sizeof(base), false);
        value = limit.value;
        writer.SerializeFloat(value, 0.25f);
        EXPECT_EQ(writer.HasChanged(), limit.changed) << limit.value;
        EXPECT_EQ(limitStream.GetNumberOfBitsUsed(), limit.changed ? 33u : 1u) << limit.value;
        EXPECT_EQ(StoredFloat(limitState, 0), limit.changed ? limit.value : base) << limit.value;
    }
}

TEST(ValuePacker, ViewIdsCostOneBitWhenUnchanged)
{
    const NetworkViewID previous = TestAllocatedID(300);
    for (uint32_t id : {300u, 70000u, 301u})
    {
        RakNetKit::BitStream stream;
        dynamic_array<uint8_t> state(kMemNetwork);
        ValuePacker packer;
        packer.Init(&stream, &state, reinterpret_cast<const uint8_t*>(&previous), sizeof(previous), false);
        NetworkViewID value = TestAllocatedID(id);
        packer.SerializeViewID(value);
        const uint32_t expected = id == 300 ? 1 : (id < 16384 ? 17 : 33);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), expected) << id;
        ASSERT_EQ(state.size(), sizeof(NetworkViewID));
        NetworkViewID stored;
        memcpy(&stored, state.data(), sizeof(stored));
        EXPECT_EQ(stored, value);
    }
}

TEST(ValuePacker, TruncatedDeltaReadKeepsPreviousValuesAndTheStateLength)
{
    const int32_t previous[3] = {11, 22, 33};
    RakNetKit::BitStream empty;
    dynamic_array<uint8_t> state(kMemNetwork);
    ValuePacker reader;
    reader.Init(&empty, &state, reinterpret_cast<const uint8_t*>(previous), sizeof(previous), true);
    int32_t values[3] = {0, 0, 0};
    for (int32_t& value : values)
        reader.SerializeInt(value);
    EXPECT_FALSE(reader.IsOK());
    EXPECT_EQ(values[0], 11);
    EXPECT_EQ(values[2], 33);
    ASSERT_EQ(state.size(), sizeof(previous));
    EXPECT_EQ(memcmp(state.data(), previous, sizeof(previous)), 0);

    // A change bit without its value: the variable stays, ok clears, the state still grows.
    RakNetKit::BitStream cut;
    cut.Write1();
    dynamic_array<uint8_t> cutState(kMemNetwork);
    reader.Init(&cut, &cutState, nullptr, 0, true);
    int32_t value = 5;
    reader.SerializeInt(value);
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(reader.IsOK());
    EXPECT_EQ(cutState.size(), 4u);
}

TEST(ValuePacker, WriterAndReaderKeepTheSameStateValueForValue)
{
    // Two passes over a mixed record; the second changes some values, one float only a little.
    struct Record
    {
        bool flag;
        int16_t small;
        Vector3f position;
        Quaternionf rotation;
        NetworkViewID id;
        LabelledString text;
    };
    const Record passes[] = {
        {true, 5, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), TestAllocatedID(20), LabelledString("first")},
        {true, 6, Vector3f(1.000001f, 2, 9), Quaternionf(0, 0, 0, 1), TestAllocatedID(20), LabelledString(6000, 'w')},
    };
    dynamic_array<uint8_t> writerPrevious(kMemNetwork);
    dynamic_array<uint8_t> readerPrevious(kMemNetwork);
    for (const Record& pass : passes)
    {
        RakNetKit::BitStream stream;
        dynamic_array<uint8_t> writerState(kMemNetwork);
        ValuePacker writer;
        writer.Init(&stream, &writerState, writerPrevious.data(), static_cast<uint32_t>(writerPrevious.size()), false);
        Record sent = pass;
        writer.SerializeBool(sent.flag);
        writer.SerializeShort(sent.small);
        writer.SerializeVector3(sent.position, 0.00001f);
        writer.SerializeQuaternion(sent.rotation, 0.0001f);
        writer.SerializeViewID(sent.id);
        writer.SerializeString(sent.text);

        dynamic_array<uint8_t> readerState(kMemNetwork);
        ValuePacker reader;
        reader.Init(&stream, &readerState, readerPrevious.data(), static_cast<uint32_t>(readerPrevious.size()), true);
        Record arrived = {false, 0, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 0), NetworkViewID(), LabelledString()};
        reader.SerializeBool(arrived.flag);
        reader.SerializeShort(arrived.small);
        reader.SerializeVector3(arrived.position, 0.00001f);
        reader.SerializeQuaternion(arrived.rotation, 0.0001f);
        reader.SerializeViewID(arrived.id);
        reader.SerializeString(arrived.text);
        EXPECT_TRUE(reader.IsOK());
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
        ASSERT_EQ(writerState.size(), readerState.size());
        EXPECT_EQ(memcmp(writerState.data(), readerState.data(), writerState.size()), 0);
        EXPECT_EQ(arrived.small, pass.small);
        EXPECT_EQ(arrived.position.z, pass.position.z);
        EXPECT_EQ(arrived.text, pass.text.substr(0, 4095));
        writerPrevious = writerState;
        readerPrevious = readerState;
    }
    // The x that moved by 0.000001 kept its base.
    float x;
    memcpy(&x, writerPrevious.data() + 1 + 2, sizeof(x));
    EXPECT_EQ(x, 1.0f);
}

TEST(ValuePacker, PreviousStringsThatDoNotLieInThePreviousStateAreEmpty)
{
    // A length of 10 whose bytes are missing: empty, and the position moves past them all.
    uint8_t previous[4 + 3 + 4];
    const uint32_t length = 10;
    memcpy(previous, &length, 4);
    memcpy(previous + 4, "abc", 3);
    const int32_t after = 42;
    memcpy(previous + 7, &after, 4);
    RakNetKit::BitStream stream;
    stream.Write0();
    stream.Write0();
    dynamic_array<uint8_t> state(kMemNetwork);
    ValuePacker reader;
    reader.Init(&stream, &state, previous, sizeof(previous), true);
    LabelledString text("x");
    int32_t number = 0;
    reader.SerializeString(text);
    reader.SerializeInt(number);
    EXPECT_EQ(text, "");
    EXPECT_EQ(number, 0) << "the int's place lies past the previous state";
    EXPECT_EQ(state.size(), 4u + 4u);

    // Not even the length lies within: the position does not move, the next value still reads.
    const uint8_t shortPrevious[2] = {7, 0};
    RakNetKit::BitStream second;
    second.Write0();
    second.Write0();
    dynamic_array<uint8_t> secondState(kMemNetwork);
    reader.Init(&second, &secondState, shortPrevious, sizeof(shortPrevious), true);
    int16_t small = 0;
    reader.SerializeString(text);
    reader.SerializeShort(small);
    EXPECT_EQ(text, "");
    EXPECT_EQ(small, 7);
}
} // namespace

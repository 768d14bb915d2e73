// Vertex layouts reaching a device through the hooks the device layer installs: declarations made
// on the calling thread's device or the real one, the default-channel mask from the capabilities,
// and the default streams of a draw numbered the way the declarations number them.
#include "Runtime/GfxDevice/DefaultChannelStreams.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Mesh/VertexLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// A device that keeps every declaration it is asked for (the eight entries) and the size of every
// buffer upload.
class DeclarationRecordingDevice : public NullGfxDevice
{
public:
    typedef std::array<VertexChannelLayout, kVertexChannelCount> Entries;

    VertexDeclaration* GetVertexDeclaration(const void* layout) override
    {
        auto entries = std::make_unique<Entries>();
        memcpy(entries->data(), layout, sizeof(Entries));
        made.push_back(std::move(entries));
        return reinterpret_cast<VertexDeclaration*>(made.back().get());
    }
    void UpdateBuffer(GfxBuffer* buffer, int, int, int size, const void*, uint32_t) override
    {
        buffer->m_Size = static_cast<uint32_t>(size);
    }
    static const Entries& EntriesOf(VertexDeclaration* declaration)
    {
        return *reinterpret_cast<const Entries*>(declaration);
    }

    std::vector<std::unique_ptr<Entries>> made;
};

class LayoutsOnTheDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedMask = GetGraphicsCaps()->defaultVertexChannelMask;
        GetGraphicsCaps()->defaultVertexChannelMask = 134;
        InstallVertexLayoutDeviceHooks();
        SetThreadGfxDevice(&device);
        registry = CreateMeshVertexFormatManager();
    }
    void TearDown() override
    {
        DestroyMeshVertexFormatManager(registry);
        SetThreadGfxDevice(nullptr);
        SetVertexLayoutDeviceHooks(nullptr);
        GetGraphicsCaps()->defaultVertexChannelMask = savedMask;
    }

    DeclarationRecordingDevice device;
    MeshVertexFormatManager* registry = nullptr;
    int savedMask = 0;
};

TEST_F(LayoutsOnTheDevice, DeclarationsComeFromTheThreadsDeviceWithTheCapabilitiesDefaults)
{
    EXPECT_EQ(134u, GetDefaultVertexChannelMask());
    VertexLayout* cube = FindOrCreateVertexLayoutForMask(registry, 0x0B);
    VertexDeclaration* declaration = cube->GetDeviceDeclaration(0x8F, nullptr);
    ASSERT_EQ(1u, device.made.size());
    const DeclarationRecordingDevice::Entries& entries = DeclarationRecordingDevice::EntriesOf(declaration);
    EXPECT_EQ(0, memcmp(entries.data(), cube->GetChannels(), 2 * sizeof(VertexChannelLayout)));
    // Colour and tangent read the default streams after the layout's one stream: colour is the
    // first kind needed (A, stream 1), the tangent kind B (stream 2).
    EXPECT_EQ(1, entries[kVertexChannelColor].stream);
    EXPECT_EQ(2, entries[kVertexChannelTangent].stream);
    EXPECT_EQ(4, entries[kVertexChannelTangent].offset);

    // Without a device on the thread (and no main device) there is none.
    SetThreadGfxDevice(nullptr);
    EXPECT_EQ(nullptr, cube->GetDeviceDeclaration(0x01, nullptr));
    // A layout that asks for the real device gets it even when the thread has its own.
    DeclarationRecordingDevice real;
    SetGfxDevice(&real);
    SetThreadGfxDevice(&device);
    VertexLayout onReal(99, cube->GetChannels(), true);
    onReal.GetDeviceDeclaration(0x01, nullptr);
    EXPECT_EQ(1u, real.made.size());
    SetGfxDevice(nullptr);
    SetThreadGfxDevice(&device);
}

TEST_F(LayoutsOnTheDevice, DefaultStreamsAndDeclarationsAgreePerKind)
{
    const struct
    {
        const char* name;
        uint32_t layoutMask;
        uint32_t requested;
        uint32_t mask;
    } cases[] = {
        {"normal only", 0x01, 0x03, 134},
        {"normal, colour and tangent", 0x01, 0x87, 134},
        {"colour before normal", 0x09, 0x8D, 134},
        {"position and normal defaulted", 0x04, 0x07, 0x03},
        {"texcoords repeat, not defaulted", 0x09, 0x79, 134},
        {"nothing missing", 0x8F, 0x8F, 134},
    };
    for (const auto& c : cases)
    {
        GetGraphicsCaps()->defaultVertexChannelMask = static_cast<int>(c.mask);
        // The layout's channels in two streams when it has more than one.
        VertexChannelLayout channels[kVertexChannelCount] = {};
        BuildChannelLayout(c.layoutMask, GetDefaultVertexChannelFormats(), channels);
        channels[kVertexChannelTexCoord0].stream = channels[kVertexChannelTexCoord0].dimension != 0 ? 1 : 0;
        VertexLayout* layout = FindOrCreateVertexLayout(registry, channels);
        const DeclarationRecordingDevice::Entries& entries =
            DeclarationRecordingDevice::EntriesOf(layout->GetDeviceDeclaration(c.requested, nullptr));

        VertexStream streams[8] = {};
        uint32_t streamCount = static_cast<uint32_t>(layout->GetStreamCount());
        const DrawBuffersRange range = {0, 0, 0, 10, 5, 20, 1, 0};
        AddDefaultChannelStreams(device, streams, streamCount, 8, range, c.requested, c.layoutMask);
        uint32_t expectedCount = static_cast<uint32_t>(layout->GetStreamCount());
        for (int channel = 0; channel < kVertexChannelCount; ++channel)
        {
            const uint32_t bit = 1u << channel;
            if ((c.requested & c.mask & ~c.layoutMask & bit) == 0)
                continue;
            const VertexChannelLayout& entry = entries[channel];
            const DefaultChannelSource source = GetDefaultChannelSource(channel);
            EXPECT_EQ(source.offset, entry.offset) << c.name << " " << channel;
            EXPECT_EQ(kVertexFormatUNorm8, entry.format) << c.name << " " << channel;
            ASSERT_LT(entry.stream, streamCount) << c.name << " " << channel;
            const VertexStream expected = device.GetDefaultVertexBuffer(source.kind, 35);
            EXPECT_EQ(expected.buffer, streams[entry.stream].buffer) << c.name << " " << channel;
            EXPECT_EQ(8u, streams[entry.stream].stride) << c.name << " " << channel;
            // Sized for the vertices the range ends at: 10 + 5 + 20.
            EXPECT_GE(streams[entry.stream].buffer->m_Size, 35u * 8u) << c.name;
            expectedCount = std::max<uint32_t>(expectedCount, entry.stream + 1u);
        }
        EXPECT_EQ(expectedCount, streamCount) << c.name;
    }
}

TEST_F(LayoutsOnTheDevice, DefaultStreamsBeyondTheListsRoomAreLeftOut)
{
    VertexStream streams[2] = {};
    uint32_t streamCount = 1;
    // Normal (kind B) takes stream 1, colour (kind A) would take stream 2.
    AddDefaultChannelStreams(device, streams, streamCount, 2, 4, 0x07, 0x01);
    EXPECT_EQ(2u, streamCount);
    EXPECT_EQ(device.GetDefaultVertexBuffer(kDefaultStreamKindB, 4).buffer, streams[1].buffer);
    // Nothing missing, nothing added.
    AddDefaultChannelStreams(device, streams, streamCount, 2, 4, 0x01, 0x01);
    EXPECT_EQ(2u, streamCount);
}
} // namespace

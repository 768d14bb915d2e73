// The checked read of layer masks: the oldest masks knew 16 layers, so bit 5 stood for the upper
// ones; later masks and those without bit 5 load as stored, in either byte order.
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <gtest/gtest.h>

namespace
{
struct MaskHolder
{
    BitField mask{0x12345678u};
    static const char* GetTypeName() { return "MaskHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(mask, "mask");
    }
};

TEST(BitFieldSerialize, VersionOneMasksWithBitFiveWidenToTheUpperLayers)
{
    const struct
    {
        int version;
        uint32_t stored;
        uint32_t expected;
    } cases[] = {{1, 0x21u, 0xFFFF0021u}, {1, 0x1u, 0x1u}, {2, 0x21u, 0x21u}, {1, 0x20u, 0xFFFF0020u}};
    for (const auto& test : cases)
        for (bool swapped : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "version " << test.version << ", bits " << test.stored
                                            << (swapped ? ", swapped" : ""));
            StoredObject stored;
            TreeBuilder tree(stored.tree, "MaskHolder");
            const int mask = tree.Add(0, "mask", "BitField", 4);
            stored.tree.GetNode(mask).m_Version = test.version;
            tree.Add(mask, "m_Bits", "unsigned int", 4);
            ByteWriter bytes(swapped);
            bytes.Put(test.stored);
            bytes.Into(stored);
            MaskHolder read;
            ASSERT_TRUE(SafeReadStored(read, stored, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
            EXPECT_EQ(test.expected, read.mask.m_Bits);
        }
}
} // namespace

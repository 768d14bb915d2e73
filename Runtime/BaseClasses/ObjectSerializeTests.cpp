#include "Runtime/BaseClasses/ObjectSerialize.h"

#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// An object read through its checked-read slot takes the object's label for its containers.
class CheckedReadObject : public Object
{
public:
    CheckedReadObject() : Object(kMemTest, kCreateUnregistered), m_Values(kMemDefault) {}
    void SerializeCheckedRead(SafeBinaryReader& transfer) override { SafeReadRootFields(transfer, *this, "CheckedReadObject"); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Values, "m_Values");
    }
    dynamic_array<int32_t> m_Values;
};

class SafeReadObjectTest : public SafeReadConversionTest
{
};

TEST_F(SafeReadObjectTest, ObjectsAreReadThroughTheirCheckedReadSlot)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "CheckedReadObject");
    tree.AddArray(0, "m_Values", "vector", "SInt16", 2);
    ByteWriter().Put<int32_t>(2).Put<int16_t>(-7).Put<int16_t>(8).Into(stored);
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    CheckedReadObject object;
    EXPECT_TRUE(SafeReadObject(object, stored.tree.Root(), cache, stored.start, stored.size, 0));
    EXPECT_EQ(std::vector<int32_t>({-7, 8}), std::vector<int32_t>(object.m_Values.begin(), object.m_Values.end()));
    EXPECT_EQ(kMemTest, object.m_Values.get_memory_label());
}
} // namespace

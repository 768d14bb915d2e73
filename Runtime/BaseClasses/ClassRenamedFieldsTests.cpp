#include "Runtime/BaseClasses/ClassRenamedFields.h"

#include "Runtime/BaseClasses/Testing/ClassRegistryTestSupport.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> OldNamesOf(const char* typeName, const char* currentName)
{
    RenamedFieldSet set = FindRenamedFields(typeName, currentName);
    std::vector<std::string> names;
    for (size_t i = 0; i < set.GetCount(); ++i)
        names.push_back(set.GetOldName(i));
    return names;
}

class RenamedFieldsForDerivedClasses : public SafeReadClassRegistryTest
{
};

template<int kIndex>
struct JointLike
{
    bool m_EnableCollision = false;
    static const char* GetTypeName()
    {
        const char* const kNames[] = {"SafeReadJoint", "SafeReadHingeJoint", "SafeReadSliderJoint", "SafeReadBody"};
        return kNames[kIndex];
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    }
};

template<int kIndex>
bool ReadsCollideConnected()
{
    JointLike<kIndex> read;
    StoredObject stored;
    TreeBuilder tree(stored.tree, JointLike<kIndex>::GetTypeName());
    tree.Add(0, "m_CollideConnected", "bool", 1, kMetaFlagAlignAfter);
    ByteWriter().Put<uint8_t>(1).Align().Into(stored);
    EXPECT_TRUE(SafeReadStored(read, stored));
    return read.m_EnableCollision;
}

TEST_F(RenamedFieldsForDerivedClasses, TheClassAndEveryDerivedClassAreRegistered)
{
    RegisterRenamedFieldForDerivedClasses("SafeReadJoint", "m_CollideConnected", "m_EnableCollision");
    EXPECT_TRUE(ReadsCollideConnected<0>());
    EXPECT_TRUE(ReadsCollideConnected<1>());
    EXPECT_TRUE(ReadsCollideConnected<2>());
    EXPECT_FALSE(ReadsCollideConnected<3>());
    EXPECT_EQ(std::vector<std::string>({"m_CollideConnected"}), OldNamesOf("SafeReadSliderJoint", "m_EnableCollision"));
}

TEST_F(RenamedFieldsForDerivedClasses, AClassThatIsNotRegisteredIsReported)
{
    LogCapture capture;
    RegisterRenamedFieldForDerivedClasses("SafeReadNoSuchClass", "m_A", "m_B");
    EXPECT_TRUE(FindRenamedFields("SafeReadNoSuchClass", "m_B").IsEmpty());
    EXPECT_TRUE(capture.Contains("Can't register renamed field 'm_A' for derived classes: no class named 'SafeReadNoSuchClass'"));
}
} // namespace

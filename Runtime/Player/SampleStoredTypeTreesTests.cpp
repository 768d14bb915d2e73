// The type trees the sample writer stores in the sample game's shared assets, as an independent
// reader of the files sees them: a named object's "m_Name" carries meta flag 1 (with the flag of a
// field holding an aligned child) and its "Array" flag 1 with the align-after flag, whoever writes
// the object, and the packed vectors of an animation clip's compressed curves align after their
// data's "Array" nodes (and on the values' data node itself) and after their bit sizes.
#include "Runtime/Player/Testing/SampleGameFolders.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr int32_t kAnimationClipClassID = 74;
constexpr int32_t kAudioClipClassID = 83;

const TypeTree* StoredTreeOf(const SerializedFile& file, int32_t classID)
{
    for (const SerializedType& type : file.m_Types)
    {
        if (type.m_ClassID == classID)
            return type.m_TypeTree;
    }
    return nullptr;
}

TEST(SampleStoredTypeTrees, NamesCarryTheNamedObjectsFlagAndPackedVectorsAlignOnTheirData)
{
    const std::string game = MakeSampleGameWith({});
    ASSERT_FALSE(game.empty());
    const std::string shared = game.substr(0, game.rfind('/')) + "/Game_Data/sharedassets0.assets";
    SerializedFile* file = ZANTH_NEW(SerializedFile, kMemSerialization)();
    ASSERT_EQ(kSerializedFileOpenSuccess, file->Open(shared.c_str(), ResourceImageGroup(), 7168, 0)) << shared;
    ASSERT_TRUE(file->HasTypeTrees());

    const uint32_t name = kMetaFlagHidden | kMetaFlagChildAligns;
    const uint32_t characters = kMetaFlagHidden | kMetaFlagAlignAfter;
    for (int32_t classID : {kAudioClipClassID, kAnimationClipClassID})
    {
        SCOPED_TRACE(classID);
        const TypeTree* tree = StoredTreeOf(*file, classID);
        ASSERT_NE(nullptr, tree);
        EXPECT_EQ(name, tree->Root().FindChildByPath("m_Name").GetNode().m_MetaFlag);
        EXPECT_EQ(characters, tree->Root().FindChildByPath("m_Name.Array").GetNode().m_MetaFlag);
    }

    const TypeTree* clip = StoredTreeOf(*file, kAnimationClipClassID);
    ASSERT_NE(nullptr, clip);
    const TypeTreeIterator curve = clip->Root().FindChildByPath("m_CompressedRotationCurves.Array.data");
    ASSERT_FALSE(curve.IsNull());
    struct Case
    {
        const char* path;
        bool aligned;
    };
    const Case cases[] = {{"m_Times.m_Data", false},  {"m_Times.m_Data.Array", true},  {"m_Times.m_BitSize", true},
                          {"m_Values.m_Data", true},  {"m_Values.m_Data.Array", true}, {"m_Slopes.m_Data", false},
                          {"m_Slopes.m_Data.Array", true}, {"m_Slopes.m_BitSize", true}};
    for (const Case& c : cases)
    {
        const TypeTreeIterator node = curve.FindChildByPath(c.path);
        ASSERT_FALSE(node.IsNull()) << c.path;
        EXPECT_EQ(c.aligned, (node.GetNode().m_MetaFlag & kMetaFlagAlignAfter) != 0) << c.path;
    }
    file->Release();
}
} // namespace

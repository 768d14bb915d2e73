#pragma once
// A module's stored form in every transfer kind, for the modules' own tests: the plain write and
// read in both byte orders, the checked read of the stored tree in both byte orders, the remap
// pass, and the names of the tree's fields. Each read goes into a fresh module, which the check
// then compares with the source.

#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The names of the fields right below a tree's root, in order.
inline std::vector<std::string> TopLevelFieldNames(const TypeTree& tree)
{
    std::vector<std::string> names;
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        if (node.GetNode().m_Depth == 1)
            names.push_back(node.Name());
    }
    return names;
}

template<class Module>
std::vector<std::string> ModuleFieldNames(Module& module)
{
    TypeTree tree(kMemTypeTree);
    GenerateValueTypeTree(module, tree);
    return TopLevelFieldNames(tree);
}

// check(read, kind) compares a module read back with the source; kind names the transfer.
template<class Module, class Check>
void ExpectEveryTransferRoundTrips(Module& source, Check check)
{
    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        {
            MemoryCacheWriter cache(bytes);
            if (swapped)
            {
                StreamedBinaryWriterSwapped writer(0);
                writer.GetCachedWriter().InitWrite(cache);
                source.Transfer(writer);
                ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
            }
            else
            {
                StreamedBinaryWriter writer(0);
                writer.GetCachedWriter().InitWrite(cache);
                source.Transfer(writer);
                ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
            }
        }
        Module read;
        MemoryCacheReader cache(bytes);
        size_t end = 0;
        if (swapped)
        {
            StreamedBinaryReaderSwapped reader(0, kMemTest);
            reader.GetCachedReader().InitRead(cache, 0, uint32_t(bytes.size()));
            read.Transfer(reader);
            end = reader.GetCachedReader().End();
        }
        else
        {
            StreamedBinaryReader reader(0, kMemTest);
            reader.GetCachedReader().InitRead(cache, 0, uint32_t(bytes.size()));
            read.Transfer(reader);
            end = reader.GetCachedReader().End();
        }
        EXPECT_EQ(bytes.size(), end) << (swapped ? "swapped" : "native") << ": the read takes the whole stored form";
        check(read, swapped ? "swapped read" : "streamed read");
    }
    for (bool swapped : {false, true})
    {
        const StoredObject file = StoreLikeAFile(source, swapped);
        Module read;
        ASSERT_TRUE(SafeReadStored(read, file, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        check(read, swapped ? "checked swapped read" : "checked read");
    }
    // No module of these holds a reference: the remap pass changes nothing.
    PPtrRemapper remapper(0, true);
    source.Transfer(remapper);
    check(source, "remap");
}

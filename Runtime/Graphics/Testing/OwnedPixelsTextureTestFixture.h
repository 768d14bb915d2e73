#pragma once
// Test support for the kinds that own their pixel buffer (volumes, 2D arrays, cube-map arrays): a
// texture made through the registry with storage of its own, and the state every kind starts in.

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"

#include <gtest/gtest.h>

namespace TextureTestFixtures
{
template<class T, int32_t kClassID>
class OwnedPixelsTextureTest : public RegisteredTextureTest<T, kClassID>
{
protected:
    // Made and given storage of the sides and count (slices, cube maps or depth); a refusal fails
    // the test and the texture is still returned.
    T* MakeWithStorage(int width, int height, int count, TextureFormat format, bool mipChain)
    {
        T* texture = this->Make();
        if (texture != nullptr)
        {
            EXPECT_TRUE(texture->InitTexture(width, height, count, format, mipChain));
        }
        return texture;
    }

    // A copy read by the checked reader through the tree the source generates from what the source
    // writes; null, with a failure, when the read fails.
    T* CheckedReadCopy(T& source)
    {
        TypeTree tree(kMemTypeTree);
        TypeTreeGenerator generator(tree, 0);
        source.SerializeTypeTree(generator);
        const dynamic_array<uint8_t> bytes = WriteStreamed(source, false);
        T* copy = this->Make();
        if (copy == nullptr)
            return nullptr;
        MemoryCacheReader cache(bytes);
        const bool read = SafeReadObject(*copy, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()), 0);
        EXPECT_TRUE(read);
        return read ? copy : nullptr;
    }

    // What the registry makes: the class and dimension named, a texture, format 5 with one level, no
    // pixels, readable and not uploaded.
    static void ExpectEmptyReadable(const T& texture, const char* className, int dimension)
    {
        EXPECT_STREQ(className, texture.GetClassRecord()->className);
        EXPECT_TRUE(texture.IsDerivedFrom(g_TextureClassRecord));
        EXPECT_EQ(0, texture.GetDataWidth());
        EXPECT_EQ(kTexFormatARGB32, texture.GetTextureFormat());
        EXPECT_EQ(1, texture.GetMipmapCount());
        EXPECT_EQ(nullptr, texture.GetPixelData());
        EXPECT_EQ(0u, texture.GetDataSize());
        EXPECT_TRUE(texture.IsReadable());
        EXPECT_FALSE(texture.IsUploaded());
        EXPECT_EQ(dimension, texture.GetDimension());
    }
};
} // namespace TextureTestFixtures

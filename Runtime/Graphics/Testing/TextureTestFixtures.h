#pragma once
// Test support for the texture classes: the object module started with the texture classes' hooks
// and class callbacks (the id map), and a concrete texture of a test class that counts what the base
// class asks of it.

#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Testing/RecordingTextureDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace TextureTestFixtures
{
enum : int32_t
{
    kTestTextureClassID = 90101,
};

inline ClassRecord g_TestTextureClassRecord = {};

class TestTexture : public Texture
{
public:
    TestTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return classRecord; }
    int GetDataWidth() const override { return width; }
    int GetDataHeight() const override { return height; }
    int GetDimension() const override { return dimension; }
    bool CanReupload() const override { return reuploadable; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override
    {
        ++unloads;
        lastForceUnloadAll = forceUnloadAll;
    }
    void UploadToGfxDevice() override { ++uploads; }
    bool ExtractImage(const ImageView&, int, bool, int) const override { return false; }

    void SetMipCount(int count) { m_MipCount = count; }

    // Tests may stand a texture in for another class of the tree (the procedural texture).
    const ClassRecord* classRecord = &g_TestTextureClassRecord;
    int width = 64;
    int height = 64;
    int dimension = kTexDim2D;
    bool reuploadable = true;
    int unloads = 0;
    int uploads = 0;
    bool lastForceUnloadAll = false;
};

inline void RegisterTextureTestClasses(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_TextureClassRecord, &ObjectFactory<TestTexture>, "TestTexture", "",
                                              kTestTextureClassID, 76, kClassRecordUnnumbered, 0, false, false, false,
                                              false, false, &g_TestTextureClassRecord, nullptr, nullptr, nullptr});
}
inline void AddTextureClassesForTests()
{
    AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);
    ObjectTestFixtures::RunClassCallbacksForTests();
    ObjectTestFixtures::AddTestClassRegistration(&RegisterTextureTestClasses);
}

inline TestTexture* NewTestTexture()
{
    return static_cast<TestTexture*>(Object::CreateByFactory(&g_TestTextureClassRecord, 0, kMemTexture, kCreateAndRegister));
}

inline Texture2D* NewTexture2D()
{
    return static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemTexture, kCreateAndRegister));
}

// A texture that answers as the procedural texture class; made outside the registry's factory.
inline TestTexture* NewProceduralStandIn()
{
    void* storage = NewWithLabel(sizeof(TestTexture), kMemTexture, 16, __FILE__, __LINE__);
    TestTexture* texture = new (storage) TestTexture(kMemTexture, kCreateAndRegister);
    texture->classRecord = &g_ProceduralTextureClassRecord;
    Object::AssignInstanceID(texture);
    return texture;
}

// The object's stored bytes from the streamed writer of the byte order: the swapped writer goes
// through the shared transfer, the native one through the object's own write.
template<class T>
dynamic_array<uint8_t> WriteStreamed(T& object, bool swapped)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    if (swapped)
    {
        StreamedBinaryWriterSwapped writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        object.Transfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    else
    {
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        object.SerializeWrite(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    return bytes;
}

// Reads the bytes into the object with the streamed reader of the byte order; the bytes used.
template<class T>
uint32_t ReadStreamed(T& object, const dynamic_array<uint8_t>& bytes, bool swapped, uint32_t flags = 0)
{
    MemoryCacheReader cache(bytes);
    if (swapped)
    {
        StreamedBinaryReaderSwapped reader(flags, kMemTest);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
        object.SerializeReadSwapped(reader);
        return reader.GetCachedReader().End();
    }
    StreamedBinaryReader reader(flags, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    object.SerializeRead(reader);
    return reader.GetCachedReader().End();
}

// A test of one texture class made through the registry by its class id, on a recording device;
// what the test made is destroyed after it.
template<class T, int32_t kClassID>
class RegisteredTextureTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (T* texture : m_Textures)
            DestroyObjectNow(texture);
    }
    T* Make()
    {
        const ClassRecord* record = FindClassByID(kClassID);
        EXPECT_NE(nullptr, record);
        Object* object = record != nullptr ? Object::CreateByFactory(record, 0, kMemTexture, kCreateAndRegister) : nullptr;
        EXPECT_NE(nullptr, object);
        if (object == nullptr)
            return nullptr;
        T* texture = static_cast<T*>(object);
        m_Textures.push_back(texture);
        return texture;
    }

    RecordingTextureDevice device;
    std::vector<T*> m_Textures;
};

// Stored bytes written word by word in little-endian order, for stored forms a class would never
// write itself.
struct StoredWords
{
    dynamic_array<uint8_t> bytes{kMemTest};

    void Word(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    // count bytes of the value, then padding to a multiple of 4.
    void Bytes(uint32_t count, uint8_t value)
    {
        for (uint32_t i = 0; i < count; ++i)
            bytes.push_back(value);
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
};

// The object's generated type tree, a row a node: "depth name type byte-size 0xmeta-flags".
inline std::vector<std::string> GeneratedTreeRows(Object& object)
{
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    object.SerializeTypeTree(generator);
    std::vector<std::string> rows;
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        const TypeTreeNode& record = tree.GetNode(i);
        char row[160];
        snprintf(row, sizeof(row), "%d %s %s %d 0x%x", record.m_Depth, node.Name(), node.Type(), record.m_ByteSize,
                 record.m_MetaFlag);
        rows.push_back(row);
    }
    return rows;
}
}

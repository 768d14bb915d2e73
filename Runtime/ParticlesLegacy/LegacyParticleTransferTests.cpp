// The stored forms of the six classes: each kind (streamed, byte-swapped, checked against the
// class's own tree) brings back what was written; the same in serialized files of every form, with
// the references stored as file references; the reference walk; the stored field order; the
// renderer's version-1 data with "m_AnimatedTextureCount"; the animator's damping clamp and
// autodestruct on reading.

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/ParticlesLegacy/Testing/LegacyParticleTestFixtures.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/FileReference.h"
#include "Runtime/Serialize/Testing/SpreadFileReferenceTranslator.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
template<class T>
std::vector<uint8_t> WriteSwapped(T& object)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriterSwapped writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    object.Transfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> WriteObject(Object& object, bool swapped)
{
    if (swapped)
    {
        // The swapped writer has no object slot: the class's routine is called directly.
        switch (object.GetClassRecord()->classID)
        {
        case 12: return WriteSwapped(static_cast<ParticleAnimator&>(object));
        case 15: return WriteSwapped(static_cast<EllipsoidParticleEmitter&>(object));
        case 26: return WriteSwapped(static_cast<ParticleRenderer&>(object));
        case 76: return WriteSwapped(static_cast<WorldParticleCollider&>(object));
        default: return WriteSwapped(static_cast<MeshParticleEmitter&>(object));
        }
    }
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    object.SerializeWrite(writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void ReadObject(Object& object, const std::vector<uint8_t>& data, bool swapped)
{
    dynamic_array<uint8_t> bytes(data.begin(), data.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    if (swapped)
    {
        StreamedBinaryReaderSwapped reader(0, kMemTest);
        reader.GetCachedReader().InitRead(cache, 0, uint32_t(bytes.size()));
        object.SerializeReadSwapped(reader);
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
        return;
    }
    StreamedBinaryReader reader(0, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, uint32_t(bytes.size()));
    object.SerializeRead(reader);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
}

void CheckedRead(Object& object, Object& source)
{
    StoredObject stored;
    TypeTreeGenerator generator(stored.tree, 0);
    source.SerializeTypeTree(generator);
    const std::vector<uint8_t> data = WriteObject(source, false);
    stored.stream.assign(kStoredObjectLead, 0xCD);
    stored.stream.insert(stored.stream.end(), data.begin(), data.end());
    stored.stream.insert(stored.stream.end(), kStoredObjectTrail, 0xEE);
    stored.start = kStoredObjectLead;
    stored.size = uint32_t(data.size());
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    EXPECT_TRUE(SafeReadObject(object, stored.tree.Root(), cache, stored.start, stored.size, 0));
}

// Field names of the generated tree below the root, depth first.
void Names(TypeTreeIterator node, std::vector<std::string>& out)
{
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        out.push_back(child.Name());
        Names(child, out);
    }
}

class LegacyParticleTransferTest : public LegacyParticleTest
{
protected:
    Object* Make(int32_t classID)
    {
        Object* object = Object::CreateByFactory(FindClassByID(classID), 0, kMemBaseObject, kCreateAndRegister);
        EXPECT_NE(nullptr, object);
        m_Made.push_back(object);
        return object;
    }
    void TearDown() override
    {
        for (Object* object : m_Made)
            DestroyObjectNow(object);
        LegacyParticleTest::TearDown();
    }
    std::vector<Object*> m_Made;
};

struct TransferCase
{
    int32_t classID;
    std::function<void(Object&)> change;
};

// The five classes that can be made (88 is abstract and comes along in 15 and 87), each with
// settings away from their defaults.
std::vector<TransferCase> ChangedObjectCases()
{
    auto emitter = [](Object& o) {
        ParticleEmitter& e = static_cast<ParticleEmitter&>(o);
        e.minSize = 0.5f;
        e.maxEmission = 7.0f;
        e.worldVelocity = Vector3f(1, 2, 3);
        e.tangentVelocity = Vector3f(-1, 0, 4);
        e.useWorldSpace = false;
        e.m_OneShot = true;
        e.SetEmit(false);
    };
    return {
        {12,
         [](Object& o) {
             ParticleAnimator& a = static_cast<ParticleAnimator&>(o);
             a.colorAnimation[2] = ColorRGBA32(1, 2, 3, 4);
             a.force = Vector3f(0, -9, 0);
             a.damping = 0.25f;
             a.stopSimulation = true;
             a.SetAutodestruct(true);
         }},
        {15,
         [emitter](Object& o) {
             emitter(o);
             static_cast<EllipsoidParticleEmitter&>(o).m_Ellipsoid = Vector3f(4, 5, 6);
             static_cast<EllipsoidParticleEmitter&>(o).m_MinEmitterRange = 0.5f;
         }},
        {26,
         [](Object& o) {
             ParticleRenderer& r = static_cast<ParticleRenderer&>(o);
             r.m_CameraVelocityScale = 0.5f;
             r.m_StretchParticles = kRenderStretched;
             r.SetUVAnimationXTile(3);
             r.SetUVAnimationCycles(2.0f);
         }},
        {76,
         [](Object& o) {
             WorldParticleCollider& c = static_cast<WorldParticleCollider&>(o);
             c.ResetToDefaults();
             c.m_CollidesWith = BitField(0x55u);
             c.m_SendCollisionMessage = true;
             c.m_MinKillVelocity = 2.0f;
         }},
        {87,
         [emitter](Object& o) {
             emitter(o);
             MeshParticleEmitter& m = static_cast<MeshParticleEmitter&>(o);
             m.m_Systematic = true;
             m.m_MaxNormalVelocity = 3.0f;
         }},
    };
}

TEST_F(LegacyParticleTransferTest, EveryKindBringsBackWhatWasWrittenForAllSixClasses)
{
    const std::vector<TransferCase> cases = ChangedObjectCases();
    for (const TransferCase& c : cases)
    {
        Object* source = Make(c.classID);
        c.change(*source);
        const std::vector<uint8_t> written = WriteObject(*source, false);
        for (const bool swapped : {false, true})
        {
            Object* target = Make(c.classID);
            ReadObject(*target, WriteObject(*source, swapped), swapped);
            EXPECT_EQ(written, WriteObject(*target, false)) << c.classID << (swapped ? " swapped" : "");
        }
        Object* checked = Make(c.classID);
        CheckedRead(*checked, *source);
        EXPECT_EQ(written, WriteObject(*checked, false)) << c.classID << " checked";
    }
}

int AddToWriter(SerializedFileWriter& writer, int64_t localID, Object& object)
{
    const int32_t classID = object.GetClassRecord()->classID;
    switch (classID)
    {
    case 12: return writer.AddObject(localID, classID, static_cast<ParticleAnimator&>(object));
    case 15: return writer.AddObject(localID, classID, static_cast<EllipsoidParticleEmitter&>(object));
    case 26: return writer.AddObject(localID, classID, static_cast<ParticleRenderer&>(object));
    case 76: return writer.AddObject(localID, classID, static_cast<WorldParticleCollider&>(object));
    default: return writer.AddObject(localID, classID, static_cast<MeshParticleEmitter&>(object));
    }
}

struct FileForm
{
    bool bigEndian;
    bool typeTrees;
};

// The objects as local ids 1, 2, ... of one file of that form.
void WriteFixtureFile(const std::vector<Object*>& objects, const FileForm& form, SerializedFileWriter& writer,
                      dynamic_array<uint8_t>& file)
{
    writer.SetBigEndian(form.bigEndian);
    writer.SetTypeTreesEnabled(form.typeTrees);
    for (size_t i = 0; i < objects.size(); ++i)
        AddToWriter(writer, int64_t(i + 1), *objects[i]);
    EXPECT_TRUE(writer.WriteToBuffer(file));
}

// The stored bytes of the file's object `index`, read as the file's form asks: streamed in its byte
// order without trees, checked against the stored tree with them; references as file references.
void ReadFromFixtureFile(Object& object, SerializedFileWriter& writer, const dynamic_array<uint8_t>& file, int index,
                         const FileForm& form)
{
    const uint32_t size = uint32_t(writer.GetObject(index).nativeData.size());
    const uint32_t at = writer.GetLayout().objectDataPositions[size_t(index)];
    ASSERT_LE(size_t(at) + size, file.size());
    dynamic_array<uint8_t> bytes(file.begin() + at, file.begin() + at + size, kMemTest);
    MemoryCacheReader cache(bytes);
    if (form.typeTrees)
    {
        const uint32_t flags = kTransferFlagFileReferences | (form.bigEndian ? uint32_t(kTransferFlagSwapEndian) : 0u);
        EXPECT_TRUE(SafeReadObject(object, writer.GetType(writer.GetObject(index).typeIndex).tree.Root(), cache, 0, size,
                                   flags));
        return;
    }
    if (form.bigEndian)
    {
        StreamedBinaryReaderSwapped reader(kTransferFlagFileReferences, kMemTest);
        reader.GetCachedReader().InitRead(cache, 0, size);
        object.SerializeReadSwapped(reader);
        EXPECT_EQ(size, reader.GetCachedReader().End());
        return;
    }
    StreamedBinaryReader reader(kTransferFlagFileReferences, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, size);
    object.SerializeRead(reader);
    EXPECT_EQ(size, reader.GetCachedReader().End());
}

TEST_F(LegacyParticleTransferTest, AFixtureFileOfAllClassesComesBackWholeInEveryFormWithItsReferences)
{
    SpreadFileReferenceTranslator translator;
    SetFileReferenceTranslator(&translator);
    std::vector<Object*> sources;
    for (const TransferCase& c : ChangedObjectCases())
    {
        sources.push_back(Make(c.classID));
        c.change(*sources.back());
    }
    // A run-time mesh for the mesh emitter, two materials and an empty slot for the renderer.
    MeshParticleEmitter& meshEmitter = static_cast<MeshParticleEmitter&>(*sources[4]);
    meshEmitter.SetMesh(-77);
    ParticleRenderer& renderer = static_cast<ParticleRenderer&>(*sources[2]);
    const int32_t materials[] = {41, 0, 9};
    renderer.SetMaterialArray(materials, 3);

    const FileForm forms[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const FileForm& form : forms)
    {
        SCOPED_TRACE(testing::Message() << "big-endian " << form.bigEndian << ", trees " << form.typeTrees);
        SerializedFileWriter writer;
        dynamic_array<uint8_t> file(kMemTest);
        WriteFixtureFile(sources, form, writer, file);

        // The mesh reference closes the mesh emitter's data: file 1, path id 77 in both halves.
        const SerializedFileWriterObject& stored = writer.GetObject(4);
        ASSERT_GE(stored.nativeData.size(), 12u);
        const uint8_t* tail = stored.nativeData.data() + stored.nativeData.size() - 12;
        int32_t fileID = 0;
        int64_t pathID = 0;
        memcpy(&fileID, tail, 4);
        memcpy(&pathID, tail + 4, 8);
        EXPECT_EQ(1, fileID);
        EXPECT_EQ(77 * SpreadFileReferenceTranslator::kSpread, pathID);

        std::vector<Object*> read;
        for (size_t i = 0; i < sources.size(); ++i)
        {
            read.push_back(Make(sources[i]->GetClassRecord()->classID));
            ReadFromFixtureFile(*read.back(), writer, file, int(i), form);
        }
        EXPECT_EQ(-77, static_cast<MeshParticleEmitter&>(*read[4]).GetMesh());
        const ParticleRenderer& readRenderer = static_cast<ParticleRenderer&>(*read[2]);
        ASSERT_EQ(3, readRenderer.GetMaterialCount());
        EXPECT_EQ(41, readRenderer.GetMaterial(0));
        EXPECT_EQ(0, readRenderer.GetMaterial(1));
        EXPECT_EQ(9, readRenderer.GetMaterial(2));

        // What was read writes the same file again, byte for byte.
        SerializedFileWriter again;
        dynamic_array<uint8_t> second(kMemTest);
        WriteFixtureFile(read, form, again, second);
        EXPECT_TRUE(std::vector<uint8_t>(file.begin(), file.end()) == std::vector<uint8_t>(second.begin(), second.end()));
    }
    SetFileReferenceTranslator(nullptr);
}

// Records the references offered that name an object and answers id + 1000 for them.
class ShiftingRemap : public RemapFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        if (instanceID == 0)
            return 0;
        seen.push_back(instanceID);
        return instanceID + 1000;
    }
    std::vector<int32_t> seen;
};

TEST_F(LegacyParticleTransferTest, TheReferenceWalkMeetsTheMeshAndTheMaterialsAndWritesBackOnlyWhenAsked)
{
    MeshParticleEmitter* meshEmitter = static_cast<MeshParticleEmitter*>(Make(87));
    meshEmitter->SetMesh(-77);
    ParticleRenderer* renderer = static_cast<ParticleRenderer*>(Make(26));
    const int32_t materials[] = {41, 0, 9};
    renderer->SetMaterialArray(materials, 3);

    for (const bool writeBack : {false, true})
    {
        ShiftingRemap functor;
        PPtrRemapper remapper(0, writeBack);
        remapper.SetGenerateIDFunctor(&functor);
        meshEmitter->SerializeRemap(remapper);
        renderer->SerializeRemap(remapper);
        EXPECT_EQ((std::vector<int32_t>{-77, 41, 9}), functor.seen) << writeBack;
    }
    EXPECT_EQ(923, meshEmitter->GetMesh());
    EXPECT_EQ(1041, renderer->GetMaterial(0));
    EXPECT_EQ(0, renderer->GetMaterial(1));
    EXPECT_EQ(1009, renderer->GetMaterial(2));
    // The remaining four classes hold no references but their game object link.
    for (int32_t classID : {12, 15, 76})
    {
        ShiftingRemap functor;
        PPtrRemapper remapper(0, true);
        remapper.SetGenerateIDFunctor(&functor);
        Make(classID)->SerializeRemap(remapper);
        EXPECT_TRUE(functor.seen.empty()) << classID;
    }
}

TEST_F(LegacyParticleTransferTest, StoredFieldsComeInTheirStoredOrder)
{
    struct Expected
    {
        int32_t classID;
        std::vector<std::string> tail;
    };
    const std::vector<Expected> expected = {
        {15, {"rndRotation", "Simulate in Worldspace?", "m_OneShot", "m_Ellipsoid", "x", "y", "z", "m_MinEmitterRange"}},
        {26, {"m_CameraVelocityScale", "m_StretchParticles", "m_LengthScale", "m_VelocityScale", "m_MaxParticleSize",
              "UV Animation", "x Tile", "y Tile", "cycles"}},
        {76, {"m_BounceFactor", "m_CollisionEnergyLoss", "m_CollidesWith", "m_Bits", "m_SendCollisionMessage",
              "m_MinKillVelocity"}},
        {12, {"damping", "stopSimulation", "autodestruct"}},
        {87, {"m_InterpolateTriangles", "m_Systematic", "m_MinNormalVelocity", "m_MaxNormalVelocity", "m_Mesh", "m_FileID",
              "m_PathID"}},
    };
    for (const Expected& e : expected)
    {
        Object* object = Make(e.classID);
        TypeTree tree(kMemTypeTree);
        TypeTreeGenerator generator(tree, 0);
        object->SerializeTypeTree(generator);
        std::vector<std::string> names;
        Names(tree.Root(), names);
        ASSERT_GE(names.size(), e.tail.size());
        EXPECT_EQ(e.tail, std::vector<std::string>(names.end() - std::ptrdiff_t(e.tail.size()), names.end())) << e.classID;
    }
}

TEST_F(LegacyParticleTransferTest, VersionOneRendererDataReadsTheAnimatedTextureCountIntoXTile)
{
    ParticleRenderer* renderer = static_cast<ParticleRenderer*>(Make(26));
    renderer->SetUVAnimationYTile(3);
    renderer->SetUVAnimationCycles(5.0f);
    StoredObject stored;
    TreeBuilder tree(stored.tree, "ParticleRenderer");
    stored.tree.GetNode(0).m_Version = 1;
    tree.Add(0, "m_CameraVelocityScale", "float", 4);
    tree.Add(0, "m_StretchParticles", "int", 4);
    tree.Add(0, "m_AnimatedTextureCount", "int", 4);
    ByteWriter data;
    data.Put(0.75f).Put<int32_t>(4).Put<int32_t>(4);
    data.Into(stored);
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    ASSERT_TRUE(SafeReadObject(*renderer, stored.tree.Root(), cache, stored.start, stored.size, 0));
    EXPECT_EQ(4, renderer->GetUVAnimationXTile());
    EXPECT_EQ(3, renderer->GetUVAnimationYTile());
    EXPECT_EQ(5.0f, renderer->GetUVAnimationCycles());
    EXPECT_EQ(0.75f, renderer->m_CameraVelocityScale);
    EXPECT_EQ(kRenderSortedCameraFacing + 2, renderer->m_StretchParticles);
}

TEST_F(LegacyParticleTransferTest, ReadingClampsDampingAndTurnsAutodestructOnOrOff)
{
    ParticleAnimator* source = static_cast<ParticleAnimator*>(Make(12));
    source->SetAutodestruct(true);
    ParticleAnimator* target = static_cast<ParticleAnimator*>(Make(12));
    target->damping = -3.0f;
    ReadObject(*target, WriteObject(*source, false), false);
    EXPECT_EQ(1, target->GetAutodestructState());
    source->SetAutodestruct(false);
    ReadObject(*target, WriteObject(*source, false), false);
    EXPECT_EQ(0, target->GetAutodestructState());
    source->damping = -2.0f;
    WriteObject(*source, false);
    EXPECT_EQ(0.0f, source->damping);
}
} // namespace

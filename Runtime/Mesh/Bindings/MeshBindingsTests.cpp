// The Mesh bindings under the managed runtime: the registered names, a destroyed mesh, unreadable
// meshes, submesh queries, skins, list filling, blend shapes and combining, driven by the scripts
// of Testing/MeshBindingScripts.cs.
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/Mesh/Bindings/Testing/MeshBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/Testing/BindingManifestRows.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;

namespace
{
// The fixtures make textures.
const bool g_TextureClassesForMeshBindingTests = AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);

class MeshBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        m_SavedDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        for (NewMesh& mesh : m_Meshes)
            mesh.Destroy();
        SetGfxDevice(m_SavedDevice);
        ObjectBindingTest::TearDown();
    }
    ScriptingObjectPtr MakeMesh(const char* name = "Probe")
    {
        Mesh& mesh = *m_Meshes[m_Made++];
        mesh.SetName(name);
        return GetManagedWrapper(&mesh);
    }
    static std::string Call(const char* method, std::vector<ScriptingObjectPtr> meshes)
    {
        return CallTestString("MeshBindingChecks", method, static_cast<int>(meshes.size()), [&](ManagedArgumentList& arguments) {
            for (ScriptingObjectPtr mesh : meshes)
                arguments.AddObject(mesh);
        });
    }

    NullGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    NewMesh m_Meshes[4];
    int m_Made = 0;
};

// Area 13 registers the rows of its manifest in their order; every name has its function, and the
// script finds a native behind each of its externs.
TEST_F(MeshBindingsTest, TheManifestsRowsRegisterInItsOrderAndEachIsCalled)
{
    const std::vector<std::string> expected = ReadBindingManifestNames(ZANTH_MESH_BINDINGS_MANIFEST);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ("ZanthEngine.Mesh::Internal_Create", expected.front());
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(13);
    ASSERT_NE(nullptr, area);
    std::vector<std::string> names;
    for (int i = 0; area->names[i] != nullptr; ++i)
    {
        EXPECT_NE(nullptr, area->functions[i]) << area->names[i];
        names.push_back(area->names[i]);
    }
    EXPECT_EQ(expected, names);

    LogCapture log;
    EXPECT_EQ(":" + std::to_string(expected.size()), Call("MissingNatives", {MakeMesh()}));
}

// Every extern taking a mesh refuses a destroyed one with an empty NullReferenceException, except
// the three buffer handles ("(null)"), Optimize and the two submesh errors, which log without a
// context object; a negative submesh count logs before the mesh is looked at.
TEST_F(MeshBindingsTest, ADestroyedMeshRaisesNullReferenceExceptionSaveTheListedExceptions)
{
    ScriptingObjectPtr wrapper = MakeMesh();
    m_Meshes[0].Destroy();
    LogCapture log;
    EXPECT_EQ("INTERNAL_CALL_GetNativeIndexBufferPtr NullReferenceException:(null)\n"
              "INTERNAL_CALL_GetNativeVertexBufferPtr NullReferenceException:(null)\n"
              "Optimize \n"
              "PrintErrorBadSubmeshIndexIndices \n"
              "PrintErrorBadSubmeshIndexTriangles \n"
              "get_vertexBufferCount NullReferenceException:(null)\n"
              ":43 negative count: ",
              Call("AcceptingDestroyed", {wrapper}));
    int contextless = 0;
    for (const CapturedLogEntry& entry : log.Entries())
        if (entry.message == "Failed getting triangles. Submesh index is out of bounds." ||
            entry.message == "Failed getting indices. Submesh index is out of bounds.")
            contextless += entry.instanceID == 0 ? 1 : 100;
    EXPECT_EQ(2, contextless);
    EXPECT_EQ(1, log.Count("subMeshCount can't be set to negative value"));
}

TEST_F(MeshBindingsTest, AfterAnUploadThatDropsTheDataTheMeshCannotBeReadAndRefusesRecalculation)
{
    ScriptingObjectPtr wrapper = MakeMesh("Rock");
    LogCapture log;
    EXPECT_EQ("True True | False False | 0", Call("Upload", {wrapper}));
    EXPECT_EQ(1, log.Count("Not allowed to call RecalculateBounds() on mesh 'Rock'"));
    EXPECT_EQ(1, log.Count("Not allowed to access vertices on mesh 'Rock'"));
    // MarkDynamic refuses silently.
    EXPECT_EQ(2u, log.Entries().size());
    EXPECT_FALSE(m_Meshes[0]->IsReadable());
}

TEST_F(MeshBindingsTest, SubMeshQueriesOutOfRangeLogOrRaise)
{
    LogCapture log;
    EXPECT_EQ("0 0 | IndexOutOfRangeException:Submesh index (0) is out of bounds (0--1) | "
              "IndexOutOfRangeException:Submesh index (-1) is out of bounds (0--1)",
              Call("SubMeshQueries", {MakeMesh()}));
    EXPECT_EQ(1, log.Count("Failed getting topology. Submesh index is out of bounds."));
}

TEST_F(MeshBindingsTest, BoneWeightsAreEmptyWithoutASkinAndCrossAsThirtyTwoBytes)
{
    LogCapture log;
    // None: an empty array; two for three vertices: refused (still none); three: read back whole,
    // into a list too. BoneWeight is 32 bytes and CombineInstance 72.
    EXPECT_EQ("0 0 3 0.75 6 3 5 | 32 72", Call("BoneWeights", {MakeMesh()}));
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
              entries[0].message);
    EXPECT_EQ(m_Meshes[0]->GetInstanceID(), entries[0].instanceID);
}

// The list's backing array is replaced by one of exactly the count when it is too short, and kept
// otherwise, its elements past the count left as they were.
TEST_F(MeshBindingsTest, AListOfTenReceivesTwelveInANewArrayThenSixAndTwelveKeepIt)
{
    EXPECT_EQ("12 new 12 v+1 | 12 kept 6 v+1: 2 1 0 0 1 2 56 57 58 59 60 61 | 12 kept 12", Call("ListFilling", {MakeMesh()}));
}

// Counts are clamped to what the backing array holds: a count past it would let the list's own
// code read and write beyond the array.
TEST_F(MeshBindingsTest, ResizeListClampsTheCountToTheBackingArray)
{
    EXPECT_EQ("4 10 10 10 0 0 10 null", Call("ResizeList", {}));
}

// Channel numbers outside the table answer false and log nothing.
TEST_F(MeshBindingsTest, ChannelQueriesOutsideTheTableAnswerFalseAndLogNothing)
{
    LogCapture log;
    EXPECT_EQ("False False True False False False False ", Call("Channels", {MakeMesh("Cloth")}));
    std::vector<std::string> messages;
    for (const CapturedLogEntry& entry : log.Entries())
        messages.push_back(entry.message);
    EXPECT_EQ((std::vector<std::string>{"Not allowed to access vertices on mesh 'Cloth'",
                                        "Not allowed to access normals on mesh 'Cloth'",
                                        "Not allowed to access tangents on mesh 'Cloth'"}),
              messages);
}

// A short array gets nothing; a longer one its first vertex-count elements; dimension 4 pads the
// positions, 1 and 5 give no array.
TEST_F(MeshBindingsTest, ChannelArraysOfOtherLengthsAndDimensions)
{
    EXPECT_EQ("9 | 1 6 7 | 2 5 0 True True", Call("ChannelArrays", {MakeMesh()}));
}

// A script that grows a mesh reads its new vertices as white through both colour arrays, whether
// it gave the colours as Color (a float channel) or as Color32 (a byte channel).
TEST_F(MeshBindingsTest, AGrownMeshsNewVerticesAreWhiteThroughBothColourArrays)
{
    const std::string expected = "1 0 0 1, 1 0 0 1, 1 0 0 1, 1 1 1 1, 1 1 1 1, "
                                 "| 255 0 0 255, 255 0 0 255, 255 0 0 255, 255 255 255 255, 255 255 255 255,";
    for (const bool asColor32 : {false, true})
    {
        const ScriptingObjectPtr mesh = MakeMesh();
        const std::string grown = CallTestString("MeshBindingChecks", "GrownColours", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(mesh);
            arguments.AddBoolean(asColor32);
        });
        EXPECT_EQ(expected, grown) << (asColor32 ? "Color32" : "Color");
    }
}

TEST_F(MeshBindingsTest, BlendShapeFramesGoInIncreasingWeightToTheLastShapeOnly)
{
    EXPECT_EQ("2 2 1 frown 1 -1 0 | "
              "ArgumentException:Blend shape frame weight must be greather than previous frame weight | "
              "ArgumentException:Blend shape name already exists | "
              "ArgumentException:AddBlendShape() input arrays size must match mesh vertex count | "
              "ArgumentException:Blend shape frame index out of range. | "
              "ArgumentException:Blend shape index out of range.",
              Call("BlendShapes", {MakeMesh()}));
    EXPECT_EQ(2u, m_Meshes[0]->GetBlendShapeData().channels.size());
}

// An id naming a texture counts as no mesh: it is warned about and the others combine.
TEST_F(MeshBindingsTest, ATextureIdInCombineMeshesWarnsAndTheRestCombine)
{
    Texture2D* texture =
        static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, texture);
    ScriptingObjectPtr target = MakeMesh("Target");
    ScriptingObjectPtr first = MakeMesh("First");
    ScriptingObjectPtr second = MakeMesh("Second");
    LogCapture log;
    const std::string combined = CallTestString("MeshBindingChecks", "Combine", 4, [&](ManagedArgumentList& arguments) {
        arguments.AddObject(target);
        arguments.AddObject(first);
        arguments.AddInt(texture->GetInstanceID());
        arguments.AddObject(second);
    });
    DestroyObjectNow(texture);
    EXPECT_EQ("6 6", combined);
    EXPECT_EQ(1, log.Count("Combine mesh instance 1 is null."));
}
TEST_F(MeshBindingsTest, CombiningMergesIntoOneSubmeshOnlyWhenAskedTo)
{
    ScriptingObjectPtr target = MakeMesh("Target");
    ScriptingObjectPtr first = MakeMesh("First");
    ScriptingObjectPtr second = MakeMesh("Second");
    for (const bool merge : {true, false, true})
    {
        ScriptingObjectPtr count = CallTestStatic("MeshBindingChecks", "CombineMerging", 4, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(target);
            arguments.AddObject(first);
            arguments.AddObject(second);
            arguments.AddBoolean(merge);
        });
        ASSERT_NE(nullptr, count) << merge;
        EXPECT_EQ(merge ? 1 : 2, *static_cast<int32_t*>(ScriptingObjectUnbox(count))) << merge;
    }
}

// A raise unwinds past the native frames without their destructors: the combine list the natives
// built before looking at the destroyed mesh is freed first, so refusals leave nothing behind.
TEST_F(MeshBindingsTest, ARefusedCombineLeavesNothingAllocated)
{
    ScriptingObjectPtr destroyed = MakeMesh();
    ScriptingObjectPtr input = MakeMesh("Input");
    m_Meshes[0].Destroy();
    auto refuse = [&](int count) {
        return CallTestString("MeshBindingChecks", "RefusedConversions", 3, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(destroyed);
            arguments.AddObject(input);
            arguments.AddInt(count);
        });
    };
    EXPECT_EQ("NullReferenceException: NullReferenceException:", refuse(1));
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    EXPECT_EQ("NullReferenceException: NullReferenceException:", refuse(200));
    // A list kept by each refusal would hold 600 records, over 90 KiB; other parts of the engine
    // may give back a few bytes meanwhile.
    EXPECT_LE(GetMemoryManager().GetTotalAllocatedMemory(), before + 1024);
}
} // namespace

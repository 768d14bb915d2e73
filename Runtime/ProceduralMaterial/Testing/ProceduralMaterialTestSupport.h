#pragma once
// Test support for the procedural materials: the object module started with textures, shader
// assets and the three procedural classes; a fixture that makes the Substance system and the
// objects a test needs (archives holding packages of the package writer, procedural textures with
// their output descriptions, materials with inputs) and destroys them afterwards; and the kit
// linking that a material's first load does, done by hand for the computation tests.

#include "Platform/ProceduralKit/ProceduralKit.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterialClasses.h"
#include "Runtime/ProceduralMaterial/SubstanceArchive.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Tools/ProceduralPackageWriter/ProceduralPackageWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

inline void AddProceduralMaterialClassesForTests()
{
    AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);
    AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);
    AddCoreClassHookInstallerForTests(&InstallProceduralMaterialClassHooks);
}

namespace ProceduralMaterialTestSupport
{
// An input record as the inputs code and the linking see it.
inline SubstanceInput MakeInput(const char* name, int32_t internalType, int32_t type = 1, uint32_t flags = 0)
{
    SubstanceInput input;
    input.name = name;
    input.label = name;
    input.internalType = internalType;
    input.type = type;
    input.flags = flags;
    return input;
}

inline SubstanceValue ValueOf(float x, float y = 0.0f, float z = 0.0f, float w = 0.0f, int32_t texture = 0)
{
    SubstanceValue value;
    value.scalar[0] = x;
    value.scalar[1] = y;
    value.scalar[2] = z;
    value.scalar[3] = w;
    value.texture.instanceID = texture;
    return value;
}

class ProceduralMaterialTest : public testing::Test
{
protected:
    void SetUp() override { CreateSubstanceSystem(); }
    void TearDown() override
    {
        // Materials first: their data hold the package records the archives hold too.
        for (size_t i = m_Objects.size(); i-- > 0;)
        {
            if (Object* object = Object::FindByInstanceID(m_Objects[i]))
                DestroyObjectNow(object);
        }
        m_Objects.clear();
        DestroySubstanceSystem();
    }

    template<class T>
    T* Make(const ClassRecord& record)
    {
        Object* object = Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister);
        EXPECT_NE(nullptr, object);
        if (object == nullptr)
            return nullptr;
        object->ResetToDefaults();
        m_Objects.push_back(object->GetInstanceID());
        return static_cast<T*>(object);
    }
    // Objects the test made elsewhere (clones) that the fixture destroys too.
    void Track(Object* object)
    {
        if (object != nullptr)
            m_Objects.push_back(object->GetInstanceID());
    }

    SubstanceArchive* MakeArchive(const std::vector<uint8_t>& package, const char* name = "Package")
    {
        SubstanceArchive* archive = Make<SubstanceArchive>(g_SubstanceArchiveClassRecord);
        archive->SetName(name);
        archive->GetPackage()->m_PackageData.assign(package.begin(), package.end());
        archive->AfterLoad(kAfterLoadFromSerializedFile);
        return archive;
    }
    SubstanceArchive* MakeCheckerArchive()
    {
        const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        return MakeArchive(WriteProceduralPackage({MakeCheckerPackageGraph("checker", red, blue, 4, 5)}));
    }
    // A texture for the output of stable UID `uid` (engine UID the same until linking).
    ProceduralTexture* MakeTexture(uint32_t uid, int32_t type = 0, const char* name = "Output")
    {
        ProceduralTexture* texture = Make<ProceduralTexture>(g_ProceduralTextureClassRecord);
        texture->SetName(name);
        ProceduralOutputRecord& description = texture->GetDescription();
        description.Type = type;
        description.Format = 1;
        description.m_SubstanceTextureUID = (uint64_t(uid) << 32) | uid;
        texture->AfterLoad(kAfterLoadFromSerializedFile);
        return texture;
    }
    // A material over the archive (null for none) with the textures and inputs, after its load.
    ProceduralMaterial* MakeMaterial(SubstanceArchive* archive, const std::vector<ProceduralTexture*>& textures,
                                     const std::vector<SubstanceInput>& inputs, int32_t behavior = kProceduralManual,
                                     uint32_t flags = 0, const char* name = "Material")
    {
        ProceduralMaterial* material = Make<ProceduralMaterial>(g_ProceduralMaterialClassRecord);
        material->SetName(name);
        material->m_SubstancePackage.instanceID = archive != nullptr ? archive->GetInstanceID() : 0;
        for (ProceduralTexture* texture : textures)
            material->m_Textures.push_back(ProceduralTextureReference{texture != nullptr ? texture->GetInstanceID() : 0});
        ProceduralMaterialData& data = material->GetSubstanceData();
        for (const SubstanceInput& input : inputs)
            data.m_Inputs.push_back(input);
        data.m_LoadingBehavior = behavior;
        data.m_Flags = flags;
        data.m_PrototypeName = "checker";
        material->AfterLoad(kAfterLoadFromSerializedFile);
        return material;
    }

    std::vector<int32_t> m_Objects;
};

// What a first load's linking gives a material, done by hand over the kit: the package linked
// alone, a handle record on the system's kit context, each input's kit index, and the output
// records' engine UIDs kept as the stable ones.
inline SubstanceHandle* LinkMaterialForTest(ProceduralMaterial& material)
{
    using namespace ProceduralKit;
    ProceduralMaterialData& data = material.GetSubstanceData();
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    SubstanceLinker::CreateContext(&context, kLinkerInterfaceVersion, kLinkerEngineTarget);
    SubstanceLinker::CreateHandle(&linker, context);
    const dynamic_array<uint8_t>& bytes = data.GetPackageData()->m_PackageData;
    EXPECT_EQ(kOk, substanceLinkerHandlePushAssemblyMemory(linker, bytes.data(), bytes.size()));
    const void* program = nullptr;
    size_t size = 0;
    EXPECT_EQ(kOk, substanceLinkerHandleLink(linker, &program, &size));
    SubstanceHandle* handle = SubstanceHandle::Create();
    handle->linkedData = MallocWithLabel(size, 32, kMemSubstance, 0, __FILE__, __LINE__);
    memcpy(handle->linkedData, program, size);
    EXPECT_EQ(kOk, substanceHandleInit(&handle->kitHandle, GetSubstanceSystem()->GetKitContext(), handle->linkedData, 0, 0));
    SubstanceLinker::ReleaseHandle(linker);
    SubstanceLinker::ReleaseContext(context);
    for (SubstanceInput& input : data.m_Inputs)
    {
        input.internalIndex = 0xFFFFFFFFu;
        SubstanceInputDesc desc;
        for (uint32_t j = 0; SubstanceEngine::GetInputDesc(handle->kitHandle, j, &desc) == kOk; ++j)
        {
            if (desc.uid == input.internalIdentifier)
            {
                input.internalIndex = j;
                break;
            }
        }
    }
    data.SetHandle(handle);
    return handle;
}
} // namespace ProceduralMaterialTestSupport

#pragma once
// Test support for the scene and loading tests: the object module with the transforms, the
// persistent object manager and the file layer, the project settings, and the classes of this
// library installed as the engine installs them. The scene managers of slots 25 and 26, whose
// modules are not built, get stand-in factories: managers without fields of their registered
// classes.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/Serialize/Persistent/Testing/SerializedFileTestSupport.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

namespace SceneManagerTestFixtures
{
template<ClassRecord* kRecord>
class StandInSceneManager : public LevelGameManager
{
public:
    StandInSceneManager(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return kRecord; }
    void SerializeWrite(StreamedBinaryWriter&) override {}
    void SerializeRead(StreamedBinaryReader&) override {}
    void SerializeReadSwapped(StreamedBinaryReaderSwapped&) override {}
    void SerializeTypeTree(TypeTreeGenerator& transfer) override
    {
        transfer.BeginField("Base", kRecord->className, this, 0);
        transfer.EndField();
    }
};

inline void InstallSceneManagerTestClassHooks()
{
    PreloadData::InstallClassHooks();
    InstallCoreClassHooks(g_RenderSettingsClassRecord,
                          CoreClassHooks{&ObjectFactory<StandInSceneManager<&g_RenderSettingsClassRecord>>, nullptr,
                                         nullptr, nullptr});
    InstallCoreClassHooks(g_LightmapSettingsClassRecord,
                          CoreClassHooks{&ObjectFactory<StandInSceneManager<&g_LightmapSettingsClassRecord>>,
                                         nullptr, nullptr, nullptr});
}

// The stored form of a stand-in manager: nothing.
struct StoredEmptyManager
{
    static const char* GetTypeName() { return "RenderSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }
};
} // namespace SceneManagerTestFixtures

inline void AddSceneManagerClassesForTests()
{
    AddCoreClassHookInstallerForTests(&SceneManagerTestFixtures::InstallSceneManagerTestClassHooks);
}

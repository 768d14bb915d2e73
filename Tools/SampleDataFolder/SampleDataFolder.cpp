#include "Tools/SampleDataFolder/SampleDataFolder.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/RuntimeInitializeOnLoadManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SerializedFileWriter/StoredGameObjectForms.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"

#include <cstring>

namespace
{
const char* const kSceneAssetPath = "Assets/Scenes/Sample.zanth";
const char* const kBuildSettingsVersion = "5.5.2f1";
const char* const kCompanyName = "Zanth Samples";
const char* const kProductName = "Sample";
// Device types of the build's graphics API list: OpenGL core, then the null device.
const int32_t kGraphicsAPIs[] = {17, 4};

InlineString Text(const char* text, MemoryLabel label)
{
    return InlineString(text, strlen(text), label);
}

template<class T>
T* NewObject(const ClassRecord& record)
{
    return static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
}

bool WriteFile(SerializedFileWriter& writer, const std::string& path, std::string& error)
{
    if (writer.WriteToPath(path.c_str()))
        return true;
    error = "cannot write " + path;
    return false;
}

InputAxis MakeAxis(const char* name, const char* negative, const char* positive)
{
    InputAxis axis;
    axis.SetName(name);
    axis.negativeButton = KeyNameToCode(negative);
    axis.positiveButton = KeyNameToCode(positive);
    axis.gravity = 3.0f;
    axis.sensitivity = 3.0f;
    axis.snap = true;
    return axis;
}

bool WriteGlobalGameManagers(const std::string& folder, std::string& error)
{
    PlayerSettings* player = NewObject<PlayerSettings>(g_PlayerSettingsClassRecord);
    InputManager* input = NewObject<InputManager>(g_InputManagerClassRecord);
    TagManager* tags = NewObject<TagManager>(g_TagManagerClassRecord);
    GraphicsSettings* graphics = NewObject<GraphicsSettings>(g_GraphicsSettingsClassRecord);
    TimeManager* time = NewObject<TimeManager>(g_TimeManagerClassRecord);
    BuildSettings* build = NewObject<BuildSettings>(g_BuildSettingsClassRecord);
    QualitySettings* quality = NewObject<QualitySettings>(g_QualitySettingsClassRecord);
    RuntimeInitializeOnLoadManager* runOnLoad =
        NewObject<RuntimeInitializeOnLoadManager>(g_RuntimeInitializeOnLoadManagerClassRecord);
    if (player == nullptr || input == nullptr || tags == nullptr || graphics == nullptr || time == nullptr ||
        build == nullptr || quality == nullptr || runOnLoad == nullptr)
    {
        error = "the manager classes are not registered";
        return false;
    }

    player->ResetToDefaults();
    player->companyName = Text(kCompanyName, kMemString);
    player->productName = Text(kProductName, kMemString);
    player->defaultScreenWidth = 1024;
    player->defaultScreenHeight = 768;
    player->defaultIsFullScreen = false;
    player->m_SplashScreen.m_ShowZanthSplashScreen = false;
    // The sample stores its own two axes in place of the defaults.
    input->GetAxes().clear();
    input->GetAxes().push_back(MakeAxis("Horizontal", "left", "right"));
    input->GetAxes().push_back(MakeAxis("Vertical", "down", "up"));
    time->Reset();
    build->scenes.push_back(Text(kSceneAssetPath, kMemString));
    build->m_Version = Text(kBuildSettingsVersion, kMemString);
    for (int32_t api : kGraphicsAPIs)
        build->m_GraphicsAPIs.push_back(api);
    quality->ResetToDefaults();

    SerializedFileWriter writer;
    writer.AddObject(kPlayerSettingsSlot + 1, g_PlayerSettingsClassRecord.classID, *player);
    writer.AddObject(kInputManagerSlot + 1, g_InputManagerClassRecord.classID, *input);
    writer.AddObject(kTagManagerSlot + 1, g_TagManagerClassRecord.classID, *tags);
    writer.AddObject(kGraphicsSettingsSlot + 1, g_GraphicsSettingsClassRecord.classID, *graphics);
    writer.AddObject(kTimeManagerSlot + 1, g_TimeManagerClassRecord.classID, *time);
    writer.AddObject(kBuildSettingsSlot + 1, g_BuildSettingsClassRecord.classID, *build);
    writer.AddObject(kQualitySettingsSlot + 1, g_QualitySettingsClassRecord.classID, *quality);
    writer.AddObject(kRuntimeInitializeOnLoadManagerSlot + 1, g_RuntimeInitializeOnLoadManagerClassRecord.classID,
                     *runOnLoad);
    const bool written = WriteFile(writer, folder + "/globalgamemanagers", error);

    DestroyObjectNow(player);
    DestroyObjectNow(input);
    DestroyObjectNow(tags);
    DestroyObjectNow(graphics);
    DestroyObjectNow(time);
    DestroyObjectNow(build);
    DestroyObjectNow(quality);
    DestroyObjectNow(runOnLoad);
    return written;
}

bool WriteGlobalGameManagersAssets(const std::string& folder, std::string& error)
{
    PreloadData* preload = NewObject<PreloadData>(g_PreloadDataClassRecord);
    if (preload == nullptr)
    {
        error = "PreloadData is not registered";
        return false;
    }
    SerializedFileWriter writer;
    writer.AddObject(1, g_PreloadDataClassRecord.classID, *preload);
    const bool written = WriteFile(writer, folder + "/globalgamemanagers.assets", error);
    DestroyObjectNow(preload);
    return written;
}

bool WriteFirstScene(const std::string& folder, std::string& error)
{
    // One root game object with its transform.
    StoredGameObject gameObject;
    gameObject.name = Text("Sample", kMemTempAlloc);
    gameObject.components.push_back(StoredObjectReference{0, 2});
    StoredTransform transform;
    transform.gameObject = StoredObjectReference{0, 1};
    SerializedFileWriter level;
    level.AddObject(1, g_GameObjectClassRecord.classID, gameObject);
    level.AddObject(2, 4, transform);
    if (!WriteFile(level, folder + "/level0", error))
        return false;
    SerializedFileWriter shared;
    return WriteFile(shared, folder + "/sharedassets0.assets", error);
}
}

bool WriteSampleDataFolder(const std::string& folder, std::string& error)
{
    return WriteGlobalGameManagers(folder, error) && WriteGlobalGameManagersAssets(folder, error) &&
           WriteFirstScene(folder, error);
}

#pragma once
// Test support of the script field serialization tests: a MonoManager that has loaded the engine
// assembly and FieldScripts.dll (so that the test classes count as a loaded script assembly), made
// once per program and kept until it ends, and small helpers over managed objects and streams.

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/IMGUI/GUIInterface.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ScriptSerializationTesting
{
inline void AddMonoManagerClassForTests()
{
    AddCoreClassHookInstallerForTests(&MonoManager::InstallClassHooks);
}

inline MonoManager*& Manager()
{
    static MonoManager* manager = nullptr;
    return manager;
}

// The manager with FieldScripts.dll loaded at index 2; null when the reload failed.
inline MonoManager* PrepareManager()
{
    if (Manager() != nullptr)
        return Manager();
    const std::string previous = GetFileSystem()->GetCurrentDirectory();
    GetFileSystem()->SetCurrentDirectory((ScriptingTestData::DataFolder() + "/SerializationGame").c_str());
    MonoManager* manager =
        static_cast<MonoManager*>(Object::CreateByFactory(&g_MonoManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (manager != nullptr)
    {
        dynamic_array<InlineString> names(kMemTest);
        for (const char* name : {"ZanthEngine.dll", "", "FieldScripts.dll"})
            names.push_back(InlineString(name, kMemTest));
        manager->SetAssemblyNames(names);
        QuietConsole quiet;
        if (manager->ReloadAssembly() != kReloadSucceeded || manager->GetAssemblyImage(2) == nullptr)
            manager = nullptr;
    }
    GetFileSystem()->SetCurrentDirectory(previous.c_str());
    Manager() = manager;
    return manager;
}

inline ScriptingClassPtr ScriptClass(const char* name)
{
    MonoManager* manager = PrepareManager();
    if (manager == nullptr)
        return nullptr;
    return GetMonoRuntimeFunctions().mono_class_from_name(manager->GetAssemblyImage(2), "FieldScripts", name);
}

inline ScriptingObjectPtr NewConstructed(ScriptingClassPtr klass)
{
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    ScriptingObjectInvokeDefaultConstructor(object);
    return object;
}

inline char* FieldAddress(ScriptingObjectPtr object, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(ScriptingObjectGetClass(object), name);
    EXPECT_NE(nullptr, field) << name;
    return field != nullptr ? reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field) : nullptr;
}

template<class T>
T GetField(ScriptingObjectPtr object, const char* name)
{
    T value{};
    if (char* address = FieldAddress(object, name))
        memcpy(&value, address, sizeof(T));
    return value;
}

template<class T>
void SetField(ScriptingObjectPtr object, const char* name, const T& value)
{
    if (char* address = FieldAddress(object, name))
        memcpy(address, &value, sizeof(T));
}

inline void SetReference(ScriptingObjectPtr object, const char* name, ScriptingObjectPtr value)
{
    if (char* address = FieldAddress(object, name))
        ScriptingStoreReference(address, value);
}

inline void CallMethod(ScriptingObjectPtr object, const char* name)
{
    ManagedMethodCall call;
    call.InitWithTarget(object, ScriptingFindMethod(ScriptingObjectGetClass(object), name, 0));
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
    EXPECT_EQ(nullptr, exception) << name;
}

inline int32_t CallIntMethod(ScriptingObjectPtr object, const char* name)
{
    ManagedMethodCall call;
    call.InitWithTarget(object, ScriptingFindMethod(ScriptingObjectGetClass(object), name, 0));
    ScriptingObjectPtr exception = nullptr;
    return call.InvokeInt(exception);
}

inline std::vector<uint8_t> WriteFields(ScriptingObjectPtr object, MonoScriptCache* cache = nullptr, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter memory(bytes);
    StreamedBinaryWriter writer(flags);
    writer.GetCachedWriter().InitWrite(memory);
    TransferScriptFieldsWrite(writer, object, ScriptingObjectGetClass(object), cache);
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Stored data: a tree under a "Base" root and the bytes it describes.
struct StoredScriptData
{
    TypeTree tree{kMemTest};
    std::vector<uint8_t> bytes;
};

// The tree and streamed bytes of an object's fields, as a file of its class stores them.
inline StoredScriptData StoreFieldsOf(ScriptingObjectPtr source)
{
    StoredScriptData stored;
    TypeTreeGenerator generator(stored.tree, 0);
    generator.BeginField("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptFieldsTypeTree(generator, source, ScriptingObjectGetClass(source), nullptr);
    generator.EndField();
    stored.bytes = WriteFields(source);
    return stored;
}

// Where the read stopped.
inline size_t ReadFields(ScriptingObjectPtr object, const std::vector<uint8_t>& stored, bool swapped = false,
                         MonoScriptCache* cache = nullptr, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(stored.begin(), stored.end(), kMemTest);
    MemoryCacheReader memory(bytes);
    if (swapped)
    {
        StreamedBinaryReaderSwapped reader(flags, kMemTest);
        reader.GetCachedReader().InitRead(memory, 0, static_cast<uint32_t>(bytes.size()));
        TransferScriptFieldsReadSwapped(reader, object, ScriptingObjectGetClass(object), cache);
        return reader.GetCachedReader().End();
    }
    StreamedBinaryReader reader(flags, kMemTest);
    reader.GetCachedReader().InitRead(memory, 0, static_cast<uint32_t>(bytes.size()));
    TransferScriptFieldsRead(reader, object, ScriptingObjectGetClass(object), cache);
    return reader.GetCachedReader().End();
}

// Little-endian byte helpers for expected streams.
inline void PutInt32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline void PutFloat(std::vector<uint8_t>& bytes, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    PutInt32(bytes, bits);
}

// Hands out a test's class as the GUI module's style class; the rest of the module is absent.
class StandInGUIInterface final : public GUIInterface
{
public:
    explicit StandInGUIInterface(ScriptingClassPtr style) : m_Style(style) {}
    ScriptingClassPtr GetGUIStyleClass() override { return m_Style; }
    bool InvokeOnGUI(int, ControlIDRegistry*, int, int, ScriptingMethodPtr, int32_t) override { return false; }
    void RegisterOnGUIListener(BehaviourListNode&) override {}
    void ClearDeveloperConsole() override {}
    void SetDeveloperConsoleVisible(bool) override {}
    bool GetDeveloperConsoleVisible() override { return false; }
    int32_t GetGUITargetDisplayMask(ScriptingClassPtr) override { return 1; }

private:
    ScriptingClassPtr m_Style;
};
} // namespace ScriptSerializationTesting


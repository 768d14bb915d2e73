#pragma once
// RuntimeInitializeOnLoadManager: names the static script methods that the player calls while it
// loads its first scene, and their order. Its lists are written ahead of time into the global-manager
// data (the assemblies, namespaces and classes that hold such methods, one record per method and four
// ready-made order lists); the player never sorts or checks them, it walks them in stored order: the
// two before-phase lists once the first scene's objects are in memory and none is awake, the two
// after-phase lists once all of them are awake.
//
// The global manager of slot 19. Main thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

class RuntimeScene;
class LoadedObjectQueue;

struct RuntimeInitializeClassInfo
{
    RuntimeInitializeClassInfo()
        : m_AssemblyNameIndex(0), m_NamespaceIndex(0), m_ClassName(kMemString), m_NumOfMethods(0), m_MethodIndex(0),
          m_IsZanthClass(false)
    {
    }

    static const char* GetTypeName() { return "ClassInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t m_AssemblyNameIndex;
    int32_t m_NamespaceIndex;
    InlineString m_ClassName;
    // Carried and stored; the player does not read them.
    int32_t m_NumOfMethods;
    int32_t m_MethodIndex;
    bool m_IsZanthClass;
};

struct RuntimeInitializeClassMethodInfo
{
    RuntimeInitializeClassMethodInfo() : m_ClassIndex(0), m_MethodName(kMemString), m_OrderNumber(0) {}

    static const char* GetTypeName() { return "ClassMethodInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t m_ClassIndex;
    InlineString m_MethodName;
    // Carried and stored; the order lists already hold the order.
    int32_t m_OrderNumber;
};

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
public:
    // The loading modes of a scene load for which the methods run: the player's first scene, and a
    // mode no load path makes.
    enum
    {
        kFirstSceneLoadingMode = 2,
        kOtherStartupLoadingMode = 4,
    };

    RuntimeInitializeOnLoadManager(MemoryLabel label, ObjectCreationMode mode);
    ~RuntimeInitializeOnLoadManager() override;
    const ClassRecord* GetClassRecord() const override;
    void AfterLoad(int32_t mode) override;

    DECLARE_OBJECT_SERIALIZE();

    // Class callbacks: subscribe and unsubscribe the two scene-load callbacks.
    static void InitializeClass();
    static void CleanupClass();
    // The scene and the queue are not used; only loading modes 2 and 4 run methods.
    static void OnBeforeLoadedSceneAwake(int sceneHandle, LoadedObjectQueue* queue, int loadingMode);
    static void OnAfterLoadedSceneAwake(int sceneHandle, LoadedObjectQueue* queue, int loadingMode);

    // The two lists of a phase, the engine's first.
    void ExecuteInitializeOnLoad(bool before);
    // Calls the methods of the list in order; an index outside its table, or a class or method that
    // cannot be found, skips the entry silently.
    void ExecuteMethods(const dynamic_array<int32_t>& methodIndices);

    dynamic_array<InlineString> m_AssemblyNames;
    dynamic_array<InlineString> m_NamespaceNames;
    dynamic_array<RuntimeInitializeClassInfo> m_ClassInfos;
    dynamic_array<RuntimeInitializeClassMethodInfo> m_ClassMethodInfos;
    dynamic_array<int32_t> m_BeforeZanthMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterZanthMethodExecutionOrders;
    dynamic_array<int32_t> m_BeforeMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterMethodExecutionOrders;
};

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager();
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerOrNull();

extern ClassRecord g_RuntimeInitializeOnLoadManagerClassRecord;

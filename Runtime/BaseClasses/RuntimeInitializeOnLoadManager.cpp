#include "Runtime/BaseClasses/RuntimeInitializeOnLoadManager.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Startup/EngineCallbackLists.h"

namespace
{
bool IsRunOnLoadMode(int loadingMode)
{
    return loadingMode == RuntimeInitializeOnLoadManager::kFirstSceneLoadingMode ||
           loadingMode == RuntimeInitializeOnLoadManager::kOtherStartupLoadingMode;
}

template<class T>
bool IsStoredIndexOf(int32_t index, const dynamic_array<T>& table)
{
    return index >= 0 && static_cast<size_t>(index) < table.size();
}
}

template<class TransferFunction>
void RuntimeInitializeClassInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
    transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
    transfer.Align();
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Align();
    transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
    transfer.Transfer(m_MethodIndex, "m_MethodIndex");
    transfer.Align();
    transfer.Transfer(m_IsZanthClass, "m_IsZanthClass");
    transfer.Align();
}

template<class TransferFunction>
void RuntimeInitializeClassMethodInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ClassIndex, "m_ClassIndex");
    transfer.Transfer(m_MethodName, "m_MethodName");
    transfer.Align();
    transfer.Transfer(m_OrderNumber, "m_OrderNumber");
    transfer.Align();
}

ZANTH_INSTANTIATE_TRANSFER(RuntimeInitializeClassInfo);
ZANTH_INSTANTIATE_TRANSFER(RuntimeInitializeClassMethodInfo);

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager()
{
    return static_cast<RuntimeInitializeOnLoadManager*>(GetGlobalManager(kRuntimeInitializeOnLoadManagerSlot));
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerOrNull()
{
    return static_cast<RuntimeInitializeOnLoadManager*>(GetGlobalManagerOrNull(kRuntimeInitializeOnLoadManagerSlot));
}

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_AssemblyNames(kMemManager), m_NamespaceNames(kMemManager),
      m_ClassInfos(kMemManager), m_ClassMethodInfos(kMemManager), m_BeforeZanthMethodExecutionOrders(kMemManager),
      m_AfterZanthMethodExecutionOrders(kMemManager), m_BeforeMethodExecutionOrders(kMemManager),
      m_AfterMethodExecutionOrders(kMemManager)
{
}

RuntimeInitializeOnLoadManager::~RuntimeInitializeOnLoadManager()
{
}

const ClassRecord* RuntimeInitializeOnLoadManager::GetClassRecord() const
{
    return &g_RuntimeInitializeOnLoadManagerClassRecord;
}

void RuntimeInitializeOnLoadManager::AfterLoad(int32_t mode)
{
    (void)mode;
}

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    transfer.Transfer(m_BeforeZanthMethodExecutionOrders, "m_BeforeZanthMethodExecutionOrders");
    transfer.Transfer(m_AfterZanthMethodExecutionOrders, "m_AfterZanthMethodExecutionOrders");
    transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(RuntimeInitializeOnLoadManager);

void RuntimeInitializeOnLoadManager::InitializeClass()
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    lists.sceneLoadedBeforeIntegrate.Register(&RuntimeInitializeOnLoadManager::OnBeforeLoadedSceneAwake);
    lists.sceneLoaded.Register(&RuntimeInitializeOnLoadManager::OnAfterLoadedSceneAwake);
}

void RuntimeInitializeOnLoadManager::CleanupClass()
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    lists.sceneLoadedBeforeIntegrate.Unregister(&RuntimeInitializeOnLoadManager::OnBeforeLoadedSceneAwake);
    lists.sceneLoaded.Unregister(&RuntimeInitializeOnLoadManager::OnAfterLoadedSceneAwake);
}

void RuntimeInitializeOnLoadManager::OnBeforeLoadedSceneAwake(int, LoadedObjectQueue*, int loadingMode)
{
    if (!IsRunOnLoadMode(loadingMode))
        return;
    if (RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManager())
        manager->ExecuteInitializeOnLoad(true);
}

void RuntimeInitializeOnLoadManager::OnAfterLoadedSceneAwake(int, LoadedObjectQueue*, int loadingMode)
{
    if (!IsRunOnLoadMode(loadingMode))
        return;
    if (RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManager())
        manager->ExecuteInitializeOnLoad(false);
}

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(bool before)
{
    const dynamic_array<int32_t>& engineFirst = before ? m_BeforeZanthMethodExecutionOrders : m_AfterZanthMethodExecutionOrders;
    const dynamic_array<int32_t>& second = before ? m_BeforeMethodExecutionOrders : m_AfterMethodExecutionOrders;
    // Each list is walked as a copy, so that whatever the called methods do to the manager cannot
    // disturb the walk.
    {
        dynamic_array<int32_t> copy(engineFirst, kMemManager);
        ExecuteMethods(copy);
    }
    dynamic_array<int32_t> copy(second, kMemManager);
    ExecuteMethods(copy);
}

void RuntimeInitializeOnLoadManager::ExecuteMethods(const dynamic_array<int32_t>& methodIndices)
{
    for (int32_t methodIndex : methodIndices)
    {
        // The lists are stored data: every index is checked against its table before it is used,
        // and again for each entry, since a called method may change the tables.
        if (!IsStoredIndexOf(methodIndex, m_ClassMethodInfos))
            continue;
        const RuntimeInitializeClassMethodInfo& methodInfo = m_ClassMethodInfos[methodIndex];
        if (!IsStoredIndexOf(methodInfo.m_ClassIndex, m_ClassInfos))
            continue;
        const RuntimeInitializeClassInfo& classInfo = m_ClassInfos[methodInfo.m_ClassIndex];
        if (!IsStoredIndexOf(classInfo.m_AssemblyNameIndex, m_AssemblyNames) ||
            !IsStoredIndexOf(classInfo.m_NamespaceIndex, m_NamespaceNames))
            continue;

        MonoClass* klass = ScriptingFindClass(m_AssemblyNames[classInfo.m_AssemblyNameIndex].c_str(),
                                              m_NamespaceNames[classInfo.m_NamespaceIndex].c_str(),
                                              classInfo.m_ClassName.c_str());
        if (klass == nullptr)
            continue;
        ScriptingMethod method = ScriptingFindMethod(klass, methodInfo.m_MethodName.c_str(), -1);
        if (method.IsNull())
            continue;
        // A thrown exception is logged by the call; the walk goes on.
        ManagedMethodCall call;
        call.Init(method);
        ScriptingObjectPtr exception = nullptr;
        call.Invoke(exception);
    }
}

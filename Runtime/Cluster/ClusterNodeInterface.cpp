#include "Runtime/Cluster/ClusterNodeInterface.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Cluster/ClusterMessages.h"
#include "Runtime/Cluster/ClusterNode.h"
#include "Runtime/Cluster/ClusterTransport.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ObjectBindings/ApplicationBindings.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr char kServerSwitch[] = "server";
constexpr char kClientSwitch[] = "client";
constexpr int kServerRequiredValues = 2;
constexpr int kClientRequiredValues = 3;
constexpr int kDefaultTimeoutMs = 1000;
constexpr int kDefaultPacketSize = 3500;
constexpr int kDefaultFragmentSize = 3000;

int NumberAt(const std::vector<std::string>& values, size_t position, int fallback)
{
    return position < values.size() ? static_cast<int>(strtol(values[position].c_str(), nullptr, 10)) : fallback;
}

bool HasRequiredValues(const std::vector<std::string>& values, const char* name, int required)
{
    if (static_cast<int>(values.size()) >= required)
        return true;
    char message[160];
    snprintf(message, sizeof(message), ClusterMessages::kMissingSwitchValues, name, required);
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
    return false;
}

template<class T, class... Args>
T* NewClusterObject(Args&&... arguments)
{
    void* storage = NewWithLabel(sizeof(T), kMemClusterRenderer, 16, __FILE__, __LINE__);
    return storage != nullptr ? new (storage) T(std::forward<Args>(arguments)...) : nullptr;
}

void DeleteClusterNode(ClusterNode* node)
{
    if (node == nullptr)
        return;
    DeleteWithLabel(node, kMemClusterRenderer);
}

ClusterNode* MakeMasterNode(const std::vector<std::string>& values)
{
    const int slaves = NumberAt(values, 0, 0);
    ClusterMasterTransport* transport =
        NewClusterObject<ClusterMasterTransport>(values[1].c_str(), slaves, NumberAt(values, 4, kDefaultPacketSize),
                                                 NumberAt(values, 5, kDefaultFragmentSize));
    if (transport == nullptr)
        return nullptr;
    return NewClusterObject<ClusterMasterNode>(transport, slaves, NumberAt(values, 3, kDefaultTimeoutMs));
}

ClusterNode* MakeSlaveNode(const std::vector<std::string>& values)
{
    ClusterSlaveTransport* transport =
        NewClusterObject<ClusterSlaveTransport>(values[1].c_str(), values[2].c_str(),
                                                NumberAt(values, 4, kDefaultPacketSize),
                                                NumberAt(values, 5, kDefaultFragmentSize));
    if (transport == nullptr)
        return nullptr;
    return NewClusterObject<ClusterSlaveNode>(transport, NumberAt(values, 0, 0), NumberAt(values, 3, kDefaultTimeoutMs));
}

void KeepRunningInBackground()
{
    const ApplicationServiceFunctions* services = GetApplicationServiceFunctions();
    if (services != nullptr && services->setRunInBackground != nullptr)
        services->setRunInBackground(true);
}
} // namespace

ClusterNodeInterface::~ClusterNodeInterface()
{
    Shutdown();
}

void ClusterNodeInterface::InitFromCommandLine()
{
    ClusterNode* node = nullptr;
    if (HasARGV(kServerSwitch))
    {
        const std::vector<std::string> values = GetValuesForARGV(kServerSwitch);
        if (!HasRequiredValues(values, kServerSwitch, kServerRequiredValues))
            return;
        node = MakeMasterNode(values);
    }
    else if (HasARGV(kClientSwitch))
    {
        const std::vector<std::string> values = GetValuesForARGV(kClientSwitch);
        if (!HasRequiredValues(values, kClientSwitch, kClientRequiredValues))
            return;
        node = MakeSlaveNode(values);
    }
    else
        return;
    if (node == nullptr)
        return;
    SetNode(node);
    ConsolePrintf("%s", ClusterMessages::kArgumentListHeader);
    LogCommandLine();
    EmitLogMessage(ClusterMessages::kClusterReady, 0, "", 0, kLogModeLog, 0, 0, 0);
    KeepRunningInBackground();
}

void ClusterNodeInterface::Sync()
{
    if (m_Node != nullptr)
        m_Node->Sync();
}

bool ClusterNodeInterface::IsMasterOfCluster()
{
    return m_Node == nullptr || m_Node->IsMaster();
}

bool ClusterNodeInterface::IsDisconnected()
{
    return m_Node == nullptr || m_Node->IsDisconnected();
}

void ClusterNodeInterface::Shutdown()
{
    DeleteClusterNode(m_Node);
    m_Node = nullptr;
}

int ClusterNodeInterface::GetNodeIndex()
{
    return m_Node != nullptr ? m_Node->GetNodeIndex() : -1;
}

void ClusterNodeInterface::SetNodeIndex(int index)
{
    if (m_Node != nullptr)
        m_Node->SetNodeIndex(index);
}

void ClusterNodeInterface::SetNode(ClusterNode* node)
{
    if (node != m_Node)
        DeleteClusterNode(m_Node);
    m_Node = node;
}

#pragma once
// The cluster module's ClusterInterface: made after the graphics device when the build settings
// enable cluster rendering, published as the cluster interface, configured from the command line
// as master ("-server") or slave ("-client") and synchronised from player-loop position 3 each
// frame. Without a node it answers master true, disconnected true and index -1.
//
// Command line: -server <slaves> <host:port> [<time-out ms> [<packet size> [<fragment size>]]]
//               -client <index> <master host:port> <own host:port> [<time-out ms> [...]]
// with the defaults 1000, 3500 and 3000. Main thread only.
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

class ClusterNode;

class ClusterNodeInterface : public ClusterInterface
{
public:
    ClusterNodeInterface() = default;
    ~ClusterNodeInterface() override;
    ClusterNodeInterface(const ClusterNodeInterface&) = delete;
    ClusterNodeInterface& operator=(const ClusterNodeInterface&) = delete;

    // The frame start's questions: the node syncs from its own position, never there.
    bool IsFrameSynchronised() override { return true; }
    bool SynchroniseFrame() override { return true; }

    // Missing values log an error naming the switch and leave the interface without a node. A made
    // node prints the command line, logs "ClusterReady" and keeps the player running in the
    // background.
    void InitFromCommandLine() override;
    void Sync() override;
    bool IsMasterOfCluster() override;
    bool IsDisconnected() override;
    void Shutdown() override;
    int GetNodeIndex() override;
    void SetNodeIndex(int index) override;

    // Takes ownership (label ClusterRenderer); replaces and destroys a node it held.
    void SetNode(ClusterNode* node);
    ClusterNode* GetNode() const { return m_Node; }

private:
    ClusterNode* m_Node = nullptr;
};

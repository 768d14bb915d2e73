#pragma once
// NetworkView (class 148): the behaviour that makes one game object take part in a network game.
// It carries the object's NetworkViewID, names the one component whose state it keeps the same on
// every peer (m_Observed), chooses how that state travels, belongs to one of 32 groups that can be
// switched off per player, and keeps per scope slot whether that player is in its scope and has
// had its initial state.
//
// The network manager holds three lists of views: every loaded view, and the enabled ones split
// by their state synchronisation at the moment they were enabled (a later change of the mode takes
// effect when the view is next enabled). Lookups by id search only the enabled views.
//
// Main thread only: the object model, the scripts and the manager's update touch views.

#include "Platform/RakNetKit/RakNetTypes.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Networking/GrowableBitSet.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

namespace RakNetKit
{
class BitStream;
struct RPCParameters;
} // namespace RakNetKit
class NetworkManager;
class NetworkView;

// What the receiver of a state update or an RPC learns of it: the time in seconds (-1.0 without
// one), the sending player (-1 when it has no record) and the view. The managed struct shares this
// layout.
struct NetworkMessageInfo
{
    double timestamp;
    int32_t sender;
    NetworkViewID viewID;
};

enum StateSyncMode : int32_t
{
    kSyncOff = 0,
    kSyncReliableDelta = 1,
    // Every other value travels as this one.
    kSyncUnreliable = 2,
};

// A link of one of the manager's view lists; unlinked while next is null. The list heads are links
// whose view is null.
struct NetworkViewLink
{
    NetworkViewLink* previous = nullptr;
    NetworkViewLink* next = nullptr;
    NetworkView* view = nullptr;

    bool IsLinked() const { return next != nullptr; }
};

// An intrusive list of views in the order they were linked. The head links to itself; the list
// neither owns nor moves its views.
class NetworkViewList
{
public:
    NetworkViewList();
    ~NetworkViewList() { DetachAll(); }
    NetworkViewList(const NetworkViewList&) = delete;
    NetworkViewList& operator=(const NetworkViewList&) = delete;

    // Unlinks the link from whatever list holds it and appends it here.
    void PushBack(NetworkViewLink& link);
    static void Unlink(NetworkViewLink& link);
    // Unlinks every link, leaving the list empty; the views are not touched otherwise.
    void DetachAll();
    bool Empty() const { return m_Head.next == &m_Head; }
    uint32_t Count() const;

    NetworkViewLink* First() { return m_Head.next; }
    const NetworkViewLink* First() const { return m_Head.next; }
    const NetworkViewLink* End() const { return &m_Head; }
    NetworkViewLink* End() { return &m_Head; }

private:
    NetworkViewLink m_Head;
};

class NetworkView : public Behaviour
{
public:
    NetworkView(MemoryLabel label, ObjectCreationMode mode);
    ~NetworkView() override;
    const ClassRecord* GetClassRecord() const override;
    // The factory, and the class initialisation that installs the scripts' RPC-name hook.
    static void InstallClassHooks();
    static void InitializeClass();
    static void CleanupClass();

    // Unlinks both links before the object goes.
    void PrepareForDestruction() override;
    // Behaviour's after-load (which adds it to or removes it from the manager), then the link in the
    // list of all views, then, for after-load mode bit 1 and a scene id, the manager's level prefix.
    void AfterLoad(int32_t mode) override;
    // An observed object that does not exist becomes the game object's Transform (0 without one).
    void ResetToDefaults() override;

    // Behaviour's fields, then "m_StateSynchronization", "m_Observed" and "m_ViewID" (meta flag 16).
    DECLARE_OBJECT_SERIALIZE();
    // Only "m_Observed" holds a reference besides the game-object link.
    void SerializeRemap(PPtrRemapper& transfer) override;

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    // Logs the change at the full level, takes the owner from the id (see the source), marks every
    // new scope slot in scope and stores the id.
    void SetViewID(const NetworkViewID& id);
    int32_t GetGroup() const { return m_Group; }
    // 0 to 31; anything else logs "Groups must be between 0 and 31." and keeps the group.
    void SetGroup(int32_t group);
    int32_t GetStateSynchronization() const { return m_StateSynchronization; }
    // Stores the mode only: the manager's lists follow it when the view is next enabled.
    void SetStateSynchronization(int32_t mode) { m_StateSynchronization = mode; }
    // The observed component, loaded when it is not in memory; null for none.
    Component* GetObserved() const;
    void SetObserved(Component* component);
    int32_t GetObservedInstanceID() const { return m_Observed; }
    const RakNetKit::SystemAddress& GetOwnerAddress() const { return m_OwnerAddress; }

    // The scope of the player with the id; false, logged, when the player has no record.
    bool SetScope(int32_t playerID, bool inScope);
    // A slot beyond the set grows it, the slots between left out of scope.
    void SetScopeSlot(uint32_t slot, bool inScope);
    void SetInitialStateSent(uint32_t slot, bool sent);
    // The peer disconnected: nothing was sent to anyone, and no owner is known.
    void ClearPeerState();
    const GrowableBitSet& GetScope() const { return m_InScope; }
    const GrowableBitSet& GetInitialStateSent() const { return m_InitialStateSent; }
    bool HasReceivedInitialState() const { return m_HasReceivedInitialState; }

    // State synchronisation. SendState sends the observed state to the players that are its
    // recipients: with broadcast everyone but the address, else the player at the address; a
    // client's one recipient is its server. Players not yet served get an initial state (128),
    // the others an update (127) when something changed.
    void SendState(const RakNetKit::SystemAddress& address, bool broadcast);
    // Everyone but the owner.
    void BroadcastState() { SendState(m_OwnerAddress, true); }
    // Writes the state message (header and observed state); true when it must be sent. Delta mode
    // exactly when newState is given, against previousState.
    bool WriteStateMessage(RakNetKit::BitStream& stream, dynamic_array<uint8_t>* newState,
                           const uint8_t* previousState, uint32_t previousSize, uint8_t messageID);
    // Applies an arrived state message; the stream stands after the view id.
    void ApplyStateMessage(RakNetKit::BitStream& stream, const NetworkMessageInfo& info, uint8_t messageID);
    const dynamic_array<uint8_t>& GetLastSentState() const { return m_LastSentState; }
    const dynamic_array<uint8_t>& GetLastReceivedState() const { return m_LastReceivedState; }

    // The manager's links.
    NetworkViewLink& GetManagerLink() { return m_ManagerLink; }
    NetworkViewLink& GetAllViewsLink() { return m_AllViewsLink; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    template<class TransferFunction>
    void TransferFields(TransferFunction& transfer);
    // Runs a change of m_ViewID so that the manager's lookup by id follows it.
    template<class Change>
    void ChangeViewID(const Change& change);
    // Leaves every list of the manager that holds the view.
    void Unregister();

    NetworkViewID m_ViewID;
    int32_t m_Observed;
    RakNetKit::SystemAddress m_OwnerAddress;
    int32_t m_Group;
    int32_t m_StateSynchronization;

    // The state last sent (the delta base of sending) and the one last applied (of receiving).
    dynamic_array<uint8_t> m_LastSentState;
    dynamic_array<uint8_t> m_LastReceivedState;
    // Indexed by scope slot.
    GrowableBitSet m_InitialStateSent;
    GrowableBitSet m_InScope;

    // In the manager's synchronised or unsynchronised list while enabled, and in its list of all
    // views once loaded.
    NetworkViewLink m_ManagerLink;
    NetworkViewLink m_AllViewsLink;
    // The manager whose synchronised or unsynchronised list holds m_ManagerLink.
    NetworkManager* m_EnabledIn;
    bool m_HasReceivedInitialState;
};

// The scripts' RPC-name hook: registers the name with the network manager, whose kit facility then
// hands every arriving call of that name to HandleIncomingRPC. Nothing without a manager.
void RegisterScriptRPC(const char* methodName);
// The kit's handler of the script RPC names: a relay request goes on to its target; any other call
// for an enabled view whose group the sender may send is forwarded and buffered by the manager.
void HandleIncomingRPC(RakNetKit::RPCParameters* call);

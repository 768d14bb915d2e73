#include "Runtime/Networking/NetworkView.h"

#include "Runtime/BaseClasses/TypeRegistry.h"

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/RPCFacility.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/RPCInvocation.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"

#include <type_traits>

// The stored view id: its number and kind; the level prefix is the running game's.
template<>
struct SerializeTraits<NetworkViewID>
{
    static const char* GetTypeName() { return "NetworkViewID"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 8;

    template<class TransferFunction>
    static void Transfer(NetworkViewID& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_ID, "m_ID");
        transfer.Transfer(data.m_Type, "m_Type");
    }
};

namespace
{
// "m_Observed": a reference to a component, an instance id in memory.
struct ObservedReference
{
    int32_t& instanceID;
};
} // namespace

template<>
struct SerializeTraits<ObservedReference>
{
    static const char* GetTypeName() { return "PPtr<Component>"; }
    static constexpr bool kIsBasicType = false;
    // Array traits: this file holds no array of the type, but one would read them.
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(ObservedReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

namespace
{
constexpr uint32_t kGroupCount = 32;

RakNetKit::SystemAddress UnownedAddress()
{
    RakNetKit::SystemAddress address = RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
    address.address = 0;
    return address;
}

const char* ScopeWord(bool inScope)
{
    return inScope ? "in" : "out of";
}
} // namespace

// ---------------------------------------------------------------------------------------------
// NetworkViewList

NetworkViewList::NetworkViewList()
{
    m_Head.previous = &m_Head;
    m_Head.next = &m_Head;
}

void NetworkViewList::PushBack(NetworkViewLink& link)
{
    if (link.IsLinked())
        Unlink(link);
    link.previous = m_Head.previous;
    link.next = &m_Head;
    m_Head.previous->next = &link;
    m_Head.previous = &link;
}

void NetworkViewList::Unlink(NetworkViewLink& link)
{
    if (!link.IsLinked())
        return;
    link.previous->next = link.next;
    link.next->previous = link.previous;
    link.previous = nullptr;
    link.next = nullptr;
}

void NetworkViewList::DetachAll()
{
    NetworkViewLink* link = m_Head.next;
    while (link != &m_Head)
    {
        NetworkViewLink* next = link->next;
        link->previous = nullptr;
        link->next = nullptr;
        link = next;
    }
    m_Head.previous = &m_Head;
    m_Head.next = &m_Head;
}

uint32_t NetworkViewList::Count() const
{
    uint32_t count = 0;
    for (const NetworkViewLink* link = m_Head.next; link != &m_Head; link = link->next)
        ++count;
    return count;
}

// ---------------------------------------------------------------------------------------------
// NetworkView

NetworkView::NetworkView(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Observed(0), m_OwnerAddress(UnownedAddress()), m_Group(0),
      m_StateSynchronization(kSyncReliableDelta), m_LastSentState(kMemNetwork), m_LastReceivedState(kMemNetwork),
      m_EnabledIn(nullptr), m_HasReceivedInitialState(false)
{
    m_ManagerLink.view = this;
    m_AllViewsLink.view = this;
}

NetworkView::~NetworkView()
{
    // Views destroyed without their teardown (never entered in the object table) leave no link.
    Unregister();
}

const ClassRecord* NetworkView::GetClassRecord() const
{
    return &g_NetworkViewClassRecord;
}

void NetworkView::InstallClassHooks()
{
    InstallCoreClassHooks(g_NetworkViewClassRecord, CoreClassHooks{&ObjectFactory<NetworkView>, &InitializeClass,
                                                                   nullptr, &CleanupClass});
}

void NetworkView::InitializeClass()
{
    MarkRegisteredClass(g_NetworkViewClassRecord.classID);
    SetRPCMethodHook(&RegisterScriptRPC);
}

void NetworkView::CleanupClass()
{
    SetRPCMethodHook(nullptr);
}

void NetworkView::Unregister()
{
    if (m_ManagerLink.IsLinked() && m_EnabledIn != nullptr)
        m_EnabledIn->UnregisterEnabledView(*this);
    NetworkViewList::Unlink(m_ManagerLink);
    NetworkViewList::Unlink(m_AllViewsLink);
    m_EnabledIn = nullptr;
}

void NetworkView::PrepareForDestruction()
{
    Unregister();
    Behaviour::PrepareForDestruction();
}

void NetworkView::AfterLoad(int32_t mode)
{
    Behaviour::AfterLoad(mode);
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager == nullptr)
        return;
    manager->RegisterView(*this);
    if ((mode & 1) != 0 && m_ViewID.IsSceneID())
    {
        ChangeViewID([&]() { m_ViewID.SetLevelPrefix(static_cast<uint32_t>(manager->GetLevelPrefix())); });
    }
}

void NetworkView::ResetToDefaults()
{
    Behaviour::ResetToDefaults();
    if (m_Observed != 0 && Object::FindByInstanceID(m_Observed) != nullptr)
        return;
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    Component* transform = gameObject->GetTransformComponent();
    m_Observed = transform != nullptr ? transform->GetInstanceID() : 0;
}

template<class TransferFunction>
void NetworkView::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    ObservedReference observed = {m_Observed};
    transfer.Transfer(observed, "m_Observed");
    if constexpr (TransferFunction::kIsReading)
        ChangeViewID([&]() { transfer.Transfer(m_ViewID, "m_ViewID", kMetaFlagDescriptive); });
    else
        transfer.Transfer(m_ViewID, "m_ViewID", kMetaFlagDescriptive);
}

template<class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    TransferFields(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(NetworkView);

void NetworkView::SerializeRemap(PPtrRemapper& transfer)
{
    Behaviour::SerializeRemap(transfer);
    ObservedReference observed = {m_Observed};
    transfer.Transfer(observed, "m_Observed");
}

template<class Change>
void NetworkView::ChangeViewID(const Change& change)
{
    // An enabled view is found by id: the manager's index follows the change.
    NetworkManager* manager = m_ManagerLink.IsLinked() ? m_EnabledIn : nullptr;
    if (manager != nullptr)
        manager->ViewIDWillChange(*this);
    change();
    if (manager != nullptr)
        manager->ViewIDDidChange(*this);
}

Component* NetworkView::GetObserved() const
{
    if (m_Observed == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(m_Observed);
    if (object == nullptr || !object->IsDerivedFrom(g_ComponentClassRecord))
        return nullptr;
    return static_cast<Component*>(object);
}

void NetworkView::SetObserved(Component* component)
{
    m_Observed = component != nullptr ? component->GetInstanceID() : 0;
}

void NetworkView::SetViewID(const NetworkViewID& id)
{
    if (IsNetworkFullLogged())
        NetworkLogFull(this, NetworkMessages::kAssigningViewIDFormat, m_ViewID.ToString().c_str(),
                       id.ToString().c_str());
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager != nullptr && manager->IsViewIDMine(id))
        m_OwnerAddress = manager->GetInternalAddress();
    else if (manager != nullptr && manager->IsServer())
        m_OwnerAddress = manager->GetPlayerAddress(manager->GetViewIDOwner(id));
    else
        m_OwnerAddress.address = 0;
    if (manager != nullptr)
        m_InScope.Resize(manager->GetScopeSlots().Size(), true);
    ChangeViewID([&]() { m_ViewID = id; });
}

void NetworkView::SetGroup(int32_t group)
{
    if (static_cast<uint32_t>(group) >= kGroupCount)
    {
        EmitLogMessage(NetworkMessages::kGroupOutOfRange, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
        return;
    }
    m_Group = group;
}

bool NetworkView::SetScope(int32_t playerID, bool inScope)
{
    NetworkManager* manager = GetNetworkManagerIfExists();
    const PlayerRecord* record = manager != nullptr ? manager->FindPlayerRecord(playerID) : nullptr;
    if (record == nullptr || record->scopeSlot == 0xFFFFFFFFu)
    {
        NetworkError(this, NetworkMessages::kScopePlayerNotFoundFormat, playerID, m_ViewID.ToString().c_str());
        return false;
    }
    SetScopeSlot(record->scopeSlot, inScope);
    return true;
}

void NetworkView::SetScopeSlot(uint32_t slot, bool inScope)
{
    if (slot < m_InScope.Size())
    {
        m_InScope.Set(slot, inScope);
        if (IsNetworkInfoLogged())
            NetworkInfo(this, NetworkMessages::kScopeChangedFormat, static_cast<int>(slot), ScopeWord(inScope),
                        m_ViewID.ToString().c_str());
        return;
    }
    m_InScope.Resize(slot + 1, false);
    m_InScope.Set(slot, inScope);
    if (IsNetworkInfoLogged())
        NetworkInfo(this, NetworkMessages::kNewScopeFormat, static_cast<int>(slot), ScopeWord(inScope),
                    m_ViewID.ToString().c_str());
}

void NetworkView::SetInitialStateSent(uint32_t slot, bool sent)
{
    if (slot < m_InitialStateSent.Size())
    {
        m_InitialStateSent.Set(slot, sent);
        NetworkInfo(this, NetworkMessages::kInitialStateSentFormat, static_cast<int>(slot));
        return;
    }
    if (!sent)
        return;
    m_InitialStateSent.Resize(slot + 1, false);
    m_InitialStateSent.Set(slot, true);
}

void NetworkView::ClearPeerState()
{
    m_InitialStateSent.Clear();
    m_OwnerAddress.address = 0;
}

void NetworkView::AddToManager()
{
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager == nullptr)
        return;
    if (m_ManagerLink.IsLinked() && m_EnabledIn != nullptr && m_EnabledIn != manager)
        m_EnabledIn->UnregisterEnabledView(*this);
    m_EnabledIn = manager;
    if (m_StateSynchronization != kSyncOff)
        manager->RegisterSynchronizedView(*this);
    else
        manager->RegisterUnsynchronizedView(*this);
}

void NetworkView::RemoveFromManager()
{
    if (m_ManagerLink.IsLinked() && m_EnabledIn != nullptr)
        m_EnabledIn->UnregisterEnabledView(*this);
    NetworkViewList::Unlink(m_ManagerLink);
}

// ---------------------------------------------------------------------------------------------
// Script RPCs

void RegisterScriptRPC(const char* methodName)
{
    if (NetworkManager* manager = GetNetworkManagerIfExists())
        manager->RegisterRPC(methodName, &HandleIncomingRPC);
}

void HandleIncomingRPC(RakNetKit::RPCParameters* call)
{
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager == nullptr)
        return;
    RakNetKit::BitStream stream;
    stream.WriteBits(call->input, call->numberOfBitsOfData, false);

    NetworkViewID viewID;
    viewID.Read(stream);
    uint8_t mode = 0;
    stream.ReadBits(&mode, 3, true);
    if (IsNetworkFullLogged())
    {
        const AddressText sender(call->sender);
        NetworkLogFull(nullptr, NetworkMessages::kReceivedRPCFormat, call->functionName, mode & 3, sender.c_str());
    }

    bool relayRequest = false;
    if ((mode & 3) == kRPCOnePlayer)
        stream.ReadBit(relayRequest);
    const uint32_t headerBits = stream.GetReadOffset();
    if (relayRequest)
    {
        int32_t target = -1;
        stream.Read(target);
        NetworkLogFull(nullptr, NetworkMessages::kRelayingRPCToPlayerFormat, call->functionName, target);
        // The same call for the target itself: its relay flag cleared, its arguments unchanged.
        RakNetKit::BitStream relayed;
        viewID.Write(relayed);
        relayed.WriteBits(&mode, 3, true);
        relayed.Write0();
        const uint32_t rest = stream.GetNumberOfUnreadBits();
        if (rest > 0)
        {
            dynamic_array<uint8_t> bits((rest + 7) / 8, static_cast<uint8_t>(0), kMemTempAlloc);
            stream.ReadBits(bits.data(), rest, false);
            relayed.WriteBits(bits.data(), rest, false);
        }
        manager->RelayRPCToPlayer(call->functionName, relayed, target);
        return;
    }

    NetworkView* view = manager->FindNetworkView(viewID);
    if (view == nullptr)
    {
        NetworkError(nullptr, NetworkMessages::kRPCViewMissingFormat, call->functionName, viewID.ToString().c_str());
        return;
    }
    if (!manager->IsReceivingEnabled(call->sender, view->GetGroup()))
    {
        NetworkInfo(nullptr, NetworkMessages::kRPCGroupDisabledFormat, call->functionName);
        return;
    }
    // The whole parameter stream goes on: the receivers read the header themselves.
    const int32_t viewInstanceID = view->GetInstanceID();
    const NetworkViewID id = view->GetViewID();
    stream.ResetReadPointer();
    manager->RelayRPC(call->functionName, mode, id, view->GetGroup(), call->remoteTimestamp, call->sender, stream);
    // Then every script of the view's game object that declares the method runs it.
    view = static_cast<NetworkView*>(Object::FindByInstanceID(viewInstanceID));
    GameObject* gameObject = view != nullptr ? view->GetGameObject() : nullptr;
    if (gameObject == nullptr)
        return;
    stream.SetReadOffset(headerBits);
    InvokeRPCOnGameObject(*gameObject, call->functionName, stream, call->sender, id, call->remoteTimestamp, view);
}

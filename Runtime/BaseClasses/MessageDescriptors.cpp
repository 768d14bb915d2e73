#include "Runtime/BaseClasses/MessageDescriptors.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <new>

constinit MessageDescriptor kOnTriggerEnter = {"OnTriggerEnter", nullptr, -1, &g_ColliderClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnTriggerExit = {"OnTriggerExit", nullptr, -1, &g_ColliderClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnTriggerStay = {"OnTriggerStay", nullptr, -1, &g_ColliderClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnCollisionEnter = {"OnCollisionEnter", nullptr, -1, &g_CollisionClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnCollisionExit = {"OnCollisionExit", nullptr, -1, &g_CollisionClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnCollisionStay = {"OnCollisionStay", nullptr, -1, &g_CollisionClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnCollisionEnter2D = {"OnCollisionEnter2D", nullptr, -1, &g_Collision2DClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnCollisionExit2D = {"OnCollisionExit2D", nullptr, -1, &g_Collision2DClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnCollisionStay2D = {"OnCollisionStay2D", nullptr, -1, &g_Collision2DClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnTriggerEnter2D = {"OnTriggerEnter2D", nullptr, -1, &g_Collider2DClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnTriggerExit2D = {"OnTriggerExit2D", nullptr, -1, &g_Collider2DClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnTriggerStay2D = {"OnTriggerStay2D", nullptr, -1, &g_Collider2DClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnJointBreak2D = {"OnJointBreak2D", nullptr, -1, &g_Joint2DClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnJointBreak = {"OnJointBreak", nullptr, -1, &g_FloatClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnTransformChanged = {"OnTransformChanged", nullptr, -1, &g_IntClassRecord, 0};
constinit MessageDescriptor kOnBeforeTransformParentChanged = {"OnBeforeTransformParentChanged", nullptr, -1, nullptr, kMessageSendToScripts};
constinit MessageDescriptor kOnTransformParentChanged = {"OnTransformParentChanged", nullptr, -1, nullptr, kMessageSendToScripts};
constinit MessageDescriptor kOnTransformChildrenChanged = {"OnTransformChildrenChanged", nullptr, -1, nullptr, kMessageSendToScripts};
constinit MessageDescriptor kOnParticleCollision = {"OnParticleCollision", nullptr, -1, &g_GameObjectClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnParticleTrigger = {"OnParticleTrigger", nullptr, -1, nullptr, kMessageSendToScripts};
constinit MessageDescriptor kOnDidModifyMeshValidity = {"OnDidModifyMeshValidity", nullptr, -1, nullptr, 0};
constinit MessageDescriptor kOnDidModifyMeshDelete = {"OnDidModifyMeshDelete", nullptr, -1, &g_MeshClassRecord, 0};
constinit MessageDescriptor kOnDidModifyMeshBounds = {"OnDidModifyMeshBounds", nullptr, -1, nullptr, 0};
constinit MessageDescriptor kOnDidModifyMesh = {"OnDidModifyMesh", nullptr, -1, nullptr, 0};
constinit MessageDescriptor kOnLayersChanged = {"OnLayersChanged", nullptr, -1, nullptr, 0};
constinit MessageDescriptor kOnDestroyedComponent = {"OnDestroyedComponent", nullptr, -1, nullptr, kMessageExcluded};
constinit MessageDescriptor kOnDidAddComponent = {"OnDidAddComponent", nullptr, -1, &g_ComponentClassRecord, 0};
constinit MessageDescriptor kOnDidRemoveComponent = {"OnDidRemoveComponent", nullptr, -1, &g_ComponentClassRecord, 0};
constinit MessageDescriptor kOnBecameVisible = {"OnBecameVisible", nullptr, -1, nullptr, kMessageSendToScripts};
constinit MessageDescriptor kOnBecameInvisible = {"OnBecameInvisible", nullptr, -1, nullptr, kMessageSendToScripts};
constinit MessageDescriptor kOnWillRenderObject = {"OnWillRenderObject", nullptr, -1, nullptr, kMessageSendToScripts | kMessageEnabledReceiversOnly};
constinit MessageDescriptor kOnPreCull = {"OnPreCull", nullptr, -1, nullptr, kMessageSendToScripts | kMessageEnabledReceiversOnly};
constinit MessageDescriptor kOnPostRender = {"OnPostRender", nullptr, -1, nullptr, kMessageSendToScripts | kMessageEnabledReceiversOnly};
constinit MessageDescriptor kOnPreRender = {"OnPreRender", nullptr, -1, nullptr, kMessageSendToScripts | kMessageEnabledReceiversOnly};
constinit MessageDescriptor kOnControllerColliderHit = {"OnControllerColliderHit", nullptr, -1, &g_MonoObjectClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnAnimatorMove = {"OnAnimatorMove", nullptr, -1, nullptr, kMessageSendToScripts | kMessageEnabledReceiversOnly};
constinit MessageDescriptor kOnAnimatorMoveBuiltin = {"OnAnimatorMoveBuiltin", nullptr, -1, &g_RootMotionDataClassRecord, 0};
constinit MessageDescriptor kOnAnimatorIK = {"OnAnimatorIK", nullptr, -1, &g_IntClassRecord, kMessageSendToScripts | kMessageEnabledReceiversOnly};
constinit MessageDescriptor kForceRecreateCollider = {"ForceRecreateCollider", nullptr, -1, nullptr, 0};
constinit MessageDescriptor kOnServerInitialized = {"OnServerInitialized", "NetworkPlayer", -1, &g_IntClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnPlayerConnected = {"OnPlayerConnected", "NetworkPlayer", -1, &g_IntClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnConnectedToServer = {"OnConnectedToServer", nullptr, -1, nullptr, kMessageSendToScripts};
constinit MessageDescriptor kOnPlayerDisconnected = {"OnPlayerDisconnected", "NetworkPlayer", -1, &g_IntClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnDisconnectedFromServer = {"OnDisconnectedFromServer", "NetworkDisconnection", -1, &g_IntClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnFailedToConnect = {"OnFailedToConnect", "NetworkConnectionError", -1, &g_IntClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnFailedToConnectToMasterServer = {"OnFailedToConnectToMasterServer", "NetworkConnectionError", -1, &g_IntClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnDisconnectedFromMasterServer = {"OnDisconnectedFromMasterServer", "NetworkDisconnection", -1, &g_IntClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnMasterServerEvent = {"OnMasterServerEvent", "MasterServerEvent", -1, &g_IntClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnLevelWasLoaded = {"OnLevelWasLoaded", nullptr, -1, &g_IntClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnApplicationPause = {"OnApplicationPause", nullptr, -1, &g_BoolClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnApplicationFocus = {"OnApplicationFocus", nullptr, -1, &g_BoolClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnApplicationQuit = {"OnApplicationQuit", nullptr, -1, nullptr, kMessageSendToScripts};
constinit MessageDescriptor kOnTerrainChanged = {"OnTerrainChanged", "TerrainChangedFlags", -1, &g_IntClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnDidModifyAnimatorController = {"OnDidModifyAnimatorController", nullptr, -1, nullptr, 0};
constinit MessageDescriptor kOnDidModifyMotion = {"OnDidModifyMotion", nullptr, -1, nullptr, 0};
constinit MessageDescriptor kOnDidDeleteMotion = {"OnDidDeleteMotion", nullptr, -1, nullptr, 0};
constinit MessageDescriptor kOnDidVelocityChange = {"OnDidVelocityChange", nullptr, -1, &g_Vector3fClassRecord, kMessageEnabledReceiversOnly};
constinit MessageDescriptor kOnDidModifyAvatar = {"OnDidModifyAvatar", nullptr, -1, nullptr, 0};
constinit MessageDescriptor kOnRectTransformRemoved = {"OnRectTransformRemoved", nullptr, -1, nullptr, kMessageSendToScripts};
constinit MessageDescriptor kOnDidModifyAudioMixer = {"OnDidModifyAudioMixer", nullptr, -1, nullptr, 0};
constinit MessageDescriptor kOnChangeAudioMixerFloat = {"OnChangeAudioMixerFloat", nullptr, -1, &g_AudioMixerLiveUpdateFloatClassRecord, 0};
constinit MessageDescriptor kOnChangeAudioMixerMute = {"OnChangeAudioMixerMute", nullptr, -1, &g_AudioMixerLiveUpdateBoolClassRecord, 0};
constinit MessageDescriptor kOnChangeAudioMixerSolo = {"OnChangeAudioMixerSolo", nullptr, -1, &g_AudioMixerLiveUpdateBoolClassRecord, 0};
constinit MessageDescriptor kOnChangeAudioMixerBypassGroupEffects = {"OnChangeAudioMixerBypassGroupEffects", nullptr, -1, &g_AudioMixerLiveUpdateBoolClassRecord, 0};
constinit MessageDescriptor kOnChangeAudioMixerBypassSingleEffect = {"OnChangeAudioMixerBypassSingleEffect", nullptr, -1, &g_AudioMixerLiveUpdateBoolClassRecord, 0};
constinit MessageDescriptor kOnRectTransformDimensionsChange = {"OnRectTransformDimensionsChange", nullptr, -1, nullptr, kMessageSendToScripts};
constinit MessageDescriptor kOnMovieEvent = {"OnMovieEvent", nullptr, -1, &g_IntClassRecord, kMessageSendToScripts};
constinit MessageDescriptor kOnCanvasGroupChanged = {"OnCanvasGroupChanged", nullptr, -1, nullptr, kMessageSendToScripts};
constinit MessageDescriptor kOnCanvasHierarchyChanged = {"OnCanvasHierarchyChanged", nullptr, -1, nullptr, kMessageSendToScripts};
constinit MessageDescriptor kOnSetPolygon2D = {"OnSetPolygon2D", nullptr, -1, &g_Polygon2DClassRecord, 0};
constinit MessageDescriptor kOnMeshFilterChanged = {"OnMeshFilterChanged", nullptr, -1, nullptr, 0};

namespace
{
// Declaration order is list order.
MessageDescriptor* const kMessageDescriptorsInDeclarationOrder[] = {
    &kOnTriggerEnter,
    &kOnTriggerExit,
    &kOnTriggerStay,
    &kOnCollisionEnter,
    &kOnCollisionExit,
    &kOnCollisionStay,
    &kOnCollisionEnter2D,
    &kOnCollisionExit2D,
    &kOnCollisionStay2D,
    &kOnTriggerEnter2D,
    &kOnTriggerExit2D,
    &kOnTriggerStay2D,
    &kOnJointBreak2D,
    &kOnJointBreak,
    &kOnTransformChanged,
    &kOnBeforeTransformParentChanged,
    &kOnTransformParentChanged,
    &kOnTransformChildrenChanged,
    &kOnParticleCollision,
    &kOnParticleTrigger,
    &kOnDidModifyMeshValidity,
    &kOnDidModifyMeshDelete,
    &kOnDidModifyMeshBounds,
    &kOnDidModifyMesh,
    &kOnLayersChanged,
    &kOnDestroyedComponent,
    &kOnDidAddComponent,
    &kOnDidRemoveComponent,
    &kOnBecameVisible,
    &kOnBecameInvisible,
    &kOnWillRenderObject,
    &kOnPreCull,
    &kOnPostRender,
    &kOnPreRender,
    &kOnControllerColliderHit,
    &kOnAnimatorMove,
    &kOnAnimatorMoveBuiltin,
    &kOnAnimatorIK,
    &kForceRecreateCollider,
    &kOnServerInitialized,
    &kOnPlayerConnected,
    &kOnConnectedToServer,
    &kOnPlayerDisconnected,
    &kOnDisconnectedFromServer,
    &kOnFailedToConnect,
    &kOnFailedToConnectToMasterServer,
    &kOnDisconnectedFromMasterServer,
    &kOnMasterServerEvent,
    &kOnLevelWasLoaded,
    &kOnApplicationPause,
    &kOnApplicationFocus,
    &kOnApplicationQuit,
    &kOnTerrainChanged,
    &kOnDidModifyAnimatorController,
    &kOnDidModifyMotion,
    &kOnDidDeleteMotion,
    &kOnDidVelocityChange,
    &kOnDidModifyAvatar,
    &kOnRectTransformRemoved,
    &kOnDidModifyAudioMixer,
    &kOnChangeAudioMixerFloat,
    &kOnChangeAudioMixerMute,
    &kOnChangeAudioMixerSolo,
    &kOnChangeAudioMixerBypassGroupEffects,
    &kOnChangeAudioMixerBypassSingleEffect,
    &kOnRectTransformDimensionsChange,
    &kOnMovieEvent,
    &kOnCanvasGroupChanged,
    &kOnCanvasHierarchyChanged,
    &kOnSetPolygon2D,
    &kOnMeshFilterChanged,
};
static_assert(sizeof(kMessageDescriptorsInDeclarationOrder) / sizeof(kMessageDescriptorsInDeclarationOrder[0]) ==
                  kDeclaredMessageCount,
              "every declared message is in the list");

MessageDescriptorList* g_MessageDescriptorList = nullptr;

void BuildMessageDescriptorList(void*)
{
    if (g_MessageDescriptorList == nullptr)
    {
        void* storage = ZANTH_MALLOC(kMemPermanent, sizeof(MessageDescriptorList));
        if (storage == nullptr)
            return;
        g_MessageDescriptorList = new (storage) MessageDescriptorList();
    }
    for (MessageDescriptor* descriptor : kMessageDescriptorsInDeclarationOrder)
        g_MessageDescriptorList->PushBack(descriptor);
}

void FreeMessageDescriptorList(void*)
{
    ZANTH_DELETE(g_MessageDescriptorList, kMemPermanent);
    g_MessageDescriptorList = nullptr;
}

RuntimeInitCleanupRegistrar g_MessageDescriptorListRegistrar(&BuildMessageDescriptorList, &FreeMessageDescriptorList, 0,
                                                             nullptr);
}

MessageDescriptorList::MessageDescriptorList() : m_Head{&m_Head, &m_Head, nullptr}, m_Size(0)
{
}

MessageDescriptorList::~MessageDescriptorList()
{
    Clear();
}

bool MessageDescriptorList::PushBack(MessageDescriptor* descriptor)
{
    void* storage = ZANTH_MALLOC(kMemPermanent, sizeof(MessageDescriptorListNode));
    if (storage == nullptr)
        return false;
    MessageDescriptorListNode* last = m_Head.previous;
    MessageDescriptorListNode* node = new (storage) MessageDescriptorListNode{last, &m_Head, descriptor};
    last->next = node;
    m_Head.previous = node;
    ++m_Size;
    return true;
}

void MessageDescriptorList::Clear()
{
    MessageDescriptorListNode* node = m_Head.next;
    while (node != &m_Head)
    {
        MessageDescriptorListNode* next = node->next;
        ZANTH_FREE(kMemPermanent, node);
        node = next;
    }
    m_Head.previous = &m_Head;
    m_Head.next = &m_Head;
    m_Size = 0;
}

const MessageDescriptorList* GetMessageDescriptorList()
{
    return g_MessageDescriptorList;
}

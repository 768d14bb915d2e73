#pragma once
// The message descriptors: every message that engine objects send to the components of a game
// object is declared here once, with its name, the type of its one parameter, the managed type
// that scripts see for it and its option flags. Senders pass the descriptor itself. The message
// table numbers the descriptors at engine initialisation and writes each number back.
//
// The list of all descriptors in declaration order exists from runtime initialisation to runtime
// cleanup. Main thread.

#include <cstdint>

struct ClassRecord;

enum MessageOptions : uint32_t
{
    kMessageSendToScripts = 1,         // scripts may implement it
    kMessageExcluded = 2,              // left out of the message table, keeps messageIndex -1
    kMessageEnabledReceiversOnly = 4,  // a disabled script behaviour does not receive it
};

struct MessageDescriptor
{
    const char* name;
    // The type scripts receive in place of the native parameter; null when it is the native one.
    const char* managedParameterTypeName;
    // -1 until the message table numbers the message.
    int32_t messageIndex;
    // Null when the message has no parameter.
    const ClassRecord* parameterType;
    uint32_t options;
};

struct MessageDescriptorListNode
{
    MessageDescriptorListNode* previous;
    MessageDescriptorListNode* next;
    MessageDescriptor* descriptor;
};

// A circular doubly linked list of descriptor pointers; nodes use the label Permanent.
class MessageDescriptorList
{
public:
    MessageDescriptorList();
    ~MessageDescriptorList();
    MessageDescriptorList(const MessageDescriptorList&) = delete;
    MessageDescriptorList& operator=(const MessageDescriptorList&) = delete;

    // False when the node could not be allocated; the list is then unchanged.
    bool PushBack(MessageDescriptor* descriptor);
    void Clear();

    // Walk with `for (node = First(); node != End(); node = node->next)`.
    const MessageDescriptorListNode* First() const { return m_Head.next; }
    const MessageDescriptorListNode* End() const { return &m_Head; }
    int Size() const { return m_Size; }

private:
    MessageDescriptorListNode m_Head;
    int m_Size;
};

// The list of every declared descriptor, or null outside runtime initialisation and cleanup.
const MessageDescriptorList* GetMessageDescriptorList();

enum { kDeclaredMessageCount = 71 };

extern MessageDescriptor kOnTriggerEnter;
extern MessageDescriptor kOnTriggerExit;
extern MessageDescriptor kOnTriggerStay;
extern MessageDescriptor kOnCollisionEnter;
extern MessageDescriptor kOnCollisionExit;
extern MessageDescriptor kOnCollisionStay;
extern MessageDescriptor kOnCollisionEnter2D;
extern MessageDescriptor kOnCollisionExit2D;
extern MessageDescriptor kOnCollisionStay2D;
extern MessageDescriptor kOnTriggerEnter2D;
extern MessageDescriptor kOnTriggerExit2D;
extern MessageDescriptor kOnTriggerStay2D;
extern MessageDescriptor kOnJointBreak2D;
extern MessageDescriptor kOnJointBreak;
extern MessageDescriptor kOnTransformChanged;
extern MessageDescriptor kOnBeforeTransformParentChanged;
extern MessageDescriptor kOnTransformParentChanged;
extern MessageDescriptor kOnTransformChildrenChanged;
extern MessageDescriptor kOnParticleCollision;
extern MessageDescriptor kOnParticleTrigger;
extern MessageDescriptor kOnDidModifyMeshValidity;
extern MessageDescriptor kOnDidModifyMeshDelete;
extern MessageDescriptor kOnDidModifyMeshBounds;
extern MessageDescriptor kOnDidModifyMesh;
extern MessageDescriptor kOnLayersChanged;
extern MessageDescriptor kOnDestroyedComponent;
extern MessageDescriptor kOnDidAddComponent;
extern MessageDescriptor kOnDidRemoveComponent;
extern MessageDescriptor kOnBecameVisible;
extern MessageDescriptor kOnBecameInvisible;
extern MessageDescriptor kOnWillRenderObject;
extern MessageDescriptor kOnPreCull;
extern MessageDescriptor kOnPostRender;
extern MessageDescriptor kOnPreRender;
extern MessageDescriptor kOnControllerColliderHit;
extern MessageDescriptor kOnAnimatorMove;
extern MessageDescriptor kOnAnimatorMoveBuiltin;
extern MessageDescriptor kOnAnimatorIK;
extern MessageDescriptor kForceRecreateCollider;
extern MessageDescriptor kOnServerInitialized;
extern MessageDescriptor kOnPlayerConnected;
extern MessageDescriptor kOnConnectedToServer;
extern MessageDescriptor kOnPlayerDisconnected;
extern MessageDescriptor kOnDisconnectedFromServer;
extern MessageDescriptor kOnFailedToConnect;
extern MessageDescriptor kOnFailedToConnectToMasterServer;
extern MessageDescriptor kOnDisconnectedFromMasterServer;
extern MessageDescriptor kOnMasterServerEvent;
extern MessageDescriptor kOnLevelWasLoaded;
extern MessageDescriptor kOnApplicationPause;
extern MessageDescriptor kOnApplicationFocus;
extern MessageDescriptor kOnApplicationQuit;
extern MessageDescriptor kOnTerrainChanged;
extern MessageDescriptor kOnDidModifyAnimatorController;
extern MessageDescriptor kOnDidModifyMotion;
extern MessageDescriptor kOnDidDeleteMotion;
extern MessageDescriptor kOnDidVelocityChange;
extern MessageDescriptor kOnDidModifyAvatar;
extern MessageDescriptor kOnRectTransformRemoved;
extern MessageDescriptor kOnDidModifyAudioMixer;
extern MessageDescriptor kOnChangeAudioMixerFloat;
extern MessageDescriptor kOnChangeAudioMixerMute;
extern MessageDescriptor kOnChangeAudioMixerSolo;
extern MessageDescriptor kOnChangeAudioMixerBypassGroupEffects;
extern MessageDescriptor kOnChangeAudioMixerBypassSingleEffect;
extern MessageDescriptor kOnRectTransformDimensionsChange;
extern MessageDescriptor kOnMovieEvent;
extern MessageDescriptor kOnCanvasGroupChanged;
extern MessageDescriptor kOnCanvasHierarchyChanged;
extern MessageDescriptor kOnSetPolygon2D;
extern MessageDescriptor kOnMeshFilterChanged;

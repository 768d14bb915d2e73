#pragma once
// LightProbeGroup (class 220): the component that marks a game object as a group of light probes.
// The probes themselves live in the scene's LightProbes asset; the player keeps only the list of
// enabled groups, which the real-time GI code walks. Main thread.

#include "Runtime/BaseClasses/Behaviour.h"

class LightProbeGroup;

// One link of the circular list of enabled groups; the head is a node of the same form.
struct LightProbeGroupNode
{
    LightProbeGroupNode* previous;
    LightProbeGroupNode* next;
    LightProbeGroup* owner;

    bool IsLinked() const { return next != nullptr; }
};

class LightProbeGroup : public Behaviour
{
public:
    LightProbeGroup(MemoryLabel label, ObjectCreationMode mode);
    ~LightProbeGroup() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();
    DECLARE_OBJECT_SERIALIZE();

    const LightProbeGroupNode& GetListNode() const { return m_ListNode; }

protected:
    // Unlinks first when linked, then appends at the tail.
    void AddToManager() override;
    // Unlinks and clears both links; an unlinked group is left alone.
    void RemoveFromManager() override;

private:
    LightProbeGroupNode m_ListNode;
};

// The sentinel head: walk its next links until they return to it; each node's owner is a group.
LightProbeGroupNode& GetLightProbeGroupList();

#pragma once
// Component: the base of everything attached to a game object (transforms, renderers, colliders,
// behaviours and the rest). It holds the link to its game object, takes its name from it, sends
// messages to its game object's components, checks after loading that its game object lists it,
// and adds the seven virtual operations through which the game object drives its components.
//
// Main thread: components are used on the thread that owns their game object.

#include "Runtime/BaseClasses/EditorExtension.h"

#include <cstdint>

class GameObject;
struct MessageData;
struct MessageDescriptor;

class Component : public EditorExtension
{
public:
    // Not attached to any game object.
    Component(MemoryLabel label, ObjectCreationMode mode);
    // No work of its own: the destruction rules take the component out of its game object's list
    // before it is destroyed.
    ~Component() override;
    // The factory of class "Component" (id 2).
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);

    // Does nothing; derived classes call it first from their own.
    void AfterLoad(int32_t mode) override;
    // A component whose game object does not list it is appended to that list, with an error.
    void CheckConsistency() override;
    const ClassRecord* GetClassRecord() const override;
    // The game object's name, or the class name while the component has no game object.
    const char* GetName() const override;
    // Renames the game object; nothing without one.
    void SetName(const char* name) override;

    // "m_GameObject": a reference to the game object (meta flags 0x41), left out under a copy in
    // memory (kTransferFlagCopyInMemory). A stored reference that does not resolve to a game object
    // reads as none.
    DECLARE_OBJECT_SERIALIZE();
    // The "m_GameObject" link under the remapper (RemapComponentGameObjectLink); derived classes run
    // it first in their own.
    void SerializeRemap(PPtrRemapper& transfer) override;

    // The seven operations the game object drives its components through.
    // The message groups this component wants; the game object keeps the OR of all of them.
    virtual uint32_t GetMessageInterest() const { return 0; }
    // Told the new combined mask of the game object when it changes.
    virtual void MessageInterestChanged(uint32_t combinedMask) { (void)combinedMask; }
    // Before the component, or its game object, is destroyed.
    virtual void WillDestroyComponent() {}
    // The game object stopped being active in the hierarchy (or the component alone is destroyed).
    virtual void Deactivate(int mode) { (void)mode; }
    // Whether the class has an enabled state at all.
    virtual bool SupportsEnabled() const { return false; }
    virtual bool GetEnabled() const { return true; }
    // Classes without an enabled state only warn.
    virtual void SetEnabled(bool enabled);

    GameObject* GetGameObject() const { return m_GameObject; }

    // Every component of the game object whose class handles the message receives it, this one
    // included; nothing without a game object.
    void DeliverMessageToGameObject(const MessageDescriptor& message, MessageData& data);
    // Takes the first pair holding this component out of the game object's list and clears the
    // link; no message, no interest update. Nothing when the game object does not list it.
    void RemoveFromGameObject();

protected:
    // Set by the game object when it lists the component, cleared when it removes it.
    GameObject* m_GameObject;

    friend class GameObject;
};

extern ClassRecord g_ComponentClassRecord;

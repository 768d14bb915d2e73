#pragma once
// Behaviour: the abstract component whose instances can be switched on and off with a stored flag
// and that take part in the per-frame update phases. A behaviour is effectively enabled when its own
// flag is set and its game object is active in the hierarchy; exactly the effectively enabled ones
// are registered with their update managers (BehaviourUpdateManager.h).
//
// Each derived class embeds one BehaviourListNode per phase it can join, owned by the behaviour,
// and registers the nodes in AddToManager and unregisters them in RemoveFromManager. Every class
// derived from Behaviour calls SetEnabledFlags from its own AfterLoad.
//
// Main thread only.

#include "Runtime/BaseClasses/BehaviourUpdateManager.h"
#include "Runtime/BaseClasses/Component.h"

#include <cstdint>

class Behaviour : public Component
{
public:
    // Enabled, not registered.
    Behaviour(MemoryLabel label, ObjectCreationMode mode);
    ~Behaviour() override;

    // The after-load of every behaviour: SetEnabledFlags.
    void AfterLoad(int32_t mode) override;
    const ClassRecord* GetClassRecord() const override;

    // Component's fields, then "m_Enabled" ("UInt8") and 4-byte alignment.
    DECLARE_OBJECT_SERIALIZE();
    // The flag holds no reference: only the game-object link is remapped.
    void SerializeRemap(PPtrRemapper& transfer) override;

    // Component's after-load with the mode, then the registration follows the effective state.
    void SetEnabledFlags(int32_t mode);
    // Deactivation of the game object or destruction of the component: leaves the managers.
    void Deactivate(int mode) override;
    // When registered: unregisters; else nothing.
    void RemoveFromManagerIfAdded(int mode);

    bool SupportsEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    // An equal value changes nothing; otherwise the flag is stored and the registration follows the
    // effective state.
    void SetEnabled(bool enabled) override;
    // True while registered with the manager(s).
    bool IsAddedToManager() const { return m_AddedToManager != 0; }

    // The phase operations the managers call; derived classes override the ones they join.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}

protected:
    // Each derived class registers and unregisters its own list nodes.
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

private:
    // Has a game object, which is active in the hierarchy, and the own flag is set.
    bool ComputeEffectiveEnabled() const;
    // Registers or unregisters when the effective state differs from the one last applied.
    void ApplyEffectiveEnabled();

    uint8_t m_Enabled;
    // The effective state last applied: set exactly while the nodes are registered.
    uint8_t m_AddedToManager;
};

extern ClassRecord g_BehaviourClassRecord;

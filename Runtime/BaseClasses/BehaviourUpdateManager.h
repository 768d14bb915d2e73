#pragma once
// The behaviour update managers: one per update phase (Update, FixedUpdate, LateUpdate) plus a
// fourth slot, held in four process-wide pointers. Each manager keeps the behaviours registered for
// its phase and calls them once per pass. The Behaviour class's initialisation callback makes them
// (with ZANTH_NEW under the label BaseObject) and its clean-up callback destroys them.
//
// Main thread only.

#include <cstdint>

class BehaviourUpdateManager
{
public:
    virtual ~BehaviourUpdateManager();
    // One pass over the registered behaviours.
    virtual void UpdateBehaviours() = 0;
};

enum BehaviourUpdateManagerSlot : int
{
    kUpdateBehaviourManagerSlot = 0,
    kFixedUpdateBehaviourManagerSlot = 1,
    kLateUpdateBehaviourManagerSlot = 2,
    kFourthBehaviourManagerSlot = 3,
    kBehaviourUpdateManagerSlotCount = 4,
};

// Null for an empty slot or a slot number outside 0 to 3.
BehaviourUpdateManager* GetBehaviourUpdateManager(int slot);
// Stores a manager made with ZANTH_NEW under the label BaseObject; slots outside 0 to 3 are ignored.
void SetBehaviourUpdateManager(int slot, BehaviourUpdateManager* manager);
BehaviourUpdateManager* GetUpdateBehaviourManager();
BehaviourUpdateManager* GetFixedUpdateBehaviourManager();
BehaviourUpdateManager* GetLateUpdateBehaviourManager();

// The Behaviour class's clean-up callback: destroys each existing manager through its virtual
// destructor, in slot order, and empties its slot.
void CleanupBehaviourClass();

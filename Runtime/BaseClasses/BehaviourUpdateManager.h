#pragma once
// The behaviour update managers: one per update phase (Update, FixedUpdate, LateUpdate) plus a
// fourth slot, held in four process-wide pointers. Each manager keeps the behaviours registered for
// its phase ordered by an integer execution order and calls them once per pass. The Behaviour
// class's initialisation callback makes the three phase managers (with ZANTH_NEW under the label
// BaseObject) and its clean-up callback destroys them.
//
// A pass is safe against the additions and removals its own calls make: every behaviour is called
// at most once per pass, one removed before its turn is not called, and one added (or re-added)
// during a pass is first called in the next pass, whatever its execution order. Behaviours of equal
// order run in the order in which they were added.
//
// Main thread only.

#include <cstdint>

class Behaviour;

// A behaviour's membership in one phase list. Unlinked: prev and next are null. The lists are
// circular with a sentinel head (a node without owner).
struct BehaviourListNode
{
    explicit BehaviourListNode(Behaviour* behaviour = nullptr) : prev(nullptr), next(nullptr), owner(behaviour) {}
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;

    bool IsLinked() const { return next != nullptr; }

    BehaviourListNode* prev;
    BehaviourListNode* next;
    Behaviour* owner;
};

class BehaviourUpdateManager
{
public:
    BehaviourUpdateManager();
    BehaviourUpdateManager(const BehaviourUpdateManager&) = delete;
    BehaviourUpdateManager& operator=(const BehaviourUpdateManager&) = delete;
    // Frees the list heads of every order and the map; the behaviours' nodes are not touched.
    virtual ~BehaviourUpdateManager();
    // One pass over the registered behaviours.
    virtual void UpdateBehaviours() = 0;

    // Appends the node at the end of the pending list of the order (the order's lists are made on
    // first use and kept); a node linked anywhere is unlinked first, so it is never in two lists.
    void AddBehaviour(BehaviourListNode& node, int executionOrder);
    // Unlinks the node from whichever list holds it; nothing for an unlinked node.
    static void RemoveBehaviour(BehaviourListNode& node);

protected:
    // The pass, calling the phase operation on each behaviour's owner.
    void RunPass(void (Behaviour::*phase)());

private:
    // The ordered map from execution order to the order's two list heads; kept out of this header,
    // which every behaviour class includes.
    struct OrderLists;

    OrderLists* m_Lists;
};

// The managers of the three phases: the same pass, each calling its own Behaviour operation.
class UpdateBehaviourManager final : public BehaviourUpdateManager
{
public:
    void UpdateBehaviours() override;
};

class FixedUpdateBehaviourManager final : public BehaviourUpdateManager
{
public:
    void UpdateBehaviours() override;
};

class LateUpdateBehaviourManager final : public BehaviourUpdateManager
{
public:
    void UpdateBehaviours() override;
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

// The Behaviour class's initialisation callback: makes the Update, FixedUpdate and LateUpdate
// managers, in that order, into slots that are empty.
void InitializeBehaviourClass();
// The Behaviour class's clean-up callback: destroys each existing manager through its virtual
// destructor, in slot order, and empties its slot.
void CleanupBehaviourClass();

#pragma once
// Control ids of one OnGUI owner (a script behaviour, or a GUI window): the ids its controls asked
// for, by hint, in request order, so that the same requests in the next event find the same ids,
// and the keyboard-focus bookkeeping of the key-down event running through it, which Tab cycling
// reads afterwards. Behaviours own one each (made on first use); the GUI module attaches it to the
// display state while that behaviour's OnGUI runs. Main thread only.

#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class ControlIDRegistry
{
public:
    enum CycleState : int
    {
        kSearchingKeyboardControl = 1,
        kFoundKeyboardControl = 2,
        kFoundNextFocusable = 3,
    };
    struct Entry
    {
        int hint;
        int id;
        bool focusable;
        Rectf rect;
    };
    // What a request sees of the display it runs on.
    struct RequestContext
    {
        int eventType;
        bool enabled;
        int keyboardControl;
        // The process-wide counter that new ids (and permanent ids) are taken from.
        int* nextPermanentID;
    };

    ControlIDRegistry();

    // At the start of every OnGUI call: matching restarts at the first entry and the focus
    // bookkeeping is cleared; the entries stay.
    void Reset();
    // The id for the next request with this hint (-1 while the event is used). A request that does
    // not find its hint from the current position on appends a new entry with a fresh id. `rect`,
    // when given, is stored with a focusable entry outside layout.
    // Inline, since an OnGUI asks for an id per control in every event.
    int GetControlID(int hint, int focusType, const RequestContext& context, const Rectf* rect);

    // Focus types 0 and 2 are not focusable; 1 and every other value are.
    static bool IsFocusable(int focusType) { return focusType != 0 && focusType != 2; }

    // The event types a request tells apart (those of InputEvent).
    enum : int
    {
        kEventKeyDown = 4,
        kEventLayout = 8,
        kEventUsed = 12,
    };

    int cycleState;
    int firstFocusable;
    int lastFocusable;
    int beforeFocused;
    int afterFocused;
    bool focusedHere;
    dynamic_array<Entry> entries;
    unsigned position;

private:
    int AppendEntry(int hint, bool focusable, int* nextPermanentID);
    void NoteFocusable(int id, int keyboardControl);
};

inline int ControlIDRegistry::GetControlID(int hint, int focusType, const RequestContext& context, const Rectf* rect)
{
    if (context.eventType == kEventUsed)
        return -1;
    const bool focusable = IsFocusable(focusType);

    int id = 0;
    const size_t count = entries.size();
    for (size_t i = position; i < count; ++i)
    {
        if (entries[i].hint != hint)
            continue;
        position = static_cast<unsigned>(i + 1);
        id = entries[i].id;
        break;
    }
    if (id == 0)
        id = AppendEntry(hint, focusable, context.nextPermanentID);

    if (context.eventType == kEventKeyDown && context.enabled && focusable)
        NoteFocusable(id, context.keyboardControl);

    if (rect != nullptr && context.eventType != kEventLayout && focusable)
        entries[position - 1].rect = *rect;
    return id;
}

inline void ControlIDRegistry::NoteFocusable(int id, int keyboardControl)
{
    if (cycleState == kSearchingKeyboardControl)
    {
        if (firstFocusable == -1)
            firstFocusable = id;
        if (id == keyboardControl)
        {
            cycleState = kFoundKeyboardControl;
            focusedHere = true;
        }
        else
            beforeFocused = id;
    }
    else if (cycleState == kFoundKeyboardControl)
    {
        afterFocused = id;
        cycleState = kFoundNextFocusable;
    }
    lastFocusable = id;
}

// The id that Tab moves the keyboard focus to, over the registries in the order they ran, from the
// bookkeeping of the key-down that asked: the neighbour inside the registry that met the keyboard
// control, else the first (forward) or last (backward) focusable id of the next registry that has
// one, wrapping; 0 when none has any.
int FindNextKeyboardControl(ControlIDRegistry* const* registries, int count, bool forward);

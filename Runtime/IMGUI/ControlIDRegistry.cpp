#include "Runtime/IMGUI/ControlIDRegistry.h"

#include "Runtime/Input/Events/InputEvent.h"

namespace
{
constexpr int kNone = -1;
static_assert(int(ControlIDRegistry::kEventKeyDown) == int(InputEvent::kKeyDown) &&
              int(ControlIDRegistry::kEventLayout) == int(InputEvent::kLayout) &&
              int(ControlIDRegistry::kEventUsed) == int(InputEvent::kUsed));
}

ControlIDRegistry::ControlIDRegistry()
    : cycleState(kSearchingKeyboardControl), firstFocusable(kNone), lastFocusable(kNone), beforeFocused(kNone),
      afterFocused(kNone), focusedHere(false), entries(kMemDynamicArray), position(0)
{
}

void ControlIDRegistry::Reset()
{
    position = 0;
    cycleState = kSearchingKeyboardControl;
    firstFocusable = lastFocusable = beforeFocused = afterFocused = kNone;
    focusedHere = false;
}

int ControlIDRegistry::AppendEntry(int hint, bool focusable, int* nextPermanentID)
{
    const int id = (*nextPermanentID)++;
    entries.push_back(Entry{hint, id, focusable, Rectf(-1.0f, -1.0f, -1.0f, -1.0f)});
    position = static_cast<unsigned>(entries.size());
    return id;
}

int FindNextKeyboardControl(ControlIDRegistry* const* registries, int count, bool forward)
{
    if (count <= 0)
        return 0;
    int focused = -1;
    for (int i = 0; i < count; ++i)
    {
        if (registries[i]->focusedHere)
        {
            focused = i;
            break;
        }
    }

    if (forward)
    {
        if (focused >= 0 && registries[focused]->afterFocused != kNone)
            return registries[focused]->afterFocused;
        const int start = focused >= 0 ? (focused + 1) % count : 0;
        for (int step = 0; step < count; ++step)
        {
            const ControlIDRegistry* registry = registries[(start + step) % count];
            if (registry->firstFocusable != kNone)
                return registry->firstFocusable;
        }
        return 0;
    }

    if (focused >= 0 && registries[focused]->beforeFocused != kNone)
        return registries[focused]->beforeFocused;
    // Backwards from the registry before the focused one, ending with the focused one itself.
    const int start = focused >= 0 ? (focused + count - 1) % count : count - 1;
    for (int step = 0; step < count; ++step)
    {
        const ControlIDRegistry* registry = registries[(start - step + count) % count];
        if (registry->lastFocusable != kNone)
            return registry->lastFocusable;
    }
    return 0;
}

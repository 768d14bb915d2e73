#include "Runtime/IMGUI/ControlIDRegistry.h"

#include "Runtime/Input/Events/InputEvent.h"

namespace
{
constexpr int kNone = -1;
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

int ControlIDRegistry::GetControlID(int hint, int focusType, const RequestContext& context, const Rectf* rect)
{
    if (context.eventType == InputEvent::kUsed)
        return -1;
    const bool focusable = IsFocusable(focusType);

    int id = 0;
    for (size_t i = position; i < entries.size(); ++i)
    {
        if (entries[i].hint != hint)
            continue;
        position = static_cast<unsigned>(i + 1);
        id = entries[i].id;
        break;
    }
    if (id == 0)
    {
        id = (*context.nextPermanentID)++;
        entries.push_back(Entry{hint, id, focusable, Rectf(-1.0f, -1.0f, -1.0f, -1.0f)});
        position = static_cast<unsigned>(entries.size());
    }

    if (context.eventType == InputEvent::kKeyDown && context.enabled && focusable)
    {
        if (cycleState == kSearchingKeyboardControl)
        {
            if (firstFocusable == kNone)
                firstFocusable = id;
            if (id == context.keyboardControl)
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

    if (rect != nullptr && context.eventType != InputEvent::kLayout && focusable)
        entries[position - 1].rect = *rect;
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

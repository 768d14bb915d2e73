#pragma once
// The intrusive links of the manager's lists: a list head is a link whose owner is null, and an
// element's link lives inside the element, so filing and unfiling never allocate. Unlinking an
// unlinked element does nothing.

struct Rigidbody2DListLink
{
    Rigidbody2DListLink* previous = nullptr;
    Rigidbody2DListLink* next = nullptr;
    void* owner = nullptr;

    bool IsLinked() const { return previous != nullptr; }
    // A head points at itself when empty.
    void MakeEmptyHead()
    {
        previous = this;
        next = this;
        owner = nullptr;
    }
    bool IsEmptyHead() const { return next == this; }
    void Unlink()
    {
        if (previous == nullptr)
            return;
        previous->next = next;
        next->previous = previous;
        previous = nullptr;
        next = nullptr;
    }
    // At the end of the list of head; an element in a list leaves it first.
    void LinkBefore(Rigidbody2DListLink& head)
    {
        Unlink();
        previous = head.previous;
        next = &head;
        head.previous->next = this;
        head.previous = this;
    }
};

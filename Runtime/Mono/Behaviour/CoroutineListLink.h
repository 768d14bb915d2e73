#pragma once
// The link of a behaviour's coroutine list: a circular doubly linked list with a head of its own.
// A link that is in no list points to itself both ways, so a head is empty exactly when it points
// to itself. Records insert themselves right after the head, so walking from the head's previous
// end visits the oldest record first.
//
// Main thread only, like the behaviours and coroutines that own the links.

struct CoroutineListLink
{
    CoroutineListLink() : prev(this), next(this) {}
    CoroutineListLink(const CoroutineListLink&) = delete;
    CoroutineListLink& operator=(const CoroutineListLink&) = delete;

    // For a record's link: true while it is in a list. For a head: true while the list has records.
    bool IsLinked() const { return next != this; }
    bool IsEmpty() const { return next == this; }

    // Takes this link out of any list first.
    void InsertAfter(CoroutineListLink& head)
    {
        Unlink();
        prev = &head;
        next = head.next;
        head.next->prev = this;
        head.next = this;
    }
    // Nothing for a link that is in no list.
    void Unlink()
    {
        prev->next = next;
        next->prev = prev;
        prev = this;
        next = this;
    }

    CoroutineListLink* prev;
    CoroutineListLink* next;
};

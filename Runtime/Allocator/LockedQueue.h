#pragma once
// A first-in first-out list of untyped items behind one mutex, for any number of threads. It
// starts with a dummy node, so that the head always has a node to stand on. Queue and nodes come
// from label 10 (`Thread`).

class Mutex;

class LockedQueue
{
public:
    // Null when the memory cannot be had.
    static LockedQueue* Create();
    // Frees the queue and every node still in it (the items themselves are the caller's).
    static void Destroy(LockedQueue* queue);

    // False when no node can be had for the item.
    bool Push(void* item);
    // False when the queue is empty.
    bool Pop(void** item);

private:
    struct Node;

    LockedQueue() : m_Head(nullptr), m_Tail(nullptr), m_Mutex(nullptr) {}
    ~LockedQueue() {}

    Node* m_Head;
    Node* m_Tail;
    Mutex* m_Mutex;
};

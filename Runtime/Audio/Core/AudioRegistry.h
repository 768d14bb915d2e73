#pragma once
// The audio manager's registries of enabled sound objects: intrusive, circular, doubly linked lists
// that allocate nothing. Every registrable object embeds a node (next, previous, owner); the head is
// a sentinel node whose next is the registry's first side (the latest registration) and whose
// previous is its last side (the earliest). Insertion goes to the first side and walks start from
// the last side, so a walk visits objects in the order they registered; registering a linked node
// first unlinks it, which moves the object to the latest place. Main thread; no lock.

template<class T>
struct AudioRegistryNode
{
    AudioRegistryNode* next = nullptr;
    AudioRegistryNode* previous = nullptr;
    T* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (next == nullptr)
            return;
        next->previous = previous;
        previous->next = next;
        next = nullptr;
        previous = nullptr;
    }
};

template<class T>
class AudioRegistry
{
public:
    AudioRegistry()
    {
        m_Head.next = &m_Head;
        m_Head.previous = &m_Head;
    }
    AudioRegistry(const AudioRegistry&) = delete;
    AudioRegistry& operator=(const AudioRegistry&) = delete;

    bool IsEmpty() const { return m_Head.next == &m_Head; }

    void Insert(AudioRegistryNode<T>& node)
    {
        node.Unlink();
        node.next = m_Head.next;
        node.previous = &m_Head;
        m_Head.next->previous = &node;
        m_Head.next = &node;
    }

    // The latest registration's owner, or null.
    T* First() const { return IsEmpty() ? nullptr : m_Head.next->owner; }

    // Calls visit(owner) from the earliest registration to the latest. The next node is taken
    // before each call, so the visited object may unregister itself.
    template<class Visit>
    void ForEach(Visit visit)
    {
        AudioRegistryNode<T>* node = m_Head.previous;
        while (node != &m_Head)
        {
            AudioRegistryNode<T>* following = node->previous;
            visit(*node->owner);
            node = following;
        }
    }

    // Clears every node's links without telling the owners.
    void Clear()
    {
        AudioRegistryNode<T>* node = m_Head.next;
        while (node != &m_Head)
        {
            AudioRegistryNode<T>* following = node->next;
            node->next = nullptr;
            node->previous = nullptr;
            node = following;
        }
        m_Head.next = &m_Head;
        m_Head.previous = &m_Head;
    }

private:
    AudioRegistryNode<T> m_Head;
};

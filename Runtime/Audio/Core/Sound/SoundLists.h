#pragma once
// The intrusive lists of the sound layer: circular and doubly linked, with a head of two pointers
// that points at itself when empty, and nodes of three pointers (previous, next, owner) embedded in
// the objects they list. A node is in a list exactly while its previous pointer is set. Nothing here
// allocates. Main thread, like the whole sound layer.

template<class T>
struct SoundListNode
{
    SoundListNode* previous = nullptr;
    SoundListNode* next = nullptr;
    T* owner = nullptr;

    explicit SoundListNode(T* nodeOwner = nullptr) : owner(nodeOwner) {}
    SoundListNode(const SoundListNode&) = delete;
    SoundListNode& operator=(const SoundListNode&) = delete;

    bool IsInList() const { return previous != nullptr; }
    // Joins the neighbours and clears both pointers; nothing for a node in no list.
    void Unlink()
    {
        if (previous == nullptr)
            return;
        previous->next = next;
        next->previous = previous;
        previous = nullptr;
        next = nullptr;
    }
};

template<class T>
class SoundList
{
public:
    SoundList()
    {
        m_Head.previous = &m_Head;
        m_Head.next = &m_Head;
    }
    SoundList(const SoundList&) = delete;
    SoundList& operator=(const SoundList&) = delete;

    bool IsEmpty() const { return m_Head.next == &m_Head; }
    // At the end; a node in some list leaves it first (so appending to its own list moves it last).
    void Append(SoundListNode<T>& node)
    {
        node.Unlink();
        node.previous = m_Head.previous;
        node.next = &m_Head;
        m_Head.previous->next = &node;
        m_Head.previous = &node;
    }
    // The first node's owner, or null.
    T* First() const { return IsEmpty() ? nullptr : m_Head.next->owner; }
    int Count() const
    {
        int count = 0;
        for (const SoundListNode<T>* node = m_Head.next; node != &m_Head; node = node->next)
            ++count;
        return count;
    }
    bool Contains(const SoundListNode<T>& wanted) const
    {
        for (const SoundListNode<T>* node = m_Head.next; node != &m_Head; node = node->next)
        {
            if (node == &wanted)
                return true;
        }
        return false;
    }

    // Calls visit(owner) in list order. The next node is read before each visit, so a visit may
    // unlink its own node.
    template<class Visit>
    void ForEach(Visit visit)
    {
        SoundListNode<T>* node = m_Head.next;
        while (node != &m_Head)
        {
            SoundListNode<T>* following = node->next;
            visit(*node->owner);
            node = following;
        }
    }

    template<class Visit>
    void ForEach(Visit visit) const
    {
        const SoundListNode<T>* node = m_Head.next;
        while (node != &m_Head)
        {
            const SoundListNode<T>* following = node->next;
            visit(static_cast<const T&>(*node->owner));
            node = following;
        }
    }

    // Unlinks every node without telling the owners.
    void UnlinkAll()
    {
        SoundListNode<T>* node = m_Head.next;
        while (node != &m_Head)
        {
            SoundListNode<T>* following = node->next;
            node->previous = nullptr;
            node->next = nullptr;
            node = following;
        }
        m_Head.previous = &m_Head;
        m_Head.next = &m_Head;
    }

private:
    SoundListNode<T> m_Head;
};

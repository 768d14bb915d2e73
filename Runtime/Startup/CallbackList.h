#pragma once
// A fixed list of up to 64 function pointers for one engine-wide moment: the owner of the moment
// walks the list, any subsystem registers into it. `Args` is the list's signature; an entry
// registered with user data is called with the user data first, then the same arguments.
//
// No lock. Lists are used on the main thread, except the log-message list (walked by whichever
// thread logs) and the loading-thread list: for those, an append publishes the entry before the
// count, so a walker on another thread sees either the old or the new count, never a half-written
// entry; unregistering from them must wait until no other thread walks them.

#include <cstdint>

// Logs the full-list error; out of line so that this header stays light.
void ReportCallbackListFull();

template<class... Args>
class CallbackList
{
public:
    typedef void (*Function)(Args...);
    typedef void (*FunctionWithUserData)(void* userData, Args...);
    enum { kMaxCallback = 64 };

    constexpr CallbackList() = default;

    void Register(Function function) { Append(reinterpret_cast<StoredFunction>(function), nullptr, 0); }
    void Register(FunctionWithUserData function, void* userData)
    {
        Append(reinterpret_cast<StoredFunction>(function), userData, 1);
    }

    // Removes the first entry of the function that has no user data or exactly the given one; the
    // entries behind it move down, keeping their order. Nothing happens without a match.
    void Unregister(Function function) { Remove(reinterpret_cast<StoredFunction>(function), nullptr); }
    void Unregister(FunctionWithUserData function, void* userData)
    {
        Remove(reinterpret_cast<StoredFunction>(function), userData);
    }
    bool IsRegistered(Function function) const { return Find(reinterpret_cast<StoredFunction>(function), nullptr) >= 0; }
    bool IsRegistered(FunctionWithUserData function, void* userData) const
    {
        return Find(reinterpret_cast<StoredFunction>(function), userData) >= 0;
    }

    // The count is read again before each call, so an entry that registers another one has it
    // called in the same walk. An entry stored without a function (plug-ins may register a null
    // callback) is skipped.
    void Invoke(Args... arguments) const
    {
        for (uint32_t i = 0; i < __atomic_load_n(&m_Count, __ATOMIC_ACQUIRE); ++i)
        {
            const Entry& entry = m_Entries[i];
            if (entry.function == nullptr)
                continue;
            if (entry.hasUserData)
                reinterpret_cast<FunctionWithUserData>(entry.function)(entry.userData, arguments...);
            else
                reinterpret_cast<Function>(entry.function)(arguments...);
        }
    }

    void Clear()
    {
        for (Entry& entry : m_Entries)
            entry = Entry();
        m_Count = 0;
    }

    uint32_t GetCount() const { return m_Count; }
    bool IsEmpty() const { return m_Count == 0; }

private:
    typedef void (*StoredFunction)();

    struct Entry
    {
        StoredFunction function = nullptr;
        void* userData = nullptr;
        uint8_t hasUserData = 0;
    };

    void Append(StoredFunction function, void* userData, uint8_t hasUserData)
    {
        if (m_Count >= kMaxCallback)
        {
            ReportCallbackListFull();
            return;
        }
        Entry& entry = m_Entries[m_Count];
        entry.function = function;
        entry.userData = userData;
        entry.hasUserData = hasUserData;
        __atomic_store_n(&m_Count, m_Count + 1, __ATOMIC_RELEASE);
    }

    int Find(StoredFunction function, void* userData) const
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            const Entry& entry = m_Entries[i];
            if (entry.function == function && (!entry.hasUserData || entry.userData == userData))
                return static_cast<int>(i);
        }
        return -1;
    }

    void Remove(StoredFunction function, void* userData)
    {
        int found = Find(function, userData);
        if (found < 0)
            return;
        for (uint32_t i = static_cast<uint32_t>(found); i + 1 < m_Count; ++i)
            m_Entries[i] = m_Entries[i + 1];
        m_Entries[m_Count - 1] = Entry();
        --m_Count;
    }

    Entry m_Entries[kMaxCallback];
    uint32_t m_Count = 0;
};

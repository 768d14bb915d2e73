#pragma once
// Counted references taken or dropped for a run of holders that mostly share one object, such as the
// render nodes of a fill in which every renderer draws one material. Atomic adds on one object from
// several threads pass its cache line between them at every holder; a run pays for one at its start
// and one at its end, and the count ends where the holders' own adds and drops would have left it.
//
// A take run adds the first holder's reference at once, so that while the run is open the object
// stays alive and reads as shared exactly when some holder holds it (an owner's "count == 1" test,
// the copy-on-write rule, answers as it would per holder); the later holders' references are added
// in one step when the run moves to another object or ends. A release run drops a run of references
// in one step; the step that reaches zero destroys the object, as the last single release would.
//
// A take run needs T::AddRef() and T::AddReferences(int), a release run T::ReleaseReferences(int).
// A run belongs to one thread and must end (Flush, or its destructor) before the holders are read
// elsewhere.

template<class T>
class CountedReferenceTakeRun
{
public:
    CountedReferenceTakeRun() = default;
    ~CountedReferenceTakeRun() { Flush(); }
    CountedReferenceTakeRun(const CountedReferenceTakeRun&) = delete;
    CountedReferenceTakeRun& operator=(const CountedReferenceTakeRun&) = delete;

    // One reference to object for a new holder; object is alive (its owner holds it) or null, which
    // takes nothing. Returns object.
    T* Take(T* object)
    {
        if (object == nullptr)
            return nullptr;
        if (object == m_Object)
        {
            ++m_Pending;
            return object;
        }
        Flush();
        object->AddRef();
        m_Object = object;
        return object;
    }

    // A holder lets go of a reference that Take gave it before the run ended. True when the run took
    // it back; false when the caller must release it as usual (another object, or the run's last
    // reference, after which the run starts afresh at its next take).
    bool Return(T* object)
    {
        if (object == nullptr || object != m_Object)
            return false;
        if (m_Pending > 0)
        {
            --m_Pending;
            return true;
        }
        m_Object = nullptr;
        return false;
    }

    // Adds the references of the holders after the first; the next take starts a new run.
    void Flush()
    {
        if (m_Pending > 0)
            m_Object->AddReferences(m_Pending);
        m_Object = nullptr;
        m_Pending = 0;
    }

private:
    T* m_Object = nullptr;
    // References the run's holders hold beyond the one added at its start.
    int m_Pending = 0;
};

template<class T>
class CountedReferenceReleaseRun
{
public:
    CountedReferenceReleaseRun() = default;
    ~CountedReferenceReleaseRun() { Flush(); }
    CountedReferenceReleaseRun(const CountedReferenceReleaseRun&) = delete;
    CountedReferenceReleaseRun& operator=(const CountedReferenceReleaseRun&) = delete;

    // One reference to drop (null drops nothing); dropped at once when the run moves to another
    // object, else with the run's others.
    void Release(T* object)
    {
        if (object == nullptr)
            return;
        if (object != m_Object)
        {
            Flush();
            m_Object = object;
        }
        ++m_Pending;
    }

    // Drops the run's references; the object may be destroyed.
    void Flush()
    {
        if (m_Pending > 0)
            m_Object->ReleaseReferences(m_Pending);
        m_Object = nullptr;
        m_Pending = 0;
    }

private:
    T* m_Object = nullptr;
    int m_Pending = 0;
};

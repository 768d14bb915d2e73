#pragma once
// Motion (class 207): the abstract base of the animation assets that can be played. Holders of a
// motion ask it how long one cycle lasts, how fast and how much its root turns, whether it loops,
// animates a humanoid or is meant for the legacy Animation component. A motion keeps the list of
// the objects that use it, so that a change or its destruction reaches each of them by message,
// last linked first. It stores nothing beyond its name.
//
// Main thread only: the user list and its messages take no lock.

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Vector3.h"

struct MessageDescriptor;

class Motion : public NamedObject
{
public:
    // An empty user list.
    Motion(MemoryLabel label, ObjectCreationMode mode);
    // Frees the user list's storage; the users were detached by PrepareForDestruction.
    ~Motion() override;
    // Detaches every user (both sides of each link go).
    void PrepareForDestruction() override;
    const ClassRecord* GetClassRecord() const override;

    // Seconds of one cycle.
    virtual float GetAverageDuration() = 0;
    virtual float GetAverageAngularSpeed() = 0;
    virtual Vector3f GetAverageSpeed() = 0;
    // The speed by which motions are compared.
    virtual float GetApparentSpeed() = 0;
    virtual bool IsHumanMotion() = 0;
    virtual bool IsLooping() = 0;
    virtual bool IsLegacy() = 0;
    // Links the user's own tracking record with this motion's user list; either side's removal
    // (the user's UnlinkMotionUser, the motion's destruction) removes the link from both.
    virtual void LinkUserList(TrackedComponentTarget& user);

    // Delivers the message (no parameter) to every user's component, last linked first; a user may
    // unlink itself while it handles the message.
    void NotifyUsers(const MessageDescriptor& message);

    TrackedComponentList& GetUserList() { return m_UserList; }

protected:
    TrackedComponentList m_UserList;
};

// Takes the user out of every motion's list it is linked into.
void UnlinkMotionUser(TrackedComponentTarget& user);

extern ClassRecord g_MotionClassRecord;

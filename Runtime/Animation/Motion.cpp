#include "Runtime/Animation/Motion.h"

#include "Runtime/BaseClasses/MessageTable.h"

constinit ClassRecord g_MotionClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                             kClassRecordUnnumbered, 0, false, false, false, false, false};

Motion::Motion(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

Motion::~Motion()
{
    m_UserList.Clear();
}

void Motion::PrepareForDestruction()
{
    m_UserList.Clear();
}

const ClassRecord* Motion::GetClassRecord() const
{
    return &g_MotionClassRecord;
}

void Motion::LinkUserList(TrackedComponentTarget& user)
{
    m_UserList.AddLink(user);
}

void Motion::NotifyUsers(const MessageDescriptor& message)
{
    MessageData data;
    m_UserList.SendMessage(message, data);
}

void UnlinkMotionUser(TrackedComponentTarget& user)
{
    // Each removal takes the back link out of the user's array, so the last one is always next.
    while (!user.backLinks.empty())
    {
        const TrackedBackLink link = user.backLinks.back();
        const size_t before = user.backLinks.size();
        link.list->RemoveAt(static_cast<size_t>(link.index));
        if (user.backLinks.size() == before)
            user.backLinks.pop_back();
    }
}

#include "Runtime/Animation/Animator/Avatar/Avatar.h"

#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Utilities/Crc32.h"

#include <algorithm>
#include <cstring>

constinit ClassRecord g_AvatarClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                             kClassRecordUnnumbered, 0, false, false, false, false, false};

uint32_t HashAndStoreName(AvatarTableOfStrings& table, std::string_view text)
{
    // Paths end at their first zero, as the stored texts do.
    const size_t length = std::min(text.size(), text.find('\0'));
    const uint32_t key = length == 0 ? 0u : Crc32Finish(Crc32Update(Crc32Init(), text.data(), length));
    const AvatarTableOfStrings::iterator at = table.lower_bound(key);
    if (at == table.end() || at->first != key)
        table.emplace_hint(at, key, LabelledString(text.data(), length));
    return key;
}

std::string FindNameByHash(const AvatarTableOfStrings& table, uint32_t key)
{
    const AvatarTableOfStrings::const_iterator found = table.find(key);
    if (found == table.end())
        return std::string();
    return std::string(found->second.data(), found->second.size());
}

Avatar::Avatar(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

Avatar::~Avatar()
{
    m_UserList.Clear();
    m_TOS.clear();
    m_Avatar = nullptr;
    m_Allocator.Release();
}

void Avatar::PrepareForDestruction()
{
    NotifyUsers(kOnDidModifyAvatar);
}

void Avatar::AfterLoad(int32_t mode)
{
    (void)mode;
    NotifyUsers(kOnDidModifyAvatar);
}

void Avatar::CheckConsistency()
{
    if (m_Avatar == nullptr || m_Avatar->m_Human.IsNull())
        return;
    const Human& human = *m_Avatar->m_Human;
    if (human.m_Skeleton.IsNull() || human.m_Skeleton->m_Count == 0)
        return;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    const uint32_t count = humanSkeleton.m_Count;
    if (m_Avatar->m_HumanSkeletonIndexCount == count)
        return;
    // The old array stays in its block: the allocator frees all of them together.
    int32_t* indices = static_cast<int32_t*>(m_Allocator.Allocate(sizeof(int32_t) * count, alignof(int32_t)));
    m_Avatar->m_HumanSkeletonIndexCount = count;
    m_Avatar->m_HumanSkeletonIndexArray.Set(indices);
    if (indices == nullptr)
        return;
    std::memset(indices, 0, sizeof(int32_t) * count);
    if (m_Avatar->m_AvatarSkeleton.IsNull())
    {
        for (uint32_t i = 0; i < count; ++i)
            indices[i] = -1;
        return;
    }
    BuildSkeletonNodeIndexMap(indices, humanSkeleton, *m_Avatar->m_AvatarSkeleton);
}

void Avatar::SerializeRemap(PPtrRemapper& transfer)
{
    transfer.SetTransferAllocator(&m_Allocator);
}

const ClassRecord* Avatar::GetClassRecord() const
{
    return &g_AvatarClassRecord;
}

void Avatar::NotifyUsers(const MessageDescriptor& message)
{
    MessageData data;
    m_UserList.SendMessage(message, data);
}

void RegisterAvatarClass(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_NamedObjectClassRecord, &ObjectFactory<Avatar>, "Avatar", "", 90,
                                              static_cast<int32_t>(sizeof(Avatar)), kClassRecordUnnumbered, 0, false,
                                              false, false, false, false, &g_AvatarClassRecord, nullptr, nullptr,
                                              nullptr});
}

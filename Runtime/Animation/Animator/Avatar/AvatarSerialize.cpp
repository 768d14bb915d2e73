#include "Runtime/Animation/Animator/Avatar/Avatar.h"

#include "Runtime/Animation/Animator/ClipBindings/AnimatorMessages.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/BlobTransfer.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/StdSerializeTraits.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

template<class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    constexpr bool kReading = TransferFunction::kIsReading;
    constexpr bool kWriting = TransferFunction::kIsWriting;
    constexpr bool kTypeTree = TransferFunction::kGeneratesTypeTree;

    transfer.SetTransferAllocator(&m_Allocator);
    transfer.Transfer(m_AvatarSize, "m_AvatarSize");
    if constexpr (kTypeTree)
    {
        AvatarConstant described;
        transfer.Transfer(described, "m_Avatar");
    }
    else if constexpr (kReading || kWriting)
    {
        if constexpr (kReading)
        {
            // A re-read builds a new constant; the old one's blocks stay until the avatar goes, so
            // nothing that still points into them reads freed memory before the users are told.
            m_Avatar = nullptr;
            // The stored size only guides the first block: a damaged one must not reserve more
            // than the stream could still hold.
            m_Allocator.Reserve(std::min<size_t>(m_AvatarSize, transfer.GetCachedReader().GetBytesRemaining()));
        }
        if (m_Avatar == nullptr)
            m_Avatar = NewBlobRecord<AvatarConstant>(&m_Allocator);
        if (m_Avatar != nullptr)
            transfer.Transfer(*m_Avatar, "m_Avatar");
        else
        {
            AvatarConstant dropped;
            transfer.Transfer(dropped, "m_Avatar");
        }
    }
    transfer.SetTransferAllocator(nullptr);
    transfer.Transfer(m_TOS, "m_TOS");

    if constexpr (kReading)
    {
        ++m_ConstantVersion;
        const char* fault = m_Avatar != nullptr ? ValidateAvatarConstant(*m_Avatar) : nullptr;
        if (fault != nullptr)
        {
            char message[1024];
            snprintf(message, sizeof(message), AnimatorMessages::kInvalidAvatarFormat, GetName(), fault);
            EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
            m_Avatar = nullptr;
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Avatar);

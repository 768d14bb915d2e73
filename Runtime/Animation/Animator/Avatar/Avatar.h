#pragma once
// Avatar (class 90): the asset that describes a character's skeleton to the Animator. It owns the
// runtime avatar constant (skeleton, poses, human part, index tables) in its own block allocator,
// and a table of strings that turns the CRC-32 path hashes the constant uses back into transform
// paths. The Animators that use an avatar link themselves into its user list; a reload or the
// avatar's destruction tells each of them "OnDidModifyAvatar", last linked first, so that they drop
// their bindings and detach.
//
// Main thread only: the user list, the table and the constant's index arrays take no lock.

#include "Runtime/Animation/ClipBlockAllocator.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/LabelledString.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class TypeRegistry;
struct AvatarConstant;
struct MessageDescriptor;

// CRC-32 of a transform path → the path.
typedef std::map<uint32_t, LabelledString> AvatarTableOfStrings;

// The CRC-32 of text, stored with its text unless the key is taken already (the first text kept
// under a key stays, even when a later one differs). The empty text gives 0.
uint32_t HashAndStoreName(AvatarTableOfStrings& table, std::string_view text);
// A copy of the text under key; empty when the key is absent.
std::string FindNameByHash(const AvatarTableOfStrings& table, uint32_t key);

class Avatar : public NamedObject
{
public:
    // No constant, an empty table, an allocator without blocks.
    Avatar(MemoryLabel label, ObjectCreationMode mode);
    // Frees the table and every block of the allocator (the constant with it); users still linked
    // are unlinked rather than left pointing at a freed list.
    ~Avatar() override;
    // Tells the users "OnDidModifyAvatar"; each of them detaches on it.
    void PrepareForDestruction() override;
    // Tells the users "OnDidModifyAvatar", whatever the mode.
    void AfterLoad(int32_t mode) override;
    // Rebuilds the human skeleton's index array into the avatar skeleton when its count is stale.
    void CheckConsistency() override;
    // The avatar holds no object references: the pass only hands the transfer the avatar's allocator.
    void SerializeRemap(PPtrRemapper& transfer) override;
    const ClassRecord* GetClassRecord() const override;

    // Stored form: the named-object fields, "m_AvatarSize", "m_Avatar" (the constant, read into
    // this avatar's allocator) and "m_TOS" (the path table, ascending keys; of two stored entries
    // of one key the first stays). A constant that fails validation once read is logged with the
    // avatar's name and dropped: the avatar then holds no data.
    DECLARE_OBJECT_SERIALIZE();

    // Delivers the message (no parameter) to every user's component, last linked first; a user may
    // unlink itself while it handles the message.
    void NotifyUsers(const MessageDescriptor& message);
    // Links the user's tracking record with this avatar's user list; UnlinkMotionUser-style removal
    // from either side takes the link out of both.
    void LinkUserList(TrackedComponentTarget& user) { m_UserList.AddLink(user); }
    TrackedComponentList& GetUserList() { return m_UserList; }

    // The constant and its byte size, as the stored-form reader or the avatar builder made them in
    // GetAllocator(); the previous one stays in the allocator's blocks until the avatar goes.
    void SetAvatarConstant(AvatarConstant* constant, uint32_t size)
    {
        m_Avatar = constant;
        m_AvatarSize = size;
        ++m_ConstantVersion;
    }
    AvatarConstant* GetAvatarConstant() const { return m_Avatar; }
    // Grows with every constant the avatar takes (set, rebuilt or read): a new constant may lie at
    // the old one's address, so whoever keeps derived data compares this instead.
    uint32_t GetConstantVersion() const { return m_ConstantVersion; }
    uint32_t GetAvatarConstantSize() const { return m_AvatarSize; }
    ClipBlockAllocator& GetAllocator() { return m_Allocator; }

    AvatarTableOfStrings& GetTableOfStrings() { return m_TOS; }
    const AvatarTableOfStrings& GetTableOfStrings() const { return m_TOS; }

private:
    ClipBlockAllocator m_Allocator;
    AvatarConstant* m_Avatar = nullptr;
    AvatarTableOfStrings m_TOS;
    uint32_t m_AvatarSize = 0;
    uint32_t m_ConstantVersion = 0;
    TrackedComponentList m_UserList;
};

// Registers Avatar below NamedObject; the module's class pass calls it after the Animator's slot.
void RegisterAvatarClass(TypeRegistry& registry);

extern ClassRecord g_AvatarClassRecord;

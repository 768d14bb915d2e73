// Writes the starting corpus of the avatar fuzzer into a folder: the human avatar the avatar
// builder makes (every body bone, a hand, handles, colliders) with its path table, and a generic one
// with a root-motion chain, each in the native and by-name kinds with its truncations and every
// 32-bit word in turn set to a huge and to a negative count; and the empty avatar.
// Usage: avatar-fuzz-seeds <folder>

#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Avatar/AvatarQueries.h"
#include "Runtime/Animation/ClipBlockAllocator.h"
#include "Runtime/Animation/Runtime/Constants/Testing/AvatarConstantFixtures.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Fuzz/FuzzSeedFiles.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"

namespace
{
std::vector<uint8_t> AvatarSeedStream(void (*build)(AvatarFixtures::SampleAvatar&))
{
    ClipBlockAllocator source;
    AvatarFixtures::SampleAvatar sample(source);
    build(sample);
    AvatarTableOfStrings table;
    HashAndStoreName(table, "");
    HashAndStoreName(table, "Hips");
    HashAndStoreName(table, "Hips/Spine/Chest");
    Avatar* avatar = ObjectFuzz::NewObject<Avatar>(g_AvatarClassRecord);
    avatar->SetName("Rig");
    std::vector<uint8_t> stream;
    if (AvatarSetAvatarConstant(*avatar, *sample.constant, table))
        stream = FuzzSeedFiles::StreamOf(*avatar);
    DestroyObjectNow(avatar);
    return stream;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: avatar-fuzz-seeds <folder>\n");
        return 2;
    }
    ObjectFuzz::StartUp(RegisterAvatarClass);
    BuildCrcTable();
    const std::string folder = argv[1];
    Avatar* avatar = ObjectFuzz::NewObject<Avatar>(g_AvatarClassRecord);
    const std::vector<uint8_t> empty = FuzzSeedFiles::StreamOf(*avatar);
    DestroyObjectNow(avatar);
    const std::vector<uint8_t> human = AvatarSeedStream(AvatarFixtures::BuildHumanSample);
    const std::vector<uint8_t> rootMotion = AvatarSeedStream(AvatarFixtures::BuildRootMotionSample);
    if (human.empty() || rootMotion.empty())
    {
        fprintf(stderr, "avatar-fuzz-seeds: the sample avatars could not be made\n");
        return 1;
    }
    bool ok = FuzzSeedFiles::WriteObjectSeeds("avatar-fuzz-seeds", folder, empty, human, "human-");
    ok = FuzzSeedFiles::WriteObjectSeeds("avatar-fuzz-seeds", folder, empty, rootMotion, "root-motion-") && ok;
    return ok ? 0 : 1;
}

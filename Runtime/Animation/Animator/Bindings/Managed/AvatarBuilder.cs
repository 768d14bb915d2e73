namespace ZanthEngine
{
    // Builds avatars from a game object's transform hierarchy at run time. A build that fails is
    // logged as an error and still returns its avatar, which is then not valid.
    public partial class AvatarBuilder
    {
        public static Avatar BuildHumanAvatar(GameObject go, HumanDescription humanDescription)
        {
            return INTERNAL_CALL_BuildHumanAvatarMono(go, ref humanDescription);
        }
    }
}

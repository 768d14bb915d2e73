using System.Collections.Generic;

namespace ZanthEngine
{
    // The list forms of the Animator's clip queries: the engine fills the caller's list in place and
    // keeps its array whenever it is long enough, so polling a layer every frame allocates nothing.
    public partial class Animator
    {
        public void GetCurrentAnimatorClipInfo(int layerIndex, List<AnimatorClipInfo> clips)
        {
            GetAnimatorClipInfoInternal(layerIndex, true, clips);
        }

        public void GetNextAnimatorClipInfo(int layerIndex, List<AnimatorClipInfo> clips)
        {
            GetAnimatorClipInfoInternal(layerIndex, false, clips);
        }
    }
}

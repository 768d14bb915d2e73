using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    // A legacy Animation component's playing record of one clip. The engine writes the state's
    // address into the first field and clears it when the state goes away.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationState
    {
#pragma warning disable 649
        internal IntPtr m_Ptr;
#pragma warning restore 649

        public void AddMixingTransform(Transform mix) { AddMixingTransform(mix, true); }
    }
}

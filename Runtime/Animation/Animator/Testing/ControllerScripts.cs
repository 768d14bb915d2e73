// Scripts of the controller binding tests: a controller's clips as a script reads them.
using System;
using ZanthEngine;

namespace ZanthTests
{
    public static class ControllerNatives
    {
        public static AnimationClip[] Clips(RuntimeAnimatorController controller)
        {
            return controller.animationClips;
        }

        // Whether two reads give two arrays; a raise as its type and message.
        public static string Fresh(RuntimeAnimatorController controller)
        {
            try
            {
                return ReferenceEquals(controller.animationClips, controller.animationClips) ? "shared" : "fresh";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }
    }
}

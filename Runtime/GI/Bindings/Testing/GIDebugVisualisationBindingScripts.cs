// Scripts that drive the GI debug view and answer in text; the native test arranges the scene
// mapping and checks the view's selection.
using ZanthEngine;
using ZanthEngineInternal;

namespace ZanthTests
{
    public static class GIDebugVisualisationCalls
    {
        static string State()
        {
            return GIDebugVisualisation.cycleMode + "," + GIDebugVisualisation.pauseCycleMode;
        }

        // Play, pause, play again and stop, with the two flags after each.
        public static string CycleModes()
        {
            string answer = State();
            GIDebugVisualisation.PlayCycleMode();
            answer += ";" + State();
            GIDebugVisualisation.PauseCycleMode();
            answer += ";" + State();
            GIDebugVisualisation.PlayCycleMode();
            answer += ";" + State();
            GIDebugVisualisation.StopCycleMode();
            return answer + ";" + State();
        }

        public static void Play() { GIDebugVisualisation.PlayCycleMode(); }
        public static void SkipInstances(int skip) { GIDebugVisualisation.CycleSkipInstances(skip); }
        public static void SkipSystems(int skip) { GIDebugVisualisation.CycleSkipSystems(skip); }
        public static void ResetInputs() { GIDebugVisualisation.ResetRuntimeInputTextures(); }

        // The type before any set, then after setting each value.
        public static string TexTypes()
        {
            string answer = GIDebugVisualisation.texType.ToString();
            foreach (int value in new int[] { 5, 11, -2 })
            {
                GIDebugVisualisation.texType = value;
                answer += "," + GIDebugVisualisation.texType;
            }
            return answer;
        }

        // The clamp of the indirect scale and the environment re-send through DynamicGI beside it.
        public static string DynamicGIClampAndEnvironment()
        {
            DynamicGI.indirectScale = 9.0f;
            DynamicGI.UpdateEnvironment();
            return DynamicGI.indirectScale.ToString();
        }
    }
}

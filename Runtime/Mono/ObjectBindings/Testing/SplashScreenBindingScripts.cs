// Scripts that drive the SplashScreen bindings; the native test installs services that record what
// reaches them.
using ZanthEngine.Rendering;

namespace ZanthTests
{
    public static class SplashScreenBindingScripts
    {
        public static bool BeginDrawAndAsk()
        {
            SplashScreen.Begin();
            SplashScreen.Draw();
            return SplashScreen.isFinished;
        }
    }
}

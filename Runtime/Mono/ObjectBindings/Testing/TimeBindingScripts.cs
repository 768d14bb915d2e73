// Scripts that drive the Time bindings. Each method checks what it can see from managed code and
// throws on the first difference; the native test sets up the clock and checks the log.
using System;
using ZanthEngine;

namespace ZanthTests
{
    public static class TimeBindingChecks
    {
        static void Expect(bool condition, string what)
        {
            if (!condition)
                throw new Exception(what);
        }

        static void ExpectValue(float actual, float expected, string what)
        {
            Expect(actual == expected, what + ": expected " + expected.ToString("R") + ", got " + actual.ToString("R"));
        }

        public static void FixedDeltaTimeIsClampedAndRaisesTheMaximumDeltaTime()
        {
            float[] given = { 0.0f, -3.0f, 0.00005f, 0.05f, 10.0f, 50.0f };
            float[] stored = { 0.0001f, 0.0001f, 0.0001f, 0.05f, 10.0f, 10.0f };
            for (int i = 0; i < given.Length; ++i)
            {
                Time.set_fixedDeltaTime(given[i]);
                ExpectValue(Time.get_fixedDeltaTime(), stored[i], "fixed delta time " + given[i].ToString("R"));
                Expect(Time.get_maximumDeltaTime() >= stored[i], "the maximum delta time is at least the fixed one");
            }
            ExpectValue(Time.get_maximumDeltaTime(), 10.0f, "maximum raised to 10");
        }

        public static void MaximumDeltaTimesBelowTheFixedDeltaTimeStoreIt()
        {
            Time.set_fixedDeltaTime(0.1f);
            Time.set_maximumDeltaTime(0.05f);
            ExpectValue(Time.get_maximumDeltaTime(), 0.1f, "maximum below fixed");
            Time.set_maximumDeltaTime(0.5f);
            ExpectValue(Time.get_maximumDeltaTime(), 0.5f, "maximum above fixed");
            Time.set_maximumParticleDeltaTime(0.01f);
            ExpectValue(Time.get_maximumParticleDeltaTime(), 0.1f, "particle maximum below fixed");
            Time.set_maximumParticleDeltaTime(0.25f);
            ExpectValue(Time.get_maximumParticleDeltaTime(), 0.25f, "particle maximum above fixed");
        }

        // Two refusals: the native test expects the error twice.
        public static void TimeScaleOutsideZeroToHundredIsRefused()
        {
            Time.set_timeScale(100.0f);
            ExpectValue(Time.get_timeScale(), 100.0f, "scale 100 accepted");
            Time.set_timeScale(100.5f);
            ExpectValue(Time.get_timeScale(), 100.0f, "scale 100.5 refused");
            Time.set_timeScale(0.0f);
            ExpectValue(Time.get_timeScale(), 0.0f, "scale 0 accepted");
            Time.set_timeScale(-0.1f);
            ExpectValue(Time.get_timeScale(), 0.0f, "scale -0.1 refused");
            Time.set_timeScale(2.5f);
            ExpectValue(Time.get_timeScale(), 2.5f, "scale 2.5 accepted");
        }

        public static void CaptureFramerateIsStoredUnchecked()
        {
            foreach (int rate in new int[] { 0, 60, -7, int.MaxValue })
            {
                Time.set_captureFramerate(rate);
                Expect(Time.get_captureFramerate() == rate, "capture frame rate " + rate + " read back as " + Time.get_captureFramerate());
            }
        }

        // Every quantity in the order the native test lists them.
        public static float[] ReadClock()
        {
            return new float[] {
                Time.get_time(), Time.get_timeSinceLevelLoad(), Time.get_deltaTime(), Time.get_smoothDeltaTime(),
                Time.get_fixedTime(), Time.get_fixedDeltaTime(), Time.get_maximumDeltaTime(),
                Time.get_maximumParticleDeltaTime(), Time.get_timeScale(), Time.get_unscaledTime(),
                Time.get_unscaledDeltaTime(), Time.get_realtimeSinceStartup(), Time.get_frameCount(),
                Time.get_renderedFrameCount(), Time.get_captureFramerate() };
        }

        public static void SettersWithoutAClockDoNothing()
        {
            Time.set_fixedDeltaTime(1.0f);
            Time.set_maximumDeltaTime(2.0f);
            Time.set_maximumParticleDeltaTime(2.0f);
            Time.set_timeScale(3.0f);
            Time.set_captureFramerate(30);
            ExpectValue(Time.get_fixedDeltaTime(), 0.0f, "no fixed delta time");
            ExpectValue(Time.get_timeScale(), 0.0f, "no time scale");
        }

        public static void UnscaledTimeHoldsWithinAFrameWhileRealTimeAdvances()
        {
            float unscaled = Time.get_unscaledTime();
            float real = Time.get_realtimeSinceStartup();
            Expect(Time.get_unscaledTime() == unscaled, "unscaled time holds within a frame");
            Expect(Time.get_realtimeSinceStartup() > real, "real time advances between two reads");
        }
    }
}

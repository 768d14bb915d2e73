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

        // The short forms of SmoothDampAngle step by the frame's delta time, without and with a
        // speed limit (which a step of a frame from 350 towards 10 reaches).
        public static void SmoothDampAngleStepsByTheFramesDeltaTime()
        {
            float dt = Time.deltaTime;
            Expect(dt > 0f, "a frame of game time: " + dt);
            float shortVelocity = 0f;
            float longVelocity = 0f;
            float free = Mathf.SmoothDampAngle(350f, 10f, ref shortVelocity, 0.3f);
            ExpectValue(free, Mathf.SmoothDampAngle(350f, 10f, ref longVelocity, 0.3f, Mathf.Infinity, dt), "without a limit");
            ExpectValue(shortVelocity, longVelocity, "its velocity");
            Expect(free > 350f, "it moves up towards 370: " + free);
            shortVelocity = 0f;
            longVelocity = 0f;
            float limited = Mathf.SmoothDampAngle(350f, 10f, ref shortVelocity, 0.3f, 2f);
            ExpectValue(limited, Mathf.SmoothDampAngle(350f, 10f, ref longVelocity, 0.3f, 2f, dt), "with a limit");
            ExpectValue(shortVelocity, longVelocity, "its velocity");
            Expect(limited > 350f && limited < free, "the limit holds it back: " + limited + " against " + free);
        }

        public static void FixedDeltaTimeIsClampedAndRaisesTheMaximumDeltaTime()
        {
            float[] given = { 0.0f, -3.0f, 0.00005f, 0.05f, 10.0f, 50.0f };
            float[] stored = { 0.0001f, 0.0001f, 0.0001f, 0.05f, 10.0f, 10.0f };
            for (int i = 0; i < given.Length; ++i)
            {
                Time.fixedDeltaTime = given[i];
                ExpectValue(Time.fixedDeltaTime, stored[i], "fixed delta time " + given[i].ToString("R"));
                Expect(Time.maximumDeltaTime >= stored[i], "the maximum delta time is at least the fixed one");
            }
            ExpectValue(Time.maximumDeltaTime, 10.0f, "maximum raised to 10");
        }

        public static void MaximumDeltaTimesBelowTheFixedDeltaTimeStoreIt()
        {
            Time.fixedDeltaTime = 0.1f;
            Time.maximumDeltaTime = 0.05f;
            ExpectValue(Time.maximumDeltaTime, 0.1f, "maximum below fixed");
            Time.maximumDeltaTime = 0.5f;
            ExpectValue(Time.maximumDeltaTime, 0.5f, "maximum above fixed");
            Time.maximumParticleDeltaTime = 0.01f;
            ExpectValue(Time.maximumParticleDeltaTime, 0.1f, "particle maximum below fixed");
            Time.maximumParticleDeltaTime = 0.25f;
            ExpectValue(Time.maximumParticleDeltaTime, 0.25f, "particle maximum above fixed");
        }

        // Two refusals: the native test expects the error twice.
        public static void TimeScaleOutsideZeroToHundredIsRefused()
        {
            Time.timeScale = 100.0f;
            ExpectValue(Time.timeScale, 100.0f, "scale 100 accepted");
            Time.timeScale = 100.5f;
            ExpectValue(Time.timeScale, 100.0f, "scale 100.5 refused");
            Time.timeScale = 0.0f;
            ExpectValue(Time.timeScale, 0.0f, "scale 0 accepted");
            Time.timeScale = -0.1f;
            ExpectValue(Time.timeScale, 0.0f, "scale -0.1 refused");
            Time.timeScale = 2.5f;
            ExpectValue(Time.timeScale, 2.5f, "scale 2.5 accepted");
        }

        public static void CaptureFramerateIsStoredUnchecked()
        {
            foreach (int rate in new int[] { 0, 60, -7, int.MaxValue })
            {
                Time.captureFramerate = rate;
                Expect(Time.captureFramerate == rate, "capture frame rate " + rate + " read back as " + Time.captureFramerate);
            }
        }

        // Every quantity in the order the native test lists them.
        public static float[] ReadClock()
        {
            return new float[] {
                Time.time, Time.timeSinceLevelLoad, Time.deltaTime, Time.smoothDeltaTime,
                Time.fixedTime, Time.fixedDeltaTime, Time.maximumDeltaTime,
                Time.maximumParticleDeltaTime, Time.timeScale, Time.unscaledTime,
                Time.unscaledDeltaTime, Time.realtimeSinceStartup, Time.frameCount,
                Time.renderedFrameCount, Time.captureFramerate };
        }

        public static void SettersWithoutAClockDoNothing()
        {
            Time.fixedDeltaTime = 1.0f;
            Time.maximumDeltaTime = 2.0f;
            Time.maximumParticleDeltaTime = 2.0f;
            Time.timeScale = 3.0f;
            Time.captureFramerate = 30;
            ExpectValue(Time.fixedDeltaTime, 0.0f, "no fixed delta time");
            ExpectValue(Time.timeScale, 0.0f, "no time scale");
        }

        public static void UnscaledTimeHoldsWithinAFrameWhileRealTimeAdvances()
        {
            float unscaled = Time.unscaledTime;
            float real = Time.realtimeSinceStartup;
            Expect(Time.unscaledTime == unscaled, "unscaled time holds within a frame");
            Expect(Time.realtimeSinceStartup > real, "real time advances between two reads");
        }
    }
}

// The float helpers scripts call every frame, in plain managed code over System.Math; the powers of
// two, half floats, colour-space curves and noise call native code (MathBindings.cs).
using System;

namespace ZanthEngine
{
    public sealed partial class Mathf
    {
        public const float PI = 3.14159274f;
        public const float Infinity = float.PositiveInfinity;
        public const float NegativeInfinity = float.NegativeInfinity;
        public const float Deg2Rad = PI * 2f / 360f;
        public const float Rad2Deg = 1f / Deg2Rad;
        // The smallest positive float (a subnormal): a difference below it is no difference at all.
        public static readonly float Epsilon = float.Epsilon;

        public static float Sin(float f) { return (float)Math.Sin(f); }
        public static float Cos(float f) { return (float)Math.Cos(f); }
        public static float Tan(float f) { return (float)Math.Tan(f); }
        public static float Asin(float f) { return (float)Math.Asin(f); }
        public static float Acos(float f) { return (float)Math.Acos(f); }
        public static float Atan(float f) { return (float)Math.Atan(f); }
        public static float Atan2(float y, float x) { return (float)Math.Atan2(y, x); }
        public static float Sqrt(float f) { return (float)Math.Sqrt(f); }
        public static float Abs(float f) { return Math.Abs(f); }
        public static int Abs(int value) { return Math.Abs(value); }
        public static float Pow(float f, float p) { return (float)Math.Pow(f, p); }
        public static float Exp(float power) { return (float)Math.Exp(power); }
        public static float Log(float f, float p) { return (float)Math.Log(f, p); }
        public static float Log(float f) { return (float)Math.Log(f); }
        public static float Log10(float f) { return (float)Math.Log10(f); }
        public static float Ceil(float f) { return (float)Math.Ceiling(f); }
        public static float Floor(float f) { return (float)Math.Floor(f); }
        // Halves round to the even neighbour, as System.Math rounds: 2.5 gives 2, 3.5 gives 4.
        public static float Round(float f) { return (float)Math.Round(f); }
        public static int CeilToInt(float f) { return (int)Math.Ceiling(f); }
        public static int FloorToInt(float f) { return (int)Math.Floor(f); }
        public static int RoundToInt(float f) { return (int)Math.Round(f); }

        // 1 for zero and for every positive value, -1 below zero.
        public static float Sign(float f) { return f >= 0f ? 1f : -1f; }

        public static float Min(float a, float b) { return a < b ? a : b; }
        public static int Min(int a, int b) { return a < b ? a : b; }
        public static float Max(float a, float b) { return a > b ? a : b; }
        public static int Max(int a, int b) { return a > b ? a : b; }

        // An empty list gives 0.
        public static float Min(params float[] values)
        {
            if (values.Length == 0)
                return 0f;
            float result = values[0];
            for (int i = 1; i < values.Length; ++i)
                if (values[i] < result)
                    result = values[i];
            return result;
        }

        public static int Min(params int[] values)
        {
            if (values.Length == 0)
                return 0;
            int result = values[0];
            for (int i = 1; i < values.Length; ++i)
                if (values[i] < result)
                    result = values[i];
            return result;
        }

        public static float Max(params float[] values)
        {
            if (values.Length == 0)
                return 0f;
            float result = values[0];
            for (int i = 1; i < values.Length; ++i)
                if (values[i] > result)
                    result = values[i];
            return result;
        }

        public static int Max(params int[] values)
        {
            if (values.Length == 0)
                return 0;
            int result = values[0];
            for (int i = 1; i < values.Length; ++i)
                if (values[i] > result)
                    result = values[i];
            return result;
        }

        // Below min gives min, above max gives max (min wins when the two are swapped).
        public static float Clamp(float value, float min, float max)
        {
            if (value < min)
                return min;
            if (value > max)
                return max;
            return value;
        }

        public static int Clamp(int value, int min, int max)
        {
            if (value < min)
                return min;
            if (value > max)
                return max;
            return value;
        }

        public static float Clamp01(float value)
        {
            return Clamp(value, 0f, 1f);
        }

        // t is clamped to 0..1; LerpUnclamped extrapolates.
        public static float Lerp(float a, float b, float t)
        {
            return a + (b - a) * Clamp01(t);
        }

        public static float LerpUnclamped(float a, float b, float t)
        {
            return a + (b - a) * t;
        }

        // Where value lies between a and b, clamped to 0..1; 0 when a and b are the same.
        public static float InverseLerp(float a, float b, float value)
        {
            if (a == b)
                return 0f;
            return Clamp01((value - a) / (b - a));
        }

        // At most maxDelta closer, never past the target; a negative maxDelta moves away.
        public static float MoveTowards(float current, float target, float maxDelta)
        {
            if (Math.Abs(target - current) <= maxDelta)
                return target;
            return current + Sign(target - current) * maxDelta;
        }

        // Hermite 3t² - 2t³ between from and to, t clamped to 0..1.
        public static float SmoothStep(float from, float to, float t)
        {
            t = Clamp01(t);
            t = -2f * t * t * t + 3f * t * t;
            return to * t + from * (1f - t);
        }

        // t wrapped into 0..length: 0 <= result <= length, also for a negative t.
        public static float Repeat(float t, float length)
        {
            return Clamp(t - Floor(t / length) * length, 0f, length);
        }

        // Up from 0 to length and back down again, for any t (negative ones mirror the positive).
        public static float PingPong(float t, float length)
        {
            t = Repeat(t, length * 2f);
            return length - Abs(t - length);
        }

        // The shortest signed turn in degrees from current to target, in -180..180.
        public static float DeltaAngle(float current, float target)
        {
            float delta = Repeat(target - current, 360f);
            if (delta > 180f)
                delta -= 360f;
            return delta;
        }

        // Angles in degrees go the shorter way round: from current by the DeltaAngle to target.
        // LerpAngle clamps t to 0..1 and may answer outside 0..360 (350 to 10 at 0.5 is 360).
        public static float LerpAngle(float a, float b, float t)
        {
            return a + DeltaAngle(a, b) * Clamp01(t);
        }

        // At most maxDelta degrees the shorter way; within maxDelta it lands on target as given.
        public static float MoveTowardsAngle(float current, float target, float maxDelta)
        {
            float delta = DeltaAngle(current, target);
            if (-maxDelta < delta && delta < maxDelta)
                return target;
            return MoveTowards(current, current + delta, maxDelta);
        }

        public static float SmoothDampAngle(float current, float target, ref float currentVelocity, float smoothTime)
        {
            return SmoothDampAngle(current, target, ref currentVelocity, smoothTime, Infinity, Time.deltaTime);
        }

        public static float SmoothDampAngle(float current, float target, ref float currentVelocity, float smoothTime, float maxSpeed)
        {
            return SmoothDampAngle(current, target, ref currentVelocity, smoothTime, maxSpeed, Time.deltaTime);
        }

        // SmoothDamp towards the target's nearest turn, so that 350 eases to 10 through 360.
        public static float SmoothDampAngle(float current, float target, ref float currentVelocity, float smoothTime,
                                            float maxSpeed, float deltaTime)
        {
            return SmoothDamp(current, current + DeltaAngle(current, target), ref currentVelocity, smoothTime, maxSpeed, deltaTime);
        }

        // Equal within a millionth of the larger magnitude, or within eight of the smallest floats.
        public static bool Approximately(float a, float b)
        {
            return Abs(b - a) < Max(0.000001f * Max(Abs(a), Abs(b)), Epsilon * 8f);
        }

        public static float SmoothDamp(float current, float target, ref float currentVelocity, float smoothTime)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, Infinity, Time.deltaTime);
        }

        public static float SmoothDamp(float current, float target, ref float currentVelocity, float smoothTime, float maxSpeed)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, maxSpeed, Time.deltaTime);
        }

        // A critically damped spring (damping ratio 1, angular frequency 2 / smoothTime), stepped with
        // the exponential's rational approximation 1 / (1 + x + 0.48x² + 0.235x³): from rest it is
        // within 1 % of the target after 3.5 smooth times. The distance it pulls across is clamped
        // to maxSpeed × smoothTime, so the speed tends to maxSpeed and stays below it; a step that
        // would pass the target stops on it with no speed left. smoothTime is at least 0.0001.
        public static float SmoothDamp(float current, float target, ref float currentVelocity, float smoothTime, float maxSpeed,
                                       float deltaTime)
        {
            smoothTime = Max(0.0001f, smoothTime);
            float omega = 2f / smoothTime;
            float x = omega * deltaTime;
            float decay = 1f / (1f + x + 0.48f * x * x + 0.235f * x * x * x);
            float change = current - target;
            float originalTarget = target;
            float maxChange = maxSpeed * smoothTime;
            change = Clamp(change, -maxChange, maxChange);
            target = current - change;
            float temp = (currentVelocity + omega * change) * deltaTime;
            currentVelocity = (currentVelocity - omega * temp) * decay;
            float output = target + (change + temp) * decay;
            if (originalTarget - current > 0f == output > originalTarget)
            {
                output = originalTarget;
                currentVelocity = 0f;
            }
            return output;
        }
    }
}

// What scripts read and set of the 2D effectors: each call answers one line of text.
using System;
using ZanthEngine;

namespace ZanthTests
{
    public static class Effector2DCalls
    {
        static string F(float value) { return Rigidbody2DCalls.F(value); }

        public static string Design(Effector2D effector)
        {
            return effector.requiresCollider + " " + effector.designedForTrigger + " " + effector.designedForNonTrigger;
        }

        public static string Mask(Effector2D effector, float raw)
        {
            effector.useColliderMask = Rigidbody2DCalls.B((byte)raw);
            effector.colliderMask = 5;
            return Rigidbody2DCalls.Raw(effector.useColliderMask) + " " + effector.colliderMask;
        }

        public static string Surface(SurfaceEffector2D surface, float raw)
        {
            bool value = Rigidbody2DCalls.B((byte)raw);
            surface.speed = -2000000;
            surface.speedVariation = 2000000;
            surface.forceScale = 2;
            string text = F(surface.speed) + " " + F(surface.speedVariation) + " " + F(surface.forceScale);
            surface.forceScale = -1;
            surface.useContactForce = value;
            surface.useFriction = value;
            surface.useBounce = value;
            return text + " " + F(surface.forceScale) + " " + Rigidbody2DCalls.Raw(surface.useContactForce) + " " +
                   Rigidbody2DCalls.Raw(surface.useFriction) + " " + Rigidbody2DCalls.Raw(surface.useBounce);
        }

        public static string Setters(AreaEffector2D area, BuoyancyEffector2D buoyancy, PointEffector2D point,
                                     PlatformEffector2D platform)
        {
            area.forceTarget = (EffectorSelection2D)7;
            buoyancy.flowVariation = 2000000;
            point.forceMode = (EffectorForceMode2D)9;
            platform.rotationalOffset = 400;
            return "set";
        }

        public static string AfterDestroy(Effector2D effector, AreaEffector2D area, BuoyancyEffector2D buoyancy,
                                          PointEffector2D point, PlatformEffector2D platform, SurfaceEffector2D surface)
        {
            Func<object>[] members = {
                () => effector.useColliderMask, () => { effector.useColliderMask = true; return null; },
                () => effector.colliderMask, () => { effector.colliderMask = 1; return null; }, () => effector.requiresCollider,
                () => effector.designedForTrigger, () => effector.designedForNonTrigger,
                () => { area.forceTarget = EffectorSelection2D.Collider; return null; },
                () => { buoyancy.flowVariation = 1; return null; },
                () => { point.forceMode = EffectorForceMode2D.InverseLinear; return null; },
                () => { platform.rotationalOffset = 1; return null; },
                () => surface.speed, () => { surface.speed = 1; return null; }, () => surface.speedVariation,
                () => { surface.speedVariation = 1; return null; }, () => surface.forceScale,
                () => { surface.forceScale = 1; return null; }, () => surface.useContactForce,
                () => { surface.useContactForce = true; return null; }, () => surface.useFriction,
                () => { surface.useFriction = true; return null; }, () => surface.useBounce,
                () => { surface.useBounce = true; return null; },
            };
            return members.Length + " " + Rigidbody2DCalls.DescribeRaises(members);
        }

        // The force and contact kinds' values out of range, then read back.
        public static string Area(AreaEffector2D area)
        {
            area.forceAngle = 400;
            string first = F(area.forceAngle);
            area.forceAngle = -720;
            area.useGlobalAngle = Rigidbody2DCalls.B(2);
            area.forceMagnitude = 2000000;
            area.forceVariation = -10;
            area.drag = -1;
            area.angularDrag = 10000000;
            area.forceTarget = (EffectorSelection2D)7;
            return first + " " + F(area.forceAngle) + " " + Rigidbody2DCalls.Raw(area.useGlobalAngle) + " " +
                   F(area.forceMagnitude) + " " + F(area.forceVariation) + " " + F(area.drag) + " " + F(area.angularDrag) +
                   " " + (int)area.forceTarget;
        }

        public static string Buoyancy(BuoyancyEffector2D buoyancy)
        {
            buoyancy.surfaceLevel = -2000000;
            buoyancy.density = -3;
            buoyancy.linearDrag = 2000000;
            buoyancy.angularDrag = 0.25f;
            buoyancy.flowAngle = 360;
            buoyancy.flowMagnitude = -5;
            buoyancy.flowVariation = 3;
            return F(buoyancy.surfaceLevel) + " " + F(buoyancy.density) + " " + F(buoyancy.linearDrag) + " " +
                   F(buoyancy.angularDrag) + " " + F(buoyancy.flowAngle) + " " + F(buoyancy.flowMagnitude) + " " +
                   F(buoyancy.flowVariation);
        }

        public static string Point(PointEffector2D point)
        {
            point.forceMagnitude = -2000000;
            point.forceVariation = 5000000;
            point.distanceScale = 0;
            point.drag = -1;
            point.angularDrag = float.PositiveInfinity;
            point.forceSource = (EffectorSelection2D)5;
            point.forceTarget = (EffectorSelection2D)(-1);
            point.forceMode = EffectorForceMode2D.InverseSquared;
            return F(point.forceMagnitude) + " " + F(point.forceVariation) + " " + F(point.distanceScale) + " " +
                   F(point.drag) + " " + F(point.angularDrag) + " " + (int)point.forceSource + " " + (int)point.forceTarget +
                   " " + point.forceMode;
        }

        public static string Platform(PlatformEffector2D platform, float raw)
        {
            bool value = Rigidbody2DCalls.B((byte)raw);
            platform.useOneWay = value;
            platform.useOneWayGrouping = value;
            platform.useSideFriction = value;
            platform.useSideBounce = value;
            platform.surfaceArc = 400;
            platform.sideArc = -1;
            platform.rotationalOffset = -30;
            return Rigidbody2DCalls.Raw(platform.useOneWay) + " " + Rigidbody2DCalls.Raw(platform.useOneWayGrouping) + " " +
                   Rigidbody2DCalls.Raw(platform.useSideFriction) + " " + Rigidbody2DCalls.Raw(platform.useSideBounce) + " " +
                   F(platform.surfaceArc) + " " + F(platform.sideArc) + " " + F(platform.rotationalOffset);
        }

        // The density set again to the value it holds, or the surface level moved.
        public static string SameDensity(BuoyancyEffector2D buoyancy)
        {
            buoyancy.density = buoyancy.density;
            return F(buoyancy.density);
        }

        public static string SurfaceLevel(BuoyancyEffector2D buoyancy, float level)
        {
            buoyancy.surfaceLevel = level;
            return F(buoyancy.surfaceLevel);
        }

        public static string SurfaceArc(PlatformEffector2D platform, float arc)
        {
            platform.surfaceArc = arc;
            return F(platform.surfaceArc);
        }
    }
}

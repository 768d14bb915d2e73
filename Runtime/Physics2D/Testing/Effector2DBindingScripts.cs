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
    }
}

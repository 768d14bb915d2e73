// What scripts read and set of the 2D settings and collision switches: each call answers one line.
using ZanthEngine;

namespace ZanthTests
{
    public static class Physics2DSettingsCalls
    {
        static string F(float value) { return Rigidbody2DCalls.F(value); }

        // Values outside their ranges, then what each reads back, in the order set.
        public static string RoundTrip()
        {
            Physics2D.velocityIterations = 0;
            Physics2D.positionIterations = -3;
            Physics2D.minPenetrationForPenalty = 5;
            Physics2D.maxRotationSpeed = 180;
            Physics2D.maxTranslationSpeed = 0;
            Physics2D.maxAngularCorrection = 8;
            Physics2D.timeToSleep = 2000000;
            Physics2D.contactArrowScale = 0.05f;
            Physics2D.gravity = Rigidbody2DCalls.V2(1, -2);
            Physics2D.queriesHitTriggers = Rigidbody2DCalls.B(2);
            Physics2D.changeStopsCallbacks = Rigidbody2DCalls.B(255);
            Physics2D.showColliderAABB = true;
            Color color;
            color.r = 0.1f;
            color.g = 0.2f;
            color.b = 0.3f;
            color.a = 0.4f;
            Physics2D.colliderAABBColor = color;
            Color back = Physics2D.colliderAABBColor;
            return Physics2D.velocityIterations + " " + Physics2D.positionIterations + " " +
                   F(Physics2D.minPenetrationForPenalty) + " " + F(Physics2D.maxRotationSpeed) + " " +
                   F(Physics2D.maxTranslationSpeed) + " " + F(Physics2D.maxAngularCorrection) + " " +
                   F(Physics2D.timeToSleep) + " " + F(Physics2D.contactArrowScale) + " " +
                   Rigidbody2DCalls.V(Physics2D.gravity) + " " + Rigidbody2DCalls.Raw(Physics2D.queriesHitTriggers) + " " +
                   Rigidbody2DCalls.Raw(Physics2D.changeStopsCallbacks) + " " + Physics2D.showColliderAABB + " " +
                   F(back.r) + " " + F(back.g) + " " + F(back.b) + " " + F(back.a);
        }

        public static string LayerMasks()
        {
            Physics2D.SetLayerCollisionMask(4, 0);
            return Physics2D.GetIgnoreLayerCollision(4, 9) + " " + Physics2D.GetIgnoreLayerCollision(9, 4) + " " +
                   Physics2D.GetLayerCollisionMask(4) + " " + Physics2D.GetLayerCollisionMask(9);
        }

        // Each layer binding with a layer outside 0..31: what the getters answer.
        public static string BadLayers()
        {
            Physics2D.IgnoreLayerCollision(3, 32, true);
            Physics2D.SetLayerCollisionMask(-1, 0);
            return Physics2D.GetIgnoreLayerCollision(40, 1) + " " + Physics2D.GetLayerCollisionMask(-1);
        }

        public static string IgnoreLayers(float layerA, float layerB, float ignore)
        {
            Physics2D.IgnoreLayerCollision((int)layerA, (int)layerB, ignore != 0);
            return Physics2D.GetIgnoreLayerCollision((int)layerA, (int)layerB) + " " +
                   Physics2D.GetIgnoreLayerCollision((int)layerB, (int)layerA);
        }

        // Ignoring the pair a, b, then asking with the colliders swapped and with no collider.
        public static string IgnorePair(Collider2D a, Collider2D b, float ignore)
        {
            Physics2D.IgnoreCollision(a, b, ignore != 0);
            return Physics2D.GetIgnoreCollision(b, a) + " " + Physics2D.GetIgnoreCollision(a, b) + " " +
                   Physics2D.GetIgnoreCollision(null, a) + " " + Physics2D.GetIgnoreCollision(a, a);
        }

        public static string Touching(Collider2D a, Collider2D b, float layerMask)
        {
            return Physics2D.IsTouching(a, b) + " " + Physics2D.IsTouching(b, a) + " " + Physics2D.IsTouching(a, a) + " " +
                   Physics2D.IsTouching(null, a) + " " + Physics2D.IsTouchingLayers(a, (int)layerMask) + " " +
                   Physics2D.IsTouchingLayers(null, -1);
        }
    }
}

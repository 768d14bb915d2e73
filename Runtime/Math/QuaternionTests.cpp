#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

TEST(Quaternion, ProductAppliesTheRightFactorFirst)
{
    // 90 degrees about x, then 90 degrees about y, written out with the Hamilton product by hand:
    // qy * qx = (s, 0, 0, c) applied first, result (c*s, s*c, -s*s, c*c) for s = c = sqrt(1/2).
    const float s = 0.70710678f;
    const Quaternionf qx(s, 0.0f, 0.0f, s);
    const Quaternionf qy(0.0f, s, 0.0f, s);
    const Quaternionf product = qy * qx;
    EXPECT_FLOAT_EQ(product.x, s * s);
    EXPECT_FLOAT_EQ(product.y, s * s);
    EXPECT_FLOAT_EQ(product.z, -s * s);
    EXPECT_FLOAT_EQ(product.w, s * s);

    const Quaternionf reversed = qx * qy;
    EXPECT_FLOAT_EQ(reversed.z, s * s);
}

TEST(Quaternion, ConjugateInvertsAUnitQuaternion)
{
    const Quaternionf q = Normalize(Quaternionf(0.3f, -0.5f, 0.1f, 0.8f));
    const Quaternionf identity = q * Conjugate(q);
    EXPECT_TRUE(CompareApproximately(identity, Quaternionf::kIdentity, 1e-6f));
    EXPECT_EQ(Conjugate(q).w, q.w);
    EXPECT_EQ(Conjugate(q).x, -q.x);
}

TEST(Quaternion, NormalizeSafeFallsBackToIdentityBelowEpsilon)
{
    EXPECT_EQ(QuaternionNormalizeSafe(Quaternionf(0.0f, 0.0f, 0.0f, 0.000009f)), Quaternionf::kIdentity);
    EXPECT_EQ(QuaternionNormalizeSafe(Quaternionf(0.0f, 0.0f, 0.0f, 0.0f)), Quaternionf::kIdentity);
    EXPECT_EQ(QuaternionNormalizeSafe(Quaternionf(0.0f, 0.0f, 0.0f, 2.0f)), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(QuaternionNormalizeSafe(Quaternionf(0.0f, 3.0f, 0.0f, 4.0f)), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));
    // Just above the threshold the value is divided, not replaced.
    const Quaternionf tiny = QuaternionNormalizeSafe(Quaternionf(0.0f, 0.0f, -0.00002f, 0.0f));
    EXPECT_EQ(tiny, Quaternionf(0.0f, 0.0f, -1.0f, 0.0f));
}

TEST(Quaternion, Multiply3ReturnsAndStoresTheLeftToRightProduct)
{
    const Quaternionf c = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    Quaternionf out(9.0f, 9.0f, 9.0f, 9.0f);
    const Quaternionf result = QuaternionMultiply3(Quaternionf::kIdentity, Quaternionf::kIdentity, c, out);
    EXPECT_EQ(result, c);
    EXPECT_EQ(out, c);

    const Quaternionf a = Normalize(Quaternionf(0.5f, 0.0f, 0.0f, 0.5f));
    const Quaternionf b = Normalize(Quaternionf(0.0f, 0.4f, 0.0f, 0.6f));
    EXPECT_EQ(QuaternionMultiply3(a, b, c, out), (a * b) * c);
}

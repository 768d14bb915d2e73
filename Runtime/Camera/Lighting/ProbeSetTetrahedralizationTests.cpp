#include "Runtime/Camera/Lighting/ProbeSetTetrahedralization.h"

#include <gtest/gtest.h>

TEST(ProbeSetTetrahedralization, ClearFreesOwnedStorageLetsGoOfWrappedStorageAndKeepsLabels)
{
    ProbeSetTetrahedralization set;
    set.m_Tetrahedra.set_memory_label(kMemGI);
    set.m_HullRays.set_memory_label(kMemRenderer);
    set.m_Tetrahedra.resize_uninitialized(3);
    // A wrapped buffer on the stack: freeing it would be caught by the sanitizer build.
    Vector3f wrapped[2] = {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}};
    set.m_HullRays.assign_external(wrapped, 2, 2);
    ASSERT_FALSE(set.m_HullRays.owns_data());

    for (int pass = 0; pass < 2; ++pass)
    {
        set.Clear();
        EXPECT_TRUE(set.m_Tetrahedra.empty());
        EXPECT_EQ(set.m_Tetrahedra.data(), nullptr);
        EXPECT_EQ(set.m_Tetrahedra.capacity(), 0u);
        EXPECT_EQ(set.m_HullRays.data(), nullptr);
        EXPECT_EQ(set.m_HullRays.capacity(), 0u);
        EXPECT_TRUE(set.m_HullRays.owns_data());
        EXPECT_EQ(set.m_Tetrahedra.get_memory_label(), kMemGI);
        EXPECT_EQ(set.m_HullRays.get_memory_label(), kMemRenderer);
    }
    EXPECT_EQ(wrapped[1].y, 5.0f);

    // The kept labels serve the next fill.
    set.m_HullRays.push_back(Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(set.m_HullRays.get_memory_label(), kMemRenderer);
    EXPECT_TRUE(set.m_HullRays.owns_data());
}

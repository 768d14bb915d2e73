#pragma once
// Test support for the test environments' own tests: environments that note, in one list, the
// order in which GoogleTest set them up.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testenvironmentsfixtures
{
inline std::vector<std::string>& SetUpOrder()
{
    static std::vector<std::string> order;
    return order;
}

class NotingEnvironment : public testing::Environment
{
public:
    explicit NotingEnvironment(const char* name) : m_Name(name) {}
    void SetUp() override { SetUpOrder().push_back(m_Name); }

private:
    std::string m_Name;
};

inline void AddFirstNotingEnvironment()
{
    testing::AddGlobalTestEnvironment(new NotingEnvironment("first"));
}
inline void AddSecondNotingEnvironment()
{
    testing::AddGlobalTestEnvironment(new NotingEnvironment("second"));
}
} // namespace testenvironmentsfixtures

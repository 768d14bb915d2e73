#include "Tools/Testing/TestEnvironments.h"

#include "Tools/Testing/TestListAdditions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <typeinfo>

// GoogleTest's registration functions under their linker names. The test main's libraries link
// every test program with --wrap for both (Tools/Testing/CMakeLists.txt), so that each call lands
// in the wrapper below, which notes what registers before the main starts and passes the call on.
// Both are plain member functions: the object comes first, as in the wrappers' parameters.
testing::Environment* RealAddEnvironment(testing::UnitTest* unitTest, testing::Environment* environment) __asm__(
    "__real__ZN7testing8UnitTest14AddEnvironmentEPNS_11EnvironmentE");
void RealAppendListener(testing::TestEventListeners* listeners, testing::TestEventListener* listener) __asm__(
    "__real__ZN7testing18TestEventListeners6AppendEPNS_17TestEventListenerE");
testing::Environment* WrappedAddEnvironment(testing::UnitTest* unitTest, testing::Environment* environment) __asm__(
    "__wrap__ZN7testing8UnitTest14AddEnvironmentEPNS_11EnvironmentE");
void WrappedAppendListener(testing::TestEventListeners* listeners, testing::TestEventListener* listener) __asm__(
    "__wrap__ZN7testing18TestEventListeners6AppendEPNS_17TestEventListenerE");

namespace
{
struct FileEnvironment
{
    testenvironments::EnvironmentFactory make;
    const char* file;
};

bool g_Started = false;

// Function statics: registrations and declarations come from other files' static initialisation.
std::vector<std::string>& EarlyRegistrations()
{
    static std::vector<std::string> registrations;
    return registrations;
}

std::vector<FileEnvironment>& FileEnvironments()
{
    static std::vector<FileEnvironment> environments;
    return environments;
}

std::string TypeName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    free(demangled);
    return name;
}

bool EndsWith(const char* text, const char* end)
{
    const size_t length = strlen(text);
    const size_t endLength = strlen(end);
    return length >= endLength && strcmp(text + length - endLength, end) == 0;
}
} // namespace

testing::Environment* WrappedAddEnvironment(testing::UnitTest* unitTest, testing::Environment* environment)
{
    if (!g_Started && environment != nullptr)
        EarlyRegistrations().push_back("environment " + TypeName(typeid(*environment)));
    return RealAddEnvironment(unitTest, environment);
}

void WrappedAppendListener(testing::TestEventListeners* listeners, testing::TestEventListener* listener)
{
    // GoogleTest appends its own printers (and report writers) as it starts: the linker wraps its
    // calls too.
    if (!g_Started && listener != nullptr)
    {
        const std::string type = TypeName(typeid(*listener));
        if (type.rfind("testing::", 0) != 0)
            EarlyRegistrations().push_back("listener " + type);
    }
    RealAppendListener(listeners, listener);
}

namespace testenvironments
{
bool DeclareFileEnvironment(EnvironmentFactory make, const char* file)
{
    FileEnvironments().push_back({make, file});
    return true;
}

bool RegisterTestEnvironments(std::vector<std::string>& refusals)
{
    refusals.clear();
    for (const std::string& registration : EarlyRegistrations())
        refusals.push_back(registration + " was registered before the test program started");
    for (const FileEnvironment& environment : FileEnvironments())
    {
        if (!EndsWith(environment.file, ".cpp"))
            refusals.push_back(std::string("a test environment was declared in ") + environment.file +
                               ", which is not a test file");
    }
    for (const std::string& addition : EarlyListAdditions())
        refusals.push_back(addition + " before the test program started");
    g_Started = true;
    ListAdditionsStarted() = true;
    if (!refusals.empty())
        return false;
    RegisterProgramTestEnvironments();
    for (const FileEnvironment& environment : FileEnvironments())
        testing::AddGlobalTestEnvironment(environment.make());
    return true;
}
} // namespace testenvironments

#pragma once
// The binding rows of one binding manifest as the generator names them: "<Namespace>.<Class>::<method>"
// in registration order (".ctor" for a constructor), and whether the managed member is static. A
// binding test reads its area's manifest here instead of keeping a copy of the order, so that a
// row added to the manifest is expected by the test at once. An unreadable manifest fails the test
// and yields no rows.

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

struct BindingManifestRow
{
    std::string name;
    bool isStatic = false;
};

inline std::vector<BindingManifestRow> ReadBindingManifestRows(const std::string& path)
{
    std::vector<BindingManifestRow> rows;
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << "cannot read the binding manifest " << path;
    const std::regex classLine("^(class|struct)[ \t]+([A-Za-z0-9_.]+)\\.([A-Za-z0-9_/]+)$");
    const std::regex bindingLine("^binding[ \t]+([^|]+)\\|.+$");
    const std::regex methodBeforeParen("([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\(");
    const std::regex staticWord("(^|[ \t])static[ \t]");
    std::string space;
    std::string className;
    std::string line;
    while (std::getline(file, line))
    {
        const std::size_t first = line.find_first_not_of(" \t\r");
        const std::size_t last = line.find_last_not_of(" \t\r");
        line = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
        std::smatch match;
        if (std::regex_match(line, match, classLine))
        {
            space = match[2];
            className = match[3];
        }
        else if (std::regex_match(line, match, bindingLine))
        {
            const std::string managed = match[1];
            std::smatch method;
            EXPECT_TRUE(std::regex_search(managed, method, methodBeforeParen)) << line;
            std::string methodName = method.empty() ? std::string() : std::string(method[1]);
            const std::size_t slash = className.rfind('/');
            if (methodName == className.substr(slash == std::string::npos ? 0 : slash + 1))
                methodName = ".ctor";
            const std::size_t paren = method.empty() ? 0 : static_cast<std::size_t>(method.position(0));
            const bool isStatic = std::regex_search(managed.substr(0, paren), staticWord);
            rows.push_back({space + "." + className + "::" + methodName, isStatic});
        }
    }
    return rows;
}

// The rows' names alone, in registration order.
inline std::vector<std::string> ReadBindingManifestNames(const std::string& path)
{
    std::vector<std::string> names;
    for (const BindingManifestRow& row : ReadBindingManifestRows(path))
        names.push_back(row.name);
    return names;
}

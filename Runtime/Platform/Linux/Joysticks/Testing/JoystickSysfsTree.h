#pragma once
// A temporary sysfs tree for the joystick tests: "<root>/sys/devices/<pad>/input" is a pad's
// physical folder, holding one folder per node name, and "<root>/sys/class/input/<node>/device"
// links to it, as on a real system. The table's sysfs root points at the tree while it lives.

#include "Runtime/Platform/Linux/Joysticks/JoystickTable.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class JoystickSysfsTree
{
public:
    JoystickSysfsTree()
    {
        char pattern[] = "/tmp/joystick-sysfs-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_Root = made != nullptr ? made : "";
        SetJoystickSysfsRoot(m_Root.c_str());
    }
    ~JoystickSysfsTree()
    {
        SetJoystickSysfsRoot(nullptr);
        std::error_code ignored;
        if (!m_Root.empty())
            std::filesystem::remove_all(m_Root, ignored);
    }
    JoystickSysfsTree(const JoystickSysfsTree&) = delete;
    JoystickSysfsTree& operator=(const JoystickSysfsTree&) = delete;

    // The pad's nodes (e.g. "js0", "event3") share one physical folder; answers that folder.
    std::string AddPad(const std::string& pad, const std::vector<std::string>& nodes)
    {
        const std::string physical = m_Root + "/sys/devices/" + pad + "/input";
        for (const std::string& node : nodes)
        {
            std::filesystem::create_directories(physical + "/" + node);
            const std::string classFolder = ClassFolder(node);
            std::filesystem::create_directories(classFolder);
            std::filesystem::create_directory_symlink(physical, classFolder + "/device");
        }
        return physical;
    }
    // "<root>/sys/class/input/<node>", the node's sysfs path.
    std::string ClassFolder(const std::string& node) const { return m_Root + "/sys/class/input/" + node; }
    const std::string& Root() const { return m_Root; }

private:
    std::string m_Root;
};

#pragma once
// The header of every batch of analytics events: which application, user, session and device the
// events come from. The analytics session service fills it and hands its compact JSON text to the
// event queue, which copies it into each data block. Main thread.

#include <cstdint>
#include <string>

struct CommonHeader
{
    std::string appid;
    std::string userid;
    uint64_t sessionid = 0;
    std::string sdk_ver;
    bool debug_device = false;
    std::string platform;
    uint32_t platformid = 0;
    // Nothing in the player fills these; empty ones are left out of the text.
    std::string clouduserid;
    std::string cloudprojectid;
    std::string organizationid;
    std::string localprojectid;
    std::string machineid;
    std::string deviceid;
    std::string license_hash;

    // Replaces out with the header's text. Receivers see platform and platformid before sdk_ver;
    // debug_device appears only when true, the optional texts only when not empty.
    void ToJson(std::string& out) const;
};

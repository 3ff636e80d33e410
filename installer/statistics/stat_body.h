#pragma once
// The JSON body of a statistics event.

#include <string>

#include "installer/statistics/send_task_data.h"

namespace installer::statisctics {

// The first 16 bytes of the SHA-256 digest of the machine id, as 32
// lower-case hexadecimal digits: the same on every run on one machine.
std::string get_device_id();

// {"general":{app_ver, app_build, developer_id, os_version, device_id},
//  "events":[{"name":..., "params":{"text":...}}]}, compact.
std::string make_stat_body(const send_task_data& data);

}  // namespace installer::statisctics

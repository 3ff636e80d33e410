#pragma once
// Statistics event ids and their names.

#include <string_view>

#include "installer/logic/error.h"

namespace installer::statisctics {

using stat_event = int;

// The fixed name of an event id; empty for an id without one.
std::string_view get_stat_event_name(stat_event event);
// The name of the event an installation error reports: its code plus 6000.
std::string_view get_error_event_name(const installer::error& error);

}  // namespace installer::statisctics

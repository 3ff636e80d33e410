#pragma once
// The crash handler's set-up at start-up.

#include <string>

namespace core::dump {

inline constexpr char crash_product_id[] = "zintra.dekstop.installer";

// The short form of the roaming application-data folder, '/', product_path:
// the product folder spelled with the short form of its parent. Empty when the
// folder is not found or the product path is not set: then the handler has no
// folder, writes nothing and reads no settings.
std::wstring crash_dump_folder();

// After a crash_handler was constructed: both sets of hooks (each only when
// dump_type.txt does not switch dumps off), then the relaunch in every case.
void install_crash_handler();

}  // namespace core::dump

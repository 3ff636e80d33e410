/*
 * Builds a machine id by joining a disk serial hash, a CPUID hash and the computer name, and reads
 * the developer id from the configuration.
 */
#include <string>

#include "config/config.h"
#include "config/system_info.h"
#include "platform/system/system_info.h"

namespace config {

std::uint32_t get_volume_serial_hash() {
  DWORD serial = 0;
  if (!GetVolumeInformationA("c:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) serial = 0;
  // Folds the upper half into the lower: 0x12345678 gives 0x123468AC, which get_machine_id cuts to
  // 0x68AC, or 26796.
  return serial + (serial >> 16);
}

std::uint16_t get_cpuid_hash() {
  int registers[4] = {};
  platform::cpuid(registers, 0);
  std::uint32_t sum = 0;
  for (const int r : registers) {
    const auto value = static_cast<std::uint32_t>(r);
    sum += value + (value >> 16);
  }
  return static_cast<std::uint16_t>(sum);
}

std::string get_computer_name() {
  char buffer[1024] = {};
  DWORD size = sizeof buffer;
  if (!GetComputerNameA(buffer, &size)) return {};
  // On success size holds the length without the NUL.
  return std::string(buffer, size);
}

std::string get_machine_id() {
  return std::to_string(get_volume_serial_hash() % 65536) + std::to_string(get_cpuid_hash()) + get_computer_name();
}

std::string_view get_dev_id() { return get_config()->string(values::dev_id_win); }

}  // namespace config

/*
 * Uses the existence of a named semaphore as the sign of a running installer; its count plays no
 * part here.
 */
#include "installer/ui/single_instance.h"

#include <string>

#include "config/config.h"
#include "platform/process/semaphore.h"

namespace installer::ui {

scoped_handle& single_instance_semaphore() {
  static scoped_handle owner;
  return owner;
}

bool take_single_instance(scoped_handle& owner) {
  const std::string name(config::get_config()->string(config::values::installer_main_instance_mutex_win));
  HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, name.c_str());
  // Read at once, before another call can change it: creation also yields a handle when the name
  // already exists.
  const DWORD error = GetLastError();
  if (semaphore && semaphore != INVALID_HANDLE_VALUE) owner.reset(semaphore);
  if (error == static_cast<DWORD>(ERROR_ALREADY_EXISTS)) {
    owner.close();
    return false;
  }
  return true;
}

}  // namespace installer::ui

#pragma once
// The installer's single-instance guard: a named semaphore, held from the start
// of main until its exit path, so that a second installer ends at once. A chain
// that starts a temporary copy of the installer (final update, uninstall)
// releases it first, so that the copy passes its own guard.

#include "platform/system/scoped_handle.h"

namespace installer::ui {

// The owner of this run's semaphore; null when the run holds none.
scoped_handle& single_instance_semaphore();

// Creates the semaphore named by the configuration value
// installer_main_instance_mutex_win into `owner`. False when another installer
// holds the name (the new handle is closed again); true otherwise, also when the
// semaphore could not be created at all (the run goes on without a guard).
bool take_single_instance(scoped_handle& owner);

}  // namespace installer::ui

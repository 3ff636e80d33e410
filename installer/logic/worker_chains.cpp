// The five chains of the worker: their steps, progress values and what each
// step's continuation does with a failure.

#include "installer/links/shortcuts.h"
#include "installer/logic/cleanup_steps.h"
#include "installer/logic/close_running.h"
#include "installer/logic/file_steps.h"
#include "installer/logic/option_flags.h"
#include "installer/logic/registry_steps.h"
#include "installer/logic/worker.h"
#include "platform/system/scoped_handle.h"

namespace installer::logic {

namespace {

constexpr auto testing = continuation_kind::testing;
constexpr auto going_on = continuation_kind::going_on;
constexpr auto finishing = continuation_kind::finishing;

// Closes a running copy, takes over the old product and unpacks the payload:
// the start of the install and final-update chains.
chain install_head() {
  return {
      {close_running_old_instance, 20, testing},
      {copy_old_settings, 30, testing},
      {run_old_uninstaller, 30, testing},
      {close_running_instance, 30, testing},
      {install_files, 40, testing},
  };
}

// Lets a temporary copy of the installer pass its single-instance guard.
std::function<void()> release(scoped_handle* single_instance) {
  return [single_instance] {
    if (single_instance) single_instance->close();
  };
}

}  // namespace

void worker::install_chain() {
  emit progress(5);
  run_chain(install_head(), [this] {
    if (get_option_flags().appx)
      run_chain({{links::create_shortcuts, 100, testing}});
    else
      run_chain({
          {write_install_registry, 60, testing},
          {links::create_shortcuts, 85, testing},
          {start_product, 100, finishing},
      });
  });
}

void worker::update_final_chain(scoped_handle* single_instance) {
  emit progress(5);
  chain links = install_head();
  links.insert(links.end(), {
                                {write_install_registry, 60, testing},
                                {links::create_shortcuts, 85, testing},
                                {start_product, 85, testing, release(single_instance)},
                                {copy_installer_to_bin, 90, testing},
                                {delete_updates_from_temp, 100, testing},
                            });
  run_chain(std::move(links));
}

void worker::update_chain() {
  emit progress(5);
  run_chain({
      {install_update_files, 95, testing},
      {write_update_version, 100, testing},
  });
}

void worker::uninstall_chain(scoped_handle* single_instance) {
  emit progress(10);
  run_chain({
      {close_running_instance, 20, going_on},
      {remove_registry, 40, going_on},
      {links::remove_shortcuts, 60, going_on},
      {remove_product_folders, 80, going_on},
      {uninstall_from_temp, 100, going_on, release(single_instance)},
  });
}

void worker::launch_chain() { run_chain({{start_product, 100, finishing}}); }

}  // namespace installer::logic

/*
 * Builds folder paths by appending fixed or configured parts to the roaming or local application
 * data folder, and takes names from the configuration. The bin, install, updates, settings and key
 * file paths all stand on the product folder, so the first request for one of them settles that
 * folder for the process. The cached texts and their guards sit in one heap object, which the test
 * reset replaces whole. Paths without a cache are put together again on each call.
 */
#include "installer/logic/paths.h"

#include <memory>
#include <mutex>

#include "config/config.h"
#include "platform/shell/special_folders.h"

namespace installer::logic {
namespace {

// The five folder caches. A cache is filled when its text is not empty; the
// first fill of the three that always fill is guarded by a once-flag, the two
// old-product caches (which stay empty without an old product) by a lock.
struct folder_caches {
  // Each folder has its own flag because filling bin or updates calls get_product_folder, which
  // enters call_once on product_once; sharing one flag would deadlock.
  std::once_flag product_once, bin_once, updates_once;
  QString product, bin, updates;
  // Set together with product under product_once, so it may be read only after get_product_folder
  // has returned.
  bool product_found = false;
  std::mutex old_lock;
  QString old_product, old_updates;
};

std::unique_ptr<folder_caches>& caches_holder() {
  static std::unique_ptr<folder_caches> holder = std::make_unique<folder_caches>();
  return holder;
}

folder_caches& caches() { return *caches_holder(); }

QString config_text(config::values key) {
  // The length is passed along because a string_view need not end in a NUL.
  const std::string_view text = config::get_config()->string(key);
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The caller must hold old_lock. get_old_updates_folder needs this folder while it already has the
// lock, and std::mutex cannot be locked twice by one thread.
QString old_product_folder_locked(folder_caches& c) {
  if (!c.old_product.isEmpty()) return c.old_product;
  const QString name = config_text(config::values::product_path_old);
  // Returning before the cache is filled keeps it empty, so a later call reads the configuration
  // again.
  if (name.isEmpty()) return {};
  c.old_product = get_roaming_app_data() + '/' + name;
  return c.old_product;
}

}  // namespace

QString windows_form(QString path) { return path.replace('/', '\\'); }

QString get_shell_folder(int csidl) {
  // SHGetFolderPathW takes no buffer length and expects room for MAX_PATH characters.
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  QString folder = QString::fromWCharArray(path);
  folder.replace('\\', '/');
  return folder;
}

QString get_roaming_app_data() { return get_shell_folder(CSIDL_APPDATA); }

QString get_local_app_data() { return get_shell_folder(CSIDL_LOCAL_APPDATA); }

QString get_product_folder() {
  folder_caches& c = caches();
  // The result is kept even when the special folder was not found; later calls do not ask again,
  // and product_found tells the two cases apart.
  std::call_once(c.product_once, [&c] {
    const QString roaming = get_roaming_app_data(), name = config_text(config::values::product_path);
    c.product = roaming + '/' + name;
    c.product_found = !roaming.isEmpty() && !name.isEmpty();
  });
  return c.product;
}

bool product_folder_found() {
  // Called for its effect: it makes sure product_found has been set before it is read.
  get_product_folder();
  return caches().product_found;
}

bool local_product_folder_found() {
  // Asks the shell and the configuration anew each time, as get_local_product_folder does, since
  // neither result is cached.
  return !get_local_app_data().isEmpty() && !config_text(config::values::product_path).isEmpty();
}

QString get_old_product_folder() {
  folder_caches& c = caches();
  std::lock_guard<std::mutex> lock(c.old_lock);
  return old_product_folder_locked(c);
}

QString get_local_product_folder() {
  return get_local_app_data() + '/' + config_text(config::values::product_path);
}

QString get_bin_folder() {
  folder_caches& c = caches();
  std::call_once(c.bin_once, [&c] { c.bin = get_product_folder() + "/bin"; });
  return c.bin;
}

QString get_install_folder() { return get_product_folder() + "/install"; }

QString get_updates_folder() {
  folder_caches& c = caches();
  std::call_once(c.updates_once, [&c] { c.updates = get_product_folder() + "/updates"; });
  return c.updates;
}

QString get_old_updates_folder() {
  folder_caches& c = caches();
  std::lock_guard<std::mutex> lock(c.old_lock);
  if (!c.old_updates.isEmpty()) return c.old_updates;
  const QString old_product = old_product_folder_locked(c);
  if (old_product.isEmpty()) return {};
  c.old_updates = old_product + "/updates";
  return c.old_updates;
}

QString get_settings_folder() { return get_product_folder() + "/settings"; }

QString get_key_file_path() { return get_product_folder() + "/0001/key"; }

QString get_product_exe_name() { return config_text(config::values::installer_product_exe_win); }

QString get_product_exe_path() { return get_bin_folder() + '/' + get_product_exe_name(); }

QString get_installer_exe_name() { return config_text(config::values::installer_exe_win); }

QString get_old_installer_exe_name() { return config_text(config::values::installer_exe_win_old); }

QString get_installer_exe_path() { return get_bin_folder() + '/' + get_installer_exe_name(); }

// The suffix is added even to an empty configured name, so the result is never empty. Whoever
// needs to know whether a product is configured must test the name itself, as run_old_uninstaller
// does.
QString get_product_key_name() { return config_text(config::values::product_name_short) + ".desktop"; }

QString get_old_product_key_name() { return config_text(config::values::product_name_old) + ".desktop"; }

QString get_product_display_name() { return config_text(config::values::product_name_full); }

QString get_menu_folder() { return config_text(config::values::installer_menu_folder_win); }

QString get_company_name() { return config_text(config::values::company_name); }

std::string_view get_main_mutex_name(bool old) {
  return config::get_config()->string(old ? config::values::main_instance_mutex_win_old
                                          : config::values::main_instance_mutex_win);
}

QString get_pipe_name(bool old) {
  return config_text(old ? config::values::crossprocess_pipe_old : config::values::crossprocess_pipe);
}

// A once-flag cannot be reset, so the whole object is replaced. No other thread may be using the
// caches then, because references to the old object become invalid.
void reset_path_caches_for_tests() { caches_holder() = std::make_unique<folder_caches>(); }

}  // namespace installer::logic

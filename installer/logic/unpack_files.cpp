#include <QSet>

#include "config/system_info.h"
#include "installer/logic/file_helpers.h"
#include "installer/logic/file_steps.h"
#include "installer/logic/folder_maker.h"
#include "installer/logic/paths.h"
#include "installer/logic/payload_resource.h"
#include "installer/logic/staging_files.h"
#include "installer/logic/zip_pack.h"

namespace installer::logic {
namespace {

// The archive decides what is written, never where: every entry must land
// below the target.
bool all_entries_contained(const zip_pack& pack) {
  for (const auto& entry : pack.files)
    if (!is_contained_entry_path(entry.first)) return false;
  return true;
}

// The entries in map order, the top-level "zintra.exe" under the product's
// executable name.
std::vector<unpack_entry> plan_entries(const zip_pack& pack, const QString& target, const QString& staging_folder) {
  const QString product_exe = get_product_exe_name();
  std::vector<unpack_entry> entries;
  entries.reserve(pack.files.size());
  QSet<QString> names;  // as the file system sees them
  for (const auto& [path, file] : pack.files) {
    const QString& name = path == QLatin1String("zintra.exe") ? product_exe : path;
    unpack_entry entry{target + "/" + name, staging_folder + "/" + name, file.get(), false};
    const QString seen = QString(name).replace('\\', '/');
    entry.written_in_order = names.contains(seen);
    names.insert(seen);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

// The order of effects is the one of writing and moving each entry in turn:
// the moves into place, their backups and the first failure come in map
// order. Only the staging files are written ahead, on several threads, while
// this thread moves each one into place as soon as it is written.
installer::error unpack_files(const QString& target) {
  payload_bytes payload;
  if (installer::error e = load_payload_resource(payload); !e.is_ok()) return e;

  zip_pack pack;
  if (!pack.open(payload.data, payload.size) || !all_entries_contained(pack))
    return {error_code::open_files_archive, "open archive: files.7z"};

  const QString guid = QString::fromStdWString(config::create_guid_string());
  if (guid.isEmpty()) return {error_code::generate_guid, "generate guid"};
  const QString staging_folder = get_install_folder() + "/" + guid;
  const std::vector<unpack_entry> entries = plan_entries(pack, target, staging_folder);

  // The staging folders first, in map order; a failure there ends the
  // writing before its entry.
  folder_maker folders;
  std::size_t to_write = entries.size();
  installer::error folder_failure;
  for (std::size_t i = 0; i < entries.size() && to_write == entries.size(); ++i) {
    folder_failure = create_parent_folder(entries[i].staging_file, folders);
    if (!folder_failure.is_ok()) to_write = i;
  }

  staging_writer writer(entries, to_write);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const unpack_entry& entry = entries[i];
    if (installer::error e = create_parent_folder(entry.destination, folders); !e.is_ok()) return e;
    if (i == to_write) return folder_failure;
    const installer::error written = entry.written_in_order ? write_staging_file(entry) : writer.result(i);
    if (!written.is_ok()) return written;
    // In a folder this call made, only what it moved in exists.
    const bool surely_free = folders.created(folder_of(entry.destination)) && !entry.written_in_order;
    if (installer::error e = surely_free ? move_file_to_free_place(entry.staging_file, entry.destination)
                                         : move_file_with_backup(entry.staging_file, entry.destination,
                                                                 entry.staging_file + ".tmp");
        !e.is_ok())
      return e;
  }

  copy_installer(target, true);
  return copy_installer(target, false);
}

}  // namespace installer::logic

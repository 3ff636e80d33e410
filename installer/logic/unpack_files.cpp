#include "config/system_info.h"
#include "installer/logic/file_helpers.h"
#include "installer/logic/file_steps.h"
#include "installer/logic/paths.h"
#include "installer/logic/payload_resource.h"
#include "installer/logic/zip_pack.h"
#include "platform/files/files.h"
#include "platform/system/scoped_handle.h"

namespace installer::logic {
namespace {

// The archive decides what is written, never where: every entry must land
// below the target.
bool all_entries_contained(const zip_pack& pack) {
  for (const auto& entry : pack.files)
    if (!is_contained_entry_path(entry.first)) return false;
  return true;
}

}  // namespace

installer::error unpack_files(const QString& target) {
  payload_bytes payload;
  if (installer::error e = load_payload_resource(payload); !e.is_ok()) return e;

  zip_pack pack;
  if (!pack.open(payload.data, payload.size) || !all_entries_contained(pack))
    return {error_code::open_files_archive, "open archive: files.7z"};

  const QString guid = QString::fromStdWString(config::create_guid_string());
  if (guid.isEmpty()) return {error_code::generate_guid, "generate guid"};
  const QString staging_folder = get_install_folder() + "/" + guid;

  for (const auto& [path, file] : pack.files) {
    const QString name = path == QLatin1String("zintra.exe") ? get_product_exe_name() : path;

    const QString destination = target + "/" + name;
    if (installer::error e = create_parent_folder(destination); !e.is_ok()) return e;
    const QString staging_file = staging_folder + "/" + name;
    if (installer::error e = create_parent_folder(staging_file); !e.is_ok()) return e;

    {
      HANDLE created = CreateFileW(native_path(staging_file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
      if (created == INVALID_HANDLE_VALUE) return {error_code::open_file_for_write, "open file: " + staging_file};
      scoped_handle out(created);
      DWORD written = 0;
      const DWORD size = static_cast<DWORD>(file->size);
      if (!WriteFile(out.get(), file->data, size, &written, nullptr) || written != size)
        return {error_code::write_file, "write file: " + destination};
    }

    if (installer::error e = move_file_with_backup(staging_file, destination, staging_file + ".tmp"); !e.is_ok())
      return e;
  }

  copy_installer(target, true);
  return copy_installer(target, false);
}

}  // namespace installer::logic

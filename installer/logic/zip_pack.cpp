#include "installer/logic/zip_pack.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "installer/logic/archive_result.h"
#include "installer/logic/parallel_work.h"
#include "installer/logic/sevenzip_folder_decoder.h"
#include "installer/logic/sevenzip_header.h"

namespace installer::logic {
namespace {

// What the decoders of the folders running at once may allocate together.
constexpr std::uint64_t decoder_memory_budget = 40ull * 1024 * 1024;

struct folder_job {
  std::vector<sevenzip::output_span> spans;  // the folder's streams, in order
  int result = archive_ok;
};

// Decodes the folders on up to one thread per core, as many at once as the
// decoder budget allows. Each job writes only its own spans and result.
void decode_folders(const archive_stream& stream, const sevenzip::database& db, std::vector<folder_job>& jobs) {
  std::uint64_t largest = 1;
  for (const auto& f : db.folders) largest = std::max(largest, sevenzip::decoder_memory(f));
  const std::size_t threads = std::min<std::size_t>(thread_count_for(jobs.size()),
                                                     std::max<std::uint64_t>(1, decoder_memory_budget / largest));

  // Largest folders first, so that no long one starts last.
  std::vector<std::size_t> order(jobs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&db](std::size_t a, std::size_t b) {
    return db.folders[a].unpack_size > db.folders[b].unpack_size;
  });

  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k = next++; k < order.size(); k = next++) {
      const std::size_t i = order[k];
      if (jobs[i].spans.empty()) continue;  // a folder no entry reads from
      jobs[i].result = sevenzip::decode_folder(stream, db.folders[i], jobs[i].spans.data(), jobs[i].spans.size());
    }
  };
  run_on_threads(threads, work);
}

}  // namespace

zip_pack::zip_pack() = default;

zip_pack::~zip_pack() = default;

void zip_pack::clear() { files.clear(); }

bool zip_pack::open(const void* data, std::uint32_t size) {
  archive_stream_ = make_memory_stream(data, size);
  fill_crc_table(crc_table_);

  int result = sevenzip::read_database(archive_stream_, crc_table_, database_);
  if (result != archive_ok) {
    database_.clear();
    return false;
  }

  // Every file entry gets its block first; the folders then decode straight
  // into them.
  const auto& entries = database_.entries;
  std::vector<std::shared_ptr<pack_file>> decoded(entries.size());
  std::vector<folder_job> jobs(database_.folders.size());
  for (std::size_t i = 0; i < database_.folders.size(); ++i)
    jobs[i].spans.resize(database_.folders[i].stream_count);
  for (std::size_t i = 0; i < entries.size() && result == archive_ok; ++i) {
    if (entries[i].is_directory) continue;
    auto file = std::make_shared<pack_file>();
    if (entries[i].has_stream) {
      const sevenzip::stream& s = database_.streams[entries[i].stream];
      if (s.size > static_cast<std::uint64_t>(INT32_MAX)) {  // pack_file::size is an int
        result = archive_not_implemented;
        break;
      }
      file->size = static_cast<int>(s.size);
      if (file->size != 0 && !(file->data = std::malloc(s.size))) {
        result = archive_out_of_memory;
        break;
      }
      const sevenzip::folder& f = database_.folders[s.folder];
      sevenzip::output_span& span = jobs[s.folder].spans[entries[i].stream - f.first_stream];
      span.data = static_cast<std::uint8_t*>(file->data);
      span.size = s.size;
      span.has_crc = s.has_crc;
      span.crc = s.crc;
    }
    decoded[i] = std::move(file);
  }
  // Nothing is decoded when an entry could not have its block.
  if (result == archive_ok) decode_folders(archive_stream_, database_, jobs);

  // The map follows archive order: entries up to the first failure go in, the
  // first of equal paths stays.
  for (std::size_t i = 0; i < entries.size() && result == archive_ok; ++i) {
    if (entries[i].is_directory) continue;
    if (entries[i].has_stream) {
      const sevenzip::stream& s = database_.streams[entries[i].stream];
      const folder_job& job = jobs[s.folder];
      if (job.result != archive_ok) {
        result = job.result;
        break;
      }
      if (!job.spans[entries[i].stream - database_.folders[s.folder].first_stream].crc_ok) {
        result = archive_crc_error;
        break;
      }
    }
    files.emplace(QString::fromStdString(entries[i].name), std::move(decoded[i]));
  }
  database_.clear();
  return result == archive_ok;
}

}  // namespace installer::logic

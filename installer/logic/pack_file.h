#pragma once
// One decoded archive entry: its size and a malloc block of exactly that many
// bytes, freed by the destructor. Created with std::make_shared and only held
// through std::shared_ptr.

namespace installer::logic {

struct pack_file {
  pack_file() = default;
  pack_file(const pack_file&) = delete;
  pack_file& operator=(const pack_file&) = delete;
  virtual ~pack_file();

  int size = 0;
  void* data = nullptr;
};

}  // namespace installer::logic

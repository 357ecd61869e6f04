// Memory that reads as zero and costs nothing until it is written: anonymous pages from the
// host, given a frame only when first touched. For the emulated PC's megabyte, of which a door
// touches a few pages.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace pc {

class ZeroedPages {
 public:
  explicit ZeroedPages(std::size_t size) : size_(size) {
    void* pages = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    bytes_ = static_cast<std::uint8_t*>(pages);
  }
  ~ZeroedPages() { munmap(bytes_, size_); }
  ZeroedPages(const ZeroedPages&) = delete;
  ZeroedPages& operator=(const ZeroedPages&) = delete;

  std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }

 private:
  std::size_t size_;
  std::uint8_t* bytes_;
};

}  // namespace pc

// Growing a long output text (an envelope of many megabytes) cheaply: in
// large steps, backed by huge pages where the system offers them. Filling
// such a text 4 KiB page by page costs a page fault per page, and on
// virtual machines those faults outweigh writing the text itself.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace calmora::json {

// Makes room for at least `more` bytes after the end of `text`, so that the
// next `more` bytes appended cause no reallocation. Cheap when the room is
// already there; otherwise the capacity grows several times over.
void ReserveMore(std::string& text, std::size_t more);

// Makes the pages of [data, data + size) present and writable now, without
// changing a byte, so that writing there later takes no page fault: the
// kernel's clearing of fresh pages is paid by the calling thread instead of
// the one that writes. False when the system offers no way to do it.
bool Prefault(const char* data, std::size_t size);

// A block of memory of fixed size that texts are appended to and that never
// moves: what was appended stays where it is while more is appended, so one
// thread can hand out views of what it wrote while it goes on writing.
class FixedText {
 public:
  // Throws std::bad_alloc when the memory cannot be had.
  explicit FixedText(std::size_t capacity);
  FixedText(const FixedText&) = delete;
  FixedText& operator=(const FixedText&) = delete;

  // Appends `s`; false, appending nothing, when it does not fit.
  bool Append(std::string_view s) {
    if (s.size() > capacity_ - size_) return false;
    s.copy(data_.get() + size_, s.size());
    size_ += s.size();
    return true;
  }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

}  // namespace calmora::json

// Growing a long output text (an envelope of many megabytes) cheaply: in
// large steps, backed by huge pages where the system offers them. Filling
// such a text 4 KiB page by page costs a page fault per page, and on
// virtual machines those faults outweigh writing the text itself.
#pragma once

#include <cstddef>
#include <string>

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

}  // namespace calmora::json

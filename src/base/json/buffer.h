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

}  // namespace calmora::json

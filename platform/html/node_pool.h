// Where the nodes of every document live. A page of a large book has hundreds of
// thousands of nodes; taken one by one from the general heap they are spread over as
// many small pages of memory, each faulted in on its own while the page is parsed. The
// pool hands them out from large blocks (backed by huge pages where the system allows),
// and keeps freed nodes for the next page instead of giving their memory back.
#pragma once

#include <cstddef>

namespace html {

// Thread-safe: documents on different threads take and give back nodes at once.
void* AllocateNode(std::size_t size);
void FreeNode(void* node, std::size_t size) noexcept;

}  // namespace html

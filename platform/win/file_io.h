#pragma once
// Writing to a file descriptor without losing bytes: a write may take only part of what it
// is given, or be interrupted by a signal before it takes anything.

#include <cstddef>
#include <string_view>

namespace win {

// Writes every byte, retrying short and interrupted writes; false when the descriptor
// refuses more (disk full, closed pipe, any other error).
bool WriteAll(int fd, const void* data, std::size_t size);
inline bool WriteAll(int fd, std::string_view bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }

}  // namespace win

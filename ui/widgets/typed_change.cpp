/*
 * Compares two snapshots of a text box and returns the words to speak, testing single-character
 * edits first and then falling back to a common prefix and suffix comparison. Identical texts
 * longer than one character give an empty result.
 */
#include "ui/widgets/typed_change.h"

std::wstring DescribeTypedChange(const std::wstring& before, const std::wstring& now, const std::wstring& spaceName,
                                 const std::wstring& deleteName) {
  auto name = [&](wchar_t c) { return c == L' ' ? spaceName : std::wstring(1, c); };
  if (now.size() == before.size() + 1) {
    size_t i = 0;
    while (i < before.size() && before[i] == now[i]) ++i;
    return name(now[i]);
  }
  if (now.size() == 1) return name(now[0]);
  if (now.size() + 1 == before.size()) return deleteName;
  size_t head = 0;
  while (head < before.size() && head < now.size() && before[head] == now[head]) ++head;
  size_t tail = 0;
  // Stopping at head keeps prefix and suffix from overlapping: "aa" to "aaaa" gives head 2, tail 0
  // and "a a".
  while (tail < before.size() - head && tail < now.size() - head &&
         before[before.size() - 1 - tail] == now[now.size() - 1 - tail])
    ++tail;
  std::wstring result;
  for (size_t i = head; i < now.size() - tail; ++i) result += (result.empty() ? L"" : L" ") + name(now[i]);
  if (result.empty() && now.size() < before.size()) result = deleteName;
  return result;
}

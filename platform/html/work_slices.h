#pragma once
// Work on a long page shared among a few threads: the items, in order, cut into slices
// of about the same size, one slice a thread.

#include <algorithm>
#include <cstddef>
#include <future>
#include <thread>
#include <utility>
#include <vector>

namespace html {

// How many threads share `items`: at most `most`, and no more than the machine's cores
// or the items; at least one.
inline std::size_t SliceCount(std::size_t items, std::size_t most = 4) {
  return std::max<std::size_t>(1, std::min<std::size_t>({std::thread::hardware_concurrency(), most, items}));
}

// The items [first, second) of slice `slice` of `slices`: the slices follow each other
// in order and cover all the items.
inline std::pair<std::size_t, std::size_t> SliceOf(std::size_t items, std::size_t slice, std::size_t slices) {
  return {items * slice / slices, items * (slice + 1) / slices};
}

// Runs work(slice) for each slice of [0, slices): the first on the calling thread, each
// other on a thread of its own. Returns once all are done; what one threw is thrown here.
template <class Work>
void RunSlices(std::size_t slices, Work&& work) {
  std::vector<std::future<void>> others;
  others.reserve(slices > 0 ? slices - 1 : 0);
  for (std::size_t slice = 1; slice < slices; ++slice)
    others.push_back(std::async(std::launch::async, [&work, slice] { work(slice); }));
  if (slices > 0) work(std::size_t{0});
  for (auto& other : others) other.get();
}

}  // namespace html

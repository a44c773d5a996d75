// The node pool as the join of a large book uses it: nodes made on some threads, freed on
// others, and threads that end with nodes of their own still free.
#include "platform/html/node_pool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/html/document.h"
#include "platform/html/node.h"

namespace {

struct Block {
  unsigned char* at;
  std::size_t size;
  unsigned char mark;
};

// Takes blocks of each size, each filled with its own mark.
std::vector<Block> Take(const std::vector<std::size_t>& sizes, std::size_t each, unsigned char firstMark) {
  std::vector<Block> blocks;
  unsigned char mark = firstMark;
  for (std::size_t i = 0; i < each; ++i)
    for (std::size_t size : sizes) {
      auto* at = static_cast<unsigned char*>(html::AllocateNode(size));
      std::memset(at, mark, size);
      blocks.push_back({at, size, mark});
      mark = static_cast<unsigned char>(mark + 1);
    }
  return blocks;
}

void Give(const std::vector<Block>& blocks) {
  for (const Block& block : blocks) html::FreeNode(block.at, block.size);
}

// No two blocks in use overlap, and each still holds its mark.
void ExpectApartAndIntact(const std::vector<Block>& blocks) {
  std::map<std::uintptr_t, const Block*> byAddress;
  for (const Block& block : blocks) byAddress[reinterpret_cast<std::uintptr_t>(block.at)] = &block;
  ASSERT_EQ(byAddress.size(), blocks.size()) << "a block was handed out twice";
  std::uintptr_t end = 0;
  for (const auto& [address, block] : byAddress) {
    EXPECT_GE(address, end) << "blocks overlap";
    end = address + block->size;
    for (std::size_t i = 0; i < block->size; ++i)
      if (block->at[i] != block->mark) {
        ADD_FAILURE() << "a block in use was written over";
        return;
      }
  }
}

// Sizes of the pool's classes (the small one is too small for the pool) and one that
// goes to the general heap.
const std::vector<std::size_t> kSizes = {8, 24, 136, 144, 176, 200, 1000};

TEST(NodePool, BlocksFreedOnOtherThreadsAreHandedOutOnceEach) {
  constexpr std::size_t kEach = 300;  // several batches of every size
  std::vector<Block> first = Take(kSizes, kEach, 1);
  std::vector<Block> second;
  // One thread frees what this one took while another takes more; both then end, the
  // one with blocks of its own still free.
  std::thread freer([&] { Give(first); });
  std::thread taker([&] {
    second = Take(kSizes, kEach, 101);
    std::vector<Block> spare = Take(kSizes, 7, 201);
    Give(spare);
  });
  freer.join();
  taker.join();
  // The freed blocks, those the ended threads kept among them, are taken again here.
  std::vector<Block> third = Take(kSizes, 2 * kEach, 51);
  std::vector<Block> inUse = second;
  inUse.insert(inUse.end(), third.begin(), third.end());
  ExpectApartAndIntact(inUse);
  Give(inUse);
}

TEST(NodePool, DocumentsBuiltOnSeveralThreadsAtOnceKeepTheirTrees) {
  constexpr int kThreads = 4;
  constexpr int kDocuments = 40;
  std::string markup = "<html><body>";
  for (int p = 0; p < 50; ++p)
    markup += "<p id=\"p" + std::to_string(p) + "\">Paragraph <b>" + std::to_string(p) + "</b> of the page.</p>";
  markup += "</body></html>";
  std::vector<std::shared_ptr<html::Document>> kept(kThreads);
  std::vector<std::wstring> expected(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Documents made and dropped at once churn the pool beside the one kept.
      for (int d = 0; d < kDocuments; ++d) {
        auto document = html::Document::Create();
        document->LoadFromString(std::wstring(markup.begin(), markup.end()));
        if (d == t) {
          kept[t] = document;
          expected[t] = document->Serialize();
        }
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_NE(kept[t], nullptr);
    EXPECT_EQ(kept[t]->Serialize(), expected[t]) << t;
    EXPECT_EQ(kept[t]->getElementsByTagName(L"p").length(), 50u) << t;
  }
}

}  // namespace

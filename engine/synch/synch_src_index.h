#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CSynchInfoItem;
class CSynchItem;
class CSynchItemLists;

// A lower-cased src with its hash, made once for a lookup that asks every host of a book.
struct SynchSrcKey {
  explicit SynchSrcKey(std::wstring_view lowerSrc) : text(lowerSrc), hash(std::hash<std::wstring_view>{}(lowerSrc)) {}
  std::wstring_view text;
  size_t hash;
};

// The src as the index keys it: in lower case, in scratch when that changed it.
std::wstring_view SynchLoweredSrc(const std::wstring& src, std::wstring& scratch);

// The answer of a lookup by src, told the matching items in the walk's order (timeline by
// timeline, item by item): in the first timeline holding a match, the first match of the
// last item holding one.
class CSynchSrcMatch {
 public:
  // False once no later match can change the answer.
  bool Meet(const CSynchItemLists* timeline, const CSynchItem* item, CSynchInfoItem* info) {
    if (m_result && timeline != m_timeline) return false;
    if (item != m_item) {
      m_timeline = timeline;
      m_item = item;
      m_result = info;
    }
    return true;
  }
  CSynchInfoItem* Result() const { return m_result; }

 private:
  const CSynchItemLists* m_timeline = nullptr;
  const CSynchItem* m_item = nullptr;
  CSynchInfoItem* m_result = nullptr;
};

// The info items of one host by their lower-cased src, so that a search with thousands of
// hits does not read every item of the book for each. It answers as the walk over the
// timelines would: the first timeline holding a match, and in it the last item with one.
class CSynchSrcIndex {
 public:
  void Clear() {
    m_bySrc.clear();
    m_withoutSrc = Entries();
    m_hasWithoutSrc = false;
    m_withoutSrcListed = false;
  }
  void Reserve(size_t count) { m_bySrc.reserve(count); }
  size_t Size() const { return m_bySrc.size() + (m_hasWithoutSrc ? 1 : 0); }
  // Items without a src are most of a host's and seldom looked for: Add only notes that
  // there are some, and they are listed (in the same order) only when asked for.
  void Add(const CSynchItemLists* timeline, const CSynchItem* item, CSynchInfoItem* info);
  bool WithoutSrcListed() const { return m_withoutSrcListed || !m_hasWithoutSrc; }
  void AddWithoutSrc(const CSynchItemLists* timeline, const CSynchItem* item, CSynchInfoItem* info);
  void WithoutSrcDone() { m_withoutSrcListed = true; }
  // className: the info item's GetClassName(), or null for any class.
  CSynchInfoItem* Find(const SynchSrcKey& key, const char* className) const;
  template <typename Visit>
  void ForEachSrc(Visit&& visit) const {
    for (const auto& [src, entries] : m_bySrc) visit(src);
    if (m_hasWithoutSrc) visit(std::wstring());
  }

 private:
  struct Entry {
    const CSynchItemLists* timeline;
    const CSynchItem* item;
    CSynchInfoItem* info;
  };
  // The entries of one src: nearly always one text shown and the same spoken, held in
  // place; any further ones after them.
  struct Entries {
    static constexpr size_t kInPlace = 2;
    Entry inPlace[kInPlace];
    size_t count = 0;
    std::vector<Entry> more;

    void Add(const Entry& entry) {
      if (count < kInPlace)
        inPlace[count] = entry;
      else
        more.push_back(entry);
      ++count;
    }
    const Entry& operator[](size_t i) const { return i < kInPlace ? inPlace[i] : more[i - kInPlace]; }
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(const std::wstring& text) const { return std::hash<std::wstring_view>{}(text); }
    size_t operator()(const SynchSrcKey& key) const { return key.hash; }
  };
  struct Equal {
    using is_transparent = void;
    bool operator()(const std::wstring& a, const std::wstring& b) const { return a == b; }
    bool operator()(const std::wstring& a, const SynchSrcKey& b) const { return a == b.text; }
    bool operator()(const SynchSrcKey& a, const std::wstring& b) const { return a.text == b; }
  };

  static CSynchInfoItem* FindIn(const Entries& entries, const char* className);

  std::unordered_map<std::wstring, Entries, Hash, Equal> m_bySrc;
  // Items without a src (clips handed to the player, groups) are most of a host's: they
  // are kept apart rather than hashed one by one under the same empty key.
  Entries m_withoutSrc;
  bool m_hasWithoutSrc = false;
  bool m_withoutSrcListed = false;
  // The lower-cased src being added, kept to spare an allocation per item.
  std::wstring m_lowered;
};

#pragma once

#include <iterator>
#include <list>

// A place in one std::list, or none. Users test IsNone() before stepping or
// dereferencing; a position is only meaningful for the list it was taken from.
template <class T>
class CListPosition {
 public:
  using List = std::list<T>;
  using Iterator = typename List::iterator;

  CListPosition() = default;
  CListPosition(Iterator it) : m_it(it), m_none(false) {}

  bool IsNone() const { return m_none; }
  CListPosition& MakeNone() {
    m_it = Iterator();
    m_none = true;
    return *this;
  }

  Iterator Get() const { return m_it; }
  T& operator*() const { return *m_it; }
  T* operator->() const { return &*m_it; }

  // Two none positions are equal; none never equals a real position.
  bool operator==(const CListPosition& other) const {
    if (m_none || other.m_none) return m_none == other.m_none;
    return m_it == other.m_it;
  }

  // The same place in a copy of a list: positions are kept by index across copies,
  // so that a copied record never points into the list it was copied from.
  static CListPosition Rebase(const CListPosition& position, const List& from, List& to) {
    if (position.m_none) return CListPosition();
    const auto index = std::distance(from.begin(), typename List::const_iterator(position.m_it));
    auto it = to.begin();
    std::advance(it, index);
    return CListPosition(it);
  }

 private:
  Iterator m_it{};
  bool m_none = true;
};

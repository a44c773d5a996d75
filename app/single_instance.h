#pragma once
// One reader per user folder. Two readers on one folder would each write the library,
// the bookmarks and the settings over the other's. The first start holds a lock on the
// folder for as long as it runs and listens for later starts; a later start hands its
// book (or nothing: the reader only comes to the front) to it and ends. A reader that
// holds the lock but does not answer is not waited for indefinitely: the later start then
// runs as well.
//
// The meeting point is an abstract local socket named after the folder's device and
// inode, so it needs no file, leaves nothing behind, and two folders never meet; a peer of
// another user is refused on either end.

#include <string>

class CInstanceLock {
 public:
  CInstanceLock() = default;
  ~CInstanceLock();
  CInstanceLock(const CInstanceLock&) = delete;
  CInstanceLock& operator=(const CInstanceLock&) = delete;

  // Takes the lock of the user folder (a path in bytes, made when missing); false when
  // another reader holds it (or the folder cannot be made: then there is nothing to
  // guard and the reader runs as it is).
  bool Take(const std::string& userFolder);
  // The same, trying until the bound: a reader that is ending keeps the lock until its
  // files are written.
  bool TakeWithin(const std::string& userFolder, int milliseconds);
  bool Held() const { return m_lockFd >= 0; }
  // The last Take found the lock held by another reader (rather than no folder to lock).
  bool HeldByAnother() const { return m_heldByAnother; }
  // Starts listening for later starts; the socket to watch for them, or -1.
  int Listen();
  // No later start is answered any more (the reader is ending).
  void StopListening();

 private:
  std::string m_name;
  int m_lockFd = -1;
  int m_listenFd = -1;
  bool m_heldByAnother = false;
};

// Hands the book (an absolute path in bytes; empty: none) to the reader that holds the
// folder's lock; true once it answered that it has taken it.
bool HandBookToRunningReader(const std::string& userFolder, const std::string& book, int milliseconds);

// Takes one waiting start from the listening socket: true and its book (empty: none) when
// a start of this user asked; it has been answered.
bool TakeHandedBook(int listenFd, std::string* book);

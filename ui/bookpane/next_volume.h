#pragma once
// The next volume of a book in several volumes: when reading reaches the end of a volume
// the engine names the next one, an announcement plays in a dialog of its own, and on OK
// the reader chooses the next volume's file. A file of the same book opens as its next
// volume at the place the engine named; a file of another book opens as a new book when
// the reader agrees, else the open dialog comes back. Paths stay as they were written.
// GUI thread only.

#include <functional>
#include <optional>
#include <string>

#include "platform/win/win.h"
#include "ui/bookpane/routed_hidden_window.h"

class CBRIOWrapper;
class CBookInfoSource;
class CLibraryList;

// What the engine reports of the next volume.
struct NextVolumeRecord {
  std::wstring announcementPath;
  std::wstring startPosition;
  // Handed back to the engine with the chosen file.
  std::wstring value;
  std::wstring kind;
};

class CNextVolumeOffer : public CRoutedHiddenWindow {
 public:
  explicit CNextVolumeOffer(CBRIOWrapper& wrapper);
  ~CNextVolumeOffer() override;
  CNextVolumeOffer(const CNextVolumeOffer&) = delete;
  CNextVolumeOffer& operator=(const CNextVolumeOffer&) = delete;

  MessageSubscriptions GetSubscriptions() override;

  // The open dialog lists these (neither owned; null for none). Without a book
  // information source no file counts as the same book.
  void SetLibraryList(CLibraryList* list) { m_library = list; }
  void SetBookInfoSource(CBookInfoSource* books) { m_books = books; }

  // Runs the whole offer. True when a book was handed to the engine.
  bool Offer(const NextVolumeRecord& record);

  // The dialogs, the real ones when left empty. runAnnouncement is true on OK;
  // chooseFile gets the start folder and gives nothing when cancelled (an empty path
  // asks again); confirmNewBook is true when a file of another book is to be read.
  std::function<bool(const NextVolumeRecord& record)> runAnnouncement;
  std::function<std::optional<std::wstring>(const std::wstring& startFolder)> chooseFile;
  std::function<bool()> confirmNewBook;
  // The identifier of the book a file belongs to; empty when it is no book.
  std::function<std::wstring(const std::wstring& path)> bookKeyOfFile;

 private:
  win::LRESULT OnWindowMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
  bool RunAnnouncement(const NextVolumeRecord& record);
  std::optional<std::wstring> ChooseFile(const std::wstring& startFolder);
  bool ConfirmNewBook();
  std::wstring BookKeyOfFile(const std::wstring& path);

  CBRIOWrapper& m_wrapper;
  CLibraryList* m_library = nullptr;
  CBookInfoSource* m_books = nullptr;
  bool m_offering = false;
};

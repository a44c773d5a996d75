#pragma once
// The picture of a book's page that the library keeps with the book's entry, shown by the
// book information, where-am-I, bookshelf and open windows. It is taken from the page view
// once the book has loaded, when the entry has none yet, an older one, or its file is gone
// or unreadable. GUI thread only.

#include <functional>
#include <string>

#include "platform/win/win.h"
#include "ui/bookpane/routed_hidden_window.h"

class CBRIOWrapper;
class CLibraryPositionStore;
class QWidget;

// The thumbnail file of a book: the folder, the identifier's file stem (made unique by a
// hash where the readable name is not the identifier itself, so two books never share a
// picture), then "_" and the second naming text's safe name without spaces when there is
// one, and ".jpg". Empty without a folder or identifier.
std::wstring ThumbnailFileName(const std::wstring& folder, const std::wstring& identifier,
                               const std::wstring& secondText);

// The picture's size and where the page lies on its white ground.
constexpr int kThumbnailWidth = 223;
constexpr int kThumbnailHeight = 315;
constexpr int kThumbnailMargin = 10;

// Draws the widget's page, scaled to the picture's width, into a JPEG file (written
// through a temporary file and renamed, so a failure leaves no broken picture). False
// when the widget shows nothing or the file cannot be written.
bool RenderPageThumbnail(QWidget* view, const std::wstring& file);
// Whether the file holds a picture that can be read.
bool IsReadablePicture(const std::wstring& file);

class CThumbnailKeeper : public CRoutedHiddenWindow {
 public:
  CThumbnailKeeper(CBRIOWrapper& wrapper, std::wstring folder);
  ~CThumbnailKeeper() override;
  CThumbnailKeeper(const CThumbnailKeeper&) = delete;
  CThumbnailKeeper& operator=(const CThumbnailKeeper&) = delete;

  MessageSubscriptions GetSubscriptions() override;

  // The library whose entries keep the pictures (not owned; null: none are made).
  void SetLibrary(CLibraryPositionStore* library) { m_library = library; }
  void SetFolder(const std::wstring& folder) { m_folder = folder; }
  // Draws the shown page into the file; true when written.
  std::function<bool(const std::wstring& file)> renderPage;

  // The open book's entry gets a picture unless it has a good one. True when one was made.
  bool EnsureThumbnail();
  // The picture of the open book, empty when it has none that can be read.
  std::wstring GetThumbnailOfOpenBook() const;

 private:
  win::LRESULT OnWindowMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  CBRIOWrapper& m_wrapper;
  std::wstring m_folder;
  CLibraryPositionStore* m_library = nullptr;
};

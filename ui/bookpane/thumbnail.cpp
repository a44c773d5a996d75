/*
 * Makes and finds the page picture belonging to a book's library entry. The message that a book
 * has loaded starts a timer; when it fires, EnsureThumbnail looks up the open book's entry and
 * decides whether its picture will do. If not, the renderPage callback writes a new file, whose
 * path is then set in the entry and saved with the library. The free functions name such a file,
 * draw it from a widget and test whether it can be read.
 */
#include "ui/bookpane/thumbnail.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "foundation/text_functions.h"
#include "platform/win/utf8.h"
#include "ui/bookpane/brio_wrapper.h"
#include "ui/bookpane/library_position_store.h"
#include "ui/library/bookmark_file_name.h"

namespace {

constexpr const wchar_t* kKeeperClass = L"TgThumbnailKeeper";
// After a book has loaded its first page is painted before the picture is taken.
constexpr win::UINT_PTR kTakeTimer = 0x7B11;
constexpr win::UINT kTakeDelayMs = 600;
// Entries written by older libraries keep pictures of another kind: they are made again.
constexpr int kCurrentLibraryVersion = 2;

QString QtPath(const std::wstring& path) { return QString::fromStdString(win::Utf8FromWide(path)); }

std::wstring WithoutSpaces(std::wstring text) {
  std::erase(text, L' ');
  return text;
}

}  // namespace

std::wstring ThumbnailFileName(const std::wstring& folder, const std::wstring& identifier,
                               const std::wstring& secondText) {
  if (folder.empty() || identifier.empty()) return {};
  std::wstring name = folder;
  if (name.back() != L'/') name += L'/';
  name += BookmarkFileStem(identifier);
  const std::wstring second = WithoutSpaces(MakeSafeFileName(secondText));
  // The test follows the cleaning, so a second text of which nothing remains adds no lone
  // underscore.
  if (!second.empty()) name += L"_" + second;
  return name + L".jpg";
}

bool IsReadablePicture(const std::wstring& file) {
  if (file.empty()) return false;
  QImageReader reader(QtPath(file));
  // Format and size are asked of the reader without loading the whole picture.
  return reader.canRead() && reader.size().isValid() && !reader.size().isEmpty();
}

bool RenderPageThumbnail(QWidget* view, const std::wstring& file) {
  if (!view || file.empty() || view->width() <= 0 || view->height() <= 0) return false;
  const QPixmap page = view->grab();
  if (page.isNull()) return false;
  QImage picture(kThumbnailWidth, kThumbnailHeight, QImage::Format_RGB32);
  // A QImage made from a size alone has undefined pixels, so the ground must be filled before the
  // page is drawn.
  picture.fill(Qt::white);
  {
    // The page's top, scaled to the picture's width, on a white ground; what does not
    // fit below is cut off.
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The page gets 223 - 2 * 10 = 203 pixels of width. A view of 812 by 1600 becomes 203 by 400,
    // and of those 400 rows the 305 below the top margin are kept.
    const QPixmap scaled = page.scaledToWidth(kThumbnailWidth - 2 * kThumbnailMargin, Qt::SmoothTransformation);
    painter.drawPixmap(kThumbnailMargin, kThumbnailMargin, scaled);
  }
  const std::filesystem::path target(win::Utf8FromWide(file));
  std::error_code error;
  // A failure here is not tested, since the save below then fails and returns false.
  std::filesystem::create_directories(target.parent_path(), error);
  // The temporary file lies beside the target, so the rename stays within one folder.
  const std::filesystem::path temporary = target.string() + ".part";
  // The format is named because the ".part" ending does not tell Qt which one to write.
  if (!picture.save(QString::fromStdString(temporary.string()), "JPG", 90)) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

CThumbnailKeeper::CThumbnailKeeper(CBRIOWrapper& wrapper, std::wstring folder)
    : CRoutedHiddenWindow(kKeeperClass), m_wrapper(wrapper), m_folder(std::move(folder)) {}

CThumbnailKeeper::~CThumbnailKeeper() { Destroy(); }

MessageSubscriptions CThumbnailKeeper::GetSubscriptions() {
  return {{ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE, DELIVERY_SEND}};
}

win::LRESULT CThumbnailKeeper::OnWindowMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  if (message == ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE) {
    // Setting a timer whose id is already running restarts it, so a second load within the 600 ms
    // leads to one picture, not two.
    win::SetTimer(GetSafeHwnd(), kTakeTimer, kTakeDelayMs, nullptr);
    return 0;
  }
  if (message == win::WM_TIMER && wParam == kTakeTimer) {
    // A window timer repeats until it is killed; this makes it fire once per load.
    win::KillTimer(GetSafeHwnd(), kTakeTimer);
    EnsureThumbnail();
    return 0;
  }
  return CRoutedHiddenWindow::OnWindowMessage(message, wParam, lParam);
}

bool CThumbnailKeeper::EnsureThumbnail() {
  BookSummary summary;
  if (!m_library || !renderPage || !m_wrapper.GetBookSummary(&summary)) return false;
  // The entry pointer is used again after renderPage, so that callback must not remove the entry
  // from the library.
  CLibraryItem* entry = m_library->GetList().FindItem(m_wrapper.GetBookPath(), summary.identifier, false);
  if (!entry) return false;
  const bool current = entry->GetLibraryVersion() >= kCurrentLibraryVersion;
  // An entry below the current version gets a new picture even when its old file can be read.
  if (current && IsReadablePicture(entry->GetThumbnail())) return false;
  const std::wstring file = ThumbnailFileName(m_folder, summary.identifier, summary.setInfo);
  if (file.empty() || !renderPage(file)) return false;
  entry->SetThumbnail(file);
  // The version is raised but not lowered: 1 becomes 2, while 3 stays 3.
  entry->SetLibraryVersion(std::max(entry->GetLibraryVersion(), kCurrentLibraryVersion));
  m_library->Save();
  return true;
}

std::wstring CThumbnailKeeper::GetThumbnailOfOpenBook() const {
  BookSummary summary;
  if (!m_library || !m_wrapper.GetBookSummary(&summary)) return {};
  const CLibraryItem* entry = m_library->GetList().FindItem(m_wrapper.GetBookPath(), summary.identifier, false);
  // The entry's version plays no part here, so an older picture is still returned until a new one
  // replaces it.
  return entry && IsReadablePicture(entry->GetThumbnail()) ? entry->GetThumbnail() : std::wstring();
}

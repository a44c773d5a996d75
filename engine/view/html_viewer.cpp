/*
 * Loads book pages into a page widget and answers questions about the document shown. The model
 * and its address are stored together under m_lock, and the geometry-free queries further down
 * work on whatever GetDocument returns at that moment. A page comes from a stream, from a file, or
 * from a one-page slot shared by all views, where a page just built in memory waits to be taken
 * once. Each load has to finish with the old temporary page before the new address is stored,
 * because the deletion finds its file through the current address. The widget is told which
 * folders the page may read, and its events come back through a small adaptor that must be
 * detached before the view dies.
 */
#include "engine/view/html_viewer.h"

#include <filesystem>
#include <istream>
#include <iterator>
#include <mutex>
#include <utility>

#include "foundation/app_messages.h"
#include "foundation/file_functions.h"
#include "foundation/text_functions.h"
#include "platform/encoding/detect.h"
#include "platform/html/document.h"
#include "platform/html/html_text.h"
#include "platform/html/markup_pointer.h"
#include "platform/html/node.h"
#include "platform/html/page_view.h"
#include "platform/win/utf8.h"

// The widget's events reach the view through this adaptor; the view itself has no base.
class CHtmlViewer::Events : public html::PageViewEvents {
 public:
  explicit Events(CHtmlViewer& viewer) : m_viewer(viewer) {}
  void OnPageLoaded(bool ok) override { m_viewer.OnPageLoaded(ok); }
  void OnScrolled() override { m_viewer.OnScrolled(); }
  void OnResized() override { m_viewer.OnResized(); }
  void OnClicked(const html::ClickInfo& info) override {
    m_viewer.OnClicked(CHtmlViewerClick{info.href, info.className, info.smilRef, info.id});
  }
  bool OnKeyDown(int virtualKey, int modifiers) override { return m_viewer.OnKeyDown(virtualKey, modifiers); }
  void OnPointer(const html::PointerInfo& pointer) override { m_viewer.OnPointer(pointer); }
  void OnFocusLeft() override { m_viewer.OnFocusLeft(); }
  void OnFileRefused(const std::wstring& path) override {
    // A refusal is reported only when the file really lies outside the page's folders, since the
    // view also refuses plain addresses of files the page may read.
    if (m_viewer.m_outsideReporter && !m_viewer.IsReadableFile(path)) m_viewer.m_outsideReporter(path);
  }

 private:
  CHtmlViewer& m_viewer;
};

// The adaptor only stores the reference here, so handing it a view still under construction calls
// nothing on it.
CHtmlViewer::CHtmlViewer() : m_events(std::make_unique<Events>(*this)) { m_svgHost.Initialize(); }

// The widget outlives the view, so its event pointer is cleared before m_events is destroyed with
// the members. The temporary page goes last, while m_url and m_tempFolder still say what to
// delete.
CHtmlViewer::~CHtmlViewer() {
  m_svgHost.Shutdown();
  SetPageView(nullptr);
  DeleteTempDocument();
}

// A widget being replaced is detached first, or it would go on reporting to this view. The input
// flags are pushed again because they may have been set while there was no widget or another one.
void CHtmlViewer::SetPageView(html::PageView* pageView) {
  if (m_pageView && m_pageView != pageView) m_pageView->SetEvents(nullptr);
  m_pageView = pageView;
  if (m_pageView) m_pageView->SetEvents(m_events.get());
  PushInputPolicy();
}

void CHtmlViewer::PushInputPolicy() {
  if (m_pageView) m_pageView->SetInputPolicy({m_selectionBlocked, m_dragAllowed, m_wheelScrolling});
}

// Drops only what refers to places in the old page; the document, its address and the temporary
// folder stay. The value -1 marks a rectangle or line as not known, and 0 stands for no element.
void CHtmlViewer::Disconnect() {
  m_highlightedElement = 0;
  m_styledElement = 0;
  m_bodyRange.reset();
  m_rangeShown = m_elementShown = m_ttsShown = false;
  m_highlightRect = {-1, -1, -1, -1};
  m_ttsLine = m_ttsAnchorLine = {-1, -1, -1, -1};
  m_textDirection = 0;
}

// The address is read before anything is cleared, as it is the path of the temporary file. The
// address is emptied even when the page was not temporary, so a new one must be stored after this
// call, not before.
bool CHtmlViewer::DeleteTempDocument() {
  bool deleted = false;
  const std::wstring url = GetUrl();
  if (m_tempDocument && !url.empty()) {
    std::error_code error;
    deleted = std::filesystem::remove(std::filesystem::path(ToNarrow(url)), error);
    if (!m_tempFolder.empty()) {
      DeleteFolderTree(m_tempFolder, false);
      // The folder itself can only be removed once its contents are gone. The removal stands left
      // of the or, so it is tried even when the file was already deleted.
      deleted = std::filesystem::remove(std::filesystem::path(ToNarrow(m_tempFolder)), error) || deleted;
    }
  }
  m_tempDocument = false;
  m_tempFolder.clear();
  // Taken only now because GetUrl above locks the same mutex, which cannot be locked twice by one
  // thread.
  std::lock_guard<std::mutex> hold(m_lock);
  m_url.clear();
  return deleted;
}

namespace {

// A built page with the write time and size its file had when offered; both must still match for
// the tree to stand in for the file. A null document means the slot is empty.
struct BuiltPage {
  std::filesystem::path path;
  std::filesystem::file_time_type written;
  std::uintmax_t size = 0;
  std::shared_ptr<html::Document> document;
  std::optional<html::ViewPage> forView;
};

std::mutex g_builtPageLock;
BuiltPage g_builtPage;

}  // namespace

// The file must already be on disk, since its time and size are read here. If either cannot be
// read, an empty page takes the slot, so the earlier offer is dropped as well.
void CHtmlViewer::OfferBuiltPage(const std::wstring& path, std::shared_ptr<html::Document> document,
                                 std::optional<html::ViewPage> written) {
  BuiltPage page{win::PathFromWide(path), {}, 0, std::move(document), std::move(written)};
  std::error_code error;
  page.written = std::filesystem::last_write_time(page.path, error);
  if (!error) page.size = std::filesystem::file_size(page.path, error);
  if (error) page = {};
  // Declared before the lock so that it is destroyed after the lock is released: freeing a large
  // tree then keeps no other thread waiting.
  BuiltPage dropped;
  std::lock_guard<std::mutex> hold(g_builtPageLock);
  dropped = std::exchange(g_builtPage, std::move(page));
}

void CHtmlViewer::ForgetBuiltPages(const std::wstring& folder) {
  const std::filesystem::path inside = win::PathFromWide(folder).lexically_normal();
  BuiltPage dropped;
  std::lock_guard<std::mutex> hold(g_builtPageLock);
  // Purely a comparison of names, without touching the disk. For the folder /tmp/a, the page
  // /tmp/a/x.html gives x.html and is dropped, while /tmp/b/x.html gives ../b/x.html and stays.
  const auto relative = g_builtPage.path.lexically_normal().lexically_relative(inside);
  if (g_builtPage.document && !relative.empty() && *relative.begin() != "..") dropped = std::exchange(g_builtPage, {});
}

// The page offered for the file, while the file is as it was when offered.
static BuiltPage TakeBuiltPage(const std::filesystem::path& file) {
  BuiltPage page;
  {
    std::lock_guard<std::mutex> hold(g_builtPageLock);
    // The page leaves the slot before its file is checked, so an outdated one is discarded for
    // good. The path is compared without normalizing, so it has to be spelled as it was offered.
    if (g_builtPage.document && g_builtPage.path == file) page = std::exchange(g_builtPage, {});
  }
  std::error_code error;
  // Each call sets the error afresh, so it is tested after each one; a file that has vanished
  // counts as changed.
  if (page.document && std::filesystem::last_write_time(file, error) == page.written && !error &&
      std::filesystem::file_size(file, error) == page.size && !error)
    return page;
  return {};
}

static std::shared_ptr<html::Document> ReadPage(const std::filesystem::path& file) {
  auto document = html::Document::Create();
  if (file.empty() || !document->LoadFromFile(file)) return nullptr;
  return document;
}

// Taking the built page uses up the offer, along with the form written for the view: a later load
// of the same path reads the file.
std::shared_ptr<html::Document> CHtmlViewer::LoadPage(const std::wstring& path) {
  const std::filesystem::path file = win::PathFromWide(path);
  if (auto built = TakeBuiltPage(file).document) return built;
  return ReadPage(file);
}

int CHtmlViewer::Navigate(const std::wstring& path, bool temporary) { return NavigateWithBase(path, temporary, {}); }

// A failed load returns before LeavePage, so the old document, its address and its temporary file
// are kept. In the built branch LeavePage must come before ShowDocument, which takes the readable
// folders from m_tempFolder.
int CHtmlViewer::NavigateWithBase(const std::wstring& path, bool temporary, const std::wstring& tempFolder) {
  if (!m_pageView || path.empty()) return 1;
  const std::filesystem::path file = win::PathFromWide(path);
  BuiltPage built = TakeBuiltPage(file);
  std::shared_ptr<html::Document> document = std::move(built.document);
  if (document) {
    LeavePage(path, tempFolder);
    ShowDocument(std::move(document), path, std::move(built.forView));
  } else {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return 1;
    // The view may start loading the page while the file is read.
    // A book's SVG pictures become the objects the reader knows as pictures before the
    // page is shown; their addresses stay relative to the page.
    document = m_pageView->LoadAndShow(path, PageFolders(path, tempFolder), [this, file] {
      std::shared_ptr<html::Document> page = ReadPage(file);
      if (page) ReplaceMathAndSvg(*page, std::wstring());
      return page;
    });
    if (!document) return 1;
    LeavePage(path, tempFolder);
    Disconnect();
    SetDocument(std::move(document), path);
  }
  // Set last: LeavePage needs the old page's flag, and deleting that page clears it.
  m_tempDocument = temporary;
  return 0;
}

void CHtmlViewer::LeavePage(const std::wstring& path, const std::wstring& tempFolder) {
  // The temporary page being shown again stays; any other is done with.
  if (m_tempDocument && path != GetUrl()) DeleteTempDocument();
  // Assigned after the deletion, which empties m_tempFolder and deletes the folder it names; the
  // other way round the new page would lose its own folder.
  m_tempFolder = tempFolder;
}

int CHtmlViewer::LoadFromStream(std::istream* stream) {
  if (!m_pageView) return 1;
  Disconnect();
  DeleteTempDocument();
  if (!stream) return 1;
  // A stream already read to its end refuses further reads until its state is cleared, so this
  // comes before the seek.
  stream->clear();
  stream->seekg(0);
  std::string bytes((std::istreambuf_iterator<char>(*stream)), std::istreambuf_iterator<char>());
  if (stream->bad()) return 1;
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  auto document = html::Document::Create();
  // Valid UTF-8, plain ASCII included, is taken as such; only other bytes go through detection.
  document->LoadFromString(win::IsValidUtf8(bytes)
                               ? win::WideFromUtf8(bytes)
                               : encoding::DecodeDetected(bytes.data(), bytes.size(), {.html = true}));
  return ShowDocument(std::move(document), {});
}

// The file must not be the temporary page now shown, as that one is deleted before the load
// begins.
int CHtmlViewer::NavigateResetBase(const std::wstring& url) {
  if (!m_pageView) return 1;
  Disconnect();
  DeleteTempDocument();
  auto document = html::Document::Create();
  if (url.empty() || !document->LoadFromFile(std::filesystem::path(ToNarrow(url)))) return 1;
  // The converted page is the model itself, shown under the file's own address: the
  // book's relative references keep resolving and no copy is left on disk.
  ReplaceMathAndSvg(*document, ToWide(std::filesystem::path(ToNarrow(url)).parent_path().string()));
  return ShowDocument(std::move(document), url);
}

int CHtmlViewer::ReplaceMathAndSvg(html::Document& document, const std::wstring& folder) {
  return m_svgHost.RewriteSvgImages(&document, folder);
}

int CHtmlViewer::ReplaceMathAndSvg(xml::DOMDocument& document, int wrap) {
  // The composer may have been installed after this view was made.
  m_equations.Create();
  m_equations.ReplaceMath(document, wrap, {});
  return 0;
}

int CHtmlViewer::ClickSvgViewer() { return m_svgHost.ClickViewer(m_pageView) ? 0 : 1; }

void CHtmlViewer::SetBookFolder(const std::wstring& folder) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_bookFolder = folder;
}

bool CHtmlViewer::IsReadableFile(const std::wstring& path) const {
  // The view fetches every file through its own scheme, so a plain file address is turned
  // away wherever it points: only one outside the folders the page may read is a file
  // outside the book. What is no file at all (about:blank asked for as a file) is
  // nobody's file.
  std::error_code error;
  // True here means there is nothing to report, so relative names and missing files also give
  // true.
  if (path.empty() || path.front() != L'/' || !std::filesystem::exists(ToNarrow(path), error)) return true;
  for (const std::wstring& folder : PageFolders(GetUrl(), m_tempFolder))
    if (PathInsideFolder(path, folder)) return true;
  return false;
}

std::vector<std::wstring> CHtmlViewer::PageFolders(const std::wstring& url, const std::wstring& tempFolder) const {
  std::vector<std::wstring> folders;
  const std::filesystem::path folder = std::filesystem::path(ToNarrow(url)).parent_path();
  std::wstring book;
  {
    // Held just for the copy, so the path work below runs without the lock.
    std::lock_guard<std::mutex> hold(m_lock);
    book = m_bookFolder;
  }
  // A page of ours written to the shared temporary folder (a converted DTBook) reads the
  // book's files, never its neighbours there.
  const auto inside = std::filesystem::path(ToNarrow(url))
                          .lexically_normal()
                          .lexically_relative(std::filesystem::path(ToNarrow(book)).lexically_normal());
  if (!folder.empty() && (book.empty() || (!inside.empty() && *inside.begin() != "..")))
    folders.push_back(ToWide(folder.string()));
  if (!book.empty()) folders.push_back(book);
  if (!tempFolder.empty()) folders.push_back(tempFolder);
  if (!m_equations.GetWorkingFolder().empty()) folders.push_back(m_equations.GetWorkingFolder());
  return folders;
}

// The temporary flag applies to whatever address is current, so an old temporary page has to be
// dealt with before this call replaces the address.
int CHtmlViewer::ShowDocument(std::shared_ptr<html::Document> document, const std::wstring& url,
                              std::optional<html::ViewPage> written) {
  if (!m_pageView || !document) return 1;
  Disconnect();
  // Stored before the widget is told to show it, so an event raised during that call already finds
  // the new document.
  SetDocument(document, url);
  if (written)
    m_pageView->ShowWritten(std::move(document), std::move(*written), url, PageFolders(url, m_tempFolder));
  else
    m_pageView->Show(std::move(document), url, PageFolders(url, m_tempFolder));
  return 0;
}

void CHtmlViewer::FocusBody() {
  if (m_pageView) m_pageView->Focus();
}

void CHtmlViewer::SetDocument(std::shared_ptr<html::Document> document, std::wstring url) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_document = std::move(document);
  m_url = std::move(url);
}

// The caller gets a share in the document, which keeps the tree alive even if another page is set
// meanwhile.
std::shared_ptr<html::Document> CHtmlViewer::GetDocument() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_document;
}

std::wstring CHtmlViewer::GetUrl() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_url;
}

win::LRESULT CHtmlViewer::NotifyOwner(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool send) {
  if (!m_ownerWindow) return 0;
  if (send) return win::SendMessageW(m_ownerWindow, message, wParam, lParam);
  // A posted message is handled later, so anything its parameters point to must live until then,
  // and the result tells only whether it was queued.
  return win::PostMessageW(m_ownerWindow, message, wParam, lParam);
}

// The result is a plain pointer and the local share ends on return, so a caller that keeps it must
// hold the document too.
html::Element* CHtmlViewer::GetBodyElement() const {
  std::shared_ptr<html::Document> document = GetDocument();
  return document ? document->body() : nullptr;
}

std::optional<html::TxtRange> CHtmlViewer::RangeFromElement(const html::Element* element) const {
  std::shared_ptr<html::Document> document = GetDocument();
  if (!document || !element) return std::nullopt;
  html::TxtRange range = document->createTextRange();
  if (!range.moveToElementText(element)) return std::nullopt;
  return range;
}

std::optional<html::TxtRange> CHtmlViewer::RangeFromMarkupPositions(long start, long end) const {
  std::shared_ptr<html::Document> document = GetDocument();
  if (!document) return std::nullopt;
  html::MarkupPointer first(document);
  html::MarkupPointer second(document);
  if (first.MoveToMarkupPosition(start) != html::kOk || second.MoveToMarkupPosition(end) != html::kOk)
    return std::nullopt;
  html::TxtRange range = document->createTextRange();
  if (html::MoveRangeToPointers(first, second, range) != html::kOk) return std::nullopt;
  return range;
}

long CHtmlViewer::GetRangeMarkupPositions(const html::TxtRange* range, long* end) const {
  if (!HasBrowser() || !range) return 0;
  // The pointers are placed in the range's own document, which need not be the one shown now.
  html::MarkupPointer first(range->documentPtr());
  html::MarkupPointer second(range->documentPtr());
  html::MovePointersToRange(*range, first, second);
  if (end) *end = second.GetMarkupPosition();
  return first.GetMarkupPosition();
}

std::wstring CHtmlViewer::GetRangeElementId(const html::TxtRange& range) const {
  // A range in a b without an id, inside a p with the id p3, gives p3.
  for (html::Element* element = range.parentElement(); element; element = element->parentElement()) {
    std::wstring id = element->id();
    if (!id.empty()) return id;
  }
  return {};
}

int CHtmlViewer::GetElementTextById(const std::string& id, std::wstring* out) const {
  std::shared_ptr<html::Document> document = GetDocument();
  if (!document || !out) return 1;
  html::Element* element = document->getElementById(ToWide(id));
  if (!element) return 1;
  *out = element->innerText();
  return 0;
}

std::string CHtmlViewer::GetTagName(const html::Element* element, bool lower) {
  if (!element) return {};
  return ToNarrow(lower ? html::AsciiLower(element->tagName()) : element->tagName());
}

// A tag passed in must be lower case, as it is compared directly; left empty, it is looked up. The
// address matches wherever .svg occurs, so Map.SVG#part counts too.
bool CHtmlViewer::IsSvgObject(const html::Element* element, std::string tag) {
  if (!element) return false;
  if (tag.empty()) tag = GetTagName(element, true);
  return tag == "object" && html::AsciiLower(element->data()).find(L".svg") != std::wstring::npos;
}

// Null gives false, since its tag name comes back empty.
bool CHtmlViewer::IsImageElement(const html::Element* element) {
  return GetTagName(element, true) == "img" || IsSvgObject(element);
}

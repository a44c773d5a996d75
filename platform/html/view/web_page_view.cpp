#include "platform/html/view/web_page_view.h"

#include <QAccessible>
#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string_view>
#include <utility>

#include "platform/html/document.h"
#include "platform/html/node.h"
#include "platform/html/serial_thread.h"
#include "platform/html/view/dom_position.h"
#include "platform/html/view/svg_picture_window.h"
#include "platform/html/view/web_page_view_internal.h"
#include "platform/html/xhtml_page.h"
#include "platform/win/qt/gui_loop.h"
#include "platform/xml/utf8.h"

namespace html {

extern const char* const kPageScript;
extern const char* const kPageStartScript;

namespace fs = std::filesystem;

namespace {

// A synchronous question waits at most this long for the page's answer.
constexpr int kAnswerTimeoutMs = 2000;

// A loaded page whose own script never says it is ready is handed on after this long.
constexpr int kPageReadyWaitMs = 2000;

bool IsInside(const fs::path& file, const fs::path& folder) {
  auto f = file.begin(), d = folder.begin();
  for (; d != folder.end(); ++d, ++f) {
    if (d->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *d) return false;
  }
  return true;
}

QByteArray MimeOf(const fs::path& file) {
  std::string ext = file.extension().string();
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<const char*, const char*> kTypes[] = {
      {".css", "text/css"},    {".png", "image/png"},  {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"}, {".gif", "image/gif"},  {".svg", "image/svg+xml"},
      {".webp", "image/webp"}, {".bmp", "image/bmp"},  {".xhtml", "application/xhtml+xml"},
      {".html", "text/html"},  {".htm", "text/html"},  {".ttf", "font/ttf"},
      {".otf", "font/otf"},    {".woff", "font/woff"}, {".woff2", "font/woff2"},
      {".mp3", "audio/mpeg"},  {".mp4", "video/mp4"},  {".xml", "application/xml"},
      {".webm", "video/webm"}, {".wav", "audio/wav"}};
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

QString CssColor(std::uint32_t rgb) { return QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')); }

// With the part of a long page that holds the element (-1: none, or in place from the start).
QJsonArray PointJson(const DomPoint& p, int part) {
  return QJsonArray{QString::number(p.element), static_cast<qint64>(p.child), static_cast<qint64>(p.offset), part};
}

LayoutRect RectOf(const QVariant& value) {
  auto list = value.toList();
  if (list.size() < 4) return {};
  return {static_cast<long>(list[0].toDouble()), static_cast<long>(list[1].toDouble()),
          static_cast<long>(list[2].toDouble() + 0.5), static_cast<long>(list[3].toDouble() + 0.5)};
}

std::optional<RangeGeometry> GeometryOf(const QVariant& value) {
  auto list = value.toList();
  if (list.size() < 3) return std::nullopt;
  return RangeGeometry{RectOf(list[0]), RectOf(list[1]), RectOf(list[2])};
}

// Virtual-key codes as the window layer numbers them.
int VirtualKey(const QKeyEvent& event) {
  int key = event.key();
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
  }
}

}  // namespace

namespace {

// Whether the engine's command line holds the switch: Chromium takes "--name" and "-name",
// with or without a value, and nothing after a lone "--".
bool HasSwitch(const std::string& flags, std::string_view name) {
  std::size_t at = 0;
  while (at < flags.size()) {
    const std::size_t start = flags.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(flags.find(' ', start), flags.size());
    std::string_view token(flags.data() + start, end - start);
    at = end;
    if (token == "--") break;
    if (token.size() < 2 || token[0] != '-') continue;
    token.remove_prefix(token[1] == '-' ? 2 : 1);
    token = token.substr(0, token.find('='));
    if (token == name) return true;
  }
  return false;
}

}  // namespace

std::string WithEngineSwitches(std::string flags, bool sandboxOff) {
  // Without the sandbox the engine's zygote does nothing for us: it only stands between
  // the engine and its page process, tens of megabytes for the whole run, and the engine
  // waits for it to start before the first window can be made. With the sandbox the
  // engine refuses to run without it.
  if ((sandboxOff || HasSwitch(flags, "no-sandbox")) && !HasSwitch(flags, "no-zygote")) {
    if (!flags.empty()) flags += ' ';
    flags += "--no-zygote";
  }
  return flags;
}

void PrepareWebEngine() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  QWebEngineUrlScheme scheme(kBookScheme);
  // With a host every page of the scheme is one site, so the engine keeps its page
  // process from load to load instead of starting a new one for each (a unique origin).
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                  QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
  QWebEngineUrlScheme::registerScheme(scheme);
  std::string flags;
  if (const char* existing = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) flags = existing;
  if (flags.find("HighlightAPI") == std::string::npos) {
    if (!flags.empty()) flags += ' ';
    flags += "--enable-blink-features=HighlightAPI,MathMLCore";
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
  }
  // A page of a book is text and a few pictures: drawn by the engine's own raster
  // compositor into an image that Qt Quick's software renderer shows, it costs a fraction
  // of what OpenGL costs where OpenGL is the software rasteriser (virtual machines, remote
  // desktops, machines without a driver): there every repaint of the window went through
  // it, which was most of the program's CPU while it read aloud, tens of megabytes of
  // driver, and shaders compiled before the first page showed. A choice made outside the
  // program stands.
  if (flags.find("-gpu") == std::string::npos && !std::getenv("QT_QUICK_BACKEND")) {
    flags += " --disable-gpu";
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    // Nothing else of the program draws with OpenGL: the driver is not even loaded.
    setenv("QT_XCB_GL_INTEGRATION", "none", 0);
  }
  // The engine turns its sandbox off for this variable whatever its value.
  const std::string switches = WithEngineSwitches(flags, std::getenv("QTWEBENGINE_DISABLE_SANDBOX") != nullptr);
  if (switches != flags) setenv("QTWEBENGINE_CHROMIUM_FLAGS", switches.c_str(), 1);
  // The engine keeps the page's text from a screen reader on Linux unless asked; it builds
  // that tree only while a screen reader listens, so asking costs nothing otherwise.
  setenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1", 0);
}

PendingDevice::PendingDevice(QObject* parent) : QIODevice(parent) { open(QIODevice::ReadOnly); }

void PendingDevice::Finish(QByteArray bytes) {
  bytes_ = std::move(bytes);
  finished_ = true;
  emit readyRead();
  emit readChannelFinished();
}

qint64 PendingDevice::bytesAvailable() const { return bytes_.size() - read_ + QIODevice::bytesAvailable(); }

bool PendingDevice::atEnd() const { return finished_ && read_ >= bytes_.size() && QIODevice::bytesAvailable() == 0; }

qint64 PendingDevice::readData(char* out, qint64 most) {
  if (read_ >= bytes_.size()) return finished_ ? -1 : 0;
  const qint64 count = std::min<qint64>(most, bytes_.size() - read_);
  std::memcpy(out, bytes_.constData() + read_, static_cast<std::size_t>(count));
  read_ += count;
  return count;
}

void BookSchemeHandler::SetBook(ServedBook book) {
  book_ = std::move(book);
  if (!book_.pending) AnswerWaiting();
}

void BookSchemeHandler::SetPage(std::string bytes, std::shared_ptr<const PageParts> parts) {
  book_.pageBytes = std::move(bytes);
  book_.parts = std::move(parts);
  book_.pending = false;
  AnswerWaiting();
}

void BookSchemeHandler::AnswerWaiting() {
  bool answered = false;
  for (const auto& device : waiting_) {
    if (!device) continue;
    device->Finish(QByteArray::fromStdString(book_.pageBytes));
    answered = true;
  }
  waiting_.clear();
  if (answered && onPageServed) onPageServed();
}

void BookSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QString path = job->requestUrl().path();
  const std::string file = path.toStdString();
  if (file == book_.pagePath) {
    const QString query = job->requestUrl().query();
    if (query.contains(QLatin1String("&part="))) {
      // Only the page the parts were written for gets them.
      bool number = false;
      const int k =
          query.startsWith(book_.partQuery) && book_.parts ? query.mid(book_.partQuery.size()).toInt(&number) : -1;
      if (!number || k < 0 || k >= static_cast<int>(book_.parts->texts.size())) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
      }
      auto* buffer = new QBuffer(job);
      buffer->setData(QByteArray::fromStdString(book_.parts->texts[static_cast<std::size_t>(k)]));
      job->reply("text/plain;charset=utf-8", buffer);
      return;
    }
    if (book_.pending) {
      // Answered at once, the text to follow: the engine makes ready for the page meanwhile.
      auto* device = new PendingDevice(job);
      job->reply("application/xhtml+xml", device);
      waiting_.emplace_back(device);
      return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray::fromStdString(book_.pageBytes));
    job->reply("application/xhtml+xml", buffer);
    if (onPageServed) onPageServed();
    return;
  }
  // A page shown before this one, still asked for by a load that was overtaken: no
  // file of the book and none outside it.
  if (IsEarlierPage(job->requestUrl().query())) {
    job->fail(QWebEngineUrlRequestJob::RequestAborted);
    return;
  }
  std::error_code error;
  fs::path wanted = fs::weakly_canonical(fs::path(file), error);
  if (error || !Serves(wanted)) {
    if (onRefused) onRefused(job->requestUrl().toString());
    // A file of the book that is only missing is no file outside it.
    if (onOutside && !error && !Inside(wanted)) onOutside(path);
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // Read as the engine asks for it, never held whole: a book's video may be larger than
  // the memory at hand. The file can seek, so the engine answers a byte range from it and
  // a video plays from where it is moved to.
  auto* served = new QFile(QString::fromStdString(wanted.string()), job);
  if (!served->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  job->reply(MimeOf(wanted), served);
}

bool BookSchemeHandler::IsEarlierPage(const QString& query) const {
  if (!query.startsWith(QLatin1String("g="))) return false;
  bool number = false;
  const int generation = query.mid(2).toInt(&number);
  return number && generation < book_.generation;
}

bool BookSchemeHandler::Inside(const fs::path& file) const {
  for (const auto& folder : book_.folders)
    if (IsInside(file, folder)) return true;
  return false;
}

bool BookSchemeHandler::Serves(const fs::path& file) const {
  std::error_code error;
  return fs::is_regular_file(file, error) && Inside(file);
}

void NetworkGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
  const QString scheme = info.requestUrl().scheme();
  if (scheme == QLatin1String(kBookScheme) || scheme == QLatin1String("data") || scheme == QLatin1String("blob"))
    return;
  info.block(true);
  Refuse(info.requestUrl().toString());
  if (scheme == QLatin1String("file") && onFileRefused) onFileRefused(info.requestUrl().path());
}

void NetworkGuard::Refuse(const QString& url) {
  std::lock_guard<std::mutex> hold(lock_);
  refused_.push_back(url.toStdWString());
}

std::vector<std::wstring> NetworkGuard::Refused() const {
  std::lock_guard<std::mutex> hold(lock_);
  return refused_;
}

bool BookPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // Links are reported by our page script and followed by the owner, never by the view.
  return isMainFrame && url.scheme() == QLatin1String(kBookScheme) && type != NavigationTypeLinkClicked &&
         type != NavigationTypeFormSubmitted;
}

void BookPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                        const QString& source) {
  if (level != ErrorMessageLevel) return;
  std::fprintf(stderr, "tomeglider: page script: %s (%s:%d)\n", message.toUtf8().constData(),
               source.toUtf8().constData(), line);
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && onFocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) onFocusOut();
  }
  if (event->type() == QEvent::KeyPress && onKey) {
    auto* key = static_cast<QKeyEvent*>(event);
    int modifiers = (key->modifiers() & Qt::ShiftModifier ? 1 : 0) | (key->modifiers() & Qt::ControlModifier ? 2 : 0) |
                    (key->modifiers() & Qt::AltModifier ? 4 : 0);
    if (onKey(VirtualKey(*key), modifiers)) return true;
  }
  return QObject::eventFilter(watched, event);
}

namespace {

PointerKind PointerKindOf(const QString& name) {
  static const std::pair<const char*, PointerKind> kKinds[] = {{"down", PointerKind::Down},
                                                               {"up", PointerKind::Up},
                                                               {"move", PointerKind::Move},
                                                               {"dblclick", PointerKind::DoubleClick},
                                                               {"wheel", PointerKind::Wheel},
                                                               {"contextmenu", PointerKind::ContextMenu},
                                                               {"selectstart", PointerKind::SelectStart},
                                                               {"selectionchange", PointerKind::SelectionChange}};
  for (const auto& [text, kind] : kKinds)
    if (name == QLatin1String(text)) return kind;
  return PointerKind::Move;
}

PointerInfo PointerOf(const QVariantMap& info) {
  auto number = [&](const char* key) { return static_cast<long>(info.value(QLatin1String(key)).toDouble()); };
  PointerInfo pointer;
  pointer.kind = PointerKindOf(info.value(QStringLiteral("kind")).toString());
  pointer.target = info.value(QStringLiteral("target")).toString().toULongLong();
  pointer.x = number("x");
  pointer.y = number("y");
  pointer.offsetX = number("offsetX");
  pointer.offsetY = number("offsetY");
  pointer.button = static_cast<int>(number("button"));
  pointer.wheelDelta = static_cast<int>(number("wheelDelta"));
  return pointer;
}

// The thread that reads the pages of files for the view, always the same one: the memory
// of the pages it read before is at hand. The pages the view is done with are freed there
// too, before the next is read, rather than on another thread while it is read: the two
// would compete for the memory allocator.
SerialThread& PageReader() {
  static SerialThread* reader = new SerialThread();
  return *reader;
}

void FreePage(std::shared_ptr<Document> document) {
  if (document) PageReader().Post([document = std::move(document)]() mutable { document.reset(); });
}

// The view answers the document's layout questions too, but only on its own thread: a
// question from another thread gets "unknown" rather than a nested loop off the GUI thread.
class WebPageViewImpl : public WebPageView, public LayoutProvider, private QAccessible::ActivationObserver {
 public:
  explicit WebPageViewImpl(QWidget* parent) {
    PrepareWebEngine();
    view_ = new QWebEngineView(parent);
    profile_ = new QWebEngineProfile(view_);  // off the record: nothing is kept on disk
    handler_ = new BookSchemeHandler(view_);
    guard_ = new NetworkGuard(view_);
    handler_->onRefused = [this](const QString& url) { guard_->Refuse(url); };
    handler_->onOutside = [this](const QString& path) { TellFileRefused(path); };
    guard_->onFileRefused = [this](const QString& path) { TellFileRefused(path); };
    handler_->onPageServed = [this] { QTimer::singleShot(0, view_, [this] { FreePage(std::move(retired_)); }); };
    profile_->installUrlSchemeHandler(kBookScheme, handler_);
    profile_->setUrlRequestInterceptor(guard_);
    page_ = new BookPage(profile_, view_);
    auto* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    view_->setPage(page_);
    view_->setContextMenuPolicy(Qt::NoContextMenu);

    bridge_ = new PageBridge(page_);
    channel_ = new QWebChannel(page_);
    channel_->registerObject(QStringLiteral("bridge"), bridge_);
    page_->setWebChannel(channel_, QWebEngineScript::ApplicationWorld);
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    channelScript.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName(QStringLiteral("tg-page"));
    script.setSourceCode(QString::fromUtf8(channelScript.readAll()) + QString::fromUtf8(kPageScript));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setRunsOnSubFrames(false);
    page_->scripts().insert(script);
    InstallStartScript();
    QAccessible::installActivationObserver(this);

    keys_ = new KeyFilter(view_);
    keys_->onKey = [this](int key, int modifiers) { return events_ && key != 0 && events_->OnKeyDown(key, modifiers); };
    keys_->onFocusOut = [this] {
      Deliver([this] {
        if (events_) events_->OnFocusLeft();
      });
    };
    view_->installEventFilter(keys_);

    QObject::connect(page_, &QWebEnginePage::loadFinished, view_, [this](bool ok) { Finished(ok); });
    bridge_->onPushed = [this](const QString& kind, const QVariantMap& metrics) {
      if (metrics.value(QStringLiteral("generation")).toInt() != generation_) return;
      pushed_ = metrics;
      if (kind == QLatin1String("load")) PageReady();
      Deliver([this, kind] {
        if (!events_) return;
        if (kind == QLatin1String("scroll")) events_->OnScrolled();
        if (kind == QLatin1String("resize")) events_->OnResized();
      });
    };
    bridge_->onPointer = [this](int generation, const QVariantMap& info) {
      if (generation != generation_) return;
      Deliver([this, generation, pointer = PointerOf(info)] {
        if (generation == generation_ && events_) events_->OnPointer(pointer);
      });
    };
    bridge_->onClicked = [this](int generation, const QVariantMap& info) {
      if (generation != generation_) return;
      Deliver([this, generation, info] { Clicked(generation, info); });
    };
    bridge_->onHidden = [this](int generation, const QVariantList& uids) {
      if (generation != generation_ || !document_) return;
      for (const auto& uid : uids)
        if (Node* node = document_->FindByUid(uid.toString().toULongLong()); node && node->AsElement())
          node->AsElement()->setAttribute(L"hidden", L"");
    };
  }

  ~WebPageViewImpl() override {
    QAccessible::removeActivationObserver(this);
    if (document_ && document_->GetLayoutProvider() == this) document_->SetLayoutProvider(nullptr);
    // The page goes before its profile.
    if (view_) {
      view_->setPage(nullptr);
      delete page_;
      delete view_.data();
    }
  }

  QWidget* Widget() override { return view_; }
  std::vector<std::wstring> RefusedRequests() const override { return guard_->Refused(); }
  int UnansweredQuestions() const override { return unanswered_; }
  void SetEvents(PageViewEvents* events) override { events_ = events; }
  bool IsLoaded() const override { return loaded_; }

  void Show(std::shared_ptr<Document> document, const std::wstring& path,
            const std::vector<std::wstring>& allowedFolders) override {
    WrittenPage page = WritePage(document.get());
    Adopt(std::move(document));
    StartLoad(path, allowedFolders, &page);
  }

  void ShowWritten(std::shared_ptr<Document> document, ViewPage written, const std::wstring& path,
                   const std::vector<std::wstring>& allowedFolders) override {
    if (document) document->PrepareIndexAside();
    Adopt(std::move(document));
    StartLoad(path, allowedFolders, &written);
  }

  // The engine gets the page's address and answer at once, and makes ready for it (the
  // page before taken down, the new one begun) while the document is read and written on
  // a thread of our own: this thread serves the engine meanwhile, holding back user input
  // and the program's own queue as it does while it waits for the page's answers.
  std::shared_ptr<Document> LoadAndShow(const std::wstring& path, const std::vector<std::wstring>& allowedFolders,
                                        std::function<std::shared_ptr<Document>()> load) override {
    if (loading_ || !OnViewThread()) return PageView::LoadAndShow(path, allowedFolders, std::move(load));
    struct Loaded {
      std::shared_ptr<Document> document;
      WrittenPage page;
    };
    auto task = std::make_shared<std::packaged_task<Loaded()>>([load = std::move(load)] {
      Loaded loaded;
      try {
        loaded.document = load();
        if (loaded.document) loaded.page = WritePage(loaded.document.get());
      } catch (...) {
        // Nothing read: the page shown before comes back.
        loaded = {};
      }
      return loaded;
    });
    std::future<Loaded> reading = task->get_future();
    PageReader().Post([task] { (*task)(); });
    const std::wstring previousPath = shownPath_;
    const std::vector<std::wstring> previousFolders = shownFolders_;
    const int generation = StartLoad(path, allowedFolders, nullptr);
    if (reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      QEventLoop loop;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (reading.wait_for(std::chrono::seconds(0)) == std::future_status::ready) loop.quit();
      });
      poll.start(1);
      loading_ = true;
      WaitIn(loop);
      loading_ = false;
    }
    Loaded loaded = reading.get();
    // A page shown meanwhile stays.
    if (generation != generation_) {
      FreePage(std::move(loaded.document));
      return nullptr;
    }
    if (!loaded.document) {
      // The engine has already left the page shown before: it comes back.
      Show(document_, previousPath, previousFolders);
      return nullptr;
    }
    Adopt(loaded.document);
    UseParts(&loaded.page);
    handler_->SetPage(std::move(loaded.page.bytes), parts_);
    return loaded.document;
  }

  std::optional<RangeGeometry> SetHighlight(HighlightLayer layer, long start, long end,
                                            const HighlightPaint& paint) override {
    auto points = Points(start, end);
    if (!points) return std::nullopt;
    QString css = QStringLiteral("background-color: %1; color: %2; text-decoration: %3;")
                      .arg(paint.background ? CssColor(*paint.background) : QStringLiteral("transparent"),
                           paint.text ? CssColor(*paint.text) : QStringLiteral("inherit"),
                           paint.underline ? QStringLiteral("underline") : QStringLiteral("none"));
    paints_[NameOf(layer)] = css;
    QJsonArray args{NameOf(layer), PriorityOf(layer), points->first, points->second, css};
    const QVariant answer = Call(QStringLiteral("highlight"), args, GiveParts(*points));
    std::optional<RangeGeometry> geometry = GeometryOf(answer);
    const QVariantList list = answer.toList();
    if (geometry && list.size() > 3) geometry->page = MetricsOf(list[3].toMap());
    return geometry;
  }

  // Nothing to answer: the page takes it in order with the calls that follow.
  void RemoveHighlight(HighlightLayer layer) override {
    Post(QStringLiteral("unhighlight"), QJsonArray{NameOf(layer)});
  }

  std::optional<RangeGeometry> GetRangeGeometry(long start, long end) override {
    auto points = Points(start, end);
    if (!points) return std::nullopt;
    return GeometryOf(
        Call(QStringLiteral("rangeGeometry"), QJsonArray{points->first, points->second}, GiveParts(*points)));
  }

  std::vector<std::optional<RangeGeometry>> GetRangeGeometries(
      const std::vector<std::pair<long, long>>& ranges) override {
    std::vector<std::optional<RangeGeometry>> geometries(ranges.size());
    QJsonArray asked;
    std::vector<std::size_t> askedIndex;
    QString parts;
    for (std::size_t k = 0; k < ranges.size(); ++k) {
      auto points = Points(ranges[k].first, ranges[k].second);
      if (!points) continue;
      parts += GiveParts(*points);
      asked.append(QJsonArray{points->first, points->second});
      askedIndex.push_back(k);
    }
    if (askedIndex.empty()) return geometries;
    const auto list = Call(QStringLiteral("rangeGeometries"), QJsonArray{asked}, parts).toList();
    for (qsizetype k = 0; k < list.size() && k < static_cast<qsizetype>(askedIndex.size()); ++k)
      geometries[askedIndex[static_cast<std::size_t>(k)]] = GeometryOf(list[k]);
    return geometries;
  }

  std::optional<ElementMetrics> GetElementMetrics(std::uint64_t uid) override {
    const int part = PartOf(uid);
    auto list = Call(QStringLiteral("elementMetrics"), QJsonArray{QString::number(uid), part}, GivePart(part)).toList();
    if (list.size() < 10) return std::nullopt;
    auto at = [&](int k) { return static_cast<long>(list[k].toDouble()); };
    return ElementMetrics{at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9)};
  }

  PageMetrics GetMetrics() override {
    QVariantMap map = Call(QStringLiteral("metrics"), {}).toMap();
    if (map.isEmpty()) map = pushed_;
    return MetricsOf(map);
  }

  // Not waited for: what is asked later is answered after the scroll, and the page tells
  // its new metrics when it has scrolled.
  void ScrollTo(long top, long left) override {
    Post(QStringLiteral("scrollTo"), QJsonArray{static_cast<qint64>(top), static_cast<qint64>(left)});
  }

  void ScrollBy(long dx, long dy) override {
    Post(QStringLiteral("scrollBy"), QJsonArray{static_cast<qint64>(dx), static_cast<qint64>(dy)});
  }

  void SetZoom(int percent) override { view_->setZoomFactor(std::clamp(percent, 25, 500) / 100.0); }

  void SetPageStyle(const std::string& css) override {
    pageStyle_ = QString::fromStdString(css);
    // Not waited for (the page runs our calls in order): the style is set on every load.
    Post(QStringLiteral("pageStyle"), QJsonArray{pageStyle_});
  }

  void Focus() override { view_->setFocus(Qt::OtherFocusReason); }

  std::vector<std::uint64_t> ElementsAtPoints(const std::vector<LayoutPoint>& points) override {
    QJsonArray flat;
    for (const auto& p : points) flat << static_cast<qint64>(p.x) << static_cast<qint64>(p.y);
    auto list = Call(QStringLiteral("elementsAt"), QJsonArray{flat}).toList();
    std::vector<std::uint64_t> uids(points.size(), 0);
    for (qsizetype k = 0; k < list.size() && k < static_cast<qsizetype>(uids.size()); ++k)
      uids[k] = list[k].toString().toULongLong();
    return uids;
  }

  void SetInputPolicy(const InputPolicy& policy) override {
    inputPolicy_ = policy;
    Post(QStringLiteral("inputPolicy"), QJsonArray{PolicyJson()});
  }

  bool OpenPicture(const std::wstring& path, const std::wstring& title) override {
    std::error_code error;
    const fs::path file = fs::weakly_canonical(fs::path(xml::Utf8FromWide(path)), error);
    if (error || !handler_->Serves(file)) return false;
    return OpenSvgPictureWindow(file.string(), title, view_ ? view_->window() : nullptr);
  }

  // LayoutProvider: the document's own layout questions.
  std::optional<LineInfo> GetLineInfo(long position) override {
    if (!OnViewThread()) return std::nullopt;
    auto geometry = GetRangeGeometry(position, position);
    if (!geometry) return std::nullopt;
    const PageMetrics metrics = GetMetrics();
    const LayoutRect& line = geometry->firstLine;
    return LineInfo{line.left + metrics.scrollLeft, line.bottom + metrics.scrollTop, 0, line.bottom - line.top};
  }

  std::optional<LayoutRect> GetBoundingClientRect(long start, long end) override {
    if (!OnViewThread()) return std::nullopt;
    auto geometry = GetRangeGeometry(start, end);
    if (!geometry) return std::nullopt;
    return geometry->bounds;
  }

  std::optional<long> PositionFromPoint(long x, long y) override {
    if (!OnViewThread() || !document_) return std::nullopt;
    auto list = Call(QStringLiteral("positionAt"), QJsonArray{static_cast<qint64>(x), static_cast<qint64>(y)}).toList();
    if (list.size() < 3) return std::nullopt;
    return MarkupPositionOf(*document_,
                            DomPoint{list[0].toString().toULongLong(), static_cast<long>(list[1].toDouble()),
                                     static_cast<long>(list[2].toDouble())});
  }

  Element* ElementFromPoint(long x, long y) override {
    if (!OnViewThread() || !document_) return nullptr;
    const std::uint64_t uid = ElementsAtPoints({LayoutPoint{x, y}}).front();
    Node* node = uid ? document_->FindByUid(uid) : nullptr;
    return node ? node->AsElement() : nullptr;
  }

  std::optional<ElementMetrics> GetElementMetrics(const Element& element) override {
    if (!OnViewThread()) return std::nullopt;
    return GetElementMetrics(element.uid());
  }

  void SetElementStyle(std::uint64_t uid, const std::string& css) override {
    const int part = PartOf(uid);
    Call(QStringLiteral("elementStyle"), QJsonArray{QString::number(uid), QString::fromStdString(css), part},
         GivePart(part));
  }

 private:
  // The page's text, its parts (none unless the page was cut) and whether a part may
  // hold what the engine hides.
  using WrittenPage = ViewPage;
  // Text positions and ids are first asked for once the page is in: their index is built
  // meanwhile, off the view's thread, which the engine needs to take the page in.
  static WrittenPage WritePage(const Document* document) {
    if (!document) return {};
    document->PrepareIndexAside();
    return WriteViewPage(*document);
  }

  void Adopt(std::shared_ptr<Document> document) {
    if (document_ && document_->GetLayoutProvider() == this) document_->SetLayoutProvider(nullptr);
    // Taking a large page apart costs tens of milliseconds: the last page goes once the
    // new one is on its way, not before.
    retired_ = std::exchange(document_, std::move(document));
    if (document_) document_->SetLayoutProvider(this);
  }

  // The parts of the page being shown (none for a page not written here), none handed to
  // it yet.
  void UseParts(const WrittenPage* page) {
    parts_ = page ? page->parts : nullptr;
    partsMayHide_ = page && page->partsMayHide;
    partsGiven_.assign(parts_ ? parts_->texts.size() : 0, false);
  }

  // A long page is put in place whole, while it is idle, only when something needs the
  // whole of it in the engine: a screen reader reading the page's own tree, or a part that
  // may hold something hidden (what the book's style sheets hide the page finds itself).
  // Otherwise parts go in as the view reaches them, and the engine holds a fraction.
  // A screen reader that starts listening while a long page is shown gets all of it.
  void accessibilityActiveChanged(bool active) override {
    if (active) FillPartsIfNeeded(true);
  }

  void FillPartsIfNeeded(bool screenReader = QAccessible::isActive()) {
    if (loaded_ && parts_ && (partsMayHide_ || screenReader)) Post(QStringLiteral("fillParts"), QJsonArray{});
  }

  // Sends the engine to the page of `path`: with its text, or with the text to come
  // (`page` null) through the scheme handler's SetPage. Returns the page's generation.
  int StartLoad(const std::wstring& path, const std::vector<std::wstring>& allowedFolders, WrittenPage* page) {
    ++generation_;
    loaded_ = false;
    pushed_.clear();
    shownPath_ = path;
    shownFolders_ = allowedFolders;
    if (paints_ != installedPaints_) InstallStartScript();
    ServedBook book;
    book.pagePath = xml::Utf8FromWide(path);
    if (book.pagePath.empty() || book.pagePath.front() != '/') book.pagePath = "/" + book.pagePath;
    book.pending = page == nullptr;
    UseParts(page);
    if (page) book.pageBytes = std::move(page->bytes);
    book.parts = parts_;
    book.partQuery = QStringLiteral("g=%1&part=").arg(generation_);
    book.generation = generation_;
    for (const auto& folder : allowedFolders) {
      std::error_code error;
      auto canonical = fs::weakly_canonical(fs::path(xml::Utf8FromWide(folder)), error);
      if (!error && !folder.empty()) book.folders.push_back(canonical);
    }
    handler_->SetBook(std::move(book));
    QUrl url;
    url.setScheme(QLatin1String(kBookScheme));
    url.setHost(QStringLiteral("book"));
    url.setPath(QString::fromStdWString(path.empty() || path.front() != L'/' ? L"/" + path : path));
    url.setQuery(QStringLiteral("g=%1").arg(generation_));
    page_->load(url);
    return generation_;
  }

  // The script that prepares each page as it is created, given the highlights' paint
  // of the last page, which the next one most likely keeps.
  void InstallStartScript() {
    for (const QWebEngineScript& old : page_->scripts().find(QStringLiteral("tg-page-start")))
      page_->scripts().remove(old);
    QWebEngineScript script;
    script.setName(QStringLiteral("tg-page-start"));
    script.setSourceCode(QStringLiteral("window.__tgPaints = %1;\n")
                             .arg(QString::fromUtf8(QJsonDocument(paints_).toJson(QJsonDocument::Compact))) +
                         QString::fromUtf8(kPageStartScript));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    page_->scripts().insert(script);
    installedPaints_ = paints_;
  }

  bool OnViewThread() const { return view_ && QThread::currentThread() == view_->thread(); }

  QJsonObject PolicyJson() const {
    return QJsonObject{{QStringLiteral("selectionBlocked"), inputPolicy_.selectionBlocked},
                       {QStringLiteral("dragAllowed"), inputPolicy_.dragAllowed},
                       {QStringLiteral("wheelScrolling"), inputPolicy_.wheelScrolling}};
  }

  static QString NameOf(HighlightLayer layer) {
    switch (layer) {
      case HighlightLayer::Range: return QStringLiteral("tg-range");
      case HighlightLayer::Element: return QStringLiteral("tg-element");
      default: return QStringLiteral("tg-tts");
    }
  }
  // The spoken-text highlight lies under the other two.
  static int PriorityOf(HighlightLayer layer) {
    return layer == HighlightLayer::Tts ? 0 : layer == HighlightLayer::Element ? 1 : 2;
  }

  std::optional<std::pair<QJsonArray, QJsonArray>> Points(long start, long end) const {
    if (!document_) return std::nullopt;
    auto a = DomPointAt(*document_, start), b = DomPointAt(*document_, end);
    if (!a || !b) return std::nullopt;
    return std::make_pair(PointJson(*a, PartOf(*a)), PointJson(*b, PartOf(*b)));
  }

  // The part of a long page that holds the element, for the page to put in place first.
  int PartOf(std::uint64_t uid) const {
    return parts_ && document_ ? parts_->PartHolding(document_->FindByUid(uid)) : -1;
  }
  // The same for a place: the part holding its element, or the one holding the child it
  // lies in or before when the element is in the page from the start.
  int PartOf(const DomPoint& point) const {
    return parts_ && document_ ? parts_->PartHolding(NodeOfPoint(*document_, point)) : -1;
  }

  // Code that hands the page the text of a part it is about to need, unless it had it:
  // quicker than the page fetching it through the scheme.
  QString GivePart(int part) {
    if (!parts_ || part < 0 || static_cast<std::size_t>(part) >= parts_->texts.size()) return {};
    if (partsGiven_[static_cast<std::size_t>(part)]) return {};
    partsGiven_[static_cast<std::size_t>(part)] = true;
    const QJsonArray text{QString::fromStdString(parts_->texts[static_cast<std::size_t>(part)])};
    return QStringLiteral("window.__tg && window.__tg.give(%1, ...%2);\n")
        .arg(part)
        .arg(QString::fromUtf8(QJsonDocument(text).toJson(QJsonDocument::Compact)));
  }
  QString GiveParts(const std::pair<QJsonArray, QJsonArray>& points) {
    const int first = points.first.at(3).toInt(), last = points.second.at(3).toInt();
    return GivePart(first) + (last != first ? GivePart(last) : QString());
  }

  PageMetrics MetricsOf(const QVariantMap& map) const {
    PageMetrics m;
    auto at = [&](const char* key) { return static_cast<long>(map.value(QLatin1String(key)).toDouble()); };
    m.scrollTop = at("scrollTop");
    m.scrollLeft = at("scrollLeft");
    m.clientHeight = at("clientHeight");
    m.clientWidth = at("clientWidth");
    m.bodyHeight = at("bodyHeight");
    m.rightToLeft = map.value(QStringLiteral("rtl")).toBool();
    m.zoom = view_->zoomFactor();
    m.widgetWidth = view_->width();
    m.widgetHeight = view_->height();
    return m;
  }

  void Clicked(int generation, const QVariantMap& info) {
    if (generation != generation_ || !events_) return;
    ClickInfo click;
    click.href = info.value(QStringLiteral("href")).toString().toStdWString();
    click.linkText = info.value(QStringLiteral("linkText")).toString().toStdWString();
    click.className = info.value(QStringLiteral("className")).toString().toStdWString();
    click.smilRef = info.value(QStringLiteral("smilRef")).toString().toStdWString();
    click.id = info.value(QStringLiteral("id")).toString().toStdString();
    events_->OnClicked(click);
  }

  void TellFileRefused(const QString& path) {
    Deliver([this, path = path.toStdWString()] {
      if (events_) events_->OnFileRefused(path);
    });
  }

  // Reports of the page reach the owner from a later turn of the event loop: the engine
  // hands a message of the page over inside a task of its own and runs nothing more for
  // the page until that returns, so a question the owner asked from there (where the
  // reading is, after a scroll or a resize) got its answer only after the view had given
  // up waiting. While the view waits for an answer, reports wait until the wait is over
  // and the caller has returned, so nothing re-enters the code that asked.
  void Deliver(std::function<void()> report) {
    deferred_.push_back(std::move(report));
    if (waiting_ == 0) ScheduleDeferred();
  }

  // Runs the work from a later turn of the event loop, from a timer rather than a posted
  // event: the owner may ask the page a question from it, and a question asked while a
  // posted event is being handed out waits in a nested loop that the engine's own posted
  // work does not reach until the handing out is over. Its answer came only after the
  // view had given up waiting (the first page of a start in about half the starts).
  void Later(std::function<void()> work) { QTimer::singleShot(1, Qt::PreciseTimer, view_, std::move(work)); }

  void ScheduleDeferred() {
    if (flushQueued_) return;
    flushQueued_ = true;
    Later([this] {
      flushQueued_ = false;
      while (waiting_ == 0 && !deferred_.empty()) {
        auto report = std::move(deferred_.front());
        deferred_.erase(deferred_.begin());
        report();
      }
    });
  }

  // Calls one of our page functions and waits for its answer in a nested loop that takes
  // no user input, so nothing re-enters the viewer meanwhile; an invalid answer when the
  // page has none within the time limit.
  static QString CallCode(const QString& function, const QJsonArray& args, const QString& before = {}) {
    return before + QStringLiteral("window.__tg ? window.__tg.%1(...%2) : null")
                        .arg(function, QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)));
  }

  // The same without waiting for an answer: the page runs our calls in order, so a
  // question asked later finds it done.
  void Post(const QString& function, const QJsonArray& args) {
    if (loaded_) page_->runJavaScript(CallCode(function, args), QWebEngineScript::ApplicationWorld);
  }

  QVariant Call(const QString& function, const QJsonArray& args, const QString& before = {}) {
    if (!loaded_) return {};
    // On a page in parts, the page hears when questions start and end (see ScheduleSettled).
    const QString code =
        (parts_ ? QStringLiteral("window.__tg && window.__tg.ask();\n") : QString()) + CallCode(function, args, before);
    struct Answer {
      bool done = false;
      QVariant value;
      QEventLoop loop;
    };
    auto answer = std::make_shared<Answer>();
    std::weak_ptr<Answer> weak = answer;
    page_->runJavaScript(code, QWebEngineScript::ApplicationWorld, [weak](const QVariant& value) {
      if (auto a = weak.lock()) {
        a->value = value;
        a->done = true;
        a->loop.quit();
      }
    });
    if (!answer->done) {
      QTimer::singleShot(kAnswerTimeoutMs, &answer->loop, &QEventLoop::quit);
      WaitIn(answer->loop);
      // The caller goes on as if the page had nothing to say, which it may well not
      // notice: told, so that a start held up by it is found.
      if (!answer->done) {
        ++unanswered_;
        std::fprintf(stderr, "tomeglider: the page of load %d gave no answer to %s within %d ms\n", generation_,
                     qPrintable(function), kAnswerTimeoutMs);
      }
    }
    if (waiting_ == 0 && parts_) ScheduleSettled();
    return answer->value;
  }

  // Runs the loop until it quits, taking no user input and holding back our own queue;
  // what the page reports meanwhile is handed on afterwards.
  void WaitIn(QEventLoop& loop) {
    {
      win::qt::QueueHold hold;
      ++waiting_;
      loop.exec(QEventLoop::ExcludeUserInputEvents);
      --waiting_;
    }
    if (waiting_ == 0 && !deferred_.empty()) ScheduleDeferred();
  }

  // Tells a page in parts once the questions asked one after another are done, when the
  // event loop comes back (the answer to one is often what the next asks about): it puts
  // no part in meanwhile.
  void ScheduleSettled() {
    if (settleQueued_) return;
    settleQueued_ = true;
    QTimer::singleShot(0, view_, [this] {
      settleQueued_ = false;
      // Inside the wait of a later question: that one schedules it again.
      if (waiting_ == 0) Post(QStringLiteral("settled"), {});
    });
  }

  // The owner hears of a loaded page once the engine has finished it and our script in
  // the page has said it is ready, and only from a later turn of the event loop. The
  // owner asks the page things as soon as it hears (its text direction, the first
  // highlight); asked from inside the engine's own load report, or before the page's
  // script runs, a question got its answer only after the view had given up waiting,
  // which held a start or an open for the whole time limit.
  void Finished(bool ok) {
    finished_ = {generation_, ok};
    if (!ok || readyGeneration_ == generation_) {
      HandOnLoaded();
      return;
    }
    QTimer::singleShot(kPageReadyWaitMs, view_, [this, generation = generation_] {
      if (generation != generation_ || handedOn_ == generation_) return;
      std::fprintf(stderr, "tomeglider: the page of load %d did not say it was ready; shown without it\n", generation);
      HandOnLoaded();
    });
  }

  void PageReady() {
    readyGeneration_ = generation_;
    if (finished_.first == generation_) HandOnLoaded();
  }

  void HandOnLoaded() {
    if (handedOn_ == generation_) return;
    handedOn_ = generation_;
    Later([this, generation = generation_, ok = finished_.second] {
      // Held back behind a question to the page, the report may come after the next load
      // began: it is not that load's.
      if (generation == generation_)
        Deliver([this, generation, ok] {
          if (generation == generation_) Loaded(ok);
        });
    });
  }

  void Loaded(bool ok) {
    FreePage(std::move(retired_));
    loaded_ = ok;
    // The focus proxy exists once a page is shown; keys are filtered there.
    if (QWidget* proxy = view_->focusProxy()) proxy->installEventFilter(keys_);
    // Not waited for: right after a load the page may answer no question (the answer of a
    // page just shown can be lost), and a wait here held every open up to its time limit.
    if (ok && !pageStyle_.isEmpty()) Post(QStringLiteral("pageStyle"), QJsonArray{pageStyle_});
    if (ok) Post(QStringLiteral("inputPolicy"), QJsonArray{PolicyJson()});
    FillPartsIfNeeded();
    if (events_) events_->OnPageLoaded(ok);
  }

  QPointer<QWebEngineView> view_;
  QWebEngineProfile* profile_ = nullptr;
  BookSchemeHandler* handler_ = nullptr;
  NetworkGuard* guard_ = nullptr;
  BookPage* page_ = nullptr;
  PageBridge* bridge_ = nullptr;
  QWebChannel* channel_ = nullptr;
  KeyFilter* keys_ = nullptr;
  PageViewEvents* events_ = nullptr;
  std::shared_ptr<Document> document_;
  std::shared_ptr<Document> retired_;  // the last page's, until the new page is served
  std::wstring shownPath_;
  std::vector<std::wstring> shownFolders_;
  bool loading_ = false;  // a document is being read for the page the engine is loading
  std::shared_ptr<const PageParts> parts_;
  bool partsMayHide_ = false;
  std::vector<bool> partsGiven_;  // texts of parts handed to the page with a call
  int generation_ = 0;
  std::pair<int, bool> finished_{0, false};  // the generation the engine finished loading, and how
  int readyGeneration_ = 0;                  // the generation whose page script said it is ready
  int handedOn_ = 0;                         // the generation whose load the owner was told of
  bool loaded_ = false;
  QVariantMap pushed_;
  QString pageStyle_;
  QJsonObject paints_;
  QJsonObject installedPaints_;
  InputPolicy inputPolicy_;
  int waiting_ = 0;
  bool flushQueued_ = false;
  bool settleQueued_ = false;
  std::vector<std::function<void()>> deferred_;
  int unanswered_ = 0;
};

}  // namespace

std::unique_ptr<WebPageView> CreateWebPageView(QWidget* parent) { return std::make_unique<WebPageViewImpl>(parent); }

}  // namespace html

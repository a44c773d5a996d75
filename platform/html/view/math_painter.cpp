/*
 * Turns a MathML string into PNG bytes by laying it out in an off-screen web view. PaintPng goes
 * step by step: declare the namespace, load a small XHTML page around the equation, ask a script
 * for the equation's box, grab that box until dark pixels show, encode it. The load and the
 * measurement set local variables from callbacks while Wait spins a nested event loop; a step that
 * yields nothing ends in an empty vector. One view serves every call, so a size it has grown to
 * stays.
 */
#include "platform/html/view/math_painter.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "platform/html/view/web_page_view.h"
#include "platform/html/view/web_page_view_internal.h"
#include "platform/win/qt/gui_loop.h"

namespace html {

namespace {

// Each step (load, measure, first painted frame) waits at most this long.
constexpr int kStepTimeoutMs = 3000;

constexpr char kMathNamespace[] = "http://www.w3.org/1998/Math/MathML";

// An equation cut out of its document may have lost the namespace declared further up:
// it is declared again on the root, for its prefix if it has one.
QString WithNamespace(QString markup) {
  // The page is parsed as XML: an undeclared prefix would be an error, and an unprefixed root
  // would fall into the XHTML namespace around it.
  if (markup.contains(QLatin1String(kMathNamespace))) return markup;
  const int open = markup.indexOf(QLatin1Char('<'));
  int end = open + 1;
  while (end < markup.size() && !markup[end].isSpace() && markup[end] != QLatin1Char('>') &&
         markup[end] != QLatin1Char('/'))
    ++end;
  if (open < 0) return markup;
  const QString name = markup.mid(open + 1, end - open - 1);
  // For a root named m:math the colon is at 1, so xmlns:m is declared; plain math gives -1 and
  // gets xmlns. Either goes in right after the name.
  const int colon = name.indexOf(QLatin1Char(':'));
  const QString attribute =
      colon < 0 ? QStringLiteral(" xmlns=\"%1\"").arg(QLatin1String(kMathNamespace))
                : QStringLiteral(" xmlns:%1=\"%2\"").arg(name.left(colon), QLatin1String(kMathNamespace));
  markup.insert(end, attribute);
  return markup;
}

class WebMathPainter : public MathPainter {
 public:
  WebMathPainter() {
    PrepareWebEngine();
    view_ = std::make_unique<QWebEngineView>();
    profile_ = new QWebEngineProfile(view_.get());
    guard_ = new NetworkGuard(view_.get());
    profile_->setUrlRequestInterceptor(guard_);
    // Nothing navigates this page but our own content: it takes no input and runs no script.
    page_ = new QWebEnginePage(profile_, view_.get());
    // This setting covers the page's own scripts only; the measuring script in PaintPng still runs
    // because it uses ApplicationWorld.
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    page_->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    view_->setPage(page_);
    // Drawn, but never on the screen.
    view_->setAttribute(Qt::WA_DontShowOnScreen);
    view_->resize(1000, 400);
    view_->show();
  }
  ~WebMathPainter() override {
    // Page and profile are both children of the view, and Qt needs the page gone before its
    // profile. Left to the view, the profile, made first, would go first.
    view_->setPage(nullptr);
    delete page_;
  }

  std::vector<unsigned char> PaintPng(const std::wstring& mathml) override {
    const QString page = QStringLiteral(
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
                             "<head><style>html,body{margin:0;background:#fff;color:#000}"
                             "#eq{display:inline-block;padding:4px;font-size:24px}</style></head>"
                             "<body><div id=\"eq\">%1</div></body></html>")
                             .arg(WithNamespace(QString::fromStdWString(mathml)));
    // A load that times out leaves ok false, so it takes the same exit as one that failed.
    bool loaded = false, ok = false;
    auto connection = QObject::connect(page_, &QWebEnginePage::loadFinished, [&](bool success) {
      loaded = true;
      ok = success;
    });
    page_->setContent(page.toUtf8(), QStringLiteral("application/xhtml+xml"), QUrl(QStringLiteral("about:blank")));
    Wait([&] { return loaded; });
    // The handler writes to locals of this call; left connected, the next load would write to them
    // after they are gone.
    QObject::disconnect(connection);
    if (!ok) return {};

    bool measured = false;
    QRect box;
    page_->runJavaScript(
        QStringLiteral("(function(){const e=document.getElementById('eq');if(!e)return null;"
                       "const r=e.getBoundingClientRect();return [r.left,r.top,r.width,r.height];})()"),
        QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
          // A null answer gives an empty list and leaves the box empty. Sizes are rounded up so
          // that no edge is cut: a width of 120.3 becomes 121.
          const QVariantList list = value.toList();
          if (list.size() == 4)
            box = QRect(static_cast<int>(list[0].toDouble()), static_cast<int>(list[1].toDouble()),
                        static_cast<int>(list[2].toDouble() + 0.99), static_cast<int>(list[3].toDouble() + 0.99));
          measured = true;
        });
    Wait([&] { return measured; });
    if (box.isEmpty()) return {};
    // QRect's right() is left + width - 1, hence the + 1: a box 1300 wide at 0 needs a view of
    // 1300.
    if (box.width() > view_->width() || box.height() > view_->height()) {
      view_->resize(std::max(view_->width(), box.right() + 1), std::max(view_->height(), box.bottom() + 1));
    }

    // The engine paints a little after it has laid out: wait for ink in the box.
    QImage picture;
    Wait([&] {
      picture = view_->grab(box).toImage();
      return HasInk(picture);
    });
    if (!HasInk(picture)) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
  }

 private:
  // Samples every second pixel of every second row, a quarter of the picture; darker than mid-grey
  // counts as ink on the white page.
  static bool HasInk(const QImage& image) {
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2)
        if (qGray(image.pixel(x, y)) < 128) return true;
    return false;
  }

  // Serves the engine (not our own queue, nor user input) until done or timed out.
  template <typename Done>
  static void Wait(Done done) {
    win::qt::QueueHold hold;
    QElapsedTimer timer;
    timer.start();
    // Giving up is not reported: callers must test what the step was to produce.
    while (!done() && timer.elapsed() < kStepTimeoutMs) {
      QEventLoop loop;
      QTimer::singleShot(10, &loop, &QEventLoop::quit);
      loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
  }

  std::unique_ptr<QWebEngineView> view_;
  QWebEngineProfile* profile_ = nullptr;
  NetworkGuard* guard_ = nullptr;
  QWebEnginePage* page_ = nullptr;
};

}  // namespace

std::unique_ptr<MathPainter> CreateMathPainter() { return std::make_unique<WebMathPainter>(); }

}  // namespace html

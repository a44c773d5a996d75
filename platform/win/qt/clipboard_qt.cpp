/*
 * Joins Qt's clipboard to the runtime's, translating between QMimeData and lists of format numbers
 * with byte blocks. Reading builds zero-terminated blocks from the HTML and text Qt offers;
 * writing decodes such blocks into a fresh QMimeData. Both run on the GUI thread, and Qt's change
 * signal is passed on to the runtime once the backend is installed.
 */
#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <cstring>

#include "platform/win/qt/qt_internal.h"

namespace win::qt {

namespace {

using Content = std::vector<std::pair<UINT, std::vector<unsigned char>>>;

std::vector<unsigned char> Utf16Block(const QString& text) {
  // The extra unit stays zero from the fill and ends the text: "ab" gives 6 bytes, the last two
  // zero.
  std::vector<unsigned char> block((static_cast<std::size_t>(text.size()) + 1) * 2, 0);
  std::memcpy(block.data(), text.utf16(), static_cast<std::size_t>(text.size()) * 2);
  return block;
}

std::vector<unsigned char> Utf8Block(const QString& text) {
  QByteArray bytes = text.toUtf8();
  std::vector<unsigned char> block(bytes.begin(), bytes.end());
  block.push_back(0);
  return block;
}

QString TextOf(const std::vector<unsigned char>& block, bool utf16) {
  if (utf16) {
    QString text(reinterpret_cast<const QChar*>(block.data()), static_cast<qsizetype>(block.size() / 2));
    // A block may be larger than its text, so whatever follows the first zero is dropped; without
    // a zero the whole block counts.
    return text.left(text.indexOf(QChar(0)) < 0 ? text.size() : text.indexOf(QChar(0)));
  }
  QByteArray bytes(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size()));
  return QString::fromUtf8(bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0')));
}

// "HTML Format" blocks carry a header with the byte offsets of the page and of the
// fragment (ten-digit decimal numbers), as the programs reading it expect.
std::vector<unsigned char> HtmlClipBlock(const QString& html) {
  QByteArray page = html.toUtf8();
  if (!page.contains("<!--StartFragment-->")) {
    int body = page.indexOf("<body");
    int open = body < 0 ? -1 : page.indexOf('>', body);
    if (open < 0)
      page = "<html><body><!--StartFragment-->" + page + "<!--EndFragment--></body></html>";
    else
      page.insert(open + 1, "<!--StartFragment-->"), page.insert(page.lastIndexOf("</body"), "<!--EndFragment-->");
  }
  const char* layout = "Version:0.9\r\nStartHTML:%1\r\nEndHTML:%2\r\nStartFragment:%3\r\nEndFragment:%4\r\n";
  auto digits = [](qsizetype n) { return QString::number(n).rightJustified(10, '0'); };
  // The offsets count from the start of the block, header included, so its size must be known
  // before they are written. Padding each number to ten digits makes a header of zeros as long as
  // the final one, 105 bytes. For "<b>x</b>" the page is 72 bytes, giving StartHTML 105, EndHTML
  // 177, StartFragment 137 (past its 20-byte marker) and EndFragment 145.
  qsizetype headerSize = QString(layout).arg(digits(0), digits(0), digits(0), digits(0)).toUtf8().size();
  qsizetype fragmentStart = headerSize + page.indexOf("<!--StartFragment-->") + 20;
  qsizetype fragmentEnd = headerSize + page.indexOf("<!--EndFragment-->");
  QByteArray header =
      QString(layout)
          .arg(digits(headerSize), digits(headerSize + page.size()), digits(fragmentStart), digits(fragmentEnd))
          .toUtf8();
  QByteArray block = header + page;
  std::vector<unsigned char> out(block.begin(), block.end());
  out.push_back(0);
  return out;
}

// The page of an "HTML Format" block; the block itself when it has no header.
QString HtmlOfClipBlock(const std::vector<unsigned char>& block) {
  QByteArray bytes(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size()));
  if (int zero = bytes.indexOf('\0'); zero >= 0) bytes.truncate(zero);
  int at = bytes.indexOf("StartHTML:");
  int endAt = bytes.indexOf("EndHTML:");
  if (!bytes.startsWith("Version:") || at < 0 || endAt < 0) return QString::fromUtf8(bytes);
  bool ok1 = false, ok2 = false;
  qsizetype start = bytes.mid(at + 10, 10).toLongLong(&ok1);
  qsizetype end = bytes.mid(endAt + 8, 10).toLongLong(&ok2);
  // Offsets that do not parse or do not fit the bytes before the first zero give an empty string,
  // unlike a block without a header, which is returned as it is.
  if (!ok1 || !ok2 || start < 0 || end < start || end > bytes.size()) return {};
  return QString::fromUtf8(bytes.mid(start, end - start));
}

// The desktop's clipboard. QClipboard lives on the GUI thread; other threads reach it there.
class QtClipboard : public ClipboardBackend {
 public:
  Content Read() override {
    Content content;
    // The lambda fills a local by reference, so this relies on RunOnGuiThread returning only after
    // it has run.
    RunOnGuiThread([&] {
      const QMimeData* data = QGuiApplication::clipboard()->mimeData();
      if (!data) return;
      if (data->hasHtml()) {
        UINT html = RegisterClipboardFormatW(L"HTML Format");
        content.emplace_back(html, HtmlClipBlock(data->html()));
      }
      if (data->hasText()) {
        content.emplace_back(CF_UNICODETEXT, Utf16Block(data->text()));
        content.emplace_back(CF_TEXT, Utf8Block(data->text()));
      }
    });
    return content;
  }

  void Write(const Content& content) override {
    RunOnGuiThread([&] {
      auto* data = new QMimeData;
      // Unicode text wins whatever the order: it replaces narrow text set earlier, and this flag
      // stops later narrow text from replacing it.
      bool haveUnicode = false;
      UINT html = RegisterClipboardFormatW(L"HTML Format");
      for (const auto& [format, block] : content) {
        if (format == CF_UNICODETEXT) {
          data->setText(TextOf(block, true));
          haveUnicode = true;
        } else if ((format == CF_TEXT || format == CF_OEMTEXT) && !haveUnicode) {
          data->setText(TextOf(block, false));
        } else if (format == html) {
          data->setHtml(HtmlOfClipBlock(block));
        }
      }
      // The viewers hear of it through the clipboard's own change notice.
      QGuiApplication::clipboard()->setMimeData(data);
    });
  }
};

}  // namespace

void InstallClipboardBackend() {
  SetClipboardBackend(std::make_shared<QtClipboard>());
  // Each call would add another connection and so another notice per change; InstallGuiLoop
  // returns early when its pump exists, before reaching this.
  QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, QGuiApplication::clipboard(),
                   [] { NotifyClipboardChanged(); });
}

}  // namespace win::qt

/*
 * Creates fonts, measures text and draws it through Qt. A FontObject first holds only its
 * LOGFONTW; ResolveFont turns that into a QFont on first use and caches it in the object, and the
 * measuring and drawing calls all take their font from there, so sizes and output agree.
 * DrawTextImpl prepares the text, splits and shortens its lines, measures them and only then
 * places and paints them. Without a QGuiApplication no font resolves, and those calls report
 * failure.
 */
#include <QFontMetrics>
#include <QGuiApplication>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/qt_bridge.h"

namespace gdi {

namespace {

// The cast also fails for a plain QCoreApplication, under which Qt's font classes cannot be used.
bool FontsAvailable() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// A negative count means the text is zero-terminated; null text gives an empty string.
QString ToQString(const wchar_t* text, int count) {
  if (!text) return QString();
  if (count < 0) count = static_cast<int>(std::wcslen(text));
  return QString::fromWCharArray(text, count);
}

const QFont* DcFont(DeviceContext* dc) { return ResolveFont(dc->state.font); }

// '&' marks the next character as a mnemonic and is not shown; "&&" shows one '&'.
QString StripPrefixes(const QString& text) {
  // Taking the character after a '&' without looking at it is what turns "A&&B" into "A&B". A lone
  // '&' at the end is dropped.
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      out += text[i];
    } else if (i + 1 < text.size()) {
      out += text[++i];
    }
  }
  return out;
}

QStringList SplitLines(const QString& text) {
  QString normal = text;
  // Pairs go first; otherwise "\r\n" would become two line breaks. Empty text still yields one
  // empty line.
  normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normal.replace(u'\r', u'\n');
  return normal.split(u'\n');
}

// Breaks between words only: a word wider than the rectangle keeps a line of its own.
QStringList WrapLine(const QString& line, const QFontMetrics& metrics, int width) {
  // Fills lines greedily: current holds the words taken so far with the spaces that follow them,
  // and each round adds one word and its spaces.
  QStringList lines;
  QString current;
  qsizetype i = 0;
  while (i < line.size()) {
    qsizetype end = i;
    while (end < line.size() && line[end] != u' ') ++end;
    qsizetype next = end;
    while (next < line.size() && line[next] == u' ') ++next;
    // Measured without the spaces after the new word, so blanks at a line's end never cause a
    // break.
    QString candidate = current + line.mid(i, end - i);
    if (!current.isEmpty() && metrics.horizontalAdvance(candidate) > width) {
      lines << current.trimmed();
      current = line.mid(i, next - i);
    } else {
      current = candidate + line.mid(end, next - end);
    }
    i = next;
  }
  // An empty source line still returns one empty string, so blank lines keep their height.
  if (!current.isEmpty() || lines.isEmpty()) lines << current.trimmed();
  return lines;
}

// Drops characters from the end until the rest fits together with the dots. If each character is
// 10 wide, "abcdefgh" in a width of 60 becomes "abc...". When nothing fits, the dots alone come
// back, even if they are too wide.
QString Ellipsize(const QString& line, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(line) <= width) return line;
  const QString dots = QStringLiteral("...");
  qsizetype keep = line.size();
  while (keep > 0 && metrics.horizontalAdvance(line.left(keep) + dots) > width) --keep;
  return line.left(keep) + dots;
}

}  // namespace

// The faces the program's palette and dialogs name come from the desktop it was first
// drawn on. Each is drawn here with one family the install script provides, so that the
// widgets look the same whatever else a desktop has: left to the font matcher, "Arial"
// becomes a metric twin of quite another weight on some machines and not on others. The
// named face stays second, for a desktop without that family.
QStringList FamiliesFor(const QString& face) {
  static const struct {
    const char16_t* face;
    const char* family;
  } kFaces[] = {
      {u"arial", "DejaVu Sans"},
      {u"helvetica", "DejaVu Sans"},
      {u"tahoma", "DejaVu Sans"},
      {u"verdana", "DejaVu Sans"},
      {u"segoe ui", "DejaVu Sans"},
      {u"ms sans serif", "DejaVu Sans"},
      {u"microsoft sans serif", "DejaVu Sans"},
      {u"ms shell dlg", "DejaVu Sans"},
      {u"ms shell dlg 2", "DejaVu Sans"},
      {u"times new roman", "DejaVu Serif"},
      {u"courier new", "DejaVu Sans Mono"},
      {u"consolas", "DejaVu Sans Mono"},
      {u"lucida console", "DejaVu Sans Mono"},
  };
  // The table's faces are lower case, so the key must be too. Only whole names match: " Arial "
  // finds its entry, while "Arial Black" is passed on as its own family.
  const QString key = face.trimmed().toLower();
  for (const auto& entry : kFaces)
    if (key == QString::fromUtf16(entry.face)) return {QString::fromLatin1(entry.family), face};
  return {face};
}

// The pointer leads into the FontObject and is good only as long as that object lives. A null for
// want of an application is not cached, so a later call can still succeed.
const QFont* ResolveFont(FontObject* font) {
  if (!font || !FontsAvailable()) return nullptr;
  if (font->font) return &*font->font;
  const LOGFONTW& log = font->log;
  QFont qfont;
  qfont.setFamilies(FamiliesFor(QString::fromWCharArray(log.lfFaceName)));
  // Qt's weights are on the same 100 to 900 scale.
  qfont.setWeight(log.lfWeight == 0 ? QFont::Normal : QFont::Weight(std::clamp<int>(log.lfWeight, 100, 900)));
  qfont.setItalic(log.lfItalic != 0);
  qfont.setUnderline(log.lfUnderline != 0);
  qfont.setStrikeOut(log.lfStrikeOut != 0);
  if (log.lfQuality == NONANTIALIASED_QUALITY) qfont.setStyleStrategy(QFont::NoAntialias);
  // Height 0 stands for a cell of 16 pixels. A negative height is the character size itself, so
  // -12 gives pixel size 12 directly.
  int height = log.lfHeight == 0 ? 16 : log.lfHeight;
  if (height < 0) {
    qfont.setPixelSize(-height);
  } else {
    // A positive height is the whole cell: find the size whose ascent and descent fill it.
    qfont.setPixelSize(100);
    QFontMetricsF metrics(qfont);
    // Measured at 100 pixels to get the ratio of cell to size: if the cell is 116 there, a height
    // of 20 gives 17.24, cut to 17. QFontMetrics rounds to whole pixels, so the loop below still
    // shrinks a font that comes out too tall.
    double cell = metrics.ascent() + metrics.descent();
    int size = cell > 0 ? static_cast<int>(height * 100.0 / cell) : height;
    qfont.setPixelSize(std::max(size, 1));
    while (size > 1 && QFontMetrics(qfont).height() > height) qfont.setPixelSize(--size);
  }
  font->font = qfont;
  return &*font->font;
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, const wchar_t* face) {
  LOGFONTW log;
  log.lfHeight = height;
  log.lfWidth = width;
  log.lfEscapement = escapement;
  log.lfOrientation = orientation;
  log.lfWeight = weight;
  // Compared with zero before the cast, because a flag such as 256 would be lost in a BYTE.
  log.lfItalic = static_cast<BYTE>(italic != 0);
  log.lfUnderline = static_cast<BYTE>(underline != 0);
  log.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
  log.lfCharSet = static_cast<BYTE>(charSet);
  log.lfOutPrecision = static_cast<BYTE>(outPrecision);
  log.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  log.lfQuality = static_cast<BYTE>(quality);
  log.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // A face that fills the limit is copied without a terminator; CreateFontIndirectW writes one
  // into the last place.
  if (face) std::wcsncpy(log.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectW(&log);
}

// Stores only the description, so fonts can be created before the application object exists.
HFONT CreateFontIndirectW(const LOGFONTW* log) {
  if (!log) return nullptr;
  auto* font = new FontObject;
  font->log = *log;
  font->log.lfFaceName[LF_FACESIZE - 1] = L'\0';
  RegisterObject(font);
  return font;
}

BOOL GetTextExtentPoint32W(HDC dc, const wchar_t* text, int count, SIZE* size) {
  if (!LiveDC(dc) || !size || (!text && count != 0)) return FALSE;
  const QFont* font = DcFont(dc);
  if (!font) return FALSE;
  QFontMetrics metrics(*font);
  size->cx = metrics.horizontalAdvance(ToQString(text, count));
  // The line height does not depend on the text, so an empty string measures 0 wide but a full
  // line high.
  size->cy = metrics.height();
  return TRUE;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* out) {
  if (!LiveDC(dc) || !out) return FALSE;
  const QFont* font = DcFont(dc);
  if (!font) return FALSE;
  QFontMetrics metrics(*font);
  out->tmHeight = metrics.height();
  out->tmAscent = metrics.ascent();
  out->tmDescent = metrics.descent();
  // The part of the line height beyond the character size: height 19 at pixel size 16 gives 3.
  // This relies on ResolveFont sizing fonts in pixels.
  out->tmInternalLeading = std::max(0, metrics.height() - font->pixelSize());
  out->tmExternalLeading = metrics.leading();
  out->tmAveCharWidth = metrics.averageCharWidth();
  out->tmMaxCharWidth = metrics.maxWidth();
  // Only two weights are reported, so a font created with weight 600 answers FW_BOLD.
  out->tmWeight = font->bold() ? FW_BOLD : FW_NORMAL;
  return TRUE;
}

BOOL TextOutW(HDC dc, int x, int y, const wchar_t* text, int count) {
  if (!LiveDC(dc) || (!text && count != 0)) return FALSE;
  const QFont* font = DcFont(dc);
  QPainter* painter = PreparePainter(dc);
  if (!font || !painter) return FALSE;
  QString line = ToQString(text, count);
  QFontMetrics metrics(*font);
  if (dc->state.bkMode == OPAQUE)
    painter->fillRect(QRect(x, y, metrics.horizontalAdvance(line), metrics.height()), ToQColor(dc->state.bkColor));
  painter->setFont(*font);
  painter->setPen(ToQColor(dc->state.textColor));
  // Callers give the top of the line but Qt draws from the baseline: y 10 with ascent 15 draws at
  // 25.
  painter->drawText(QPoint(x, y + metrics.ascent()), line);
  return TRUE;
}

namespace {

// Returns the text height, or 0 on failure. A non-null writeBack needs a count that is already
// resolved, not negative.
int DrawTextImpl(HDC dc, const QString& source, RECT* rect, UINT format, wchar_t* writeBack, int count) {
  if (!LiveDC(dc) || !rect) return 0;
  const QFont* font = DcFont(dc);
  if (!font) return 0;
  QFontMetrics metrics(*font);
  QString text = (format & DT_NOPREFIX) ? source : StripPrefixes(source);
  // A tab becomes eight spaces wherever it stands; there are no tab stops.
  if (format & DT_EXPANDTABS) text.replace(u'\t', QString(8, u' '));
  int width = rect->right - rect->left;
  bool single = (format & DT_SINGLELINE) != 0;

  QStringList lines;
  if (single) {
    QString flat = text;
    // Line breaks vanish without a space in their place: "a\r\nb" becomes "ab".
    flat.remove(u'\r');
    flat.remove(u'\n');
    lines << flat;
  } else {
    for (const QString& line : SplitLines(text)) {
      if (format & DT_WORDBREAK) {
        lines << WrapLine(line, metrics, width);
      } else {
        lines << line;
      }
    }
  }
  bool shortened = false;
  if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) {
    for (QString& line : lines) {
      QString fitted = Ellipsize(line, metrics, width);
      shortened = shortened || fitted != line;
      line = fitted;
    }
  }

  int lineHeight = metrics.height();
  int textHeight = lineHeight * static_cast<int>(lines.size());
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));

  // Measuring ends here, with nothing painted or written back. The incoming width has already
  // served for wrapping and shortening; left and top stay.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + textHeight;
    return textHeight;
  }

  int top = rect->top;
  // For a rectangle from 10 to 50 and text 20 high, top is 10 + (40 - 20) / 2 = 20. DT_BOTTOM wins
  // if both flags are set.
  if (single && (format & DT_VCENTER)) top = rect->top + (rect->bottom - rect->top - textHeight) / 2;
  if (single && (format & DT_BOTTOM)) top = rect->bottom - textHeight;

  if (shortened && (format & DT_MODIFYSTRING) && writeBack && lines.size() == 1) {
    // The caller's buffer has room for count + 4 characters; the shortened text is never
    // longer than the original plus the three dots.
    std::wstring modified = lines.front().toStdWString();
    // With count 10 at most 13 characters are kept, and the terminator takes the fourteenth place.
    modified.resize(std::min<std::size_t>(modified.size(), static_cast<std::size_t>(count) + 3));
    std::wmemcpy(writeBack, modified.data(), modified.size());
    writeBack[modified.size()] = L'\0';
  }

  QPainter* painter = PreparePainter(dc);
  if (!painter) return 0;
  if (!(format & DT_NOCLIP)) {
    // Intersected with the DC's clip so that the rectangle can only narrow it; dc->state.clip
    // itself is unchanged.
    QRegion area = dc->state.clip ? *dc->state.clip : QRegion(dc->bounds);
    painter->setClipRegion(area & ToQRect(*rect));
  }
  painter->setFont(*font);
  painter->setPen(ToQColor(dc->state.textColor));
  int y = top;
  for (const QString& line : lines) {
    int lineWidth = metrics.horizontalAdvance(line);
    int x = rect->left;
    // A line wider than the rectangle sticks out equally on both sides. DT_RIGHT overrides
    // centring.
    if (format & DT_CENTER) x = rect->left + (width - lineWidth) / 2;
    if (format & DT_RIGHT) x = rect->right - lineWidth;
    if (dc->state.bkMode == OPAQUE) painter->fillRect(QRect(x, y, lineWidth, lineHeight), ToQColor(dc->state.bkColor));
    painter->drawText(QPoint(x, y + metrics.ascent()), line);
    y += lineHeight;
  }
  // For text placed lower down, the result runs from the rectangle's top to the text's bottom: in
  // the example above, 20 - 10 + 20 = 30.
  return single && (format & (DT_VCENTER | DT_BOTTOM)) ? top - rect->top + textHeight : textHeight;
}

}  // namespace

int DrawTextW(HDC dc, wchar_t* text, int count, RECT* rect, UINT format) {
  if (!text) return 0;
  // Resolved here because the length also limits what DrawTextImpl may write back.
  if (count < 0) count = static_cast<int>(std::wcslen(text));
  return DrawTextImpl(dc, ToQString(text, count), rect, format, text, count);
}

// Text that is const cannot be modified, so the flag is cleared and no buffer is passed on.
int DrawTextW(HDC dc, const wchar_t* text, int count, RECT* rect, UINT format) {
  if (!text) return 0;
  return DrawTextImpl(dc, ToQString(text, count), rect, format & ~DT_MODIFYSTRING, nullptr, 0);
}

}  // namespace gdi

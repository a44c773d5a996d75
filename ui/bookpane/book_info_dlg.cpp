/*
 * Builds two read-only dialogs about a book, one with its details and one with the reading
 * position, both as five label and field rows with an optional cover picture. The shared base
 * class creates and lays out the controls, while each derived dialog turns its members into five
 * display strings in OnInitDialog. The order there matters: the texts are finished first, then the
 * controls are created, the picture is loaded, the base initialisation runs, the picture is
 * placed, and FinishInit sets the prompts and the focus. Labels, fields and prompt keys are
 * matched purely by array index, so a row must keep the same position in every list.
 */
#include "ui/bookpane/book_info_dlg.h"

#include <cstdio>

#include "foundation/file_functions.h"
#include "foundation/usage_events.h"
#include "platform/win/utf8.h"
#include "ui/bookpane/announcement_dlg.h"

using namespace mfc;

namespace {

// Row tops in dialog units, 19 apart. DluY truncates, so 38 becomes pixel 61 and 57 becomes 92.
constexpr int kRowsY[5] = {38, 57, 76, 95, 114};

}  // namespace

CBookFactsDialog::CBookFactsDialog(UINT templateId, const char* promptGroup, const std::array<Row, 5>& rows,
                                   int pictureTop)
    : CGraphicalDialog(templateId, nullptr), CPromptAccessEntry(promptGroup), m_rows(rows), m_pictureTop(pictureTop) {
  SetInitialSize(DluX(345), DluY(157));
}

// The texts are put into the fields once, here; changing the source strings later does not update
// the dialog.
void CBookFactsDialog::CreateControls(const std::array<std::wstring, 5>& texts) {
  for (std::size_t i = 0; i < 5; ++i) {
    m_labels[i].Create(m_rows[i].labelText, WS_CHILD | WS_VISIBLE, TemplateRect(121, kRowsY[i], 43, 16), this,
                       static_cast<UINT>(m_rows[i].labelId));
    // Read-only edits with a tab stop let the keyboard reach each value, and ES_AUTOHSCROLL lets
    // text wider than the field be scrolled.
    m_fields[i].Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL,
                       TemplateRect(167, kRowsY[i], 171, 14), this, static_cast<UINT>(m_rows[i].fieldId));
    m_fields[i].SetWindowText(texts[i]);
  }
  m_ok.Create(L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, TemplateRect(288, 136, 50, 14), this, IDOK);
}

void CBookFactsDialog::ShowPicture() {
  m_picture.Create(L"", WS_CHILD | WS_VISIBLE, TemplateRect(7, m_pictureTop, 100, 100), this, kPictureId);
  m_picture.SetAccessibleName(L"");
  m_picture.Invalidate(TRUE);
  m_pictureShown = true;
}

// Keeps the picture's horizontal centre but gives it a fixed size and a top of 55 pixels, whatever
// top it was created with. For edges 10 and 160 the centre is 85, so left is 29, right 140, width
// 111 and bottom 211, a height of 156, close to the 1:1.414 page shape. Does nothing unless
// ShowPicture ran.
void CBookFactsDialog::PlacePicture() {
  if (!m_pictureShown) return;
  CRect rect;
  m_picture.GetWindowRect(&rect);
  ScreenToClient(&rect);
  const int c = (rect.left + rect.right) / 2;
  const int left = static_cast<int>(c - 55.75);
  const int right = static_cast<int>(c + 55.75);
  const int width = right - left;
  const int bottom = static_cast<int>(width * 1.41428 + 55);
  m_picture.MoveWindow(left, 55, width, bottom - 55, TRUE);
  m_picture.SetShadow(0, 0, 2, 2);
}

// Replaces the label texts given at creation, so the constructor's row texts are only
// placeholders. The controls must already exist.
void CBookFactsDialog::FinishInit(const std::array<const char*, 5>& labelKeys,
                                  const std::array<const wchar_t*, 5>& labelDefaults) {
  for (std::size_t i = 0; i < 5; ++i) {
    const std::wstring label = GetPrompt(labelKeys[i], labelDefaults[i]);
    m_labels[i].SetWindowText(label);
    // A screen reader names each field by its label.
    m_fields[i].SetAccessibleName(label);
  }
  UpdateWindowRegion();
  GotoDlgCtrl(&m_fields[0]);
  // Again once shown: the toolkit's activation of the new window moves the focus itself.
  PostMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_fields[0].GetSafeHwnd()), TRUE);
}

// Both callers pass a count of at least 1, so the singular is used for exactly one page.
std::wstring CBookFactsDialog::PagesWord(int count) {
  return count < 2 ? GetPrompt("staticPagesSingular", L"page") : GetPrompt("staticPagesPlural", L"pages");
}

CDlgBookInfo::CDlgBookInfo()
    : CBookFactsDialog(kTemplateId, "Dlg_BookInfo",
                       {{{1085, L"Title:", kTitleId},
                         {1057, L"Author:", 1002},
                         {1058, L"Booktype:", 1003},
                         {1059, L"Location:", 1004},
                         {1060, L"Length:", 1005}}},
                       35) {}

int CDlgBookInfo::BuiltInPicture(const std::wstring& formatName) {
  if (formatName == L"text") return 1073;
  if (formatName == L"daisy202") return 1074;
  if (formatName == L"html") return 1075;
  return 1076;
}

BOOL CDlgBookInfo::OnInitDialog() {
  CountUsageEvent(L"BookInfo(Init(true))");
  SetWindowText(GetPrompt("dlgCaption", L"Book Information"));
  // A format without a prompt of its own falls back to its raw name.
  m_bookType = GetPrompt("booktype_" + win::Utf8FromWide(m_formatName), m_formatName);
  const std::wstring notAvailable = GetPrompt("staticNotAvailable", L"Not available");
  if (m_author.empty()) m_author = notAvailable;
  // The page count is appended to any length already set: "2 hours" with 120 pages gives "2 hours,
  // 120 pages". "Not available" appears only when neither is known.
  if (m_pageCount > 0) {
    if (!m_length.empty()) m_length += L", ";
    m_length += std::to_wstring(m_pageCount) + L" " + PagesWord(m_pageCount);
  }
  if (m_length.empty()) m_length = notAvailable;

  CreateControls({m_title, m_author, m_bookType, m_location, m_length});
  ShowPicture();
  if (PathExists(m_thumbnailPath))
    m_picture.GetPicture().LoadFromFile(m_thumbnailPath);
  else
    m_picture.GetPicture().LoadFromResource(BuiltInPicture(m_formatName));
  CGraphicalDialog::OnInitDialog();
  PlacePicture();
  m_closeButton.ShowWindow(SW_SHOW);
  FinishInit({"staticTitle", "staticAuthor", "staticBooktype", "staticLocation", "staticLength"},
             {L"Title:", L"Author:", L"Booktype:", L"Location:", L"Length:"});
  // FALSE tells the dialog manager that the focus was already set, so it does not move it to the
  // first tab stop.
  return FALSE;
}

CDlgWhereAmI::CDlgWhereAmI()
    : CBookFactsDialog(kTemplateId, "Dlg_WhereAmI",
                       {{{1085, L"Title:", kTitleId},
                         {1065, L"Time:", 1061},
                         {1066, L"Heading:", 1062},
                         {1067, L"Level", 1063},
                         {1068, L"Page info:", 1064}}},
                       34) {}

// Drops fractions of a second; 3725.9 gives "1:02.05". A negative time gives an empty string.
std::wstring CDlgWhereAmI::FormatTime(double seconds) {
  if (seconds < 0) return L"";
  const int total = static_cast<int>(seconds);
  const int hours = total / 3600;
  const int minutes = (total - 3600 * hours) / 60;
  const int rest = total - 3600 * hours - 60 * minutes;
  wchar_t text[40];
  std::swprintf(text, 40, L"%d:%02d.%02d", hours, minutes, rest);
  return text;
}

BOOL CDlgWhereAmI::OnInitDialog() {
  CountUsageEvent(L"WhereAmI(Init(true))");
  SetWindowText(GetPrompt("dlgCaption", L"Where am I?"));
  // A negative total means no time is known, and the time text is left as it was.
  if (m_totalTime >= 0) {
    m_timeText = FormatTime(m_elapsedTime) + L" " + GetPrompt("staticTimeOf", L"of") + L" " + FormatTime(m_totalTime) +
                 L" " + GetPrompt("staticTimeRemains", L"remains") + L" " + FormatTime(m_totalTime - m_elapsedTime);
  }
  if (m_pageCount < 1) {
    m_pageText = GetPrompt("staticNoPages", L"No pages in this book");
  } else {
    const std::wstring number = std::to_wstring(m_currentPage);
    // A printed label is shown only when it differs from the page number: label "iv" on page 4 of
    // 120 gives "iv     (4 of 120 pages)", while label "4" gives "4 of 120 pages".
    const bool labelled = !m_currentPageLabel.empty() && m_currentPageLabel != number;
    m_pageText = labelled ? m_currentPageLabel + L"     (" : L"";
    m_pageText += number + L" " + GetPrompt("staticPagesOf", L"of") + L" " + std::to_wstring(m_pageCount) + L" " +
                  PagesWord(m_pageCount);
    if (labelled) m_pageText += L")";
  }
  CreateControls({m_title, m_timeText, m_heading, m_level, m_pageText});
  // With no thumbnail path there is no picture control at all, and PlacePicture then returns at
  // once.
  if (!m_thumbnailPath.empty()) {
    ShowPicture();
    m_picture.GetPicture().LoadFromFile(m_thumbnailPath);
  }
  CGraphicalDialog::OnInitDialog();
  PlacePicture();
  m_closeButton.ShowWindow(SW_SHOW);
  FinishInit({"staticTitle", "staticTime", "staticHeading", "staticLevel", "staticPageInfo"},
             {L"Title:", L"Time:", L"Heading:", L"Level:", L"Page info:"});
  return FALSE;
}

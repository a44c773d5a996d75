#pragma once
// Two read-only skinned dialogs with the book's cover beside a column of facts: the book
// information (title, author, type, location, length) and where-am-I (title, time,
// heading, level, page). The creator fills the public fields and runs the dialog between
// BeginModalFocus and EndModalFocus; the dialog only formats and shows them.

#include <array>
#include <string>

#include "foundation/prompts.h"
#include "platform/mfc/controls.h"
#include "ui/widgets/graphical_dialog.h"
#include "ui/widgets/picture_ctrl.h"

// The common part: five label/field rows, the picture area and OK, as in the templates.
class CBookFactsDialog : public CGraphicalDialog, public CPromptAccessEntry {
 public:
  static constexpr int kPictureId = 1056;
  static constexpr int kTitleId = 1006;

  mfc::CEdit& GetField(int row) { return m_fields[static_cast<std::size_t>(row)]; }
  mfc::CStatic& GetLabel(int row) { return m_labels[static_cast<std::size_t>(row)]; }
  CPictureCtrl& GetPictureCtrl() { return m_picture; }
  bool HasPicture() const { return m_pictureShown; }

 protected:
  struct Row {
    int labelId;
    const wchar_t* labelText;
    int fieldId;
  };
  CBookFactsDialog(win::UINT templateId, const char* promptGroup, const std::array<Row, 5>& rows, int pictureTop);

  // Makes the template's controls and fills the fields with the texts, in row order.
  void CreateControls(const std::array<std::wstring, 5>& texts);
  // The picture control over the picture area; shown by the callers that have a picture.
  void ShowPicture();
  // Book-page proportions, 111 pixels wide, 55 from the top, with a shadow right and below.
  void PlacePicture();
  // Labels from the prompts, the region, the focus on the title.
  void FinishInit(const std::array<const char*, 5>& labelKeys, const std::array<const wchar_t*, 5>& labelDefaults);
  std::wstring PagesWord(int count);

  std::array<Row, 5> m_rows;
  int m_pictureTop;
  std::array<mfc::CStatic, 5> m_labels;
  std::array<mfc::CEdit, 5> m_fields;
  mfc::CButton m_ok;
  CPictureCtrl m_picture{true};
  bool m_pictureShown = false;
};

class CDlgBookInfo : public CBookFactsDialog {
 public:
  static constexpr win::UINT kTemplateId = 393;
  CDlgBookInfo();

  std::wstring m_author;
  std::wstring m_bookType;
  std::wstring m_location;
  std::wstring m_length;
  std::wstring m_title;
  std::wstring m_thumbnailPath;
  // "daisy202", "html", "text", ... as the book information names the format.
  std::wstring m_formatName;
  int m_pageCount = 0;

  // The built-in picture of a format without a thumbnail.
  static int BuiltInPicture(const std::wstring& formatName);

 protected:
  win::BOOL OnInitDialog() override;
};

class CDlgWhereAmI : public CBookFactsDialog {
 public:
  static constexpr win::UINT kTemplateId = 394;
  CDlgWhereAmI();

  std::wstring m_timeText;
  std::wstring m_heading;
  std::wstring m_level;
  std::wstring m_pageText;
  std::wstring m_title;
  std::wstring m_thumbnailPath;
  std::wstring m_formatName;
  int m_pageCount = 0;
  int m_currentPage = 0;
  std::wstring m_currentPageLabel;
  double m_totalTime = 0.0;
  double m_elapsedTime = 0.0;

  // "h:mm.ss"; empty for a negative time.
  static std::wstring FormatTime(double seconds);

 protected:
  win::BOOL OnInitDialog() override;
};

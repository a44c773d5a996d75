/*
 * Runs a Qt file dialog that, under the first filter, looks for a book's starting file in each
 * folder entered and selects it. DoModal silences self-voicing, builds Impl, calls OnFolderChange
 * for the first folder and waits in exec. Meanwhile timers retry the selection and Announce brings
 * the voice back for one announcement. accept weighs the user's pick against the suggestion and
 * leaves the outcome in chosen and replacement, which DoModal reads before it destroys Impl.
 */
#include "ui/library/standard_open_dlg.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "engine/formats/book_finder.h"
#include "foundation/path_functions.h"
#include "platform/mfc/wnd.h"
#include "ui/library/dialog_support.h"
#include "ui/library/focus_speech.h"
#include "ui/library/self_voice_switch.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/self_voice.h"

namespace {

struct FilterRow {
  const char* key;
  const wchar_t* english;
  const wchar_t* pattern;
};

// The first row must stay first, since Impl makes suggestions only under the filter at index 0.
// The numbers in the keys do not follow the order of the rows.
const FilterRow kFilters[] = {
    {"open_filter_1", L"All supported books", L"*.htm*;*.opf;*.epub;*.xml;*.txt"},
    {"open_filter_2", L"DAISY 2 books (ncc.html)", L"ncc.html"},
    {"open_filter_3", L"DAISY 3 / NIMAS books (*.opf)", L"*.opf"},
    {"open_filter_4", L"DTBook Files (*.xml)", L"*.xml"},
    {"open_filter_8", L"EPUB books (*.epub)", L"*.epub"},
    {"open_filter_5", L"HTML Files (*.htm*)", L"*.htm*"},
    {"open_filter_6", L"TXT Files (*.txt)", L"*.txt"},
    {"open_filter_7", L"All Files (*.*)", L"*.*"},
};

// The dialog's own text stands for itself; what is in brackets at its end would be read
// by the file dialog as patterns, so it goes and ours follow.
std::wstring FilterText(std::wstring description, const std::wstring& patterns) {
  // "DAISY 2 books (ncc.html)" loses its bracket here and leaves the function as "DAISY 2 books
  // ([nN][cC][cC].[hH][tT][mM][lL])".
  if (!description.empty() && description.back() == L')')
    if (auto open = description.rfind(L" ("); open != std::wstring::npos) description.resize(open);
  std::wstring globs;
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(L';', start);
    if (end == std::wstring::npos) end = patterns.size();
    // Patterns split at semicolons are joined by spaces, as Qt expects; an empty piece between two
    // semicolons adds nothing.
    if (end > start) globs += (globs.empty() ? L"" : L" ") + CaseFreeGlob(patterns.substr(start, end - start));
    start = end + 1;
  }
  return description + L" (" + globs + L")";
}

std::wstring Lower(const std::wstring& text) { return CBookFinder::ToLowerCopy(text); }

}  // namespace

std::wstring CaseFreeGlob(const std::wstring& pattern) {
  if (pattern == L"*.*") return L"*";
  std::wstring out;
  for (wchar_t c : pattern) {
    const wchar_t lower = static_cast<wchar_t>(std::towlower(c)), upper = static_cast<wchar_t>(std::towupper(c));
    // Only ASCII letters become a pair; digits, "*" and "." have no case, and letters from 128 up
    // stay as written.
    if (lower != upper && c < 128)
      out += std::wstring(L"[") + lower + upper + L"]";
    else
      out += c;
  }
  return out;
}

std::wstring CTGOpenDlg::DetectSuggestedFile(const std::wstring& folder) {
  CBookFinder finder;
  const std::wstring dir = AppendBackslash(folder);
  std::wstring found = finder.FindNccFile(dir);
  if (found.empty()) found = finder.FindPackageFile(dir);
  // The search may give a bare name or one with "/"; only its last part is returned.
  return GetFileName(found.empty() ? found : (found.find(L'/') == std::wstring::npos ? dir + found : found));
}

// The Qt dialog with the acceptance check and the folder watch.
class CTGOpenDlg::Impl : public QFileDialog {
 public:
  explicit Impl(CTGOpenDlg& owner) : owner(owner) {
    // Finding the name box as a child widget works only with Qt's own dialog, not with the
    // platform's.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setWindowTitle(QString::fromStdWString(owner.GetPrompt("title", L"Open")));
    QStringList filters;
    for (const std::wstring& filter : owner.GetFilters()) filters << QString::fromStdWString(filter);
    setNameFilters(filters);
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) { OnFolderChange(folder); });
    connect(this, &QFileDialog::filterSelected, this, [this](const QString& filter) {
      // Returning to the first filter only allows suggestions again; the search itself waits for
      // the next OnFolderChange.
      detect = nameFilters().indexOf(filter) == 0;
      // Under another filter no suggestion is made, nor asked about.
      if (!detect) suggested.clear();
    });
  }

  void OnFolderChange(const QString& folder) {
    // A suggestion belongs to the folder it was found in.
    suggested.clear();
    if (!detect) return;
    suggestedFolder = QDir(folder).absolutePath();
    suggested = DetectSuggestedFile(folder.toStdWString());
    if (!suggested.empty()) {
      attempts = 0;
      SelectSuggestion();
    } else {
      Announce();
    }
  }

  // The list fills in the background: try again, waiting longer each time, until the
  // file is selected or ten tries have been made.
  void SelectSuggestion() {
    // The waits grow from 50 ms to 500 ms, 2.75 seconds over all ten tries. With the dialog as its
    // context, the timer is dropped when the dialog is destroyed.
    QTimer::singleShot(50 * (attempts + 1), this, [this] {
      ++attempts;
      const QString name = QString::fromStdWString(suggested);
      // The dialog leaves a focused file name box alone when asked to select a file, so
      // the name goes into the box, which selects it in the list.
      if (auto* edit = findChild<QLineEdit*>("fileNameEdit"))
        edit->setText(name);
      else
        selectFile(directory().absoluteFilePath(name));
      const QStringList files = selectedFiles();
      // The slash makes the whole name count, so "xncc.html" does not pass for "ncc.html".
      if (!files.isEmpty() && files.first().endsWith("/" + name))
        Announce();
      else if (attempts < 10)
        SelectSuggestion();
    });
  }

  void Announce() {
    // Speaks once per dialog, however many folders are entered, and not at all if self-voicing was
    // off beforehand.
    if (!announcePending || !owner.m_selfVoiceWasOn) return;
    announcePending = false;
    QTimer::singleShot(50, this, [this] {
      // DoModal has switched the voice off, so it must come on before the speech.
      GetSelfVoiceSwitch().SetOn(true);
      const std::wstring prefix =
          windowTitle().toStdWString() + L" " + CPromptAccessEntry("selfvoice").GetPrompt("dialog", L"dialog") + L", ";
      SelfVoiceSpeak(prefix + DescribeFocusWidget(QApplication::focusWidget()), 2);
    });
  }

  void accept() override {
    const QStringList files = selectedFiles();
    if (files.isEmpty()) return QFileDialog::accept();
    // The file the name box names is the user's choice, whatever else is still selected.
    QString pick = files.first();
    if (auto* edit = findChild<QLineEdit*>("fileNameEdit"))
      for (const QString& file : files)
        if (QFileInfo(file).fileName() == edit->text()) pick = file;
    const std::wstring chosen = pick.toStdWString();
    // accept can run several times for one dialog, as picking a folder enters it and keeps the
    // dialog open; an earlier answer must not carry over.
    replacement.clear();
    const bool inSuggestedFolder = QFileInfo(pick).absolutePath() == suggestedFolder;
    // Asks only about another file in the folder the suggestion came from. Case is ignored, so
    // "NCC.HTML" against "ncc.html" raises no question.
    if (!suggested.empty() && inSuggestedFolder && Lower(GetFileName(chosen)) != Lower(suggested) &&
        !QFileInfo(pick).isDir()) {
      const std::wstring text =
          owner.GetPrompt("checkFileName_1", L"This folder contains a Daisy book and the starting file is") + L" '" +
          suggested + L"'.\n" +
          owner.GetPrompt("checkFileName_2", L"Do you want to open the suggested starting file instead?");
      const int answer =
          LibraryMessageBox(nullptr, text, owner.GetPrompt("checkFileName_title", L"Change file to open?"),
                            MB_YESNOCANCEL | MB_ICONINFORMATION);
      // Cancel returns before the base accept, so the dialog stays open; No leaves replacement
      // empty and the pick stands.
      if (answer == mfc::IDCANCEL) return;
      if (answer == mfc::IDYES) replacement = GetFolderPath(chosen) + L"/" + suggested;
    }
    this->chosen = chosen;
    QFileDialog::accept();
  }

  CTGOpenDlg& owner;
  bool detect = true;
  bool announcePending = true;
  std::wstring suggested;
  QString suggestedFolder;
  std::wstring replacement;
  std::wstring chosen;
  int attempts = 0;
};

// The voice's state is noted at construction, so DoModal never switches on a voice that was off
// then.
CTGOpenDlg::CTGOpenDlg(bool) : CPromptAccessEntry("Dlg_FileOpen"), m_selfVoiceWasOn(GetSelfVoiceSwitch().IsOn()) {}

// Defined here because the unique_ptr can delete Impl only where its type is complete.
CTGOpenDlg::~CTGOpenDlg() = default;

std::vector<std::wstring> CTGOpenDlg::GetFilters() {
  std::vector<std::wstring> filters;
  for (const FilterRow& row : kFilters) filters.push_back(FilterText(GetPrompt(row.key, row.english), row.pattern));
  return filters;
}

QWidget* CTGOpenDlg::GetDialogWidget() const { return m_impl.get(); }

int CTGOpenDlg::DoModal() {
  // The dialog's controls appear one by one; the one announcement comes once it is up.
  if (m_selfVoiceWasOn) GetSelfVoiceSwitch().SetOn(false);
  m_impl = std::make_unique<Impl>(*this);
  CFocusSpeech speech(m_impl.get());
  if (!m_initialFolder.empty()) m_impl->setDirectory(QString::fromStdWString(m_initialFolder));
  m_impl->OnFolderChange(m_impl->directory().absolutePath());
  const int result = m_impl->exec();
  // Needed even after an announcement was due, since the dialog may close before Announce has
  // switched the voice on.
  if (m_selfVoiceWasOn) GetSelfVoiceSwitch().SetOn(true);
  if (result != QDialog::Accepted || m_impl->selectedFiles().isEmpty()) {
    m_impl.reset();
    return mfc::IDCANCEL;
  }
  // The path is copied out before the reset destroys the strings it comes from.
  m_pathName = m_impl->replacement.empty() ? m_impl->chosen : m_impl->replacement;
  m_impl.reset();
  return mfc::IDOK;
}

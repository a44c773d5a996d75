/*
 * Runs a modal dialog for picking a book file, with a places bar, a folder list, a preview and a
 * file name box, operable by speech and keyboard. DoModal builds a fresh Impl, shows the start
 * folder, waits for the user and destroys it again. Folder changes go through Navigate, which
 * records the history and calls Refresh to rebuild the rows. Selecting a row fills the file name
 * box and the preview, and opening works from that box and the current folder, so typed and
 * selected names take one path. An accepted path is stored in the owner, since the Impl is gone
 * when DoModal returns.
 */
#include "ui/library/browse_open_dlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFileIconProvider>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <deque>

#include "foundation/path_functions.h"
#include "platform/mfc/wnd.h"
#include "platform/shell/folders.h"
#include "ui/library/book_info_source.h"
#include "ui/library/dialog_support.h"
#include "ui/library/focus_speech.h"
#include "ui/library/library_list.h"
#include "ui/library/open_dialog_logic.h"
#include "ui/widgets/self_voice.h"

namespace {

// Each key goes to GetPrompt together with the English text beside it, so both the caption and the
// pattern of a filter can come from the prompts.
struct FilterRow {
  const char* textKey;
  const wchar_t* text;
  const char* patternKey;
  const wchar_t* pattern;
};

// The row number is also the index in the filter box and in the owner's two arrays, and Refresh
// treats row 0 specially, so that row has to stay first. A row missing from the table would leave
// null pointers for the owner's constructor to pass on.
const FilterRow kFilters[CBrowseOpenDlg::kFilterCount] = {
    {"FilterAll", L"All supported formats (ncc.html, *.opf, *.htm*, *.epub, *.xml, *.txt)", "FilterAllExt",
     L"ncc.htm*;*.opf;*.htm*;*.epub;*.xml;*.txt"},
    {"FilterDaisy2", L"DAISY 2 (ncc.html)", "FilterDaisy2Ext", L"ncc.htm*"},
    {"FilterDaisy3", L"DAISY 3 / NIMAS (*.opf)", "FilterDaisy3Ext", L"*.opf"},
    {"FilterDTBook", L"DTBook (*.xml)", "FilterDTBookExt", L"*.xml"},
    {"FilterHTML", L"HTML (*.htm*)", "FilterHTMLExt", L"*.htm*"},
    {"FilterEpub", L"Epub (*.epub)", "FilterEpubExt", L"*.epub"},
    {"FilterText", L"Text (*.txt)", "FilterTextExt", L"*.txt"},
    {"FilterAllFiles", L"All files (*.*)", "FilterAllFilesExt", L"*.*"},
};

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// The places bar's button: the rest colour, and the lit colour with a lighter top-left
// and darker bottom-right frame while the mouse is over it or it has the focus.
const char* const kPlaceStyle =
    "QToolButton { background: rgb(219,216,209); border: 1px solid rgb(219,216,209); }"
    "QToolButton:hover, QToolButton:focus { background: rgb(182,189,210);"
    " border-top: 1px solid rgb(218,222,232); border-left: 1px solid rgb(218,222,232);"
    " border-bottom: 1px solid rgb(121,126,140); border-right: 1px solid rgb(121,126,140); }";

}  // namespace

// The window itself, alive for one DoModal call. The owner holds it, so the reference back stays
// valid throughout. It declares no signals or slots of its own; lambdas do the connecting.
class CBrowseOpenDlg::Impl : public QDialog {
 public:
  // Widgets end up with the dialog as parent or ancestor, so Qt deletes them and the member
  // pointers own nothing.
  explicit Impl(CBrowseOpenDlg& owner) : owner(owner) {
    setWindowTitle(Q(owner.GetPrompt("CaptionOpenMaterial", L"Open material")));
    setSizeGripEnabled(true);
    auto* grid = new QGridLayout(this);

    auto* lookInLabel = new QLabel(Q(owner.GetPrompt("StaticLookIn", L"Look in:")), this);
    lookIn = new QComboBox(this);
    lookIn->setObjectName("lookIn");
    // Heard as its label and the folder it shows; a screen reader reads the label too.
    lookIn->setAccessibleName(Q(WithoutAccessKeys(owner.GetPrompt("StaticLookIn", L"Look in:"))));
    lookInLabel->setBuddy(lookIn);
    auto* top = new QHBoxLayout;
    top->addWidget(lookInLabel);
    top->addWidget(lookIn, 1);
    back = ToolButton(QStyle::SP_ArrowBack, "BackButton", L"Go To Last Folder Visited", top);
    up = ToolButton(QStyle::SP_FileDialogToParent, "UpButton", L"Up One Level", top);
    newFolder = ToolButton(QStyle::SP_FileDialogNewFolder, "NewButton", L"Create New Folder", top);
    view = ToolButton(QStyle::SP_FileDialogListView, "ViewButton", L"View Menue", top);
    // With InstantPopup a press opens the menu at once, which is why this button has no clicked
    // handler below.
    view->setPopupMode(QToolButton::InstantPopup);
    view->setMenu(ViewMenu());
    grid->addLayout(top, 0, 0, 1, 3);

    auto* places = new QVBoxLayout;
    struct Place {
      QStandardPaths::StandardLocation location;
      const wchar_t* name;
      std::wstring path;
    };
    const std::wstring recent = RecentFolder();
    const Place rows[] = {
        {QStandardPaths::HomeLocation, L"Recent", recent},        {QStandardPaths::DesktopLocation, L"Desktop", {}},
        {QStandardPaths::DocumentsLocation, L"My Documents", {}}, {QStandardPaths::HomeLocation, L"My Computer", L"/"},
        {QStandardPaths::HomeLocation, L"Network", L"/media"},
    };
    // A row with its own path ignores its standard location: "My Computer" goes to "/" although
    // its location says home, while "Desktop" has no path and asks QStandardPaths. If the folder
    // does not exist, Navigate ignores the click.
    for (const Place& place : rows) {
      const std::wstring path =
          place.path.empty() ? QStandardPaths::writableLocation(place.location).toStdWString() : place.path;
      auto* button = new QToolButton(this);
      button->setText(Q(place.name));
      button->setToolTip(Q(place.name));
      button->setAccessibleName(Q(place.name));
      button->setIcon(QFileIconProvider().icon(QFileInfo(Q(path))));
      button->setIconSize(QSize(32, 32));
      button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
      button->setFixedSize(93, 67);
      button->setStyleSheet(kPlaceStyle);
      button->setFocusPolicy(Qt::StrongFocus);
      // The path is captured by value because the button is clicked long after this loop variable
      // is gone.
      connect(button, &QToolButton::clicked, this, [this, path] { Navigate(path); });
      places->addWidget(button);
    }
    places->addStretch(1);
    grid->addLayout(places, 1, 0);

    list = new QListWidget(this);
    list->setObjectName("bookList");
    list->setAccessibleName(Q(owner.GetPrompt("listName", L"Files")));
    list->setProperty("tgSpeaksOwnChanges", true);
    grid->addWidget(list, 1, 1);

    auto* preview = new QGroupBox(this);
    auto* previewLayout = new QVBoxLayout(preview);
    picture = new QLabel(preview);
    picture->setFixedSize(111, 157);
    picture->setAlignment(Qt::AlignCenter);
    title = ReadOnlyEdit(preview, owner.GetPrompt("self_voice_labelTitle", L"Title"));
    author = ReadOnlyEdit(preview, owner.GetPrompt("self_voice_labelAuthor", L"Author"));
    lastReadLabel = new QLabel(preview);
    lastRead = new QLineEdit(preview);
    lastRead->setReadOnly(true);
    lastReadLabel->setBuddy(lastRead);
    for (QWidget* w : std::initializer_list<QWidget*>{picture, title, author, lastReadLabel, lastRead})
      previewLayout->addWidget(w);
    previewLayout->addStretch(1);
    grid->addWidget(preview, 1, 2);

    auto* nameLabel = new QLabel(Q(owner.GetPrompt("StaticFilename", L"Filename:")), this);
    fileName = new QLineEdit(this);
    nameLabel->setBuddy(fileName);
    auto* typeLabel = new QLabel(Q(owner.GetPrompt("StaticFiletype", L"Filetype:")), this);
    filter = new QComboBox(this);
    typeLabel->setBuddy(filter);
    // Filled before the signal is connected below: the first added item already changes the
    // current index, which would run Refresh before any folder is set.
    for (int i = 0; i < kFilterCount; ++i) filter->addItem(Q(owner.m_filterTexts[i]));
    auto* open = new QPushButton(Q(WithoutAccessKeys(owner.GetPrompt("BtnOpenCaption", L"&Open"))), this);
    open->setText(Q(owner.GetPrompt("BtnOpenCaption", L"&Open")));
    // Enter in the file name box presses the default button, so a typed path is opened without
    // leaving the keyboard.
    open->setDefault(true);
    auto* cancel = new QPushButton(Q(owner.GetPrompt("BtnCancelCaption", L"&Cancel")), this);
    auto* bottom = new QGridLayout;
    bottom->addWidget(nameLabel, 0, 0);
    bottom->addWidget(fileName, 0, 1);
    bottom->addWidget(open, 0, 2);
    bottom->addWidget(typeLabel, 1, 0);
    bottom->addWidget(filter, 1, 1);
    bottom->addWidget(cancel, 1, 2);
    grid->addLayout(bottom, 2, 1, 1, 2);
    // From the list the file name box comes next, where a typed path goes; the preview's
    // read-only fields come last, after Cancel.
    QWidget* order[] = {list, fileName, filter, open, cancel, title, author, lastRead};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    connect(open, &QPushButton::clicked, this, [this] { OnOpen(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(filter, &QComboBox::currentIndexChanged, this, [this](int index) {
      selectedFilter = index;
      Refresh();
    });
    connect(list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) { OnSelection(item); });
    // The event filter takes Enter before the list sees it, so in practice this serves activation
    // by mouse.
    connect(list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { OnActivate(item); });
    list->installEventFilter(this);
    // The activated signal comes only from a choice by the user. Navigate refills this box itself,
    // and a signal that also reports changes made by code would call Navigate again from inside.
    connect(lookIn, &QComboBox::activated, this,
            [this](int index) { Navigate(lookIn->itemData(index).toString().toStdWString()); });
    connect(back, &QToolButton::clicked, this, [this] { OnBack(); });
    connect(up, &QToolButton::clicked, this, [this] { GoUp(); });
    connect(newFolder, &QToolButton::clicked, this, [this] { MakeNewFolder(); });
    // Needs the preview widgets to exist, so it comes after they are built.
    ResetPreview();
    resize(760, 460);
    setMinimumSize(700, 420);
  }

  // The list passes Enter on to the dialog after acting on it itself, where it would press
  // Open a second time: the row's action runs here once and the key stops.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == list && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // With no current row, as in an empty folder, Enter is passed on and reaches the default
      // button, which works on the file name box.
      if ((key == Qt::Key_Return || key == Qt::Key_Enter) && list->currentItem()) {
        OnActivate(list->currentItem());
        return true;
      }
      // The list only searches its rows by what is typed, and no row starts with a slash: a
      // path typed where the dialog opens would go nowhere, silently. It goes to the file
      // name box instead, where the rest of it follows and Enter opens it.
      if (static_cast<QKeyEvent*>(event)->text() == "/") {
        fileName->setText("/");
        // This focus reason leaves the text unselected. A Tab or shortcut reason would select the
        // slash, and the next typed letter would replace it.
        fileName->setFocus(Qt::OtherFocusReason);
        return true;
      }
    }
    return QDialog::eventFilter(watched, event);
  }

  // Appends the button to the row, so the order of the calls is the order on screen. The button
  // shows only its icon; the prompt, cut to 80 characters, serves as tooltip and as the name a
  // screen reader reads.
  QToolButton* ToolButton(QStyle::StandardPixmap pixmap, const char* key, const wchar_t* english, QHBoxLayout* row) {
    auto* button = new QToolButton(this);
    const QString tip = Q(owner.GetPrompt(key, english)).left(80);
    button->setIcon(style()->standardIcon(pixmap));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setText(tip);
    // A click has to move the focus here, off the list: Refresh and SayFolderReached look at the
    // list's focus to decide what is spoken.
    button->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(button);
    return button;
  }

  QMenu* ViewMenu() {
    auto* menu = new QMenu(this);
    struct Row {
      const char* key;
      const wchar_t* english;
      int style;
    };
    const Row rows[] = {{"menuThumbnails", L"&Thumbnails", kThumbnails},
                        {"menuSmallIcons", L"Ti&les", kTiles},
                        {"menuIcons", L"&Icons", kIcons},
                        {"menuList", L"&List", kList},
                        {"menuReport", L"&Details", kDetails}};
    for (const Row& row : rows) {
      // Copied for the lambda, which runs after the local table is gone. The rows stand in menu
      // order, not in the order of the style numbers.
      const int style = row.style;
      menu->addAction(Q(owner.GetPrompt(row.key, row.english)), this, [this, style] { SetViewStyle(style); });
    }
    return menu;
  }

  // These fields have no visible label beside them, so the label is carried by the accessible name
  // and the property.
  QLineEdit* ReadOnlyEdit(QWidget* parent, const std::wstring& label) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignCenter);
    edit->setAccessibleName(Q(label));
    edit->setProperty("tgInvisibleLabel", Q(label));
    return edit;
  }

  // The folder of the book used last, or the home folder when there is no list or no book in it
  // has a time. For times 0, 500 and 300 the second book wins; a time of 0 never beats the
  // starting value, and of equal times the earlier item stays.
  std::wstring RecentFolder() const {
    CLibraryList* library = owner.m_libraryList;
    if (library) {
      // Held for the whole walk, because the item pointers belong to the list.
      ZepLock lock(*library);
      std::time_t newest = 0;
      std::wstring folder;
      for (int i = 0; i < library->GetCount(); ++i) {
        const CLibraryItem* item = library->GetItem(i);
        if (item->GetLastUsedTime() > newest) newest = item->GetLastUsedTime(), folder = GetFolderPath(item->GetPath());
      }
      if (!folder.empty()) return folder;
    }
    return QDir::homePath().toStdWString();
  }

  void SetViewStyle(int style) {
    viewStyle = style;
    const bool icons = style == kIcons || style == kTiles || style == kThumbnails;
    list->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
    // Thumbnails are tested first because they count as icons too and would otherwise get 32
    // pixels.
    list->setIconSize(style == kThumbnails ? QSize(64, 64) : icons ? QSize(32, 32) : QSize(16, 16));
  }

  // Makes a folder the current one. An empty path or something that is not a folder changes
  // nothing: folder, history and rows stay as they were.
  void Navigate(const std::wstring& folder) {
    if (folder.empty() || !QFileInfo(Q(folder)).isDir()) return;
    current = QDir(Q(folder)).absolutePath().toStdWString();
    // Going to the folder already shown adds no step, so the Back button does not appear to do
    // nothing.
    if (history.empty() || history.back() != current) history.push_back(current);
    // The look-in box holds the folder and the folders above it.
    lookIn->clear();
    QDir dir(Q(current));
    // For /home/user/books the rows read "books", "user", "home" and "/", each carrying its full
    // path as data for the jump. The loop ends at the root, or earlier if a parent cannot be
    // entered. Row 0 is therefore the current folder.
    for (;;) {
      lookIn->addItem(QFileIconProvider().icon(QFileInfo(dir.absolutePath())),
                      dir.isRoot() ? dir.absolutePath() : dir.dirName(), dir.absolutePath());
      if (dir.isRoot() || !dir.cdUp()) break;
    }
    lookIn->setCurrentIndex(0);
    Refresh();
  }

  // Rebuilds the rows for the current folder and filter, folders first. The preview is emptied
  // too, since the row it described is gone.
  void Refresh() {
    list->clear();
    ResetPreview();
    // The kind of the folder matters only under the first filter; under the others ShowFileInList
    // is told kNone.
    folderBookKind = selectedFilter == 0 ? GetFolderBookKind(current) : BookKind::kNone;
    QDir dir(Q(current));
    for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
      auto* item = new QListWidgetItem(QFileIconProvider().icon(QFileIconProvider::Folder), sub.fileName(), list);
      // The full path and the folder flag travel with the row. Later steps read these and not the
      // row's text, which can be a book title instead of a file name.
      item->setData(Qt::UserRole, sub.absoluteFilePath());
      item->setData(Qt::UserRole + 1, true);
    }
    QStringList masks;
    // Qt takes "*.*" literally and would leave out names without a dot, such as "README", so it
    // becomes "*". A file that matches several masks, as ncc.html matches both "ncc.htm*" and
    // "*.htm*", is still listed once.
    for (const QString& mask : Q(owner.m_filterPatterns[selectedFilter]).split(';', Qt::SkipEmptyParts))
      masks << (mask == "*.*" ? QString("*") : mask);
    // Without the case-sensitive flag the masks match "NCC.HTML" as well as "ncc.html".
    for (const QFileInfo& file : dir.entryInfoList(masks, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
      const std::wstring path = file.absoluteFilePath().toStdWString();
      if (!ShowFileInList(path, selectedFilter, folderBookKind)) continue;
      const BookKind kind = GetBookKind(path);
      QString name = file.fileName();
      LibraryBookInfo info;
      // Only DAISY starting files are listed by title, so ncc.html can appear as "Travels".
      // Without a source, or when the title is empty or cannot be read, the file name stays.
      if ((kind == BookKind::kDaisy2 || kind == BookKind::kDaisy3) && owner.m_bookInfo &&
          owner.m_bookInfo->Read(path, info) && !info.title.empty())
        name = Q(info.title);
      auto* item = new QListWidgetItem(QFileIconProvider().icon(file), name, list);
      item->setData(Qt::UserRole, file.absoluteFilePath());
      item->setData(Qt::UserRole + 1, false);
    }
    // The last history entry is the folder now shown, so going back takes at least two.
    back->setEnabled(history.size() > 1);
    up->setEnabled(!QDir(Q(current)).isRoot());
    newFolder->setEnabled(!current.empty());
    // Into a folder from the list: its first row is where the list now stands, and saying
    // it is how a person hears where they came; the focus announcement it followed is over.
    justDescribed = false;
    if (list->hasFocus() && list->count() > 0) list->setCurrentRow(0);
  }

  // Disabled fields are skipped by the Tab key, so the user does not land on empty ones.
  void ResetPreview() {
    for (QLineEdit* edit : {title, author, lastRead}) {
      edit->clear();
      edit->setEnabled(false);
    }
    lastReadLabel->clear();
    picture->hide();
  }

  // Runs on each change of the current row; the item is null when no row is current. A folder
  // clears the file name box and a file puts its real name there, replacing anything typed,
  // because OnOpen looks at that box and not at the list.
  void OnSelection(QListWidgetItem* item) {
    ResetPreview();
    if (!item) return;
    const std::wstring path = item->data(Qt::UserRole).toString().toStdWString();
    if (item->data(Qt::UserRole + 1).toBool()) {
      fileName->clear();
    } else {
      fileName->setText(Q(GetFileName(path)));
      ShowPreview(path);
    }
    // The focus announcement already named the item; later moves speak the new one.
    if (owner.m_speaksFocus && list->hasFocus()) {
      // DoModal sets the flag when the focus enters the list. The next row change clears it in
      // silence, and the one after that is spoken.
      if (justDescribed)
        justDescribed = false;
      else
        SelfVoiceSpeak(item->text().toStdWString(), 1);
    }
  }

  // Title and author come from the book info source and only for single books; the cover and the
  // reading date come from the library list. The date field is enabled for every file, since
  // "never opened" is also worth hearing.
  void ShowPreview(const std::wstring& path) {
    const BookKind kind = GetBookKind(path);
    LibraryBookInfo info;
    if (IsSingleBook(kind) && owner.m_bookInfo && owner.m_bookInfo->Read(path, info)) {
      const std::wstring unknown = owner.GetPrompt("unknownString", L"unknown");
      title->setText(Q(info.title.empty() ? unknown : info.title));
      author->setText(Q(info.author.empty() ? unknown : info.author));
      title->setEnabled(true);
      author->setEnabled(true);
    }
    CLibraryItem copy;
    const CLibraryItem* entry = FindLibraryEntryByPath(owner.m_libraryList, path, copy);
    QPixmap pixmap;
    // A failed load leaves the pixmap null, so an entry without a thumbnail and a thumbnail that
    // cannot be read both fall through to the picture chosen by book kind and by whether the
    // library list has the book.
    if (entry && !entry->GetThumbnail().empty()) pixmap.load(Q(entry->GetThumbnail()));
    if (pixmap.isNull())
      pixmap.load(Q(shell::GetCommonDataFolder() + L"/icons/" +
                    std::to_wstring(PreviewPictureId(kind, entry != nullptr)) + L".svg"));
    if (!pixmap.isNull())
      picture->setPixmap(pixmap.scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->show();
    std::wstring when = owner.GetPrompt("noLastReadDateList", L"Never opened.");
    if (entry && entry->HasLastUsed()) {
      // The year in tm counts from 1900 and the month from 0, while QDate wants the plain numbers:
      // year 100 and month 0 become January 2000.
      const std::tm t = entry->GetLastUsed();
      when = QLocale().toString(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday), QLocale::ShortFormat).toStdWString();
    }
    lastReadLabel->setText(Q(owner.GetPrompt("lastReadEdit", L"Last read on:")));
    lastRead->setText(Q(when));
    lastRead->setEnabled(true);
  }

  // For a file this relies on the row being current already, since OnSelection has then put its
  // name into the box that OnOpen reads.
  void OnActivate(QListWidgetItem* item) {
    if (!item) return;
    if (item->data(Qt::UserRole + 1).toBool())
      Navigate(item->data(Qt::UserRole).toString().toStdWString());
    else
      OnOpen();
  }

  // DecideOpen judges the current folder and the text of the box. Only kAccept closes the dialog;
  // after a folder change or a message the user goes on from where they were.
  void OnOpen() {
    const OpenDecision decision = DecideOpen(current, fileName->text().toStdWString());
    switch (decision.action) {
      case OpenDecision::kNothing: return;
      case OpenDecision::kGoUp: return GoUp();
      case OpenDecision::kNavigate: return Navigate(decision.path);
      case OpenDecision::kAccept:
        // Nothing else writes this path, so after a cancelled run it still holds an earlier
        // choice. Callers have to look at DoModal's result first.
        owner.m_resultPath = decision.path;
        accept();
        return;
      case OpenDecision::kInvalidPath:
        LibraryMessageBox(nullptr, owner.GetPrompt("Msg1", L"Invalid filename or path"),
                          owner.GetPrompt("Caption1", L"Invalid filename or path"), 0x30);
        return;
      case OpenDecision::kNotABook:
        LibraryMessageBox(nullptr, owner.GetPrompt("Msg2", L"Not valid input file"),
                          owner.GetPrompt("Caption2", L"Invalid file"), 0x30);
        return;
    }
  }

  // At the root cdUp fails and nothing happens or is spoken. The folder name is said after
  // Navigate, because it is read from the look-in box that Navigate fills.
  void GoUp() {
    QDir dir(Q(current));
    if (!dir.cdUp()) return;
    Navigate(dir.absolutePath().toStdWString());
    SayFolderReached();
  }

  // A folder reached by a button: the list keeps no focus to tell it, so its name is said.
  void SayFolderReached() {
    // When the list has the focus, Refresh selects its first row and OnSelection speaks that, so
    // the folder name is left out.
    if (!list->hasFocus() && owner.m_speaksFocus) SelfVoiceSpeak(lookIn->currentText().toStdWString(), 1);
  }

  // Drops the current folder and also takes out the one before it, because Navigate adds that
  // again. From A, B, C the history shrinks to A, and Navigate(B) makes it A, B.
  void OnBack() {
    if (history.size() < 2) return;
    history.pop_back();
    const std::wstring previous = history.back();
    history.pop_back();
    Navigate(previous);
    SayFolderReached();
  }

  // Numbering starts at 2: with "New Folder" and "New Folder (2)" present, the next is "New Folder
  // (3)". If the folder cannot be made, the list stays as it is.
  void MakeNewFolder() {
    QDir dir(Q(current));
    QString name = Q(owner.GetPrompt("newFolderName", L"New Folder"));
    for (int n = 2; dir.exists(name); ++n)
      name = Q(owner.GetPrompt("newFolderName", L"New Folder")) + QString(" (%1)").arg(n);
    if (!dir.mkdir(name)) return;
    Refresh();
    // The new folder is where the list stands, and its name is heard.
    for (int row = 0; row < list->count(); ++row)
      if (list->item(row)->text() == name) list->setCurrentRow(row);
    // The focus is on the button just pressed, so OnSelection stayed silent about the new row and
    // the name is spoken here.
    if (owner.m_speaksFocus) SelfVoiceSpeak(name.toStdWString(), 1);
  }

  CBrowseOpenDlg& owner;
  QComboBox* lookIn = nullptr;
  QComboBox* filter = nullptr;
  QToolButton *back = nullptr, *up = nullptr, *newFolder = nullptr, *view = nullptr;
  QListWidget* list = nullptr;
  QLabel* picture = nullptr;
  QLabel* lastReadLabel = nullptr;
  QLineEdit *title = nullptr, *author = nullptr, *lastRead = nullptr, *fileName = nullptr;
  // Oldest first; the last entry is the folder shown.
  std::deque<std::wstring> history;
  std::wstring current;
  // Index into the owner's filter patterns, kept equal to the filter box by its signal.
  int selectedFilter = 0;
  BookKind folderBookKind = BookKind::kNone;
  int viewStyle = kIcons;
  // True from the moment the focus enters the list until the next row change or Refresh.
  bool justDescribed = false;
};

CBrowseOpenDlg::CBrowseOpenDlg() : CPromptAccessEntry("OpenDialog") {
  for (int i = 0; i < kFilterCount; ++i) {
    m_filterTexts[i] = GetPrompt(kFilters[i].textKey, kFilters[i].text);
    m_filterPatterns[i] = GetPrompt(kFilters[i].patternKey, kFilters[i].pattern);
  }
}

// Defined here, where Impl is complete, because the unique_ptr has to be able to delete it.
CBrowseOpenDlg::~CBrowseOpenDlg() = default;

// Null unless DoModal is running.
QWidget* CBrowseOpenDlg::GetDialogWidget() const { return m_impl.get(); }

std::wstring CBrowseOpenDlg::StartFolder(const std::wstring& initial) {
  // A folder that is not there (the books folder never made, a disc taken out) would
  // leave the dialog with no folder and no rows.
  if (!initial.empty() && QFileInfo(Q(initial)).isDir()) return initial;
  // The location can come back empty or name a folder that was never made, so both are tested. The
  // home folder is the last resort and is returned untested.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents.toStdWString();
  return QDir::homePath().toStdWString();
}

int CBrowseOpenDlg::DoModal() {
  // A new window each time, so history, filter and view style start afresh.
  m_impl = std::make_unique<Impl>(*this);
  std::unique_ptr<CFocusSpeech> speech;
  if (m_speaksFocus) speech = std::make_unique<CFocusSpeech>(m_impl.get());
  Impl* impl = m_impl.get();
  // Passing impl as the context object ends this connection when the dialog is destroyed;
  // otherwise the lambda would use a dangling pointer at the next focus change in the program.
  QObject::connect(qApp, &QApplication::focusChanged, impl, [impl](QWidget*, QWidget* now) {
    if (now == impl->list) impl->justDescribed = true;
  });
  // Comes before the list gets the focus, so Refresh selects no row and speaks nothing yet.
  impl->Navigate(StartFolder(m_initialFolder));
  if (!m_resultPath.empty()) impl->fileName->setText(QString::fromStdWString(m_resultPath));
  impl->list->setFocus();
  const int result = impl->exec();
  // Goes before the dialog it was built on.
  speech.reset();
  m_impl.reset();
  return result == QDialog::Accepted ? mfc::IDOK : mfc::IDCANCEL;
}

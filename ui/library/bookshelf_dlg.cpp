/*
 * Runs the bookshelf: a tree of removable drives, recent books and favourites on the left, and on
 * the right a list or the details of one book. Impl owns the widgets, while CBookShelfDlg holds
 * the mode, the selected path and the settings. Tree nodes and list rows carry indexes into the
 * library; selecting one leads through SelectTreeItem or SelectListItem to the right side, and the
 * button actions find their book through SelectedBookIndex. DoModal trims the library first, then
 * builds the tree, and takes routed messages only while the dialog is open.
 */
#include "ui/library/bookshelf_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/app_messages.h"
#include "foundation/message_router.h"
#include "foundation/path_functions.h"
#include "foundation/usage_events.h"
#include "platform/mfc/wnd.h"
#include "platform/shell/folders.h"
#include "ui/library/dialog_support.h"
#include "ui/library/drive_info.h"
#include "ui/library/focus_speech.h"
#include "ui/library/library_list.h"
#include "ui/library/monitor_manager.h"
#include "ui/library/removable_media_monitor.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/self_voice.h"

namespace {

// Column 0 holds a ShelfNode in the tree but a plain library index in the list, so NodeOf works on
// tree items only.
constexpr int kDataRole = Qt::UserRole;
// Bounds the nodes under Recent in the tree; the list on the right shows the rest too.
constexpr int kRecentNodeLimit = 15;
constexpr std::time_t kDay = 86400;
// This and the next two arrays run in parallel: position 2 is 14 days, removeInterval_2week and "2
// weeks". TimeOutEntryDays needs the days after the 0 to rise, and the constructor's loop counts
// on eight entries.
const int kTimeOutDays[] = {0, 7, 14, 21, 31, 93, 186, 366};
const char* const kTimeOutKeys[] = {"removeInterval_forever", "removeInterval_1week",  "removeInterval_2week",
                                    "removeInterval_3week",   "removeInterval_1month", "removeInterval_3months",
                                    "removeInterval_6months", "removeInterval_1year"};
const wchar_t* const kTimeOutTexts[] = {L"for ever", L"1 week",   L"2 weeks",  L"3 weeks",
                                        L"1 month",  L"3 months", L"6 months", L"1 year"};

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// What a node of the tree stands for.
struct ShelfNode {
  enum Kind { kNoNode, kRemovableGroup, kRecentGroup, kFavouritesGroup, kDrive, kBook };
  Kind kind = kNoNode;
  int drive = -1;  // a drive, and a book under it: the drive's index in the monitor's list
  int book = -1;   // a book: its library index
};

// A null item gives kNoNode with both indexes at -1, so callers may pass the current item without
// testing it.
ShelfNode NodeOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, kDataRole).value<ShelfNode>() : ShelfNode();
}
void SetNode(QTreeWidgetItem* item, const ShelfNode& node) { item->setData(0, kDataRole, QVariant::fromValue(node)); }

// A book without a title is known by its file name: a blank row can be neither seen
// nor heard.
QString ShelfTitle(const CLibraryItem& entry) {
  return Q(entry.GetTitle().empty() ? GetFileName(entry.GetPath()) : entry.GetTitle());
}

QString DateText(const CLibraryItem& item, QLocale::FormatType format) {
  const std::tm t = item.GetLastUsed();
  // A tm counts years from 1900 and months from 0, so 125, 0 and 5 give 5 January 2025.
  return QLocale().toString(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday), format);
}

}  // namespace

// Rounds a stored number of days up to an offered entry: 10 becomes 14 and 100 becomes 186. Zero
// or less gives the entry 0, and more than 366 is cut to 366.
int CBookShelfDlg::TimeOutEntryDays(int days) {
  if (days <= 0) return 0;
  for (int entry : kTimeOutDays)
    if (entry > 0 && days <= entry) return entry;
  return 366;
}

class CBookShelfDlg::Impl : public QDialog {
 public:
  // owner.m_library is dereferenced here, so it must be set; DoModal returns before this point
  // when it is not.
  explicit Impl(CBookShelfDlg& owner) : owner(owner), library(*owner.m_library) {
    setWindowTitle(Q(owner.GetPrompt("dlgCaption", L"Bookshelf")));
    auto* grid = new QGridLayout(this);
    tree = new QTreeWidget(this);
    tree->setObjectName("tree");
    tree->setHeaderHidden(true);
    tree->setAccessibleName(Q(owner.GetPrompt("dlgCaption", L"Bookshelf")));
    grid->addWidget(tree, 0, 0, 3, 1);

    auto* right = new QVBoxLayout;
    list = new QTreeWidget(this);
    list->setObjectName("bookList");
    list->setRootIsDecorated(false);
    list->setColumnCount(3);
    list->setHeaderLabels({Q(owner.GetPrompt("title", L"Title")), Q(owner.GetPrompt("lastRead", L"Last read")),
                           Q(owner.GetPrompt("path", L"Path"))});
    list->header()->setSectionsClickable(true);
    const wchar_t* cols[] = {L"col0", L"col1", L"col2"};
    const int widths[] = {130, 70, 150};
    for (int c = 0; c < 3; ++c) {
      // A stored width of 0 or less falls back to the default, so no column starts out with no
      // width.
      const int stored = owner.GetSetting(L"BookShelf", cols[c]).GetInt();
      list->setColumnWidth(c, stored > 0 ? stored : widths[c]);
    }
    right->addWidget(list, 1);
    picture = new QLabel(this);
    picture->setFixedSize(222, 313);
    picture->setAlignment(Qt::AlignCenter);
    right->addWidget(picture, 0, Qt::AlignHCenter);
    titleEdit = DetailEdit(owner.GetPrompt("self_voice_labelTitle", L"Title"), right);
    authorEdit = DetailEdit(owner.GetPrompt("self_voice_labelAuthor", L"Author"), right);
    lastReadEdit = DetailEdit(L"", right);
    cdCheck =
        new QCheckBox(Q(owner.GetPrompt("ShowCDInRecent", L"&Add books located on CD/DVD to recent list.")), this);
    right->addWidget(cdCheck);
    auto* recentRow = new QHBoxLayout;
    removeButton = Button(owner.GetPrompt("recentRemove", L"Remo&ve"), recentRow);
    clearButton = Button(owner.GetPrompt("recentClear", L"&Clear all"), recentRow);
    timeOutLabel = new QLabel(Q(owner.GetPrompt("removeInterval", L"How long should recent books be stored?")), this);
    timeOut = new QComboBox(this);
    timeOutLabel->setBuddy(timeOut);
    recentRow->addWidget(timeOutLabel);
    recentRow->addWidget(timeOut);
    right->addLayout(recentRow);
    grid->addLayout(right, 0, 1);

    auto* buttons = new QHBoxLayout;
    favouriteButton = Button(owner.GetPrompt("AddFav", L"&Add to favourites"), buttons);
    infoButton = Button(owner.GetPrompt("BookInfo", L"&Book information"), buttons);
    readButton = Button(owner.GetPrompt("readNow", L"&Read now"), buttons);
    readButton->setDefault(true);
    cancelButton = Button(L"Cancel", buttons);
    grid->addLayout(buttons, 1, 1);

    // Each entry carries its days as item data, which ApplyTimeOut searches and the activated
    // handler reads back.
    for (int i = 0; i < 8; ++i)
      timeOut->addItem(Q(owner.GetPrompt(kTimeOutKeys[i], kTimeOutTexts[i])), kTimeOutDays[i]);
    connect(tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { SelectTreeItem(item); });
    // Enter is the Read now button's, as the default button; a double click reads the
    // book it is on. Acting on the views' own activation as well ran every Enter twice.
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
      if (NodeOf(item).kind == ShelfNode::kBook) OnOk();
    });
    connect(list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* row) { SelectListItem(row); });
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*) { OnOk(); });
    connect(list->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortList(column); });
    connect(readButton, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(infoButton, &QPushButton::clicked, this, [this] { OnBookInfo(); });
    connect(favouriteButton, &QPushButton::clicked, this, [this] { OnFavourite(); });
    connect(removeButton, &QPushButton::clicked, this, [this] { RemoveFromRecent(list->currentItem()); });
    connect(clearButton, &QPushButton::clicked, this, [this] { ClearRecent(); });
    // activated comes from the user's choice only, so the setCurrentIndex in ApplyTimeOut does not
    // call back into it.
    connect(timeOut, &QComboBox::activated, this,
            [this](int index) { ApplyTimeOut(timeOut->itemData(index).toInt()); });
    // The constructor's parameter hides the member of the same name and is not captured, hence
    // this->owner. The setChecked in SelectTreeItem can also trigger this, and then stores back
    // the value just read.
    connect(cdCheck, &QCheckBox::toggled, this,
            [this](bool on) { this->owner.SetSetting(L"BookShelf", CSetting(L"showRecentCD", on)); });
    // Comes after the entries are added, since ApplyTimeOut looks for one. A stored value between
    // two entries is rounded up and written back.
    ApplyTimeOut(owner.GetSetting(L"BookShelf", L"recentTimeOut").GetInt());
    resize(720, 560);
  }

  QLineEdit* DetailEdit(const std::wstring& label, QVBoxLayout* layout) {
    auto* edit = new QLineEdit(this);
    edit->setReadOnly(true);
    // No label means no accessible name; that is lastReadEdit, whose text is put together with its
    // own wording in ShowDetails.
    if (!label.empty()) {
      edit->setAccessibleName(Q(label));
      edit->setProperty("tgInvisibleLabel", Q(label));
    }
    layout->addWidget(edit);
    return edit;
  }

  QPushButton* Button(const std::wstring& text, QHBoxLayout* row) {
    auto* button = new QPushButton(Q(text), this);
    // Buttons in a QDialog are auto-default and would take Enter once focused; with that turned
    // off, Enter stays with the Read now button.
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
  }

  // --- tree ---

  QTreeWidgetItem* Group(const std::wstring& text, ShelfNode::Kind kind, QStyle::StandardPixmap icon) {
    auto* item = new QTreeWidgetItem(tree, {Q(text)});
    SetNode(item, {kind});
    item->setIcon(0, style()->standardIcon(icon));
    return item;
  }

  // A book under a drive names the drive too.
  QTreeWidgetItem* BookNode(QTreeWidgetItem* parent, int index, int drive = -1) {
    const CLibraryItem* entry = library.GetItem(index);
    auto* item = new QTreeWidgetItem(parent, {ShelfTitle(*entry)});
    SetNode(item, {ShelfNode::kBook, drive, index});
    // One icon for every book node: looking it up per node costs more than the node.
    if (bookIcon.isNull()) bookIcon = style()->standardIcon(QStyle::SP_FileIcon);
    item->setIcon(0, bookIcon);
    return item;
  }

  std::time_t RecentLimit() const {
    const int days = owner.GetSetting(L"BookShelf", L"recentTimeOut").GetInt();
    // With 0 the limit lies 367 days back, one day beyond the longest entry; 7 gives 604800
    // seconds.
    return LocalClockNow() - (days == 0 ? 367 * kDay : days * kDay);
  }

  // Recent entries newest first. Each entry's time is worked out once: converting a
  // calendar time costs far more than comparing two numbers.
  std::vector<int> RecentIndexes() const {
    const std::time_t limit = RecentLimit();
    const bool showCd = owner.GetSetting(L"BookShelf", L"showRecentCD").GetBool();
    std::vector<std::pair<std::time_t, int>> timed;
    for (int i = 0; i < library.GetCount(); ++i) {
      const CLibraryItem& item = *library.GetItem(i);
      if (!item.GetShowInRecent() || (!showCd && item.GetRemovableMedia())) continue;
      const std::time_t when = item.GetLastUsedTime();
      if (when > limit) timed.emplace_back(when, i);
    }
    // The sort is stable, so books with equal times keep their library order.
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<int> indexes;
    indexes.reserve(timed.size());
    for (const auto& entry : timed) indexes.push_back(entry.second);
    return indexes;
  }

  void BuildTree() {
    removable = Group(owner.GetPrompt("RemovableMedia", L"Removable media"), ShelfNode::kRemovableGroup,
                      QStyle::SP_DriveCDIcon);
    // Runs before the other groups are filled because LibraryIndexOf may add books to the library,
    // whose indexes those groups store.
    RefreshRemovableMedia();
    recent = Group(owner.GetPrompt("Recent", L"Recent"), ShelfNode::kRecentGroup, QStyle::SP_DirIcon);
    favourites = Group(owner.GetPrompt("Favourites", L"Favourites"), ShelfNode::kFavouritesGroup, QStyle::SP_DirIcon);
    const std::vector<int> newest = RecentIndexes();
    for (size_t i = 0; i < newest.size() && i < kRecentNodeLimit; ++i) BookNode(recent, newest[i]);
    for (int i = 0; i < library.GetCount(); ++i)
      if (library.GetItem(i)->GetIsFavourite()) BookNode(favourites, i);
    favourites->sortChildren(0, Qt::AscendingOrder);
    for (QTreeWidgetItem* group : {removable, recent, favourites}) group->setExpanded(true);
  }

  CRemovableMediaBookMonitor* Monitor() const {
    CMonitorManager* manager = CMonitorManager::GetInstance();
    // The result is null when the manager or the monitor is missing, as dynamic_cast passes a null
    // through; callers have to test it.
    return manager ? dynamic_cast<CRemovableMediaBookMonitor*>(manager->FindMonitor(CRemovableMediaBookMonitor::kName))
                   : nullptr;
  }

  // The library index of a found book, added to the library when it is not there yet.
  int LibraryIndexOf(const CLibraryItem& book) {
    int index = library.FindIndex(book.GetUid(), book.GetPath());
    if (index < 0)
      index = library.AddRecentBook(book.GetTitle(), book.GetPath(), book.GetRel(), book.GetUid(), book.GetAuthor(),
                                    book.GetBookformat(), book.GetLength(), book.GetPages(), L"0");
    return index;
  }

  void RefreshRemovableMedia() {
    // takeChildren detaches the nodes before they are deleted. The group item itself stays, so the
    // pointer in removable remains valid.
    qDeleteAll(removable->takeChildren());
    CRemovableMediaBookMonitor* monitor = Monitor();
    if (!monitor) return;
    // Both are kept in members because SelectTreeItem comes back to them when a drive is selected,
    // after this call has ended.
    found = monitor->GetBooks();
    drives = monitor->GetDrives();
    for (size_t d = 0; d < drives.size(); ++d) {
      const RemovableDrive& drive = drives[d];
      std::vector<int> books;
      for (int i = 0; i < found.GetCount(); ++i)
        if (PathIsUnderRoot(found.GetItem(i)->GetPath(), drive.root)) books.push_back(i);
      // A drive without books gets no node, so a child's position can differ from its drive index:
      // with books on drive 2 only, the first child carries 2.
      if (books.empty()) continue;
      std::wstring text = drive.label.empty() ? drive.root : drive.label;
      text += L" (" + drive.root + L")";
      auto* node = new QTreeWidgetItem(removable, {Q(text)});
      SetNode(node, {ShelfNode::kDrive, static_cast<int>(d)});
      node->setIcon(0, style()->standardIcon(drive.optical ? QStyle::SP_DriveCDIcon : QStyle::SP_DriveHDIcon));
      for (int i : books) {
        const int index = LibraryIndexOf(*found.GetItem(i));
        BookNode(node, index, static_cast<int>(d));
      }
      node->setExpanded(true);
    }
  }

  void SelectFirstNode() {
    // The group is the fallback: it stays selected when the arrived drive has no node.
    tree->setCurrentItem(removable);
    if (!owner.m_openedForArrival) {
      tree->setCurrentItem(recent->childCount() > 0 ? recent->child(0) : recent);
      return;
    }
    // -1 matches no drive node, as those carry an index from 0 up.
    const int newDrive = Monitor() ? Monitor()->GetNewDriveIndex() : -1;
    for (int i = 0; i < removable->childCount(); ++i)
      if (NodeOf(removable->child(i)).kind == ShelfNode::kDrive && NodeOf(removable->child(i)).drive == newDrive)
        tree->setCurrentItem(removable->child(i));
  }

  // A book under a drive sits two levels below its group, hence the loop. The result tells OnOk
  // which group a book was opened from.
  QTreeWidgetItem* TopGroupOf(QTreeWidgetItem* item) const {
    while (item && item->parent()) item = item->parent();
    return item;
  }

  // --- right side ---

  void ShowOnly(std::initializer_list<QWidget*> shown) {
    // Every widget whose visibility depends on the mode has to be named here. One left out would
    // keep showing in each mode, as the tree and the Cancel button do.
    for (QWidget* w :
         std::initializer_list<QWidget*>{list, picture, titleEdit, authorEdit, lastReadEdit, cdCheck, removeButton,
                                         clearButton, timeOutLabel, timeOut, favouriteButton, infoButton, readButton})
      w->setVisible(std::find(shown.begin(), shown.end(), w) != shown.end());
  }

  // RemoveFromRecent and ClearRecent act only in kRecentList, the one mode in which their buttons
  // are shown.
  void SetListMode(int mode) {
    owner.m_mode = mode;
    list->clear();
    if (mode == kRecentList)
      ShowOnly({list, removeButton, clearButton, timeOutLabel, timeOut, favouriteButton, infoButton, readButton});
    else
      ShowOnly({list, favouriteButton, infoButton, readButton});
  }

  void AddRow(int index, bool neverText) {
    const CLibraryItem* entry = library.GetItem(index);
    const QString when = entry->HasLastUsed()
                             ? DateText(*entry, QLocale::ShortFormat)
                             : (neverText ? Q(owner.GetPrompt("noLastReadDateList", L"Never opened.")) : QString());
    auto* row = new QTreeWidgetItem(list, {ShelfTitle(*entry), when, Q(entry->GetPath())});
    // SelectListItem, SortList and the button actions find the book again through this index, not
    // through the row's text or position.
    row->setData(0, kDataRole, index);
  }

  void SelectTreeItem(QTreeWidgetItem* item) {
    if (!item) return;
    const ShelfNode node = NodeOf(item);
    if (node.kind == ShelfNode::kRemovableGroup) {
      owner.m_mode = kNone;
      cdCheck->setChecked(owner.GetSetting(L"BookShelf", L"showRecentCD").GetBool());
      ShowOnly({cdCheck});
    } else if (node.kind == ShelfNode::kRecentGroup) {
      SetListMode(kRecentList);
      for (int index : RecentIndexes()) AddRow(index, false);
    } else if (node.kind == ShelfNode::kFavouritesGroup) {
      SetListMode(kFavouritesList);
      for (int i = 0; i < library.GetCount(); ++i)
        if (library.GetItem(i)->GetIsFavourite()) AddRow(i, true);
    } else if (node.kind == ShelfNode::kDrive) {
      SetListMode(kDriveList);
      // Cast to size_t, an index of -1 becomes a huge number and fails the same test as one past
      // the end.
      const size_t d = static_cast<size_t>(node.drive);
      if (d < drives.size())
        for (int i = 0; i < found.GetCount(); ++i)
          if (PathIsUnderRoot(found.GetItem(i)->GetPath(), drives[d].root))
            AddRow(LibraryIndexOf(*found.GetItem(i)), true);
    } else {
      const CLibraryItem* entry = library.GetItem(node.book);
      if (!entry) return;
      owner.m_mode = entry->GetIsFavourite() ? kFavouriteBook : kBook;
      ShowOnly({picture, titleEdit, authorEdit, lastReadEdit, favouriteButton, infoButton, readButton});
      ShowDetails(*entry);
      UpdateFavouriteButton(entry->GetIsFavourite());
      return;
    }
    // Selecting the first row runs SelectListItem, which sets the path and the favourites button
    // to match it.
    if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
  }

  void ShowDetails(const CLibraryItem& entry) {
    titleEdit->setText(
        Q(entry.GetTitle().empty() ? owner.GetPrompt("titleNotAvailable", L"Title not available") : entry.GetTitle()));
    authorEdit->setText(Q(entry.GetAuthor().empty() ? owner.GetPrompt("authorNotAvailable", L"Author not available")
                                                    : entry.GetAuthor()));
    lastReadEdit->setText(entry.HasLastUsed() ? Q(owner.GetPrompt("lastReadEdit", L"Last read on:")) + " " +
                                                    DateText(entry, QLocale::LongFormat)
                                              : Q(owner.GetPrompt("noLastReadDate", L"never")));
    QPixmap pixmap;
    if (!entry.GetThumbnail().empty() && QFileInfo::exists(Q(entry.GetThumbnail())))
      pixmap.load(Q(entry.GetThumbnail()));
    // Covers no thumbnail, a missing file and one that fails to load alike. A format other than
    // the three named gets the last icon.
    if (pixmap.isNull()) {
      const std::wstring format = entry.GetBookformat();
      const int id = format == L"text" ? 1073 : format == L"daisy202" ? 1074 : format == L"html" ? 1075 : 1076;
      pixmap.load(Q(shell::GetCommonDataFolder() + L"/icons/" + std::to_wstring(id) + L".svg"));
    }
    // Scaled to fit inside 222 by 313 with its shape kept: 600 by 800 becomes 222 by 296.
    picture->setPixmap(pixmap.isNull() ? QPixmap() : pixmap.scaled(picture->size(), Qt::KeepAspectRatio));
    owner.m_selectedPath = entry.GetPath();
  }

  void SelectListItem(QTreeWidgetItem* row) {
    if (!row) return;
    const CLibraryItem* entry = library.GetItem(row->data(0, kDataRole).toInt());
    if (!entry) return;
    owner.m_selectedPath = entry->GetPath();
    UpdateFavouriteButton(entry->GetIsFavourite());
  }

  int SelectedBookIndex() const {
    QTreeWidgetItem* node = tree->currentItem();
    const ShelfNode shelf = NodeOf(node);
    // For this group and for a book node the list is hidden but may still hold rows from an
    // earlier selection, so both are answered before the list is asked.
    if (!node || shelf.kind == ShelfNode::kRemovableGroup) return -1;
    if (shelf.kind == ShelfNode::kBook) return shelf.book;
    if (QTreeWidgetItem* row = list->currentItem()) return row->data(0, kDataRole).toInt();
    return -1;
  }

  void UpdateFavouriteButton(bool favourite) {
    // The text follows what pressing the button does.
    favouriteButton->setText(
        Q(favourite ? owner.GetPrompt("RemoveFav", L"R&emove") : owner.GetPrompt("AddFav", L"&Add to favourites")));
  }

  void SortList(int column) {
    std::vector<int> indexes;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      indexes.push_back(list->topLevelItem(i)->data(0, kDataRole).toInt());
    // Dates sort newest first, the other columns upwards on the lowered text. Because the sort is
    // stable, sorting by path and then by title leaves equal titles in path order.
    std::stable_sort(indexes.begin(), indexes.end(), [this, column](int a, int b) {
      const CLibraryItem *x = library.GetItem(a), *y = library.GetItem(b);
      if (column == 1) return x->GetLastUsedTime() > y->GetLastUsedTime();
      const std::wstring l = LowerForMatch(column == 0 ? x->GetTitle() : x->GetPath());
      const std::wstring r = LowerForMatch(column == 0 ? y->GetTitle() : y->GetPath());
      return l < r;
    });
    // The rows are deleted here and made anew, which is why their indexes were collected first.
    list->clear();
    for (int index : indexes) AddRow(index, owner.m_mode != kRecentList);
  }

  // --- buttons ---

  bool NoBookSelected() {
    LibraryMessageBox(nullptr, owner.GetPrompt("noBookSelected", L"You have to select a book first."),
                      owner.GetPrompt("noBookSelectedCaption", L"No book selected."), MB_ICONINFORMATION);
    return true;
  }

  void OnOk() {
    const int index = SelectedBookIndex();
    // The cast lets a void method report and leave in one statement.
    if (index < 0 || !library.GetItem(index)) return (void)NoBookSelected();
    owner.m_selectedPath = library.GetItem(index)->GetPath();
    // The library can name a book whose disc is out or whose file is gone. The dialog then stays
    // open so that another book can be chosen.
    if (!QFileInfo(Q(owner.m_selectedPath)).isFile()) {
      LibraryMessageBox(nullptr,
                        owner.GetPrompt("noExistBook",
                                        L"The book you selected could not be found.\nIf it is located on a removable "
                                        L"media please insert the correct disc and try again."),
                        owner.GetPrompt("noExistBookTitle", L"Book could not be found."), MB_ICONERROR);
      return;
    }
    // Taken from the topmost ancestor, so a book below a drive counts as opened from removable
    // media.
    const ShelfNode::Kind group = NodeOf(TopGroupOf(tree->currentItem())).kind;
    CountUsageEvent(group == ShelfNode::kFavouritesGroup  ? L"Bookshelf(OpenFrom(Favourites))"
                    : group == ShelfNode::kRecentGroup    ? L"Bookshelf(OpenFrom(Recent))"
                    : group == ShelfNode::kRemovableGroup ? L"Bookshelf(OpenFrom(RemovableMedia))"
                                                          : L"Bookshelf(OpenFrom(Nothing))");
    // The widths have to be read while the list exists; DoModal destroys Impl once exec has
    // returned.
    StoreColumns();
    accept();
  }

  void OnCancel() {
    StoreColumns();
    reject();
  }

  void StoreColumns() {
    const wchar_t* cols[] = {L"col0", L"col1", L"col2"};
    for (int c = 0; c < 3; ++c) owner.SetSetting(L"BookShelf", CSetting(cols[c], list->columnWidth(c)));
  }

  void OnBookInfo() {
    const int index = SelectedBookIndex();
    if (index < 0 || !library.GetItem(index)) return (void)NoBookSelected();
    // The range test leans on the order of the mode values, so a new mode has to be placed with
    // that in mind. An unset callback does nothing.
    if (owner.m_mode >= kBook && owner.m_mode <= kFavouritesList && owner.m_bookInfo)
      owner.m_bookInfo(*library.GetItem(index));
  }

  QTreeWidgetItem* FindChild(QTreeWidgetItem* group, int index) {
    for (int i = 0; i < group->childCount(); ++i)
      if (NodeOf(group->child(i)).book == index) return group->child(i);
    // Null is a normal result, for example for a recent book beyond the first 15. Callers delete
    // the result without a test, since deleting null does nothing.
    return nullptr;
  }

  void OnFavourite() {
    const int index = SelectedBookIndex();
    CLibraryItem* entry = library.GetItem(index);
    if (!entry) return (void)NoBookSelected();
    // Kept from before the change: deleting or selecting nodes below can run SelectTreeItem, which
    // overwrites m_mode.
    const int mode = owner.m_mode;
    // From a list the tree's selection stays on the group; from a book node it follows the book.
    const bool keepSelection = mode == kRecentList || mode == kDriveList || mode == kFavouritesList;
    if (entry->GetIsFavourite()) {
      CountUsageEvent(L"Bookshelf(Favourites(Remove))");
      entry->SetIsFavourite(false);
      if (mode == kFavouritesList) delete list->currentItem();
      delete FindChild(favourites, index);
      if (!keepSelection) {
        // The node under Favourites is gone, so the book's node under Recent is selected, or the
        // group when it has none there.
        QTreeWidgetItem* inRecent = FindChild(recent, index);
        tree->setCurrentItem(inRecent ? inRecent : recent);
      }
    } else {
      CountUsageEvent(L"Bookshelf(Favourites(Add))");
      entry->SetIsFavourite(true);
      QTreeWidgetItem* node = FindChild(favourites, index);
      if (!node) node = BookNode(favourites, index);
      favourites->sortChildren(0, Qt::AscendingOrder);
      if (!keepSelection) tree->setCurrentItem(node);
    }
    // When the tree was already on the node being selected no signal comes, and m_mode would keep
    // the old favourite state.
    if (owner.m_mode == kBook || owner.m_mode == kFavouriteBook)
      owner.m_mode = entry->GetIsFavourite() ? kFavouriteBook : kBook;
    UpdateFavouriteButton(entry->GetIsFavourite());
    // The change shows only in the tree and the button's text; by ear it is said.
    SelfVoiceSpeak(ShelfTitle(*entry).toStdWString() + L", " +
                       (entry->GetIsFavourite() ? owner.GetPrompt("self_voice_addedFav", L"added to favourites")
                                                : owner.GetPrompt("self_voice_removedFav", L"removed from favourites")),
                   2);
  }

  void RemoveFromRecent(QTreeWidgetItem* row) {
    if (!row || owner.m_mode != kRecentList) return;
    const int index = row->data(0, kDataRole).toInt();
    // The entry is only hidden, not removed, so the indexes held by other nodes and rows stay
    // right.
    if (CLibraryItem* entry = library.GetItem(index)) entry->SetShowInRecent(false);
    delete FindChild(recent, index);
    delete row;
  }

  void ClearRecent() {
    if (owner.m_mode != kRecentList) return;
    // On Yes, the loop below takes row 0 until none is left, as each removal moves the next row
    // up.
    if (LibraryMessageBox(nullptr,
                          owner.GetPrompt("confirmClearAll",
                                          L"The recent list will now be cleared.\nAre you sure you want to continue?"),
                          owner.GetPrompt("confirmClearAllTitle", L"Brennix Tomeglider"),
                          MB_YESNO | MB_ICONWARNING) != mfc::IDYES)
      return;
    while (list->topLevelItemCount() > 0) RemoveFromRecent(list->topLevelItem(0));
  }

  void ApplyTimeOut(int days) {
    const int entry = TimeOutEntryDays(days);
    const int position = timeOut->findData(entry);
    if (position >= 0 && timeOut->currentIndex() != position) timeOut->setCurrentIndex(position);
    if (entry != owner.GetSetting(L"BookShelf", L"recentTimeOut").GetInt())
      owner.SetSetting(L"BookShelf", CSetting(L"recentTimeOut", entry));
  }

  CBookShelfDlg& owner;
  CLibraryList& library;
  QTreeWidget *tree = nullptr, *list = nullptr;
  // BuildTree creates these three; they are null until then, and later only their children are
  // replaced.
  QTreeWidgetItem *removable = nullptr, *recent = nullptr, *favourites = nullptr;
  QLabel *picture = nullptr, *timeOutLabel = nullptr;
  QLineEdit *titleEdit = nullptr, *authorEdit = nullptr, *lastReadEdit = nullptr;
  QCheckBox* cdCheck = nullptr;
  QComboBox* timeOut = nullptr;
  QPushButton *removeButton = nullptr, *clearButton = nullptr, *favouriteButton = nullptr, *infoButton = nullptr,
              *readButton = nullptr, *cancelButton = nullptr;
  CLibraryList found;
  // ShelfNode::drive is a position in this vector, so RefreshRemovableMedia renews the vector and
  // the drive nodes together.
  std::vector<RemovableDrive> drives;
  QIcon bookIcon;
};

CBookShelfDlg::CBookShelfDlg() : CPromptAccessEntry("Dlg_Bookshelf") {}

// DoModal unregisters on its normal way out; this covers an object destroyed before that.
CBookShelfDlg::~CBookShelfDlg() { CMessageRouter::GetRouter().RemoveTarget(this); }

void CBookShelfDlg::RegisterDefaultSettings() {
  // 0 is the entry "for ever", with which DoModal removes nothing by age.
  RegisterDefault(L"BookShelf", CSetting(L"recentTimeOut", 0));
  RegisterDefault(L"BookShelf", CSetting(L"showRecentCD", false));
}

MessageSubscriptions CBookShelfDlg::GetSubscriptions() { return {{ZEP_MONITORMANAGER_PROCESS_DONE, DELIVERY_DIRECT}}; }

int CBookShelfDlg::OnRoutedMessage(unsigned int message, win::WPARAM, win::LPARAM) {
  if (message == ZEP_MONITORMANAGER_PROCESS_DONE && m_impl) m_impl->RefreshRemovableMedia();
  return 0;
}

// Null unless DoModal is running.
QWidget* CBookShelfDlg::GetDialogWidget() const { return m_impl.get(); }

int CBookShelfDlg::DoModal() {
  if (!m_library) return mfc::IDCANCEL;
  const int timeOut = GetSetting(L"BookShelf", L"recentTimeOut").GetInt();
  // This and the purge come before Impl exists, since a removal would shift the library indexes
  // that nodes and rows store.
  if (timeOut != 0) m_library->RemoveOlderThan(timeOut);
  m_library->PurgeHidden();
  m_impl = std::make_unique<Impl>(*this);
  m_impl->BuildTree();
  // Registered only after BuildTree, because a routed message runs RefreshRemovableMedia, which
  // needs the removable group.
  CMessageRouter::GetRouter().AddTarget(this);
  CFocusSpeech speech(m_impl.get());
  m_impl->SelectFirstNode();
  m_impl->tree->setFocus();
  const int result = m_impl->exec();
  // Taken off the router before Impl goes, so no message reaches a dialog being torn down.
  CMessageRouter::GetRouter().RemoveTarget(this);
  m_impl.reset();
  return result == QDialog::Accepted ? mfc::IDOK : mfc::IDCANCEL;
}

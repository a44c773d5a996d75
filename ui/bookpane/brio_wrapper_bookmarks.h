#pragma once
// The bookmarks of the book open in a book pane: loaded from the book's file when it
// opens, added at the reading position in position order, edited, removed, gone to, and
// written back after each change. The keeper answers the bookmark commands routed by the
// menus, the hotkeys, the side panel and the bookmark bar, and reports when reading
// enters or leaves a bookmark. The dialogs are the application's (hooks below). GUI
// thread only.

#include <functional>
#include <string>

#include "foundation/message_target.h"
#include "platform/win/win.h"
#include "ui/library/bookmark_list.h"

class CBRIOWrapper;

// What the add-bookmark dialog returns.
struct BookmarkDraft
{
    std::wstring title;
    std::wstring note;
    // The full path of the note file the dialog recorded; empty for none.
    std::wstring audioNotePath;
    int audioNoteLength = 0;
};

class CBookmarkKeeper : public CMessageTarget
{
public:
    // The folder of the bookmark files (empty: bookmarks are kept for the session only).
    CBookmarkKeeper(CBRIOWrapper& wrapper, std::wstring folder);
    ~CBookmarkKeeper() override;
    CBookmarkKeeper(const CBookmarkKeeper&) = delete;
    CBookmarkKeeper& operator=(const CBookmarkKeeper&) = delete;

    // The hidden window that takes the routed commands, joined to the router.
    bool Create();
    void Destroy();

    MessageSubscriptions GetSubscriptions() override;

    // The open book's bookmarks from its file (an empty list for a book without one).
    void LoadForOpenBook();
    // A bookmark at the reading position; its index in the list, -1 when appended at the
    // end, -2 when no book is open.
    int AddBookmark(const std::wstring& title, const std::wstring& note, const std::wstring& audioNoteFile,
                    int audioNoteLength);
    void RemoveBookmark(int id);
    // Edit (the dialog) or go to the bookmark.
    int OnBookmarkPinClick(int id, bool edit);
    // The add-bookmark command: a bookmark already at the reading position is edited
    // instead; a quick one takes the default title without the dialog.
    void OnAddBookmarkCommand(bool quick);
    void UpdatePins();
    // 0 when written; 1 without a folder or identifier; else the storage's failure.
    int SaveBookmarks();
    // The id of the first bookmark at the reading position; -1 for none.
    int FindBookmarkAtCurrentPosition();
    // The note file for a new bookmark: one that does not exist yet in the folder.
    std::wstring GetAudioNotePath() const;
    // The reading position moved: reports entering and leaving bookmarks.
    void OnPositionReached(const std::wstring& position);

    CBookmarkList& GetList() { return m_list; }
    const CBRIOWrapper& GetWrapper() const { return m_wrapper; }
    // Null when no bookmark has the id.
    CBookmarkItem* FindBookmark(int id);
    const std::wstring& GetBookmarkFile() const { return m_file; }
    const std::wstring& GetFolder() const { return m_folder; }
    void SetBarWindow(win::HWND bar) { m_bar = bar; }
    win::HWND GetSafeHwnd() const { return m_hwnd; }

    // The application's dialogs. addBookmarkDialog fills the draft (its title set to the
    // suggestion and its note path to GetAudioNotePath) and is true on OK;
    // editBookmarkDialog changes the item and is true on OK; showMessage tells the user.
    std::function<bool(BookmarkDraft& draft)> addBookmarkDialog;
    std::function<bool(CBookmarkItem& item)> editBookmarkDialog;
    std::function<void(const std::wstring& text)> showMessage;

private:
    static win::LRESULT CALLBACK_Proc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT OnMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    int ComparePositions(const std::wstring& a, const std::wstring& b) const;
    int EditBookmark(CBookmarkItem* item);
    void GoToBookmark(const CBookmarkItem& item);

    CBRIOWrapper& m_wrapper;
    std::wstring m_folder;
    std::wstring m_file;
    CBookmarkList m_list;
    win::HWND m_hwnd = nullptr;
    win::HWND m_bar = nullptr;
    bool m_routed = false;
    int m_activeId = -1;
};

#include "ui/bookpane/library_position_store.h"

#include <ctime>

#include "foundation/settings.h"
#include "ui/bookpane/brio_wrapper.h"

CLibraryPositionStore::CLibraryPositionStore(std::wstring libraryPath, std::wstring thumbnailFolder)
    : m_path(std::move(libraryPath))
{
    m_list.SetThumbnailFolder(thumbnailFolder);
}

int CLibraryPositionStore::Load()
{
    CLibraryListStorage storage;
    const int result = storage.Load(m_path, m_list);
    m_setAside = result != 0 ? SetAsideFile(m_path) : std::wstring();
    return result;
}

int CLibraryPositionStore::Save()
{
    if (m_path.empty())
        return 1;
    CLibraryListStorage storage;
    const int result = storage.Save(m_path, m_list);
    if (result != 0 && !m_failureTold && saveFailed)
        saveFailed(m_path);
    m_failureTold = result != 0;
    return result;
}

bool CLibraryPositionStore::FindPosition(const std::wstring& path, const std::wstring& identifier,
                                         std::wstring* position, std::wstring* timeInBook)
{
    const CLibraryItem* item = m_list.FindItem(path, identifier, true);
    // The engine asks before the book is read, when its identifier is not known yet: the
    // path alone then names the entry.
    for (int i = 0; !item && identifier.empty() && i < m_list.GetCount(); ++i)
        if (m_list.GetItem(i)->GetPathRef() == path) {
            item = m_list.GetItem(i);
            m_list.SetCurrentIndex(i);
        }
    if (!item)
        return false;
    if (position)
        *position = item->GetAbsolutePosition();
    if (timeInBook)
        *timeInBook = item->GetTimeInBook();
    return true;
}

void CLibraryPositionStore::AddRecentBook(const BookSummary& summary, const std::wstring& path)
{
    if (path.empty() || path == m_excluded)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int index = m_list.AddRecentBook(summary.title, path, summary.setInfo, summary.identifier, summary.author,
                                           summary.formatName, summary.length, summary.pageCount, local, L"0");
    m_list.SetCurrentIndex(index);
    Save();
}

void CLibraryPositionStore::SavePosition(const std::wstring& path, const std::wstring& identifier,
                                         const std::wstring& position)
{
    CLibraryItem* item = m_list.FindItem(path, identifier, true);
    if (!item || item->GetAbsolutePosition() == position)
        return;
    item->SetAbsolutePosition(position);
    Save();
}

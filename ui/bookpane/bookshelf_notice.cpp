#include "ui/bookpane/bookshelf_notice.h"

#include "ui/bookpane/utf16_bytes.h"

bool NotifyBookshelfWindow(const std::wstring& path, win::HWND sender) {
  const win::HWND bookshelf = win::FindWindowW(L"TomegliderBookshelf", L"TomegliderBookshelf");
  if (!bookshelf) return false;
  std::vector<unsigned char> bytes = Utf16Bytes(path);
  win::COPYDATASTRUCT record;
  record.dwData = kBookshelfNoticeKind;
  record.cbData = static_cast<win::DWORD>(bytes.size());
  record.lpData = bytes.data();
  // The answer is of no interest; a window of an ended process answers 0.
  win::SendMessageW(bookshelf, win::WM_COPYDATA, reinterpret_cast<win::WPARAM>(sender),
                    reinterpret_cast<win::LPARAM>(&record));
  return true;
}

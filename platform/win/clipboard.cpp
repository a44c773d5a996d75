/*
 * Keeps a clipboard in process-wide state on top of a replaceable backend. Opening copies the
 * backend's content into a snapshot, reading and editing calls work on that snapshot, and closing
 * hands it back to the backend only if it was changed. Those calls succeed only on the thread that
 * opened the clipboard, while the format check also works when it is closed. Backend calls and
 * viewer messages run with the state's mutex released, because both can lead back into these
 * functions.
 */
#include "platform/win/runtime_internal.h"

#include <algorithm>
#include <map>

namespace win {

using namespace detail;

namespace {

using Content = std::vector<std::pair<UINT, std::vector<unsigned char>>>;

class ProcessBackend : public ClipboardBackend {
 public:
  Content Read() override {
    std::lock_guard lock(mutex_);
    return content_;
  }
  void Write(const Content& content) override {
    {
      std::lock_guard lock(mutex_);
      content_ = content;
    }
    // Called after mutex_ is released: a viewer that opens the clipboard while it handles the
    // notification comes back to Read, which locks the same mutex.
    NotifyClipboardChanged();
  }

 private:
  std::mutex mutex_;
  Content content_;
};

// The mutex guards all the other fields. openThread means something only while open is true, as
// closing leaves the old value in place.
struct ClipboardState {
  std::mutex mutex;
  std::shared_ptr<ClipboardBackend> backend = std::make_shared<ProcessBackend>();
  bool open = false;
  DWORD openThread = 0;
  // What the open clipboard reads (taken when opened) and what it will write on close.
  Content snapshot;
  bool dirty = false;
  std::map<std::wstring, UINT> registered;
  HWND firstViewer = nullptr;
};

ClipboardState& State() {
  // Never deleted, so a thread still running while the process shuts down finds it intact.
  static auto* state = new ClipboardState;
  return *state;
}

std::wstring Lower(std::wstring text) {
  // Folds only ASCII letters; format names that differ in the case of other letters stay distinct.
  for (auto& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

bool OpenedHere(ClipboardState& s) { return s.open && s.openThread == GetCurrentThreadId(); }

}  // namespace

void SetClipboardBackend(std::shared_ptr<ClipboardBackend> backend) {
  if (!backend) backend = std::make_shared<ProcessBackend>();
  std::lock_guard lock(State().mutex);
  State().backend = std::move(backend);
}

void NotifyClipboardChanged() {
  HWND viewer;
  {
    std::lock_guard lock(State().mutex);
    viewer = State().firstViewer;
  }
  // Sent without the lock: viewers open the clipboard while they handle it.
  if (viewer && IsWindow(viewer)) SendMessageW(viewer, WM_DRAWCLIPBOARD, 0, 0);
}

BOOL OpenClipboard(HWND) {
  ClipboardState& s = State();
  std::shared_ptr<ClipboardBackend> backend;
  {
    std::lock_guard lock(s.mutex);
    if (s.open) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    s.open = true;
    s.openThread = GetCurrentThreadId();
    s.dirty = false;
    backend = s.backend;
  }
  // Read without the lock; open is already set, so other threads are refused until this one
  // closes.
  Content content = backend->Read();
  std::lock_guard lock(s.mutex);
  s.snapshot = std::move(content);
  return TRUE;
}

BOOL CloseClipboard() {
  ClipboardState& s = State();
  std::shared_ptr<ClipboardBackend> backend;
  Content content;
  {
    std::lock_guard lock(s.mutex);
    if (!OpenedHere(s)) return FALSE;
    s.open = false;
    if (s.dirty) {
      backend = s.backend;
      content = std::move(s.snapshot);
    }
    s.snapshot.clear();
  }
  // Written after open is cleared, so a viewer notified by the write can open the clipboard
  // itself.
  if (backend) backend->Write(content);
  return TRUE;
}

BOOL EmptyClipboard() {
  ClipboardState& s = State();
  std::lock_guard lock(s.mutex);
  if (!OpenedHere(s)) return FALSE;
  s.snapshot.clear();
  // Marked even if nothing is set afterwards, so closing then writes an empty clipboard to the
  // backend.
  s.dirty = true;
  return TRUE;
}

UINT EnumClipboardFormats(UINT format) {
  ClipboardState& s = State();
  std::lock_guard lock(s.mutex);
  if (!OpenedHere(s)) return 0;
  auto it = s.snapshot.begin();
  // Zero starts the enumeration. With formats 1 and 13 stored, passing 0, 1 and 13 returns 1, 13
  // and 0; an unknown format also returns 0.
  if (format != 0) {
    it = std::find_if(s.snapshot.begin(), s.snapshot.end(), [&](const auto& e) { return e.first == format; });
    if (it != s.snapshot.end()) ++it;
  }
  return it == s.snapshot.end() ? 0 : it->first;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  ClipboardState& s = State();
  std::shared_ptr<ClipboardBackend> backend;
  {
    std::lock_guard lock(s.mutex);
    // The opening thread sees its own unwritten edits, other callers what the backend holds.
    if (OpenedHere(s))
      return std::any_of(s.snapshot.begin(), s.snapshot.end(), [&](const auto& e) { return e.first == format; });
    backend = s.backend;
  }
  auto content = backend->Read();
  return std::any_of(content.begin(), content.end(), [&](const auto& e) { return e.first == format; });
}

std::vector<unsigned char> GetClipboardData(UINT format) {
  ClipboardState& s = State();
  std::lock_guard lock(s.mutex);
  if (!OpenedHere(s)) return {};
  for (const auto& [f, data] : s.snapshot)
    if (f == format) return data;
  return {};
}

BOOL SetClipboardData(UINT format, std::vector<unsigned char> data) {
  ClipboardState& s = State();
  std::lock_guard lock(s.mutex);
  if (!OpenedHere(s)) return FALSE;
  // Keeps one entry per format; a replaced format moves to the end of the enumeration order.
  std::erase_if(s.snapshot, [&](const auto& e) { return e.first == format; });
  s.snapshot.emplace_back(format, std::move(data));
  s.dirty = true;
  return TRUE;
}

UINT RegisterClipboardFormatW(const wchar_t* name) {
  if (!name || !*name) return 0;
  ClipboardState& s = State();
  std::lock_guard lock(s.mutex);
  // Numbers follow the table size: the first name gets 0xC000, the second 0xC001. Entries are
  // never removed, so a size is not used twice, and for a known name emplace keeps the old number.
  auto [it, inserted] = s.registered.emplace(Lower(name), static_cast<UINT>(0xC000 + s.registered.size()));
  return it->second;
}

int GetClipboardFormatNameW(UINT format, wchar_t* buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  ClipboardState& s = State();
  std::lock_guard lock(s.mutex);
  for (const auto& [name, number] : s.registered) {
    if (number != format) continue;
    // Leaves room for the terminator: a 4-character name in a buffer of 4 is cut to 3, and 3 is
    // returned.
    int count = std::min(static_cast<int>(name.size()), maxCount - 1);
    std::copy_n(name.begin(), count, buffer);
    buffer[count] = L'\0';
    return count;
  }
  return 0;
}

HWND SetClipboardViewer(HWND viewer) {
  HWND previous;
  {
    std::lock_guard lock(State().mutex);
    previous = State().firstViewer;
    State().firstViewer = viewer;
  }
  if (viewer && IsWindow(viewer)) SendMessageW(viewer, WM_DRAWCLIPBOARD, 0, 0);
  return previous;
}

BOOL ChangeClipboardChain(HWND leaving, HWND next) {
  HWND first;
  {
    std::lock_guard lock(State().mutex);
    first = State().firstViewer;
    if (first == leaving) {
      State().firstViewer = next;
      return TRUE;
    }
  }
  // Only the first viewer is known here, so a change further down is sent to it to pass along.
  if (first && IsWindow(first))
    SendMessageW(first, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(leaving), reinterpret_cast<LPARAM>(next));
  return TRUE;
}

}  // namespace win

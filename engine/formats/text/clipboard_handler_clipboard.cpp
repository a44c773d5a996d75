/*
 * Keeps clipboard content in process memory and tells a chain of viewer windows when it changes.
 * One mutex guards the content, the registered names, the open flag and the first viewer. Only the
 * head of the chain is stored here, so a message goes to that window and passing it on is left to
 * the viewers. Methods that send messages copy the head under the lock and send after releasing
 * it, since the mutex cannot be taken twice by one thread. The closing functions choose which
 * clipboard serves as the default.
 */
#include "engine/formats/text/clipboard_handler_clipboard.h"

#include <algorithm>
#include <atomic>

win::UINT MemoryClipboard::RegisterFormat(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_registered.find(name);
  if (found != m_registered.end()) return found->second;
  // Names are never removed, so the map's size gives the next unused number: the first name gets
  // 0xC000, the third 0xC002.
  const auto number = static_cast<win::UINT>(0xC000 + m_registered.size());
  m_registered.emplace(name, number);
  return number;
}

void MemoryClipboard::SetContent(Content content) {
  win::HWND viewer = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_content = std::move(content);
    viewer = m_firstViewer;
  }
  // Sent without the lock: the viewers open the clipboard while they handle it.
  if (viewer) win::SendMessageW(viewer, WM_DRAWCLIPBOARD, 0, 0);
}

bool MemoryClipboard::Open(win::HWND owner) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A second Open fails until Close, even for the same owner.
  if (m_open) return false;
  m_open = true;
  m_openOwner = owner;
  return true;
}

void MemoryClipboard::Close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_open = false;
  m_openOwner = nullptr;
}

std::vector<win::UINT> MemoryClipboard::EnumFormats() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<win::UINT> formats;
  for (const auto& entry : m_content) formats.push_back(entry.first);
  return formats;
}

std::string MemoryClipboard::GetFormatName(win::UINT format) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& [name, number] : m_registered)
    if (number == format) return name;
  return {};
}

bool MemoryClipboard::IsFormatAvailable(win::UINT format) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::any_of(m_content.begin(), m_content.end(), [&](const auto& entry) { return entry.first == format; });
}

std::optional<std::vector<unsigned char>> MemoryClipboard::GetData(win::UINT format) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The first block with this number wins if the content lists a format twice.
  for (const auto& entry : m_content)
    if (entry.first == format) return entry.second;
  return std::nullopt;
}

win::HWND MemoryClipboard::SetViewer(win::HWND viewer) {
  win::HWND previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    previous = m_firstViewer;
    m_firstViewer = viewer;
  }
  // SendMessageW returns only after the window has handled the message, so the new viewer reads
  // the current content before its caller receives the previous viewer.
  if (viewer) win::SendMessageW(viewer, WM_DRAWCLIPBOARD, 0, 0);
  return previous;
}

bool MemoryClipboard::ChangeChain(win::HWND leaving, win::HWND next) {
  win::HWND first = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // When the head itself leaves, replacing it is enough and no message is sent: with A before B,
    // A leaving makes B the head.
    if (m_firstViewer == leaving) {
      m_firstViewer = next;
      return true;
    }
    first = m_firstViewer;
  }
  if (first)
    win::SendMessageW(first, WM_CHANGECBCHAIN, reinterpret_cast<win::WPARAM>(leaving),
                      reinterpret_cast<win::LPARAM>(next));
  return true;
}

MemoryClipboard& ProcessClipboard() {
  static MemoryClipboard clipboard;
  return clipboard;
}

namespace {

std::atomic<ClipboardSystem*>& DefaultClipboardSlot() {
  static std::atomic<ClipboardSystem*> slot{nullptr};
  return slot;
}

}  // namespace

void SetDefaultClipboardSystem(ClipboardSystem* clipboard) { DefaultClipboardSlot().store(clipboard); }

ClipboardSystem& DefaultClipboardSystem() {
  ClipboardSystem* named = DefaultClipboardSlot().load();
  // The slot is read once into a local, so a change on another thread cannot turn the tested
  // pointer null before it is used.
  return named ? *named : ProcessClipboard();
}

/*
 * Decides whether a link may leave the program, tells the user, and starts the desktop's opener
 * for it. OpenOutsideLink tests the target first, so a refused link reaches neither the given
 * opener nor xdg-open. The spoken text goes through one announcer shared by the whole process and
 * guarded by a lock.
 */
#include "ui/bookpane/outside_link.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <thread>

#include "foundation/prompts.h"
#include "foundation/text_functions.h"

extern char** environ;

namespace {

std::mutex g_announcerLock;
std::function<void(const std::wstring&)> g_announcer;

void Announce(const std::wstring& text) {
  std::function<void(const std::wstring&)> announcer;
  {
    std::lock_guard<std::mutex> guard(g_announcerLock);
    // The copy lets the call happen after the lock is released, so slow speech holds up nobody and
    // an announcer may itself install another without a deadlock.
    announcer = g_announcer;
  }
  if (announcer) announcer(text);
}

std::wstring Prompt(const char* key, const std::wstring& english) {
  return CPrompts::Instance().GetPrompt("", "BrioWindow", key, english);
}

}  // namespace

void SetOutsideLinkAnnouncer(std::function<void(const std::wstring& text)> announcer) {
  std::lock_guard<std::mutex> guard(g_announcerLock);
  g_announcer = std::move(announcer);
}

bool IsOpenableOutsideLink(const std::wstring& target) {
  const auto colon = target.find(L':');
  if (colon == std::wstring::npos) return false;
  std::wstring scheme = target.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](wchar_t c) { return std::towlower(c); });
  // Something has to follow the colon: in "mailto:" it is at 6 and the size is 7, so 7 < 7 fails
  // and the bare scheme is refused.
  if (scheme == L"mailto") return colon + 1 < target.size();
  if (scheme != L"http" && scheme != L"https") return false;
  // A web address names a host; control characters never belong in one.
  if (target.compare(colon, 3, L"://") != 0 || target.size() <= colon + 3) return false;
  return std::none_of(target.begin(), target.end(), [](wchar_t c) { return c < 0x20 || c == 0x7F; });
}

bool OpenOutsideLink(const std::wstring& target, const std::function<bool(const std::wstring&)>& opener) {
  if (!IsOpenableOutsideLink(target)) {
    Announce(Prompt("msgLinkRefused", L"This link cannot be opened."));
    return false;
  }
  Announce(Prompt("msgLinkOpening", L"Opening link outside the reader: ") + target);
  return opener ? opener(target) : OpenWithDesktopOpener(target);
}

bool OpenWithDesktopOpener(const std::wstring& target) {
  const std::string argument = ToNarrow(target);
  char program[] = "xdg-open";
  std::string copy = argument;
  // The vector needs writable characters and a closing null, hence the local arrays. They need to
  // last only until posix_spawnp returns.
  char* argv[] = {program, copy.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return false;
  // The opener returns at once; its end is collected so no zombie is left.
  std::thread([child] {
    int status = 0;
    waitpid(child, &status, 0);
  }).detach();
  return true;
}

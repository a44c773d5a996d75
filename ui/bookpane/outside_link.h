#pragma once
// Links of a book that lead outside the program. Only web pages (http, https) and mail
// addresses (mailto) are handed to the desktop's opener, as one argument of its argument
// vector (never through a shell), after the user has been told where the link goes;
// anything else (local files, program links, unknown schemes) is refused with a spoken
// message.

#include <functional>
#include <string>

// How the user is told: the book window installs the self-voicing voice.
void SetOutsideLinkAnnouncer(std::function<void(const std::wstring& text)> announcer);

// True when the target has one of the schemes we open.
bool IsOpenableOutsideLink(const std::wstring& target);

// Tells the user and opens the link with `opener` (the desktop's opener when empty);
// true when it was handed over.
bool OpenOutsideLink(const std::wstring& target, const std::function<bool(const std::wstring&)>& opener);

// Starts xdg-open with the target as its only argument; true when it started.
bool OpenWithDesktopOpener(const std::wstring& target);

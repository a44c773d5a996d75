#pragma once
// The window class of the book pane's child that shows the book's text. The reading keys
// act there, so the hotkey rules name it as the book pane creates it.

inline constexpr wchar_t kBookTextWindowClass[] = L"TgBrowserHost";

#pragma once
// Help: the program's own HTML pages, installed with it under help/ in the shared data
// folder, shown in a help window of ours that opens on the topic asked for. Topics are the
// context help ids of the dialogs and wizard pages (their template ids); help/topics.txt
// maps each to a page ("<id> <page>[#anchor]" per line), anything else shows the start page.
// Links between help pages are followed; links to anywhere else are not opened.

#include <string>

#include "platform/win/win.h"

// The folder of the help pages.
std::wstring HelpFolder();
// The page (with its anchor, if any) that shows the topic.
std::wstring HelpPageForTopic(int topic);

// Counts "Help(Show(<topic>))" and shows the help window on the topic.
void ShowHelpTopic(int topic);
// The topic of what the user is in: the context help id of the nearest window from the
// focus upwards that has one; 0 (the start page) when none has.
void ShowContextHelp();
// Shows a named page of the help folder ("privacy.html").
void ShowHelpPage(const std::wstring& page);

// What the help window shows now (tests): the page's file path with its anchor, and its
// title; empty when it is not open.
std::wstring HelpWindowSource();
std::wstring HelpWindowTitle();
// The help window, null when it has not been made.
win::HWND HelpWindowHandle();
void CloseHelpWindow();

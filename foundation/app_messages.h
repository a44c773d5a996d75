// The application messages: every name the program's components exchange, and its number.
//
// Naming: a message "a.b.c" is the constant A_B_C, the name in upper case with the dots
// turned into underscores: "zep.do.briowrapper.navigate.next" is
// ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT, "videoplayer.clipdone" is VIDEOPLAYER_CLIPDONE.
//
// The numbers are given out at static initialisation, 5024 upwards in the order of the
// list below (the first three, 5024 to 5026, are relied on elsewhere and stay first). They
// are shared by all units and valid only inside this process; read them at run time, never
// in constant expressions. The help-program names are numbered by the system instead
// (RegisterWindowMessageW), so the separate help program gets the same numbers.
#pragma once

#include "foundation/reg_app_msg.h"
#include "platform/win/win.h"

#include <string>
#include <vector>

// X(constant, "name") for every name numbered by the registry, in registration order.
#define TG_APP_MESSAGES(X)                                                                      \
  X(ZEP_TOOLBAR_PAGE_COMBO_EDIT_OK, "zep.toolbar.page.combo.edit.ok")                           \
  X(ZEP_BRIOTHREAD_MESSAGE, "zep.briothread.message")                                           \
  X(ZEP_CONVERTAUDIOFILE_FILEPROGRESS, "zep.convertaudiofile.fileprogress")                     \
  X(ZEP_DO_BRIOWRAPPER_BOOKMARKBARACTIVATEPIN, "zep.do.briowrapper.bookmarkbaractivatepin")     \
  X(ZEP_DO_BRIOWRAPPER_BOOKMARKBARBGCOLOR, "zep.do.briowrapper.bookmarkbarbgcolor")             \
  X(ZEP_DO_BRIOWRAPPER_BOOKMARKBARCREATEPIN, "zep.do.briowrapper.bookmarkbarcreatepin")         \
  X(ZEP_DO_BRIOWRAPPER_BOOKMARKBARGETPINRECT, "zep.do.briowrapper.bookmarkbargetpinrect")       \
  X(ZEP_DO_BRIOWRAPPER_BOOKMARKBARINVALIDATE, "zep.do.briowrapper.bookmarkbarinvalidate")       \
  X(ZEP_DO_BRIOWRAPPER_BOOKMARKBARISPINACTIVE, "zep.do.briowrapper.bookmarkbarispinactive")     \
  X(ZEP_DO_BRIOWRAPPER_BOOKMARKBARMOVEPIN, "zep.do.briowrapper.bookmarkbarmovepin")             \
  X(ZEP_DO_BRIOWRAPPER_BOOKMARKBARREMOVEALLPINS, "zep.do.briowrapper.bookmarkbarremoveallpins") \
  X(ZEP_DO_BRIOWRAPPER_BOOKMARKBARREMOVEPIN, "zep.do.briowrapper.bookmarkbarremovepin")         \
  X(ZEP_DO_BRIOWRAPPER_BOOKMARKBARSHOWPIN, "zep.do.briowrapper.bookmarkbarshowpin")             \
  X(ZEP_DO_BRIOWRAPPER_BOOKMARKBARUPDATE, "zep.do.briowrapper.bookmarkbarupdate")               \
  X(ZEP_DO_BRIOWRAPPER_COPY_TEXT, "zep.do.briowrapper.copy.text")                               \
  X(ZEP_DO_BRIOWRAPPER_EDITBOOKMARK, "zep.do.briowrapper.editbookmark")                         \
  X(ZEP_DO_BRIOWRAPPER_FIND, "zep.do.briowrapper.find")                                         \
  X(ZEP_DO_BRIOWRAPPER_FOCUSPLAYBUTTON, "zep.do.briowrapper.focusplaybutton")                   \
  X(ZEP_DO_BRIOWRAPPER_GENERATETHUMBNAIL, "zep.do.briowrapper.generatethumbnail")               \
  X(ZEP_DO_BRIOWRAPPER_GETSMILID, "zep.do.briowrapper.getsmilid")                               \
  X(ZEP_DO_BRIOWRAPPER_NAVIGATE_10SEC, "zep.do.briowrapper.navigate.10sec")                     \
  X(ZEP_DO_BRIOWRAPPER_NAVIGATE_LAST, "zep.do.briowrapper.navigate.last")                       \
  X(ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT, "zep.do.briowrapper.navigate.next")                       \
  X(ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_CHAP, "zep.do.briowrapper.navigate.next.chap")             \
  X(ZEP_DO_BRIOWRAPPER_NAVIGATE_NEXT_PAGE, "zep.do.briowrapper.navigate.next.page")             \
  X(ZEP_DO_BRIOWRAPPER_NAVIGATE_PAGE, "zep.do.briowrapper.navigate.page")                       \
  X(ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV, "zep.do.briowrapper.navigate.prev")                       \
  X(ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_CHAP, "zep.do.briowrapper.navigate.prev.chap")             \
  X(ZEP_DO_BRIOWRAPPER_NAVIGATE_PREV_PAGE, "zep.do.briowrapper.navigate.prev.page")             \
  X(ZEP_DO_BRIOWRAPPER_NAVIGATE_SVG, "zep.do.briowrapper.navigate.svg")                         \
  X(ZEP_DO_BRIOWRAPPER_NAVIGATE_TOP, "zep.do.briowrapper.navigate.top")                         \
  X(ZEP_DO_BRIOWRAPPER_NAVIGATENAVLIST, "zep.do.briowrapper.navigatenavlist")                   \
  X(ZEP_DO_BRIOWRAPPER_PEEKMESSAGE, "zep.do.briowrapper.peekmessage")                           \
  X(ZEP_DO_BRIOWRAPPER_SAVEBOOKMARKS, "zep.do.briowrapper.savebookmarks")                       \
  X(ZEP_DO_BRIOWRAPPER_SELECT_ALL, "zep.do.briowrapper.select.all")                             \
  X(ZEP_DO_BRIOWRAPPER_SELECT_EXPANDDOWN, "zep.do.briowrapper.select.expanddown")               \
  X(ZEP_DO_BRIOWRAPPER_SELECT_EXPANDLEFT, "zep.do.briowrapper.select.expandleft")               \
  X(ZEP_DO_BRIOWRAPPER_SELECT_EXPANDRIGHT, "zep.do.briowrapper.select.expandright")             \
  X(ZEP_DO_BRIOWRAPPER_SELECT_EXPANDUP, "zep.do.briowrapper.select.expandup")                   \
  X(ZEP_DO_BRIOWRAPPER_SELECT_NEXTWORD, "zep.do.briowrapper.select.nextword")                   \
  X(ZEP_DO_BRIOWRAPPER_SELECT_PREVWORD, "zep.do.briowrapper.select.prevword")                   \
  X(ZEP_DO_BRIOWRAPPER_SETINITIALNAVID, "zep.do.briowrapper.setinitialnavid")                   \
  X(ZEP_DO_BRIOWRAPPER_STOP, "zep.do.briowrapper.stop")                                         \
  X(ZEP_DO_BRIOWRAPPER_UPDATEBOOKMARKPINS, "zep.do.briowrapper.updatebookmarkpins")             \
  X(ZEP_ON_BRIOWRAPPER_ACTIVEBOOKMARK, "zep.on.briowrapper.activebookmark")                     \
  X(ZEP_ON_BRIOWRAPPER_ADDBOOKMARK, "zep.on.briowrapper.addbookmark")                           \
  X(ZEP_ON_BRIOWRAPPER_BOOKLIMIT, "zep.on.briowrapper.booklimit")                               \
  X(ZEP_ON_BRIOWRAPPER_BOOKLOAD_COMPLETE, "zep.on.briowrapper.bookload.complete")               \
  X(ZEP_ON_BRIOWRAPPER_BOOKLOAD_FAIL, "zep.on.briowrapper.bookload.fail")                       \
  X(ZEP_ON_BRIOWRAPPER_BOOKLOADED, "zep.on.briowrapper.bookloaded")                             \
  X(ZEP_ON_BRIOWRAPPER_BOOKLISTSDUE, "zep.on.briowrapper.booklistsdue")                         \
  X(ZEP_ON_BRIOWRAPPER_BOOKMARKUPDATED, "zep.on.briowrapper.bookmarkupdated")                   \
  X(ZEP_ON_BRIOWRAPPER_CLOSEPROGRESS, "zep.on.briowrapper.closeprogress")                       \
  X(ZEP_ON_BRIOWRAPPER_DEACTIVATEBOOKMARK, "zep.on.briowrapper.deactivatebookmark")             \
  X(ZEP_ON_BRIOWRAPPER_GETSMILIDDONE, "zep.on.briowrapper.getsmiliddone")                       \
  X(ZEP_ON_BRIOWRAPPER_LEAVEBOOKLIMIT, "zep.on.briowrapper.leavebooklimit")                     \
  X(ZEP_ON_BRIOWRAPPER_MASTERVOLUME, "zep.on.briowrapper.mastervolume")                         \
  X(ZEP_ON_BRIOWRAPPER_NAVIGATEHISTORY, "zep.on.briowrapper.navigatehistory")                   \
  X(ZEP_ON_BRIOWRAPPER_NAVIGATENAVLIST, "zep.on.briowrapper.navigatenavlist")                   \
  X(ZEP_ON_BRIOWRAPPER_PAUSE, "zep.on.briowrapper.pause")                                       \
  X(ZEP_ON_BRIOWRAPPER_PLAY, "zep.on.briowrapper.play")                                         \
  X(ZEP_ON_BRIOWRAPPER_REFRESHVIDEOWND, "zep.on.briowrapper.refreshvideownd")                   \
  X(ZEP_ON_BRIOWRAPPER_SEARCHCOMPLETED, "zep.on.briowrapper.searchcompleted")                   \
  X(ZEP_ON_BRIOWRAPPER_SETVIDEOSIZE, "zep.on.briowrapper.setvideosize")                         \
  X(ZEP_ON_BRIOWRAPPER_SHOW_CONTEXT_MENU, "zep.on.briowrapper.show.context.menu")               \
  X(ZEP_ON_BRIOWRAPPER_SHOWPOPUPIMAGE, "zep.on.briowrapper.showpopupimage")                     \
  X(ZEP_ON_BRIOWRAPPER_SHOWPOPUPVIDEO, "zep.on.briowrapper.showpopupvideo")                     \
  X(ZEP_ON_BRIOWRAPPER_SHOWVOLUMEANNOUNCEMENT, "zep.on.briowrapper.showvolumeannouncement")     \
  X(ZEP_ON_BRIOWRAPPER_TABFROMBROWSER, "zep.on.briowrapper.tabfrombrowser")                     \
  X(ZEP_ON_BRIOWRAPPER_TTSVOLUME, "zep.on.briowrapper.ttsvolume")                               \
  X(ZEP_GET_BRIOWRAPPER_ISDOINGSYNCHSTOPPLAY, "zep.get.briowrapper.isdoingsynchstopplay")       \
  X(ZEP_GET_BRIOWRAPPER_ISMUTED, "zep.get.briowrapper.ismuted")                                 \
  X(ZEP_GET_BRIOWRAPPER_MASTERVOLUME, "zep.get.briowrapper.mastervolume")                       \
  X(ZEP_GET_BRIOWRAPPER_TTSVOLUME, "zep.get.briowrapper.ttsvolume")                             \
  X(ZEP_BRIOWRAPPER_BOOKMARKPINCLICK, "zep.briowrapper.bookmarkpinclick")                       \
  X(ZEP_BRIOWRAPPER_CONFIRMNEWBOOK, "zep.briowrapper.confirmnewbook")                           \
  X(ZEP_BRIOWRAPPER_FILLLEVELS, "zep.briowrapper.filllevels")                                   \
  X(ZEP_BRIOWRAPPER_FILLLIBRARY, "zep.briowrapper.filllibrary")                                 \
  X(ZEP_BRIOWRAPPER_FILLNAVLISTS, "zep.briowrapper.fillnavlists")                               \
  X(ZEP_BRIOWRAPPER_FILLNAVTREE, "zep.briowrapper.fillnavtree")                                 \
  X(ZEP_BRIOWRAPPER_FILLSKIPPABLE, "zep.briowrapper.fillskippable")                             \
  X(ZEP_BRIOWRAPPER_FILLTOTALPAGES, "zep.briowrapper.filltotalpages")                           \
  X(ZEP_BRIOWRAPPER_GETHTMLDOCBGCOLOR, "zep.briowrapper.gethtmldocbgcolor")                     \
  X(ZEP_BRIOWRAPPER_GETWEBBROWSERHEIGHT, "zep.briowrapper.getwebbrowserheight")                 \
  X(ZEP_BRIOWRAPPER_PROPPAGEBOOKMARKSELECTED, "zep.briowrapper.proppagebookmarkselected")       \
  X(ZEP_BRIOWRAPPER_REMOVEPOPUPS, "zep.briowrapper.removepopups")                               \
  X(ZEP_BRIOWRAPPER_SETCAPTION, "zep.briowrapper.setcaption")                                   \
  X(ZEP_BRIOWRAPPER_SHOWDURATION, "zep.briowrapper.showduration")                               \
  X(ZEP_BRIOWND_GETWRAPPER, "zep.briownd.getwrapper")                                           \
  X(ZEP_BRIOWND_SENDWRAPPER, "zep.briownd.sendwrapper")                                         \
  X(ZEP_DO_BRIOWND_CLOSE_WEBBROWSER, "zep.do.briownd.close.webbrowser")                         \
  X(ZEP_DO_BRIOWND_SET_FOCUS_ON_PAGEBOX, "zep.do.briownd.set.focus.on.pagebox")                 \
  X(ZEP_ON_BRIOWINDOW_INIT_COMPLETE, "zep.on.briowindow.init.complete")                         \
  X(ZEP_GUI_ADDBOOKMARK, "zep.gui.addbookmark")                                                 \
  X(ZEP_GUI_BOOKINFO, "zep.gui.bookinfo")                                                       \
  X(ZEP_GUI_BOOKSHELF, "zep.gui.bookshelf")                                                     \
  X(ZEP_GUI_DELAYAFTERSENTENCE, "zep.gui.delayaftersentence")                                   \
  X(ZEP_GUI_MASTERSPEEDNORMAL, "zep.gui.masterspeednormal")                                     \
  X(ZEP_GUI_MUTE, "zep.gui.mute")                                                               \
  X(ZEP_GUI_OPENBOOK, "zep.gui.openbook")                                                       \
  X(ZEP_GUI_OPENCLIPBOARD, "zep.gui.openclipboard")                                             \
  X(ZEP_GUI_PAUSEAFTERSENTENCE, "zep.gui.pauseaftersentence")                                   \
  X(ZEP_GUI_PLAYPAUSE, "zep.gui.playpause")                                                     \
  X(ZEP_GUI_REMOVEBOOKMARK, "zep.gui.removebookmark")                                           \
  X(ZEP_GUI_STEPMASTERSPEED, "zep.gui.stepmasterspeed")                                         \
  X(ZEP_GUI_STEPMASTERVOLUME, "zep.gui.stepmastervolume")                                       \
  X(ZEP_GUI_WHEREAMI, "zep.gui.whereami")                                                       \
  X(ZEP_GUI_ZOOM, "zep.gui.zoom")                                                               \
  X(ZEP_DO_GUI_AUTOMATICSTOP, "zep.do.gui.automaticstop")                                       \
  X(ZEP_DO_GUI_DECREASE1SECOND, "zep.do.gui.decrease1second")                                   \
  X(ZEP_DO_GUI_DISABLEPAUSE, "zep.do.gui.disablepause")                                         \
  X(ZEP_DO_GUI_INCREASE1SECOND, "zep.do.gui.increase1second")                                   \
  X(ZEP_MATERIALVIEW_MATERIALCMD, "zep.materialview.materialcmd")                               \
  X(ZEP_MATERIALVIEW_OPENFROMPATH, "zep.materialview.openfrompath")                             \
  X(ZEP_MATERIALVIEW_PRINTCMD, "zep.materialview.printcmd")                                     \
  X(ZEP_MATERIALVIEW_PROGRESSDONE, "zep.materialview.progressdone")                             \
  X(ZEP_MATERIALVIEW_RENDERTEXTTOAUDIONOTIFY, "zep.materialview.rendertexttoaudionotify")       \
  X(ZEP_MATERIALVIEW_SEARCHCMD, "zep.materialview.searchcmd")                                   \
  X(ZEP_MATERIALVIEW_UPDATENAVLISTS, "zep.materialview.updatenavlists")                         \
  X(ZEP_MATERIALVIEW_AUDIOPLAYBACKCMD, "zep.materialview.audioplaybackcmd")                     \
  X(ZEP_MATERIALVIEW_CMD, "zep.materialview.cmd")                                               \
  X(ZEP_MATERIALVIEW_CMDRES, "zep.materialview.cmdres")                                         \
  X(ZEP_MATERIALVIEW_INTERCMDRES, "zep.materialview.intercmdres")                               \
  X(ZEP_MATERIALVIEW_NAVIGATIONCMD, "zep.materialview.navigationcmd")                           \
  X(ZEP_MATERIALVIEW_SYNCHSTOP, "zep.materialview.synchstop")                                   \
  X(ZEP_MATERIALVIEW_SYNCHSTOPPLAY, "zep.materialview.synchstopplay")                           \
  X(ZEP_CONDUCTOR_AUDIOPLAYERCOMMAND, "zep.conductor.audioplayercommand")                       \
  X(ZEP_CONDUCTOR_COMMAND, "zep.conductor.command")                                             \
  X(ZEP_CONDUCTOR_INTERTHREADCOMMAND, "zep.conductor.interthreadcommand")                       \
  X(ZEP_CONDUCTOR_PEEKMESSAGE, "zep.conductor.peekmessage")                                     \
  X(ZEP_CONDUCTOR_REPORT, "zep.conductor.report")                                               \
  X(ZEP_CONDUCTOR_TTSCOMMAND, "zep.conductor.ttscommand")                                       \
  X(ZEP_HTMLVIEWER_CLK, "zep.htmlviewer.clk")                                                   \
  X(ZEP_HTMLVIEWER_CONTEXTMENU, "zep.htmlviewer.contextmenu")                                   \
  X(ZEP_HTMLVIEWER_DBLCLK, "zep.htmlviewer.dblclk")                                             \
  X(ZEP_HTMLVIEWER_DOCCOMPLETE, "zep.htmlviewer.doccomplete")                                   \
  X(ZEP_HTMLVIEWER_FIND, "zep.htmlviewer.find")                                                 \
  X(ZEP_HTMLVIEWER_KEYDOWN, "zep.htmlviewer.keydown")                                           \
  X(ZEP_HTMLVIEWER_LBDOWN, "zep.htmlviewer.lbdown")                                             \
  X(ZEP_HTMLVIEWER_LBUP, "zep.htmlviewer.lbup")                                                 \
  X(ZEP_HTMLVIEWER_LINK, "zep.htmlviewer.link")                                                 \
  X(ZEP_HTMLVIEWER_MOUSEMOVE, "zep.htmlviewer.mousemove")                                       \
  X(ZEP_HTMLVIEWER_NAVIGATEERROR, "zep.htmlviewer.navigateerror")                               \
  X(ZEP_HTMLVIEWER_SCROLL, "zep.htmlviewer.scroll")                                             \
  X(ZEP_HTMLVIEWER_SELECTIONCHANGE, "zep.htmlviewer.selectionchange")                           \
  X(ZEP_HTMLVIEWER_SELECTSTART, "zep.htmlviewer.selectstart")                                   \
  X(ZEP_HTMLVIEWER_SIZE, "zep.htmlviewer.size")                                                 \
  X(ZEP_HTMLVIEWER_TABBINGOUT, "zep.htmlviewer.tabbingout")                                     \
  X(ZEP_TTS_DONE, "zep.tts.done")                                                               \
  X(ZEP_TTS_VOXMESSAGE, "zep.tts.voxmessage")                                                   \
  X(ZEP_TTSHANDLER_CHANGESENT, "zep.ttshandler.changesent")                                     \
  X(ZEP_TTSHANDLER_NAVITEM, "zep.ttshandler.navitem")                                           \
  X(ZEP_TTSHANDLER_SENT, "zep.ttshandler.sent")                                                 \
  X(ZEP_TTSHANDLER_STOP, "zep.ttshandler.stop")                                                 \
  X(ZEP_TTSHANDLER_WORDPOSCHANGE, "zep.ttshandler.wordposchange")                               \
  X(ZEP_AUDIOPLAYER_DONE, "zep.audioplayer.done")                                               \
  X(ZEP_AUDIOREC_DONE, "zep.audiorec.done")                                                     \
  X(ZEP_AUDIOREC_RECTIME, "zep.audiorec.rectime")                                               \
  X(VIDEOPLAYER_CLIPDONE, "videoplayer.clipdone")                                               \
  X(VIDEOPLAYER_INTERNAL_NEXTCLIP, "videoplayer.internal.nextclip")                             \
  X(VIDEOPLAYER_INTERNAL_NOTICATIONS, "videoplayer.internal.notications")                       \
  X(VIDEOPLAYER_SIZEQUERY, "videoplayer.sizequery")                                             \
  X(ZEP_CONVERTAUDIOFILE_FILEDONE, "zep.convertaudiofile.filedone")                             \
  X(ZEP_CONVERTAUDIOFILE_FOLDERDONE, "zep.convertaudiofile.folderdone")                         \
  X(ZEP_CONVERTAUDIOFILE_FOLDERNUMFILES, "zep.convertaudiofile.foldernumfiles")                 \
  X(ZEP_DO_SELFVOICE_MUTE, "zep.do.selfvoice.mute")                                             \
  X(ZEP_DO_SELFVOICE_REPEAT, "zep.do.selfvoice.repeat")                                         \
  X(ZEP_DO_SELFVOICE_RESET_TIMER, "zep.do.selfvoice.reset.timer")                               \
  X(ZEP_DO_SELFVOICE_TOGGLE, "zep.do.selfvoice.toggle")                                         \
  X(ZEP_ON_SELFVOICE_SPEAK, "zep.on.selfvoice.speak")                                           \
  X(ZEP_ON_ENTER_KEYDESC_FAIL, "zep.on.enter.keydesc.fail")                                     \
  X(ZEP_SELFVOICE_BLOCK_DLG, "zep.selfvoice.block.dlg")                                         \
  X(ZEP_RETVAL_SELFVOICE_DO_BLOCK, "zep.retval.selfvoice.do.block")                             \
  X(ZEP_DO_CSS_NEXT, "zep.do.css.next")                                                         \
  X(ZEP_DO_CSS_PREV, "zep.do.css.prev")                                                         \
  X(ZEP_DO_CSS_RESET, "zep.do.css.reset")                                                       \
  X(ZEP_DO_LEVELNAV_MOVE_NEXT, "zep.do.levelnav.move.next")                                     \
  X(ZEP_DO_LEVELNAV_MOVE_PREV, "zep.do.levelnav.move.prev")                                     \
  X(ZEP_DO_LEVELNAV_LIST_NEXT, "zep.do.levelnav.list.next")                                     \
  X(ZEP_DO_LEVELNAV_LIST_PREV, "zep.do.levelnav.list.prev")                                     \
  X(ZEP_DO_MAINUI_NEXT_VIEW, "zep.do.mainui.next.view")                                         \
  X(ZEP_DO_MAINUI_PREV_VIEW, "zep.do.mainui.prev.view")                                         \
  X(ZEP_DO_TOOLBAR_SET_FOCUS_ON_FIND, "zep.do.toolbar.set.focus.on.find")                       \
  X(ZEP_DO_TOOLBAR_FIND_NEXT, "zep.do.toolbar.find.next")                                       \
  X(ZEP_DO_TOOLBAR_FIND_PREV, "zep.do.toolbar.find.prev")                                       \
  X(ZEP_DO_OPENPROPPAGE, "zep.do.openproppage")                                                 \
  X(ZEP_DO_PROPPAGE_SEARCH_ABORT, "zep.do.proppage.search.abort")                               \
  X(ZEP_DO_PROPPAGE_SEARCH_NULLSYNC, "zep.do.proppage.search.nullsync")                         \
  X(ZEP_DO_PROGRESS_WND_CLOSE, "zep.do.progress.wnd.close")                                     \
  X(ZEP_DO_PROGRESS_WND_SHOW_OK, "zep.do.progress.wnd.show.ok")                                 \
  X(ZEP_DO_PROGRESS_WND_ENABLE_CLOSE, "zep.do.progress.wnd.enable.close")                       \
  X(ZEP_SHOW_APP_ABOUT, "zep.show.app.about")                                                   \
  X(ZEP_SHOW_INFO_DLG, "zep.show.info.dlg")                                                     \
  X(ZEP_DO_UPDATE_SPLASH, "zep.do.update.splash")                                               \
  X(ZEP_ZEPPROCESS_EXIT, "zep.zepprocess.exit")                                                 \
  X(ZEP_DO_NAV_TO_ID_INTERNAL, "zep.do.nav.to.id.internal")                                     \
  X(ZEP_ZIP_PROGESS, "zep.zip.progess")                                                         \
  X(ZEP_ZIP_THREADADD, "zep.zip.threadadd")                                                     \
  X(ZEP_ZIP_THREADEXTRACT, "zep.zip.threadextract")                                             \
  X(ZEP_ZIP_THREADREAD, "zep.zip.threadread")                                                   \
  X(ZEP_ZIP_THREADWRITE, "zep.zip.threadwrite")                                                 \
  X(ZEP_MONITORMANAGER_REQUEST_PROCESS, "zep.monitormanager.request.process")                   \
  X(ZEP_MONITORMANAGER_PROCESS_DONE, "zep.monitormanager.process.done")                         \
  X(ZEP_CLIPBOARDHANDLER_CONTENTCHANGE, "zep.clipboardhandler.contentchange")                   \
  X(ZEP_THREAD_LOADBOOK, "zep.thread.loadbook")

// X(constant, "name") for the names registered with the system.
#define TG_SYSTEM_MESSAGES(X)                                           \
  X(ZEP_DO_HELP_HELLO, "zep.do.help.hello")                             \
  X(ZEP_DO_HELP_UPDATE_WINDOW_POS, "zep.do.help.update.window.pos")     \
  X(ZEP_DO_HELP_UPDATE_WINDOW_STATE, "zep.do.help.update.window.state") \
  X(ZEP_DO_HELP_SHOWWINDOW, "zep.do.help.showwindow")                   \
  X(ZEP_NAV_TO_ID, "zep.nav.to.id")                                     \
  X(ZEP_DO_INITIAL_NAV, "zep.do.initial.nav")

// Makes sure the registry exists before the first name below is numbered.
inline const int g_appMessageRegistryCreated = CRegAppMsg::CreateInstance();

// Turns a list entry into a variable: X(ZEP_TTS_DONE, "zep.tts.done") becomes an unsigned
// ZEP_TTS_DONE initialised by RegisterAppMessage("zep.tts.done"). `inline` gives all units one
// shared object, initialised once; with plain `const` each unit would have its own copy and make
// the call again. As the value comes from a call at run time, it cannot be a case label: code that
// chooses by message has to compare with if.
#define TG_DEFINE_APP_MESSAGE(id, name) inline const unsigned int id = RegisterAppMessage(name);
// The variables are initialised in list order, after g_appMessageRegistryCreated, because they
// stand in this same order in every unit that includes the header. Moving this line above that
// variable would lose the guarantee that the registry exists. An entry put into the middle of the
// list shifts the numbers of those after it, so a new one must not go before or among the first
// three. A static object defined after this include can read the numbers; one in a unit without
// the header may run before they are set and see zero.
TG_APP_MESSAGES(TG_DEFINE_APP_MESSAGE)
#undef TG_DEFINE_APP_MESSAGE

#define TG_DEFINE_SYSTEM_MESSAGE(id, name) inline const unsigned int id = win::RegisterWindowMessageW(L"" name);
TG_SYSTEM_MESSAGES(TG_DEFINE_SYSTEM_MESSAGE)
#undef TG_DEFINE_SYSTEM_MESSAGE

// Command names of the synchronisation queue's command items; not messages.
inline constexpr const char ZEP_COMMAND_PLAY[] = "play";
// The command names are text and are matched by content: comparing two char pointers with ==
// compares addresses, so use std::string or strcmp. They are not in TG_APP_MESSAGES, so they get
// no number and do not appear in AppMessageNames.
inline constexpr const char ZEP_COMMAND_PAUSE[] = "pause";
// Not interchangeable with ZEP_TTSHANDLER_STOP and the other message constants, which are numbers,
// although the names look alike.
inline constexpr const char ZEP_COMMAND_STOP[] = "stop";
// Written as one word without a dot, unlike the message names; a sender and a receiver that both
// use the constant cannot differ in spelling.
inline constexpr const char ZEP_COMMAND_HOSTDONE[] = "hostdone";

// The names numbered by the registry, in registration order, and the system-registered ones.
const std::vector<std::string>& AppMessageNames();
// Comes from the same list as the constants, so a name added to TG_SYSTEM_MESSAGES appears in
// both. The strings here are narrow, while registration joins L"" to each name to make it wide,
// which works only if the list holds string literals.
const std::vector<std::string>& SystemMessageNames();

#!/usr/bin/python3
"""What a screen reader finds in the running reader, over AT-SPI.

Starts the program on a spoken DAISY 2.02 book made by the sample-book tool, with a
settings file of its own (no first-run wizard) and accessibility switched on, and checks:
- no showing control (anything that takes the focus) lacks a name or has a generic role;
- the menu bar lists its menus and their items;
- the side panel's tab list lists its tabs;
- the book text is reachable (headings and paragraphs with text) once the book is open,
  after a page change, and while the book is read.

Run under a session bus and a display:
  scripts/with-display.sh dbus-run-session -- /usr/bin/python3 tests/app/atspi_check.py \
      --program build/app/tomeglider --sample-tool build/tools/make_sample_book
Exit 0 when every check holds, 1 when one fails, 77 when AT-SPI cannot be used here.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
except ImportError:
    print("pyatspi is not installed: skipped")
    sys.exit(77)

GENERIC_ROLES = {"panel", "filler", "unknown", "invalid", "redundant object"}
SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<settings>
\t<group name="main">
\t\t<setting name="firstRunDone" type="Int" value="1"/>
\t</group>
</settings>
"""

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)
    return condition


def wait_for(condition, seconds):
    """Polls the condition until it holds or the time is up; its last value. The time only
    matters when what is waited for never comes: it is scaled for slow runs as the other
    tests' waits are (TG_TEST_WAIT_SCALE)."""
    try:
        scale = max(1.0, float(os.environ.get("TG_TEST_WAIT_SCALE", "1")))
    except ValueError:
        scale = 1.0
    end = time.time() + seconds * scale
    value = condition()
    while not value and time.time() < end:
        time.sleep(0.5)
        value = condition()
    return value


def children(node):
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:  # a child that went away while walked
            child = None
        if child is not None:
            yield child


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def find_all(node, predicate, depth=0, inside_showing=True):
    found = []
    if depth > 60:
        return found
    try:
        matches = predicate(node)
    except Exception:  # a node that went away while asked
        matches = False
    if matches:
        found.append(node)
    for child in children(node):
        if inside_showing and not showing(child):
            continue
        found.extend(find_all(child, predicate, depth + 1, inside_showing))
    return found


def role(node):
    try:
        return node.getRoleName()
    except Exception:
        return "invalid"


def text_of(node):
    """The node's name, else the text of its text interface."""
    try:
        if node.name:
            return node.name
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return ""


def find_app(program_name, seconds):
    def look():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            if app.name == program_name:
                return app
        return None
    return wait_for(look, seconds)


def main_window(app):
    for window in children(app):
        if role(window) == "frame" and showing(window) and "Tomeglider" in (window.name or ""):
            return window
    return None


def documents(window):
    return find_all(window, lambda n: role(n) in ("document web", "document frame"))


def book_text(window):
    """The headings and the paragraphs with text of the book's view."""
    headings, paragraphs = [], []
    for document in documents(window):
        for node in find_all(document, lambda n: role(n) in ("heading", "paragraph"), inside_showing=False):
            words = " ".join(text_of(n) for n in find_all(node, lambda n: role(n) in ("label", "static", "text"),
                                                           inside_showing=False)).strip() or text_of(node)
            if not words:
                continue
            (headings if role(node) == "heading" else paragraphs).append(words)
    return headings, paragraphs


def check_book_text(window, when):
    reachable = wait_for(lambda: all(book_text(window)), 60)
    headings, paragraphs = book_text(window)
    check(reachable, "%s: the book text is not reachable (%d headings, %d paragraphs)"
          % (when, len(headings), len(paragraphs)))
    print("%s: %d headings, %d paragraphs; first heading %r" % (when, len(headings), len(paragraphs),
                                                                 headings[0] if headings else None))


def buttons_named(window, name):
    return find_all(window, lambda n: role(n) == "push button" and n.name == name)


def press(window, name):
    buttons = buttons_named(window, name)
    if not check(buttons, "no button %r" % name):
        return False
    action = buttons[0].queryAction()
    return check(action.nActions > 0 and action.doAction(0), "button %r cannot be pressed" % name)


def run(args):
    home = tempfile.mkdtemp(prefix="tg_atspi_")
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(home, "run"),
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QTWEBENGINE_DISABLE_SANDBOX": "1",
        "TG_NULL_AUDIO": "1",
    })
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    settings_folder = os.path.join(env["XDG_DATA_HOME"], "Brennix", "Tomeglider")
    os.makedirs(settings_folder)
    with open(os.path.join(settings_folder, "tgsettings.xml"), "w", encoding="utf-8") as out:
        out.write(SETTINGS)
    book = os.path.join(home, "Hörbuch")
    # Silence as long as the clips: the book must still be reading when the check looks.
    subprocess.run([args.sample_tool, "--fast", "--real-time", "--sections", "6", "--phrases", "3", "--title",
                    "Sample", "--out", book], check=True, stdout=subprocess.DEVNULL)

    log = open(os.path.join(home, "program.log"), "w")
    program = subprocess.Popen([args.program, "--", os.path.join(book, "ncc.html")], env=env, stdout=log,
                               stderr=subprocess.STDOUT)
    try:
        app = find_app("Tomeglider", 120)
        if app is None:
            print("the program never appeared on the accessibility bus: skipped")
            return 77 if program.poll() is None else 1
        window = wait_for(lambda: main_window(app), 60)
        if not check(window is not None, "no main window"):
            return 1

        check_book_text(window, "opened")

        # Every showing control has a name and a role of its own.
        controls = find_all(window, lambda n: showing(n) and n.getState().contains(pyatspi.STATE_FOCUSABLE)
                            and role(n) not in ("document web", "document frame", "link", "table cell"))
        print("%d showing controls" % len(controls))
        for node in controls:
            check(bool(node.name), "a showing %s has no name" % role(node))
            check(role(node) not in GENERIC_ROLES, "showing control %r has the generic role %s"
                  % (node.name, role(node)))

        # The menus and their items.
        bars = find_all(window, lambda n: role(n) == "menu bar")
        if check(bars, "no menu bar"):
            menus = list(children(bars[0]))
            check(menus, "the menu bar lists no menus")
            for menu in menus:
                items = [item.name for item in children(menu) if role(item) == "menu item"]
                print("menu %r: %s" % (menu.name, ", ".join(items)))
                check(menu.name and role(menu) == "menu item", "a menu without a name")
                check(items and all(items), "menu %r lists no items, or one without a name" % menu.name)

        # The side panel's tabs.
        lists = find_all(window, lambda n: role(n) == "page tab list")
        if check(lists, "no tab list"):
            tabs = [tab.name for tab in children(lists[0]) if role(tab) == "page tab"]
            print("side panel tabs: " + ", ".join(tabs))
            check(len(tabs) >= 2 and all(tabs), "the side panel's tab list exposes no named tabs")

        # The book text stays reachable after a page change and while the book is read.
        if press(window, "Next Page"):
            time.sleep(2)
            check_book_text(window, "after the next page")
        if press(window, "Play"):
            # Reading has begun once the play button has become the pause button; a busy
            # machine takes its time to open the audio.
            reading = wait_for(lambda: buttons_named(window, "Pause"), 60)
            check(reading, "Play did not start reading")
            check_book_text(window, "while reading")
            if buttons_named(window, "Pause"):
                press(window, "Pause")

        check(program.poll() is None, "the program ended during the check")
    finally:
        if program.poll() is None:
            program.terminate()
            try:
                program.wait(timeout=30)
            except subprocess.TimeoutExpired:
                program.kill()
        log.close()
    print("%d checks failed" % len(failures) if failures else "every check holds")
    return 1 if failures else 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--sample-tool", required=True)
    sys.exit(run(parser.parse_args()))

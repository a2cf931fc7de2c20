#!/usr/bin/python3
"""End-to-end test of the real game binary, as a screen-reader user meets it.

Usage: game_e2e.py PATH/TO/rozezazo

Runs under an X server with a D-Bus session (ctest starts it through xvfb-run
and dbus-run-session); the accessibility bus starts on demand.  The game is
copied with its audio module, sfx.zip and its data folder into a temporary
folder, so the saves of the build folder are never touched, and started from
another working directory.  Everything it shows is read through AT-SPI
(pyatspi), as Orca reads it; keys and clicks are real X input (xdotool).

First run: the named narration, the named menu with the first entry selected
and focused, the status bar; every activation key and a double click open the
credits exactly once and Escape comes back; Quit, No, Quit, Yes ends the
process with code 0.  Second run: a window manager's close request
(WM_DELETE_WINDOW) ends it with code 0 and writes the settings file.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

import pyatspi

WELCOME = ("Welcome! Use the up and down arrow keys to browse the menu below, "
           "and press Enter to choose an option.")
START_MENU = ["Start a new game", "Help", "View credits", "Options", "Quit"]
STATUS = "Vantrill  |  Cash: $25.00"
QUIT_QUESTION = "Are you sure you want to quit?"
SETTINGS_KEYS = ["music_volume", "speech_enabled", "speech_rate", "speech_volume", "speech_voice"]

# Output that comes from the system, not from the game: ALSA (and JACK, where
# it is installed) complain on a machine without a sound card when the audio
# device is opened.
FOREIGN_OUTPUT = re.compile(r"^(ALSA lib |Cannot connect to server|jack server)")

WAIT = 15.0
BINARY = None


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def key(*names):
    # XTEST input to the window with the keyboard focus, as from a keyboard.
    run("xdotool", "key", "--delay", "60", *names)


def wait_for(what, probe, timeout=WAIT):
    """Polls probe() until it returns something (not None, False or empty), which is returned.

    Accessible objects are not tested for truth: they count as false when
    they have no children."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = probe()
        except Exception as error:  # objects come and go while screens change
            last = error
        found = not (last is None or last is False or isinstance(last, Exception)
                     or (isinstance(last, (list, tuple, str)) and not last))
        if found:
            return last
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what} (last seen: {last!r})")
        time.sleep(0.05)


def descendants(node, depth=0):
    for child in node:
        if child is None:
            continue
        yield child
        if depth < 20:
            yield from descendants(child, depth + 1)


def find(root, role, name=None):
    for node in descendants(root):
        if node.getRole() == role and (name is None or node.name == name):
            return node
    return None


def has_state(node, state):
    return node.getState().contains(state)


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def relation_names(node, relation):
    names = []
    for rel in node.getRelationSet():
        if rel.getRelationType() == relation:
            names += [rel.getTarget(i).name for i in range(rel.getNTargets())]
    return names


class Game:
    """One run of a fresh copy of the game, seen through AT-SPI and X."""

    def __init__(self, speech):
        self.folder = tempfile.mkdtemp(prefix="rozezazo e2e ")  # a blank in the path too
        self.elsewhere = tempfile.mkdtemp(prefix="rozezazo-cwd-")
        source_dir = os.path.dirname(os.path.abspath(BINARY))
        self.binary = os.path.join(self.folder, "rozezazo")
        shutil.copy2(BINARY, self.binary)
        for name in ("librozezazo_audio.so", "sfx.zip"):
            if os.path.isfile(os.path.join(source_dir, name)):
                shutil.copy2(os.path.join(source_dir, name), self.folder)
        self.data = os.path.join(self.folder, "data")
        if os.path.isdir(os.path.join(source_dir, "data")):
            shutil.copytree(os.path.join(source_dir, "data"), self.data,
                            ignore=shutil.ignore_patterns("psave", "dsave", "*.tmp"))
        else:
            os.makedirs(self.data)
        if not speech:
            with open(os.path.join(self.data, "dsave"), "w") as f:
                json.dump({"music_volume": 0.5, "speech_enabled": False, "speech_rate": 175,
                           "speech_volume": 1.0, "speech_voice": 0}, f)
        self.out = tempfile.TemporaryFile("w+")
        self.proc = subprocess.Popen([self.binary], cwd=self.elsewhere, stdout=self.out,
                                     stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        try:
            # The window is shown once the constructor has finished; looking at
            # the accessibility tree earlier would only wait on a busy program.
            wait_for("the game's window", self.visible_windows)
            self.app = wait_for("the game on the accessibility bus", self._find_app)
            self.frame = wait_for("the game's frame", lambda: find(self.app, pyatspi.ROLE_FRAME))
            self.window = wait_for("the game's X window", self._main_window)
            self.focus_main()
        except BaseException:
            self.close()
            raise

    def _find_app(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.proc.pid:
                return app
        return None

    def visible_windows(self):
        if self.proc.poll() is not None:
            # Not an Exception: wait_for must not keep polling a dead game.
            raise SystemExit(f"the game ended with {self.proc.returncode} before its window came up")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return [int(w) for w in found.stdout.split()]

    def _main_window(self):
        for window in self.visible_windows():
            if window_title(window) == self.frame.name:
                return window
        return None

    def focus_main(self):
        # There is no window manager under Xvfb: give the window the focus
        # as one would, and again after each dialog has closed.
        run("xdotool", "windowfocus", "--sync", str(self.window))

    # What the screen reader sees, read afresh each time: screens change
    # under us, and the accessibility library would answer from its cache.
    def fresh(self):
        self.app.clear_cache()
        return self.frame

    def narration(self):
        return find(self.fresh(), pyatspi.ROLE_TEXT, "Story and status")

    def menu(self):
        frame = self.fresh()
        return find(frame, pyatspi.ROLE_TABLE, "Menu") or find(frame, pyatspi.ROLE_LIST, "Menu")

    def entries(self):
        return [c.name for c in self.menu() if c.getRole() in (pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_LIST_ITEM)]

    def selected(self):
        return [c.name for c in self.menu() if c.getRole() in (pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_LIST_ITEM)
                and has_state(c, pyatspi.STATE_SELECTED)]

    def cell(self, label):
        return next(c for c in self.menu() if c.name == label)

    def status(self):
        return find(self.fresh(), pyatspi.ROLE_STATUS_BAR)

    def dialog(self):
        self.app.clear_cache()
        for node in self.app:
            if node is not None and node.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG) \
                    and has_state(node, pyatspi.STATE_SHOWING):
                return node
        return None

    def focused_in(self, root):
        self.app.clear_cache()
        for node in descendants(root):
            if has_state(node, pyatspi.STATE_FOCUSED):
                return node
        return None

    def screen(self):
        """(narration text, entries, selected entries, menu focused)."""
        menu = self.menu()
        return (text_of(self.narration()), self.entries(), self.selected(),
                has_state(menu, pyatspi.STATE_FOCUSED))

    def output(self):
        self.out.flush()
        self.out.seek(0)
        return [line for line in self.out.read().splitlines() if not FOREIGN_OUTPUT.match(line)]

    def wait_exit(self, timeout=WAIT):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.out.close()
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.elsewhere, ignore_errors=True)


class GameEndToEnd(unittest.TestCase):
    def setUp(self):
        # pyatspi still calls the accessibility library's older names.
        warnings.filterwarnings("ignore", category=DeprecationWarning)

    def start(self, speech):
        game = Game(speech)
        self.addCleanup(game.close)
        return game

    def welcome_screen(self, game):
        return (game.frame.name + "\n\n" + WELCOME, START_MENU, ["Start a new game"], True)

    def wait_screen(self, game, what, expected):
        seen = wait_for(what, lambda: game.screen() == expected and game.screen())
        # Still the same a moment later: no second activation followed.
        time.sleep(0.3)
        self.assertEqual(game.screen(), expected, what + " did not stay")
        return seen

    def answer_dialog(self, game, button):
        """Moves the focus to the button with Tab, as a keyboard user does, and presses it."""
        dialog = wait_for("the quit question", game.dialog)
        self.assertTrue(find(dialog, pyatspi.ROLE_LABEL, QUIT_QUESTION), "question not shown")
        window = wait_for("the dialog's window", lambda: [w for w in game.visible_windows() if w != game.window])
        self.assertEqual(window_title(window[0]), game.frame.name, "dialog caption")
        run("xdotool", "windowfocus", "--sync", str(window[0]))
        for _ in range(8):
            focused = wait_for("the focus in the dialog", lambda: game.focused_in(dialog))
            if focused.getRole() == pyatspi.ROLE_PUSH_BUTTON and focused.name.replace("_", "") == button:
                key("Return")
                return
            key("Tab")
        self.fail(f"no button {button} in the quit question")

    def test_start_menu_keys_credits_and_quit(self):
        game = self.start(speech=False)

        # The controls carry their names, labels and roles.
        narration, menu, status = game.narration(), game.menu(), game.status()
        self.assertIsNotNone(narration, "no text object named 'Story and status'")
        self.assertIsNotNone(menu, "no list named 'Menu'")
        self.assertIsNotNone(status, "no status bar")
        self.assertIn("Story & status", relation_names(narration, pyatspi.RELATION_LABELLED_BY))
        self.assertIn("What do you want to do?", relation_names(menu, pyatspi.RELATION_LABELLED_BY))
        self.assertTrue(has_state(narration, pyatspi.STATE_READ_ONLY) or
                        not has_state(narration, pyatspi.STATE_EDITABLE), "narration is editable")
        # Orca's "read status bar" takes the first showing, visible object
        # with the status-bar role and speaks its name.
        self.assertTrue(has_state(status, pyatspi.STATE_SHOWING) and has_state(status, pyatspi.STATE_VISIBLE),
                        "status bar not showing")
        wait_for("the status text", lambda: game.status().name == STATUS)
        self.assertEqual(game.frame.name, text_of(narration).split("\n")[0], "title is the game's name")
        self.wait_screen(game, "the start menu", self.welcome_screen(game))
        focused_cell = game.cell("Start a new game")
        self.assertTrue(has_state(focused_cell, pyatspi.STATE_FOCUSED), "first entry not focused")

        # The start menu has no "Go back": Escape leaves it as it is.
        key("Escape")
        self.wait_screen(game, "the start menu after Escape", self.welcome_screen(game))

        # Arrow keys only move the selection.
        key("Down", "Down")
        self.wait_screen(game, "'View credits' selected",
                         (game.frame.name + "\n\n" + WELCOME, START_MENU, ["View credits"], True))

        # Each activation key opens the credits once: a second activation
        # would run "Go back" and show the start menu again.
        credits = None
        for press in ["Return", "KP_Enter", "shift+Return", "ctrl+space", "space", "double click"]:
            with self.subTest(press=press):
                if press == "double click":
                    x, y, w, h = game.cell("View credits").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    run("xdotool", "mousemove", str(x + w // 2), str(y + h // 2),
                        "click", "--repeat", "2", "--delay", "80", "1")
                else:
                    key(press)
                text = wait_for(f"the credits after {press}",
                                lambda: game.entries() == ["Go back"] and game.screen()[0])
                if credits is None:
                    credits = text
                    self.assertTrue(credits.startswith("Game Credits:\n"), credits)
                self.wait_screen(game, f"the credits after {press}",
                                 (credits, ["Go back"], ["Go back"], True))
                # Escape goes back to the start menu, first entry selected.
                key("Escape")
                self.wait_screen(game, f"the start menu after Escape ({press})", self.welcome_screen(game))
                key("Down", "Down")
                wait_for("'View credits' selected", lambda: game.selected() == ["View credits"])
        self.assertEqual(game.status().name, STATUS)

        # Quit with Space, answer No: the start menu again.
        key("End")
        wait_for("'Quit' selected", lambda: game.selected() == ["Quit"])
        key("space")
        self.answer_dialog(game, "No")
        wait_for("the question closed", lambda: game.dialog() is None)
        game.focus_main()
        self.wait_screen(game, "the start menu after No", self.welcome_screen(game))
        self.assertIsNone(game.proc.poll(), "the game ended on No")

        # Quit again, Yes: the game ends cleanly.
        key("End")
        wait_for("'Quit' selected", lambda: game.selected() == ["Quit"])
        key("space")
        self.answer_dialog(game, "Yes")
        self.assertEqual(game.wait_exit(), 0, "exit code after Quit, Yes")
        self.assertEqual(game.output(), [], "the game printed something")
        self.assertEqual(os.listdir(game.elsewhere), [], "files written to the working directory")

    def test_close_box_saves_settings(self):
        game = self.start(speech=True)  # no settings file yet: the defaults
        self.wait_screen(game, "the start menu", self.welcome_screen(game))
        self.assertFalse(os.path.exists(os.path.join(game.data, "dsave")))

        send_delete_window(game.window)
        self.assertEqual(game.wait_exit(), 0, "exit code after WM_DELETE_WINDOW")
        with open(os.path.join(game.data, "dsave")) as f:
            settings = json.load(f)
        self.assertEqual(list(settings), SETTINGS_KEYS)
        self.assertEqual(settings["music_volume"], 0.5)
        self.assertIs(settings["speech_enabled"], True)
        self.assertEqual(game.output(), [], "the game printed something")
        self.assertEqual(os.listdir(game.elsewhere), [], "files written to the working directory")


def window_title(window):
    return subprocess.run(["xdotool", "getwindowname", str(window)],
                          stdout=subprocess.PIPE, text=True).stdout.strip()


def send_delete_window(window_id):
    """What a window manager's close box sends: a WM_DELETE_WINDOW client message."""
    from Xlib import X, display, protocol
    d = display.Display()
    window = d.create_resource_object("window", window_id)
    wm_protocols = d.intern_atom("WM_PROTOCOLS")
    wm_delete = d.intern_atom("WM_DELETE_WINDOW")
    prop = window.get_full_property(wm_protocols, X.AnyPropertyType)
    assert prop is not None and wm_delete in prop.value, "the window does not take WM_DELETE_WINDOW"
    event = protocol.event.ClientMessage(window=window, client_type=wm_protocols,
                                         data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    d.sync()  # a round trip: the server has taken the request before we go
    d.close()


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BINARY = os.path.abspath(sys.argv.pop(1))
    if not os.environ.get("DISPLAY"):
        sys.exit("needs an X display (run under xvfb-run -a)")
    unittest.main(verbosity=2)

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
(WM_DELETE_WINDOW) ends it with code 0 and writes the settings file.  Third:
a new game set up with a typed name, the daily menu's day line, the tablet's
weather and bank, saving, "Quit the game", and the next start continuing the
saved game.

Then three games by keyboard alone.  The shop: one package of each supply
into the cart, the cart lines, same-day shipping with its review, the arrival
notice and the new stock on the inventory screen.  Selling and the end: a
custom goal of $100.00 in 15 days, one sale whose account and report are
read, a saved game, the days ended until the goal is missed, the game-over
lines, and the start menu that follows with no saved game left.  Posters:
poster board ordered for the next day, its tracking, the starting boards put
out, the next-day screen with the delivery, the bought boards put out too, the
poster count and the screen for no boards left.  Weather, rain and customers
are drawn by the game: where they decide, either outcome is accepted and
checked for what it must say.

The Game class holds the driving steps (choose, answer_text, answer_yes_no,
read_notice, new_game, start_again, ...) for further scenarios.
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
QUIT_GAME_QUESTION = ("Quit and return to the desktop? "
                      "(your progress will not be saved unless you saved it already)")
DIFFICULTIES = ["Easy", "Challenging", "Difficult"]
DAILY_MENU = ["Use your tablet computer", "Check your inventory", "Manage advertisements", "Sell lemonade",
              "End the day", "Options", "Help", "Quit the game"]
TABLET_MENU = ["Weather", "Shopping", "Banking", "Local events", "Save your progress", "Shut down the tablet"]
SETTINGS_KEYS = ["music_volume", "speech_enabled", "speech_rate", "speech_volume", "speech_voice"]
DAY_NAMES = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]
SHOP_MENU = ["Lemons", "Sugar", "Cups", "Poster board", "Edit your shopping cart", "Proceed to checkout", "Go back"]
SHIPPING = ["Same day shipping - $5", "Next day shipping - $3", "Two-day shipping - Free"]
# The smallest package of each supply: shop entry, item, package entry, price, units.
SMALL_PACKAGES = [("Lemons", "lemons", "One dozen lemons for $2.75", 2.75, 12),
                  ("Sugar", "sugar", "One pound of sugar for $2.50", 2.50, 1),
                  ("Cups", "cups", "Ten disposable cups for $1.50", 1.50, 10),
                  ("Poster board", "poster board", "Four sheets of poster board for $2.00", 2.00, 4)]
# Today's e-coupon, when there is one: its text, the item and the discount per package.
COUPONS = {"50 cents off any purchase of lemons": ("lemons", 0.50), "$1 discount on sugar": ("sugar", 1.00),
           "75 cents off on disposable cups": ("cups", 0.75), "25 cents off on poster board": ("poster board", 0.25)}
QUANTITY_QUESTION = "How many would you like to order? (enter a whole number from 1 to 999)"
PLACES = ["The park", "The town square", "The school", "Near the mall"]
ADVERTS_MENU = ["Check how many advertising posters I have out now", "Put out more advertising posters", "Go back"]
DAY_CLOSES = "The day comes to a close and a new day begins."
RAINED_OUT = "Oh no! It is raining. You will not sell any lemonade today."
STOP_SELLING = ["Hmm, it doesn't look like any more customers are showing up today.", "You ran out of cups!",
                "You don't have enough supplies left to make another gallon."]
POSTERS_LOST = re.compile(r"(\d+) of your advertisement (poster was|posters were) lost to weather damage\.")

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
        self.proc = None
        self._launch()

    def _launch(self):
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

    def start_again(self):
        """Starts the program again in the same folder, once the last run has ended."""
        assert self.proc.poll() is not None, "the game is still running"
        self._launch()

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
            # A message box is an alert, a question with a field a dialog;
            # both are modal.
            if node is not None and has_state(node, pyatspi.STATE_SHOWING) and \
                    (node.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)
                     or has_state(node, pyatspi.STATE_MODAL)):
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

    # Driving the game as a keyboard user does.  Each step waits until the
    # screen reader can see its effect.

    def wait_narration(self, what, expected):
        """Waits for the narration: a text, or a callable that accepts it; returns the text."""
        accept = expected if callable(expected) else (lambda text: text == expected)
        return wait_for(what, lambda: (lambda text: accept(text) and text)(text_of(self.narration())))

    def wait_entries(self, what, entries):
        return wait_for(what, lambda: self.entries() == entries and self.menu_focused())

    def menu_focused(self):
        return has_state(self.menu(), pyatspi.STATE_FOCUSED)

    def choose(self, label):
        """Selects the entry with the arrow keys (Home, then Down) and presses Enter."""
        entries = wait_for(f"an entry '{label}'", lambda: label in self.entries() and self.menu_focused()
                           and self.entries())
        key("Home", *["Down"] * entries.index(label))
        wait_for(f"'{label}' selected", lambda: self.selected() == [label])
        key("Return")
        wait_for(f"'{label}' activated", lambda: self.dialog() is not None or self.entries() != entries
                 or not self.selected() == [label])

    def dialog_texts(self):
        """The texts of the labels of the dialog on show (the question or the notice)."""
        dialog = self.dialog()
        if dialog is None:
            return []
        return [node.name for node in descendants(dialog) if node.getRole() == pyatspi.ROLE_LABEL and node.name]

    def _open_dialog(self, what, expected, role):
        """Waits for the dialog that shows expected (a text, or a callable that accepts
        it), checks that screen readers are given its role and gives it the keyboard
        focus; returns (dialog, its X window, the text)."""
        accept = expected if callable(expected) else (lambda text: text == expected)
        seen = []

        def probe():
            dialog = self.dialog()
            texts = self.dialog_texts() if dialog is not None else []
            seen[:] = texts
            matching = [text for text in texts if accept(text)]
            return (dialog, matching[0]) if matching else None
        try:
            dialog, text = wait_for(what, probe)
        except AssertionError:
            raise AssertionError(f"timed out waiting for {what}; the dialog showed {seen!r}") from None
        assert dialog.getRole() == role, \
            f"{what} reads as a {dialog.getRoleName()}, not {'an alert' if role == pyatspi.ROLE_ALERT else 'a dialog'}"
        # The dialog before it has closed (see _close_dialog): the one other window is this one.
        windows = wait_for("the dialog's window", lambda: [w for w in self.visible_windows() if w != self.window])
        assert len(windows) == 1, f"more than one dialog window: {windows}"
        assert window_title(windows[0]) == self.frame.name, "dialog caption"
        run("xdotool", "windowfocus", "--sync", str(windows[0]))
        return dialog, windows[0], text

    def _close_dialog(self, window, more):
        """Waits until the dialog's window has gone; gives the focus back to the
        game's window unless another dialog follows at once (more)."""
        wait_for("the dialog closed", lambda: window not in self.visible_windows())
        if not more:
            self.focus_main()

    def _press_button(self, dialog, what, button):
        for _ in range(8):
            focused = wait_for("the focus in the dialog", lambda: self.focused_in(dialog))
            if focused.getRole() == pyatspi.ROLE_PUSH_BUTTON and focused.name.replace("_", "") == button:
                key("Return")
                return
            key("Tab")
        raise AssertionError(f"no button {button} in {what}")

    def answer_text(self, question, text, more=False):
        """Types text into the text question over what the field holds, and presses Enter (OK).

        more: another dialog follows at once."""
        dialog, window, _ = self._open_dialog(f"the question '{question}'", question, pyatspi.ROLE_DIALOG)
        wait_for("the text field focused", lambda: (self.focused_in(dialog) or dialog).getRole() == pyatspi.ROLE_TEXT)
        key("ctrl+a", "BackSpace")
        run("xdotool", "type", "--delay", "40", text)
        wait_for("the typed text", lambda: text_of(self.focused_in(dialog)) == text)
        key("Return")
        self._close_dialog(window, more)

    def answer_yes_no(self, question, button, more=False, ends_game=False):
        """Moves the focus to the button with Tab, as a keyboard user does, and presses it.

        more: another dialog follows at once; ends_game: the answer ends the program."""
        dialog, window, _ = self._open_dialog(f"the question '{question}'", question, pyatspi.ROLE_ALERT)
        self._press_button(dialog, f"the question '{question}'", button)
        if not ends_game:
            self._close_dialog(window, more)

    def read_notice(self, expected, more=False):
        """Reads the notice (a text, or a callable that accepts it), closes it with its
        OK button and returns its text.  more: another dialog follows at once."""
        dialog, window, text = self._open_dialog(f"the notice {expected!r}", expected, pyatspi.ROLE_ALERT)
        self._press_button(dialog, f"the notice '{text}'", "OK")
        self._close_dialog(window, more)
        return text

    def new_game(self, name, difficulty, goal, custom=None):
        """From the start menu to the "Continue" screen of a new game; returns its narration.

        custom: (amount, days) typed for the goal "Set a custom goal."."""
        self.choose("Start a new game")
        self.answer_text("What is your name?", name)
        self.wait_entries("the difficulty menu", DIFFICULTIES)
        self.choose(difficulty)
        self.wait_narration("the goal menu", "Select your goal.")
        self.choose(goal)
        if custom is not None:
            self.answer_text("How much cash are you trying to earn? Minimum is $100.00 "
                             "(enter an amount from 100.00 to 1000000.00)", custom[0], more=True)
            self.answer_text("In how many days? Minimum is 15 (enter a whole number from 15 to 3650)", custom[1])
        self.wait_entries("the end of the setup", ["Continue"])
        return text_of(self.narration())

    def close(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.out.close()
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.elsewhere, ignore_errors=True)


class GameWithoutAudioModule(Game):
    """A Game whose copy lacks the game's sound and speech module."""

    def _launch(self):
        module = os.path.join(self.folder, "librozezazo_audio.so")
        if os.path.exists(module):
            os.remove(module)
        super()._launch()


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
        game.answer_yes_no(QUIT_QUESTION, button, ends_game=button == "Yes")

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

    def test_without_the_audio_module_the_speech_settings_say_so(self):
        game = GameWithoutAudioModule(speech=True)
        self.addCleanup(game.close)
        game.wait_entries("the start menu", START_MENU)
        game.choose("Options")
        unavailable = "Speech settings (not available on this system)"
        options = ["Adjust music volume", "Toggle detailed sales narration", unavailable, "Go back"]
        game.wait_entries("the options", options)
        game.choose(unavailable)
        game.read_notice("The game's sound and speech module is missing. "
                         "The game remains fully usable with your screen reader.")
        # The options again, their list focused, before Escape goes to it.
        game.wait_entries("the options after the notice", options)
        key("Escape")
        game.wait_entries("the start menu", START_MENU)
        game.choose("Quit")
        game.answer_yes_no(QUIT_QUESTION, "Yes", ends_game=True)
        self.assertEqual(game.wait_exit(), 0, "exit code after Quit, Yes")
        self.assertEqual(game.output(), [], "the game printed something")

    def test_new_game_saved_quit_and_continued(self):
        game = self.start(speech=False)
        self.wait_screen(game, "the start menu", self.welcome_screen(game))

        # Set up: a typed name (blanks around it are dropped), Easy, the first goal.
        ending = game.new_game("  Ann Lee ", "Easy", "Earn $200.00 in 30 days.")
        self.assertEqual(ending, "What luck! Your parents have given you $25.00 to help you get started. "
                                 "You will need this to get supplies.\nGood luck, Ann Lee!")
        status = "Ann Lee  |  Day 1  |  Cash: $25.00  |  Goal: $200.00 in 30 days"
        wait_for("the status bar with the goal", lambda: game.status().name == status)

        # The daily menu names the day; the tablet's weather and bank.
        game.choose("Continue")
        day_line = "This is the 1st day since you began your business. Today is Monday."
        game.wait_narration("the daily menu", day_line)
        self.wait_screen(game, "the daily menu", (day_line, DAILY_MENU, [DAILY_MENU[0]], True))
        game.choose("Use your tablet computer")
        game.wait_narration("the tablet", "You activate your tablet computer, Ann Lee.")
        game.wait_entries("the tablet menu", TABLET_MENU)
        game.choose("Weather")
        game.wait_narration("the weather", lambda text: re.fullmatch(
            r"Today's weather will be (cloudy|sunny|hot|stormy)\.", text))
        key("Escape")
        game.wait_entries("the tablet menu after Escape", TABLET_MENU)
        game.choose("Banking")
        bank = game.wait_narration("the bank", lambda text: text.startswith("You currently have"))
        self.assertEqual(bank.split("\n"), [
            "You currently have $25.00 cash to spend.",
            "You have sold 0 glasses today and 0 overall.",
            "You earned $0.00 today and $0.00 overall.",
            "This is the 1st day of your enterprise and you are attempting to earn $200.00 in 30 days."])
        key("Escape")
        game.wait_entries("the tablet menu after the bank", TABLET_MENU)

        # Save, then quit from the daily menu.
        self.assertFalse(os.path.exists(os.path.join(game.data, "psave")))
        game.choose("Save your progress")
        game.wait_narration("the saved game", "Game saved.")
        with open(os.path.join(game.data, "psave")) as f:
            self.assertEqual(json.load(f)["player"]["name"], "Ann Lee")
        game.choose("Go back")
        game.choose("Shut down the tablet")
        game.wait_narration("the daily menu again", day_line)
        game.choose("Quit the game")
        game.answer_yes_no(QUIT_GAME_QUESTION, "Yes", ends_game=True)
        self.assertEqual(game.wait_exit(), 0, "exit code after Quit the game, Yes")

        # Start again and continue the saved game.
        game.start_again()
        start_menu = [START_MENU[0], "Continue your saved game"] + START_MENU[1:]
        game.wait_entries("the start menu with the saved game", start_menu)
        game.choose("Continue your saved game")
        game.wait_narration("the welcome back", "Welcome back, Ann Lee!")
        self.wait_screen(game, "the welcome back", ("Welcome back, Ann Lee!", ["Continue"], ["Continue"], True))
        wait_for("the saved game's status bar", lambda: game.status().name == status)
        game.choose("Continue")
        game.wait_narration("the daily menu of the saved game", day_line)

        send_delete_window(game.window)
        self.assertEqual(game.wait_exit(), 0, "exit code after WM_DELETE_WINDOW")
        self.assertEqual(game.output(), [], "the game printed something")
        self.assertEqual(os.listdir(game.elsewhere), [], "files written to the working directory")

    # Shared steps of the game scenarios below.

    def finish(self, game):
        send_delete_window(game.window)
        self.assertEqual(game.wait_exit(), 0, "exit code after WM_DELETE_WINDOW")
        self.assertEqual(game.output(), [], "the game printed something")
        self.assertEqual(os.listdir(game.elsewhere), [], "files written to the working directory")

    def first_day(self, game, name, goal, custom=None):
        game.new_game(name, "Easy", goal, custom)
        game.choose("Continue")
        game.wait_narration("the daily menu", day_line(1))

    def open_shop(self, game, cash_on_hand, cart_total):
        """From the tablet menu to the shop menu; returns today's e-coupon (item, discount) or None."""
        game.choose("Shopping")
        game.wait_entries("the shop menu", SHOP_MENU)
        lines = game.wait_narration("the shop menu", lambda text: text.startswith("You have ")).split("\n")
        self.assertEqual(lines[:2], [f"You have {cash(cash_on_hand)} cash on hand.",
                                     f"There are {cash(cart_total)} worth of items in your shopping cart."])
        if len(lines) == 2:
            return None
        self.assertEqual(len(lines), 3, lines)
        found = re.fullmatch(r"E-coupon available: (.+)!", lines[2])
        self.assertTrue(found and found.group(1) in COUPONS, lines[2])
        return COUPONS[found.group(1)]

    def add_to_cart(self, game, package, coupon, cash_on_hand):
        """One package into the cart, by its shop entry; returns (cart line, cost)."""
        entry, item, label, price, units = package
        game.choose(entry)
        game.wait_narration(f"the {item} packages", "Select a package to order.")
        wait_for(f"the {item} packages", lambda: (lambda entries: entries[0] == label and len(entries) == 4
                                                  and entries[-1] == "Go back")(game.entries()))
        game.choose(label)
        # The narration names the package while the quantity is asked.
        shown = [label]
        if coupon is not None and coupon[0] == item:
            price = max(0.0, price - coupon[1])
            shown.append(f"E-coupon applied! Discounted price: {cash(price)} per unit.")
        game.wait_narration(f"the package '{label}'", "\n".join(shown))
        game.answer_text(QUANTITY_QUESTION, "1", more=True)
        game.answer_yes_no(f"This will cost {cash(price)} before shipping. Add this to the shopping cart?",
                           "Yes", more=True)
        game.read_notice(f"Added to cart. You have {cash(cash_on_hand)} cash to spend.")
        return f"{item} x{units} - {cash(price)}", price

    def next_day_screen(self, game, posters, arrivals):
        """Reads the screen that ends the day; returns the posters left after any weather damage."""
        text = wait_for("the next-day screen", lambda: game.entries() == ["Continue"] and game.menu_focused()
                        and text_of(game.narration()))
        lines = text.split("\n")
        self.assertEqual(lines[0], DAY_CLOSES, text)
        self.assertEqual(lines[len(lines) - len(arrivals):], arrivals, text)
        damage = lines[1:len(lines) - len(arrivals)]
        if damage:
            # The weather may take some posters, never the last one.
            self.assertEqual(len(damage), 1, text)
            found = POSTERS_LOST.fullmatch(damage[0])
            self.assertIsNotNone(found, text)
            lost = int(found.group(1))
            self.assertEqual(found.group(2), "poster was" if lost == 1 else "posters were", text)
            self.assertTrue(posters > 1 and 1 <= lost <= (posters - 1) // 3 + 1, (posters, text))
            posters -= lost
        return posters

    def put_out_posters(self, game, boards, posters, arrivals):
        """Puts out every board from the advertising menu; returns the posters out the next day."""
        game.choose("Put out more advertising posters")
        game.wait_narration("the boards on hand", f"You have enough poster boards to make {boards} advertising posters.")
        game.answer_text("How many advertising posters do you wish to make and set up? "
                         f"(enter a whole number from 1 to {boards})", str(boards), more=True)
        game.read_notice(f"You made {boards} advertising posters and spent the day hanging them around town. "
                         "The day comes to a close.")
        return self.next_day_screen(game, posters + boards, arrivals)

    def test_shop_buys_each_supply_with_same_day_shipping(self):
        game = self.start(speech=False)
        self.first_day(game, "Kim", "Earn $200.00 in 30 days.")
        goal = "Goal: $200.00 in 30 days"
        game.choose("Use your tablet computer")
        coupon = self.open_shop(game, 25.0, 0.0)

        # The smallest package of each supply, by keyboard alone.
        cart, bill = [], 0.0
        for package in SMALL_PACKAGES:
            line, cost = self.add_to_cart(game, package, coupon, 25.0)
            cart.append(line)
            bill += cost
            game.wait_entries("the shop menu", SHOP_MENU)
            game.wait_narration("the cart total", lambda text: text.split("\n")[1] ==
                                f"There are {cash(bill)} worth of items in your shopping cart.")
        game.choose("Edit your shopping cart")
        game.wait_narration("the cart", "Select an item to remove.")
        game.wait_entries("the cart lines", cart + ["Go back"])
        key("Escape")
        game.wait_entries("the shop menu after the cart", SHOP_MENU)

        # Same-day shipping: the review, the order, and the goods at once.
        game.choose("Proceed to checkout")
        game.wait_entries("the shipping menu", SHIPPING)
        game.wait_narration("the checkout", "You have $25.00 cash to spend.\n"
                            f"There are {cash(bill)} worth of items in your shopping cart.")
        game.choose("Same day shipping - $5")
        game.wait_narration("the review", "\n".join(
            ["Review your order:"] + cart +
            [f"Subtotal: {cash(bill)}", "Shipping fees: $5.00", f"Total: {cash(bill + 5.0)}"]))
        game.answer_yes_no("Place order?", "Yes", more=True)
        game.read_notice("Thank you, your order Will be here today!", more=True)
        game.read_notice("Your order of 12 lemons has arrived.\nYour order of 1 sugar has arrived.\n"
                         "Your order of 10 cups has arrived.\nYour order of 4 poster board has arrived.")
        game.wait_entries("the tablet menu after the order", TABLET_MENU)
        game.wait_narration("the tablet menu after the order", "You activate your tablet computer, Kim.")
        left = 25.0 - bill - 5.0
        wait_for("the paid cash in the status bar",
                 lambda: game.status().name == f"Kim  |  Day 1  |  Cash: {cash(left)}  |  {goal}")

        # Nothing is pending: the shop opens again, with an empty cart.
        self.open_shop(game, left, 0.0)
        key("Escape")
        game.wait_entries("the tablet menu after the shop", TABLET_MENU)
        game.choose("Shut down the tablet")
        game.wait_narration("the daily menu", day_line(1))

        # The new stock: the starting supplies and one package of each.
        game.choose("Check your inventory")
        game.wait_narration("the inventory", "You have the following items in your inventory:")
        stock = ["Lemons: 24", "Bags of sugar: 6 (about 18 cups worth)", "Disposable cups: 30",
                 "Blank poster board: 6", "Go back"]
        game.wait_entries("the new stock", stock)
        game.choose("Disposable cups: 30")
        game.wait_narration("what cups are for", "You need these to serve lemonade. Drinks are often served in cups.")
        game.wait_entries("the explanation", ["Go back"])
        key("Escape")
        game.wait_entries("the inventory again", stock)
        game.wait_narration("the inventory again", "You have the following items in your inventory:")
        key("Escape")
        game.wait_narration("the daily menu after the inventory", day_line(1))
        game.wait_entries("the daily menu after the inventory", DAILY_MENU)
        self.finish(game)

    def test_sell_end_days_until_game_over(self):
        game = self.start(speech=False)
        name = "Lou"
        # The shortest goal there is; a day of selling cannot reach it.
        self.first_day(game, name, "Set a custom goal.", custom=("100", "15"))
        goal = "Goal: $100.00 in 15 days"
        wait_for("the custom goal in the status bar",
                 lambda: game.status().name == f"{name}  |  Day 1  |  Cash: $25.00  |  {goal}")

        # Sell once: place, recipe, price, confirmation.
        game.choose("Sell lemonade")
        game.wait_entries("the place menu", PLACES)
        game.wait_narration("the place menu", "You have 12 lemons, 15 cups worth of sugar and 20 disposable cups.\n"
                            "You have unlimited water and ice thanks to the holding tank and built-in ice machine!\n"
                            "Where in town do you wish to do business today?")
        game.choose("The park")
        game.wait_narration("the chosen place", "You chose to sell lemonade the park.")
        game.answer_text("How many lemons will you use per gallon of lemonade? "
                         "(enter a whole number from 1 to 12)", "4", more=True)
        game.answer_text("How many cups of sugar will you use per gallon of lemonade? "
                         "(enter a whole number from 1 to 15)", "3", more=True)
        game.answer_text("How much will you charge per glass? (enter an amount from 0.05 to 2.00)", "0.25", more=True)
        game.answer_yes_no("Are you sure you want to sell lemonade at $0.25 a glass?", "Yes", more=True)
        game.read_notice(f"Ok {name}, it's time to sell some lemonade!")

        # The day's account (detailed narration is on at every start), a blank line, the report.
        text = wait_for("the day's result", lambda: game.entries() == ["Continue"] and game.menu_focused()
                        and text_of(game.narration()))
        lines = text.split("\n")
        self.assertIn("", lines, text)
        story, report = lines[:lines.index("")], lines[lines.index("") + 1:]
        heading = "Sales report for Monday, the 1st day of your business enterprise."
        if story == [RAINED_OUT]:
            self.assertEqual(report[0], heading, text)
            self.assertRegex(report[1], r"^Today's weather was (stormy|cloudy)\.$")
            self.assertEqual(len(report), 2, text)
            sold = 0
        else:
            self.assertEqual(story[0], f"Ok {name}, it's time to sell some lemonade!", text)
            self.assertIn(story[-1], STOP_SELLING, text)
            self.assertIn("You prepare a gallon of lemonade using water, ice, 4 lemons and 3 cups of sugar.", story)
            sold = sum(1 for line in story if line.startswith("You sell a glass of lemonade to ")
                       or line == "You earned an additional $0.25!")
            self.assertEqual(report[0], heading, text)
            self.assertRegex(report[1], r"^Today's weather was (cloudy|sunny|hot)\.$")
            self.assertRegex(report[2], r"^Today, there were \d+ potential customers at your selected location, "
                                        r"The park\.$")
            for line in ["Advertising might help bring in more customers.", f"You earned {cash(sold * 0.25)} today.",
                         f"You sold {sold} glasses of lemonade today!"]:
                self.assertIn(line, report, text)
            self.assertRegex(report[-1], r"^You lost \$\d+\.\d\d in lost product and potential sales today\.$")
        earned = sold * 0.25
        status = f"{name}  |  Day 1  |  Cash: {cash(25.0 + earned)}  |  {goal}"
        wait_for("the takings in the status bar", lambda: game.status().name == status)
        # No way back from the result but "Continue".
        key("Escape")
        self.wait_screen(game, "the result after Escape", (text, ["Continue"], ["Continue"], True))
        game.choose("Continue")
        game.wait_narration("the daily menu after selling", day_line(1))

        # A saved game, which the end of the game removes.
        psave = os.path.join(game.data, "psave")
        game.choose("Use your tablet computer")
        game.choose("Save your progress")
        game.wait_narration("the saved game", "Game saved.")
        self.assertTrue(os.path.exists(psave))
        key("Escape")
        game.wait_entries("the tablet menu after saving", TABLET_MENU)
        game.choose("Shut down the tablet")
        game.wait_narration("the daily menu", day_line(1))

        # End the day until the 15th day begins: the goal is then missed.
        for day in range(1, 15):
            game.choose("End the day")
            if day == 14:
                break
            self.assertEqual(self.next_day_screen(game, 0, []), 0)
            game.choose("Continue")
            game.wait_narration(f"the daily menu of day {day + 1}", day_line(day + 1))

        over = [f"Tough luck, {name}!", "You failed to meet your goal of earning $100.00 in 15 days.",
                "Here's what you did this game:", f"You had {cash(25.0 + earned)} on hand.",
                f"You made {cash(earned)} selling lemonade.", f"You sold {sold} glasses of lemonade."]
        game.wait_narration("the game-over screen", "\n".join(over))
        self.wait_screen(game, "the game-over screen", ("\n".join(over), ["Continue"], ["Continue"], True))
        self.assertEqual(game.status().name, f"{name}  |  Day 15  |  Cash: {cash(25.0 + earned)}  |  {goal}")
        self.assertFalse(os.path.exists(psave), "the finished game is still saved")
        key("Escape")
        self.wait_screen(game, "the game-over screen after Escape", ("\n".join(over), ["Continue"], ["Continue"], True))

        # Continue: the start menu of a new player, with no saved game to continue.
        game.choose("Continue")
        self.wait_screen(game, "the start menu after the game", self.welcome_screen(game))
        wait_for("the new player's status", lambda: game.status().name == STATUS)
        self.finish(game)

    def test_posters_put_out_and_the_next_day(self):
        game = self.start(speech=False)
        self.first_day(game, "Sam", "Earn $200.00 in 30 days.")

        # Poster board for tomorrow.
        game.choose("Use your tablet computer")
        coupon = self.open_shop(game, 25.0, 0.0)
        line, cost = self.add_to_cart(game, SMALL_PACKAGES[3], coupon, 25.0)
        game.wait_entries("the shop menu", SHOP_MENU)
        game.choose("Proceed to checkout")
        game.wait_entries("the shipping menu", SHIPPING)
        game.choose("Next day shipping - $3")
        game.wait_narration("the review", "\n".join(["Review your order:", line, f"Subtotal: {cash(cost)}",
                                                      "Shipping fees: $3.00", f"Total: {cash(cost + 3.0)}"]))
        game.answer_yes_no("Place order?", "Yes", more=True)
        game.read_notice("Thank you, your order Will be here tomorrow.")
        game.wait_entries("the tablet menu after the order", TABLET_MENU)
        game.choose("Shopping")
        game.wait_narration("the order tracking", "You have a delivery of 4 poster board arriving tomorrow.")
        game.wait_entries("the order tracking", ["Go back"])
        key("Escape")
        game.wait_entries("the tablet menu after the tracking", TABLET_MENU)
        game.choose("Shut down the tablet")
        game.wait_narration("the daily menu", day_line(1))

        # The advertising menu says nothing of its own; no posters are out yet.
        game.choose("Manage advertisements")
        game.wait_entries("the advertising menu", ADVERTS_MENU)
        self.assertEqual(text_of(game.narration()), day_line(1))
        game.choose("Check how many advertising posters I have out now")
        game.wait_narration("the poster count", "You have placed 0 posters around the neighborhood.")
        game.wait_entries("the poster count", ["Go back"])
        key("Escape")
        game.wait_entries("the advertising menu again", ADVERTS_MENU)

        # The two starting boards go out; the day ends and the order arrives.
        posters = self.put_out_posters(game, 2, 0, ["Your order of 4 poster board has arrived."])
        game.choose("Continue")
        game.wait_narration("the second day", day_line(2))
        game.choose("Check your inventory")
        game.wait_entries("the delivered boards", ["Lemons: 12", "Bags of sugar: 5 (about 15 cups worth)",
                                                   "Disposable cups: 20", "Blank poster board: 4", "Go back"])
        key("Escape")
        game.wait_narration("the second day again", day_line(2))

        # The bought boards go out too.
        game.choose("Manage advertisements")
        game.wait_entries("the advertising menu", ADVERTS_MENU)
        posters = self.put_out_posters(game, 4, posters, [])
        game.choose("Continue")
        game.wait_narration("the third day", day_line(3))

        game.choose("Manage advertisements")
        game.choose("Check how many advertising posters I have out now")
        game.wait_narration("the poster count", f"You have placed {posters} posters around the neighborhood.\n"
                            f"You think this will help you bring in anywhere from {posters} to {3 * posters} "
                            "additional customers.")
        key("Escape")
        game.wait_entries("the advertising menu again", ADVERTS_MENU)
        # No board left: no question, a screen that says so.
        game.choose("Put out more advertising posters")
        game.wait_narration("no boards", "You do not have any poster boards.")
        game.wait_entries("no boards", ["Go back"])
        self.assertIsNone(game.dialog(), "a question without boards")
        key("Escape")
        game.wait_entries("the advertising menu after no boards", ADVERTS_MENU)
        key("Escape")
        game.wait_narration("the daily menu", day_line(3))
        game.wait_entries("the daily menu", DAILY_MENU)
        self.finish(game)


def cash(amount):
    """Dollars with two decimals, as the game writes money."""
    return f"${amount:.2f}"


def ordinal(n):
    suffix = "th" if 11 <= n % 100 <= 13 else {1: "st", 2: "nd", 3: "rd"}.get(n % 10, "th")
    return f"{n}{suffix}"


def day_line(day):
    """The daily menu's narration on a day of a new game."""
    return (f"This is the {ordinal(day)} day since you began your business. "
            f"Today is {DAY_NAMES[(day - 1) % 7]}.")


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

#!/usr/bin/python3
"""End-to-end test with the screen reader itself: Orca reads every narration.

Usage: orca_e2e.py PATH/TO/rozezazo

Runs under an X server with a D-Bus session of its own (ctest starts it
through xvfb-run and dbus-run-session).  It starts openbox as the window
manager and Orca as a blind player runs it, with a settings folder and a debug
log of its own.  Orca writes every utterance to its log as SPEECH OUTPUT: '...'
and every cut as "Interrupting presentation"; it buffers the log, so the log is
judged after Orca has exited.

The run stands apart from the machine's own screen reader and speech
(orca_alone.py): Orca speaks through a silent speech server of the test's own,
never through a speech-dispatcher, and a player's Orca running elsewhere is
neither seen nor ended.  Every program the run starts, the accessibility bus
of its D-Bus session included, keeps its home, cache, settings and runtime
files in a temporary folder of the run's own, which goes with it; openbox, Orca
and the game are ended by their process ids.

The real game is driven with real key presses (xdotool); the time of each
press is marked, and what the game shows is read through AT-SPI before the
next press.  For every new narration (start-up, credits, back to the start
menu, options, options after the toggle notice, the speech settings) Orca must
speak the whole narration and then the selected entry, and must not cut the
narration off within a second; every dialog's prompt (the notice, the music
volume question, the voice list, the quit question) must be spoken and not
cut off; Shift+Tab into the narration box and Down must read its second line.
A question with a field or a list (the text and number questions, the voice
list) must be announced as the game's name and "dialog", never as a "frame".

A second run plays a day: the name question, the story with the difficulty
menu, the goal menu, the end of the setup, the daily menu's day line, the
tablet and its bank statement, the place menu, the line narrated as the lemons
question opens (the line, then the prompt, neither cut off), the questions and
the notice of a sale, and the day's result (its first and last lines; the
account of a dry day is long, of a rained-out day short).

Two runs at once would compete for the processor whose delays the judgements
measure, so runs of this test on one machine take turns through a lock file.
ORCA_E2E_LOG=path keeps a copy of Orca's log.
"""
import atexit
import datetime
import fcntl
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

import pyatspi
from gi.repository import Gio, GLib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from game_e2e import descendants, find, has_state, text_of, wait_for  # noqa: E402
import orca_alone  # noqa: E402

WELCOME = ("Welcome! Use the up and down arrow keys to browse the menu below, "
           "and press Enter to choose an option.")
START_MENU = ["Start a new game", "Help", "View credits", "Options", "Quit"]
DIFFICULTIES = ["Easy", "Challenging", "Difficult"]
EASY_GOALS = ["Earn $200.00 in 30 days.", "Earn $400.00 in 60 days.", "Earn $600.00 in 90 days.",
              "Set a custom goal."]
DAILY_MENU = ["Use your tablet computer", "Check your inventory", "Manage advertisements", "Sell lemonade",
              "End the day", "Options", "Help", "Quit the game"]
TABLET_MENU = ["Weather", "Shopping", "Banking", "Local events", "Save your progress", "Shut down the tablet"]
PLACES = ["The park", "The town square", "The school", "Near the mall"]
NAME = "Pat"

# A narration must go uncut for this long after Orca began to speak it.
UNCUT = 1.0
# After a screen is in place: how long to look in Orca's log for the
# narration before going on, and how long to leave Orca after it spoke.
HEARD_WAIT = 6.0
QUIET = UNCUT + 0.5
# Without the log to go by (Orca had not written it out yet), the time given
# to Orca from the screen's arrival.
FALLBACK_SETTLE = 3.0
# Orca's log: one entry per line, continued on lines indented by 18 blanks.
ENTRY = re.compile(r"^(\d\d):(\d\d):(\d\d\.\d{6}) - (.*)$")
CONTINUED = " " * 18
# SPEECH OUTPUT: 'the text'{voice}, or with [{voice}], None, " voice=name" before it.
UTTERANCE = re.compile(r"^SPEECH OUTPUT: '(.*)'(?: voice=\w+)? ?(?:\{.*\}|\[.*\]|None)$", re.S)
# The events Orca listens to once it is ready to present this game.
ORCA_EVENTS = {"Object:StateChanged:Showing", "Object:StateChanged:Focused",
               "Object:ActiveDescendantChanged:", "Window:Activate:"}

BINARY = None


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def clock():
    """Seconds since midnight, as Orca's log stamps its entries."""
    now = datetime.datetime.now()
    return now.hour * 3600 + now.minute * 60 + now.second + now.microsecond / 1e6


class OrcaLog:
    """Orca's debug log read back: (time, text) of each utterance and each cut."""

    def __init__(self, path):
        self.path = path

    def entries(self):
        entries = []
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return entries
        for line in lines:
            match = ENTRY.match(line)
            if match:
                h, m, s, text = match.groups()
                entries.append([int(h) * 3600 + int(m) * 60 + float(s), text])
            elif line.startswith(CONTINUED) and entries:
                entries[-1][1] += "\n" + line[len(CONTINUED):]
        return entries

    def speech(self):
        """(time, 'spoken text') for every utterance, and (time, None) for every cut."""
        said = []
        for when, text in self.entries():
            utterance = UTTERANCE.match(text)
            if utterance:
                said.append((when, utterance.group(1)))
            elif text == "DEFAULT: Interrupting presentation":
                said.append((when, None))
        return said


def registered_events():
    """The events that screen readers listen to, as the accessibility registry lists them."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                              GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None)
    bus = Gio.DBusConnection.new_for_address_sync(
        reply.unpack()[0],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    try:
        reply = bus.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                              "GetRegisteredEvents", None, None, Gio.DBusCallFlags.NONE, 5000, None)
        return {event for _, event in reply.unpack()[0]}
    finally:
        bus.close_sync(None)


def window_manager_running():
    from Xlib import display
    d = display.Display()
    try:
        return d.screen().root.get_full_property(d.intern_atom("_NET_SUPPORTING_WM_CHECK"), 0) is not None
    finally:
        d.close()


class Step:
    """One key press (or the start) and what Orca must say after it, in this order:
    the narration (whole, or a list of its lines each spoken), a dialog's prompt,
    the list's selected entry; or a line of the narration box read alone.  Besides,
    the window that opened as it announces itself, and what must not be said."""

    def __init__(self, what, pressed, narration=None, entry=None, prompt=None, line=None, window=None,
                 unsaid=()):
        self.what = what
        self.pressed = pressed
        self.narration = narration  # spoken whole (or line by line), uncut, before the rest
        self.entry = entry          # the list's selected entry
        self.prompt = prompt        # a dialog's prompt, spoken uncut
        self.line = line            # a line of the narration box read alone
        self.window = window        # in what is said: the new window's name and role
        self.unsaid = unsaid        # in nothing that is said

    def parts(self):
        """The narration as it must be heard: whole, or the lines listed."""
        return [self.narration] if isinstance(self.narration, str) else list(self.narration or [])

    def texts(self):
        """What must be spoken, in order, before the entry."""
        return self.parts() + [text for text in (self.prompt, self.line) if text is not None]


class Session:
    """openbox, Orca and one run of a fresh copy of the game; torn down in reverse."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="rozezazo orca ")
        self.log = OrcaLog(os.path.join(self.folder, "orca.log"))
        self.steps = []
        self.presses = []  # the time of every key press
        self.openbox = self.orca = self.game = self.game_out = None
        self.speech_engine = False
        self.app = self.frame = None

    # --- start-up -------------------------------------------------------
    def start_openbox(self):
        self.openbox = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("openbox to manage the screen", window_manager_running)

    def start_orca(self):
        prefs = os.path.join(self.folder, "orca prefs")
        os.makedirs(prefs)
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            json.dump(orca_alone.settings(), f)
        env = dict(os.environ, GSETTINGS_BACKEND="memory")
        self.orca = subprocess.Popen([sys.executable, orca_alone.__file__, prefs, self.log.path],
                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def listening():
            if self.orca.poll() is not None:
                raise SystemExit(f"Orca ended with {self.orca.returncode} while starting")
            return ORCA_EVENTS <= registered_events()
        wait_for("Orca to listen to the accessibility events", listening, timeout=60)

    def start_game(self):
        source_dir = os.path.dirname(os.path.abspath(BINARY))
        game_dir = os.path.join(self.folder, "game")
        os.makedirs(game_dir)
        binary = os.path.join(game_dir, "rozezazo")
        shutil.copy2(BINARY, binary)
        # The audio module brings the speech engine, and with it the voice list.
        self.speech_engine = os.path.isfile(os.path.join(source_dir, "librozezazo_audio.so"))
        for name in ("librozezazo_audio.so", "sfx.zip"):
            if os.path.isfile(os.path.join(source_dir, name)):
                shutil.copy2(os.path.join(source_dir, name), game_dir)
        data = os.path.join(game_dir, "data")
        if os.path.isdir(os.path.join(source_dir, "data")):
            shutil.copytree(os.path.join(source_dir, "data"), data,
                            ignore=shutil.ignore_patterns("psave", "dsave", "*.tmp"))
        else:
            os.makedirs(data)
        # The game's own voice off: the player hears Orca only.
        with open(os.path.join(data, "dsave"), "w") as f:
            json.dump({"music_volume": 0.5, "speech_enabled": False, "speech_rate": 175,
                       "speech_volume": 1.0, "speech_voice": 0}, f)
        self.game_out = tempfile.TemporaryFile("w+")
        self.mark("start-up")
        self.game = subprocess.Popen([binary], cwd=self.folder, stdout=self.game_out, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        self.app = wait_for("the game on the accessibility bus", self._find_app)
        self.frame = wait_for("the game's frame", lambda: find(self.app, pyatspi.ROLE_FRAME))

    def _find_app(self):
        if self.game.poll() is not None:
            raise SystemExit(f"the game ended with {self.game.returncode}")
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.game.pid:
                return app
        return None

    # --- driving and reading the game ---------------------------------
    def mark(self, what):
        self.pressed = clock()
        self.pressed_what = what
        self.awaited = None  # what the press led to, for the report
        self.presses.append(self.pressed)

    def press(self, *keys):
        """Presses the keys one by one; the step begins with the last of them."""
        for i, key in enumerate(keys):
            if i:
                time.sleep(0.12)
            self.mark(" ".join(keys))
            run("xdotool", "key", key)

    def fresh(self):
        self.app.clear_cache()
        return self.frame

    def narration(self):
        return text_of(find(self.fresh(), pyatspi.ROLE_TEXT, "Story and status"))

    def menu(self):
        return find(self.fresh(), pyatspi.ROLE_TABLE, "Menu")

    def screen(self):
        """(entries, selected entries, list focused, main window active)."""
        menu = self.menu()
        cells = [c for c in menu if c.getRole() == pyatspi.ROLE_TABLE_CELL]
        return ([c.name for c in cells], [c.name for c in cells if has_state(c, pyatspi.STATE_SELECTED)],
                has_state(menu, pyatspi.STATE_FOCUSED), has_state(self.frame, pyatspi.STATE_ACTIVE))

    def dialog(self):
        """The active window of the game other than its main window."""
        self.app.clear_cache()
        for window in self.app:
            if window is not None and window != self.frame and has_state(window, pyatspi.STATE_ACTIVE):
                return window
        return None

    def await_menu(self, what, narration_test, entries, heard=None):
        """Waits for a screen: its narration in the box, its entries with the first selected
        and focused, the main window active; returns the narration.  Then gives Orca the
        time to speak it (or the text heard, the last part of a long one)."""
        def shown():
            seen, selected, focused, active = self.screen()
            text = self.narration()
            return seen == entries and selected == entries[:1] and focused and active \
                and narration_test(text) and text
        narration = wait_for(what, shown)
        self.awaited = what
        self.settle(heard or narration)
        return narration

    def await_dialog(self, what, prompt):
        self.awaited = what
        dialog = wait_for(what, self.dialog)
        wait_for(f"the prompt '{prompt}' in {what}",
                 lambda: any(n.name == prompt for n in descendants(self.dialog() or dialog)
                             if n.getRole() == pyatspi.ROLE_LABEL))
        self.settle(prompt)

    def settle(self, heard):
        """Gives Orca the time to speak: until the text is in its log and a quiet second
        has passed after it, or else a fixed time."""
        arrived = time.monotonic()
        while time.monotonic() - arrived < HEARD_WAIT:
            spoken = [when for when, text in self.log.speech()
                      if text is not None and when >= self.pressed and heard in text]
            if spoken:
                # Orca's clock and ours are the same clock.
                time.sleep(max(0.0, spoken[0] + QUIET - clock()))
                return
            time.sleep(0.1)
        time.sleep(max(0.0, FALLBACK_SETTLE - (time.monotonic() - arrived)))

    def answer(self, text):
        """Types the answer over what the dialog's text field holds, then presses Enter."""
        def field():
            dialog = self.dialog()
            found = dialog is not None and find(dialog, pyatspi.ROLE_TEXT)
            return found if found and has_state(found, pyatspi.STATE_FOCUSED) else None
        wait_for("the focused text field", field)
        self.press("ctrl+a", "BackSpace")
        self.mark(f"typing {text!r}")
        run("xdotool", "type", "--delay", "40", text)
        wait_for(f"{text!r} in the field", lambda: text_of(field()) == text)
        self.press("Return")

    def expect(self, **what):
        told = self.pressed_what + (f", then {self.awaited}" if self.awaited else "")
        self.steps.append(Step(told, self.pressed, **what))

    def question_box(self):
        """What the step that opens a question with a field or a list must and must
        not say: its window is a dialog with the game's name, not a second frame."""
        return dict(window=f"{self.frame.name} dialog", unsaid=(f"{self.frame.name} frame",))

    def speech_dispatcher_traces(self):
        """What a speech-dispatcher started for this run leaves: its socket
        folder and its logs."""
        return [path for path in (os.path.join(os.environ["XDG_RUNTIME_DIR"], "speech-dispatcher"),
                                  os.path.join(os.environ["XDG_CACHE_HOME"], "speech-dispatcher"))
                if os.path.exists(path)]

    # --- shutting down --------------------------------------------------
    def stop_orca(self):
        """Ends Orca so that it writes out its log; returns its log."""
        if self.orca is not None and self.orca.poll() is None:
            for sig, patience in ((signal.SIGINT, 20), (signal.SIGTERM, 10), (signal.SIGKILL, 10)):
                self.orca.send_signal(sig)
                try:
                    self.orca.wait(timeout=patience)
                    break
                except subprocess.TimeoutExpired:
                    continue
        keep = os.environ.get("ORCA_E2E_LOG")  # a copy of the log for a closer look
        if keep and os.path.isfile(self.log.path):
            shutil.copyfile(self.log.path, keep)
        return self.log

    def close(self):
        for proc in (self.game, self.orca, self.openbox):
            if proc is not None and proc.poll() is None:
                proc.kill()
                proc.wait()
        if self.game_out is not None:
            self.game_out.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def keep_files_apart():
    """Gives this run and every program it starts a home, settings, caches and
    a runtime folder of their own, in a temporary folder that is removed at the
    end.  The D-Bus session starts its accessibility bus on first use, with the
    session's environment: that is set too."""
    folder = tempfile.mkdtemp(prefix="rozezazo orca home ")
    home = os.path.join(folder, "home")
    env = {"HOME": home, "XDG_RUNTIME_DIR": os.path.join(folder, "runtime"),
           "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_CACHE_HOME": os.path.join(home, ".cache"),
           "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
           "XDG_STATE_HOME": os.path.join(home, ".local", "state")}
    os.makedirs(home)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    os.environ.update(env)
    atexit.register(shutil.rmtree, folder, True)
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "UpdateActivationEnvironment", GLib.Variant("(a{ss})", (env,)), None,
                      Gio.DBusCallFlags.NONE, 5000, None)


def wait_for_lock(path, timeout=900):
    lock = open(path, "w")
    deadline = time.monotonic() + timeout
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return lock
        except BlockingIOError:
            if time.monotonic() > deadline:
                raise AssertionError(f"another Orca test held {path} for {timeout} s")
            time.sleep(1)


class OrcaReadsTheGame(unittest.TestCase):
    def setUp(self):
        warnings.filterwarnings("ignore", category=DeprecationWarning)
        for tool in ("orca", "openbox", "xdotool"):
            self.assertIsNotNone(shutil.which(tool), f"{tool} is not installed (script/packages.txt)")
        lock = wait_for_lock(os.path.join(tempfile.gettempdir(), "rozezazo-orca-e2e.lock"))
        self.addCleanup(lock.close)

    def test_every_narration_and_prompt_is_heard_whole(self):
        s = Session()
        self.addCleanup(s.close)
        s.start_openbox()
        s.start_orca()
        s.start_game()
        title = s.frame.name
        asked = s.question_box()

        welcome = s.await_menu("the start menu", lambda t: t == title + "\n\n" + WELCOME, START_MENU)
        s.expect(narration=welcome, entry="Start a new game")

        s.press("Down", "Down", "Return")
        credits = s.await_menu("the credits", lambda t: t.startswith("Game Credits:\n"), ["Go back"])
        s.expect(narration=credits, entry="Go back")

        # Into the narration box and one line down: the second line alone.
        s.press("shift+Tab")
        wait_for("the narration box focused",
                 lambda: has_state(find(s.fresh(), pyatspi.ROLE_TEXT, "Story and status"), pyatspi.STATE_FOCUSED))
        s.settle(credits.split("\n")[0])
        s.press("Down")
        s.settle(credits.split("\n")[1])
        s.expect(line=credits.split("\n")[1])
        s.press("Tab")
        wait_for("the list focused again", lambda: s.screen()[2])
        s.settle("Go back")

        s.press("Escape")
        back = s.await_menu("the start menu after Escape", lambda t: t == welcome, START_MENU)
        s.expect(narration=back, entry="Start a new game")

        s.press("Down", "Down", "Down", "Return")
        # The third entry opens the speech settings, or says that there is no speech engine.
        options = wait_for("the options' entries", lambda: s.screen()[0][:2] == ["Adjust music volume",
                                                                                 "Toggle detailed sales narration"]
                           and s.screen()[0])
        narration = s.await_menu("the options", lambda t: t == "Detailed sales narration is currently on.",
                                 options)
        s.expect(narration=narration, entry="Adjust music volume")

        s.press("Down", "Return")
        s.await_dialog("the toggle notice", "Detailed sales narration is now off.")
        s.expect(prompt="Detailed sales narration is now off.")

        s.press("Return")
        narration = s.await_menu("the options after the toggle",
                                 lambda t: t == "Detailed sales narration is currently off.", options)
        s.expect(narration=narration, entry="Adjust music volume")

        s.press("Return")
        s.await_dialog("the music volume question", "Music volume, 0 to 100 percent:")
        s.expect(prompt="Music volume, 0 to 100 percent:", **asked)

        s.press("Escape")
        narration = s.await_menu("the options after the question",
                                 lambda t: t == "Detailed sales narration is currently off.", options)
        s.expect(narration=narration, entry="Adjust music volume")

        if s.speech_engine:
            self.assertEqual(options[2], "Speech settings")
            speech = ["Adjust speaking rate", "Adjust speaking volume", "Change voice", "Turn speech on", "Go back"]
            s.press("Down", "Down", "Return")
            narration = s.await_menu("the speech settings", lambda t: t == "Speech settings.", speech)
            s.expect(narration=narration, entry="Adjust speaking rate")

            s.press("Down", "Down", "Return")
            s.await_dialog("the voice list", "Choose a voice:")
            s.expect(prompt="Choose a voice:", **asked)

            s.press("Escape")
            narration = s.await_menu("the speech settings after the voice list",
                                     lambda t: t == "Speech settings.", speech)
            s.expect(narration=narration, entry="Adjust speaking rate")
            s.press("Escape")
            s.await_menu("the options again", lambda t: t.startswith("Detailed sales"), options)

        s.press("Escape")
        s.await_menu("the start menu again", lambda t: t == welcome, START_MENU)

        s.press("End", "Return")
        s.await_dialog("the quit question", "Are you sure you want to quit?")
        s.expect(prompt="Are you sure you want to quit?")

        s.press("Escape")
        narration = s.await_menu("the start menu after No", lambda t: t == welcome, START_MENU)
        s.expect(narration=narration, entry="Start a new game")

        s.press("End", "Return")
        wait_for("the quit question", s.dialog)
        s.press("Return")
        self.finish(s, "Quit, Yes")

    def test_game_screens_are_heard_whole(self):
        s = Session()
        self.addCleanup(s.close)
        s.start_openbox()
        s.start_orca()
        s.start_game()
        asked = s.question_box()
        s.await_menu("the start menu", lambda t: t.endswith(WELCOME), START_MENU)

        # The name question, then the story and the difficulty menu.
        s.press("Return")
        s.await_dialog("the name question", "What is your name?")
        s.expect(prompt="What is your name?", **asked)
        s.answer(NAME)
        intro = s.await_menu("the difficulty menu", lambda t: t.endswith("\nSelect the difficulty level."),
                             DIFFICULTIES)
        self.assertEqual(len(intro.split("\n")), 10, intro)
        s.expect(narration=intro, entry="Easy")

        s.press("Return")
        narration = s.await_menu("the goal menu", lambda t: t == "Select your goal.", EASY_GOALS)
        s.expect(narration=narration, entry=EASY_GOALS[0])

        s.press("Return")
        narration = s.await_menu("the end of the setup", lambda t: t.endswith(f"Good luck, {NAME}!"), ["Continue"])
        s.expect(narration=narration, entry="Continue")

        s.press("Return")
        day = s.await_menu("the daily menu", lambda t: re.fullmatch(
            r"This is the 1st day since you began your business\. Today is \w+day\.", t), DAILY_MENU)
        s.expect(narration=day, entry=DAILY_MENU[0])

        s.press("Return")
        narration = s.await_menu("the tablet", lambda t: t == f"You activate your tablet computer, {NAME}.",
                                 TABLET_MENU)
        s.expect(narration=narration, entry=TABLET_MENU[0])

        s.press("Down", "Down", "Return")
        bank = s.await_menu("the bank statement", lambda t: t.startswith("You currently have $25.00 cash"),
                            ["Go back"])
        self.assertEqual(len(bank.split("\n")), 4, bank)
        s.expect(narration=bank, entry="Go back")

        s.press("Escape")
        s.await_menu("the tablet after the bank", lambda t: t.startswith("You activate"), TABLET_MENU)
        s.press("End", "Return")
        s.await_menu("the daily menu after the tablet", lambda t: t == day, DAILY_MENU)

        s.press("Down", "Down", "Down", "Return")
        narration = s.await_menu("the place menu", lambda t: t.startswith("You have 12 lemons"), PLACES)
        s.expect(narration=narration, entry=PLACES[0])

        # A line narrated as a question opens: the line, then the prompt.
        s.press("Return")
        lemons = "How many lemons will you use per gallon of lemonade? (enter a whole number from 1 to 12)"
        s.await_dialog("the lemons question", lemons)
        s.expect(narration="You chose to sell lemonade the park.", prompt=lemons, **asked)
        s.answer("4")
        sugar = "How many cups of sugar will you use per gallon of lemonade? (enter a whole number from 1 to 15)"
        s.await_dialog("the sugar question", sugar)
        s.expect(prompt=sugar, **asked)
        s.answer("3")
        price = "How much will you charge per glass? (enter an amount from 0.05 to 2.00)"
        s.await_dialog("the price question", price)
        s.expect(prompt=price, **asked)
        s.answer("0.25")
        confirm = "Are you sure you want to sell lemonade at $0.25 a glass?"
        s.await_dialog("the confirmation", confirm)
        s.expect(prompt=confirm)
        s.press("Return")
        notice = f"Ok {NAME}, it's time to sell some lemonade!"
        s.await_dialog("the notice", notice)
        s.expect(prompt=notice)

        # The day's result: with detailed narration on, the account of the
        # day, a blank line and the report (a rained-out day's is short).
        s.press("Return")
        result = wait_for("the day's result", lambda: s.screen()[0] == ["Continue"] and "Sales report for " in (
            s.narration()) and s.narration())
        lines = result.split("\n")
        weekday = re.search(r"Today is (\w+)\.", day).group(1)
        self.assertIn(f"Sales report for {weekday}, the 1st day of your business enterprise.", lines, result)
        s.await_menu("the day's result", lambda t: t == result, ["Continue"], heard=lines[-1])
        s.expect(narration=[lines[0], lines[-1]], entry="Continue")

        s.press("Return")
        s.await_menu("the daily menu after selling", lambda t: t == day, DAILY_MENU)

        s.press("End", "Return")
        quit_game = ("Quit and return to the desktop? "
                     "(your progress will not be saved unless you saved it already)")
        s.await_dialog("the quit question", quit_game)
        s.press("Return")
        self.finish(s, "Quit the game, Yes")

    def finish(self, s, quit_with):
        """Once the quit question has been answered Yes: the game ends, then Orca,
        whose log must show it stood apart and must hold every step."""
        try:
            s.game.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.fail(f"the game did not end after {quit_with}")
        s.mark("end")

        log = s.stop_orca()
        self.assert_apart(s, log)
        self.judge(s.steps, log.speech(), s.presses)

    def assert_apart(self, s, log):
        """Orca spoke through the test's silent speech server; no speech-dispatcher was started."""
        self.assertIn(f"SPEECH: Using speech server factory: {orca_alone.FACTORY}",
                      [text for _, text in log.entries()])
        self.assertEqual(s.speech_dispatcher_traces(), [])

    def judge(self, steps, said, presses):
        """Checks each step against what Orca said between its key press and the next."""
        for step in steps:
            until = min([p for p in presses if p > step.pressed], default=float("inf"))
            heard = [(when, text) for when, text in said if step.pressed <= when < until]
            told = "\n".join(f"  +{when - step.pressed:6.3f}s " + (repr(text) if text is not None else "(cut)")
                             for when, text in heard)
            with self.subTest(step=step.what):
                if step.window is not None:
                    self.assertTrue([text for _, text in heard if text is not None and step.window in text],
                                    f"after {step.what!r} Orca did not say {step.window!r}:\n{told}")
                for text in step.unsaid:
                    self.assertFalse([said_text for _, said_text in heard
                                      if said_text is not None and text in said_text],
                                     f"after {step.what!r} Orca said {text!r}:\n{told}")
                # From the end backwards: the entry, then each text the last time
                # it was said before what follows it.  Orca may still be reading
                # an entry passed on the way, whose label can read like the
                # narration: the narration is what it says last before the entry.
                texts = step.texts()
                later = until
                if step.entry is not None:
                    entries = [when for when, text in heard
                               if text is not None and text.rstrip(".") == step.entry.rstrip(".")]
                    self.assertTrue(entries, f"after {step.what!r} Orca did not say the entry {step.entry!r}:\n{told}")
                    later = entries[-1]
                times = []
                for i, text in reversed(list(enumerate(texts))):
                    # Lines of one narration may be said in one utterance.
                    same = i + 1 < len(step.parts())
                    spoken = [when for when, said_text in heard if said_text is not None and text in said_text
                              and (when <= later if same else when < later)]
                    follows = repr(texts[i + 1]) if i + 1 < len(texts) else repr(step.entry) if step.entry else ""
                    self.assertTrue(spoken, f"after {step.what!r} Orca did not say {text!r}"
                                            + (f" before {follows}" if follows else "") + f"; it said:\n{told}")
                    later = spoken[-1]
                    times.insert(0, later)
                began, last = times[0], times[-1]
                self.assertGreaterEqual(until - last, UNCUT,
                                        f"after {step.what!r} the next key came too soon to judge:\n{told}")
                cuts = [when for when, text in heard if text is None and began < when <= last + UNCUT]
                self.assertFalse(cuts, f"after {step.what!r} Orca cut {texts[0]!r} off after "
                                       f"{(cuts[0] - began) * 1000 if cuts else 0:.0f} ms:\n{told}")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BINARY = os.path.abspath(sys.argv.pop(1))
    if not os.environ.get("DISPLAY"):
        sys.exit("needs an X display (run under xvfb-run -a)")
    keep_files_apart()
    unittest.main(verbosity=2)

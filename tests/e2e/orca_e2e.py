#!/usr/bin/python3
"""End-to-end test with the screen reader itself: Orca reads every narration.

Usage: orca_e2e.py PATH/TO/rozezazo

Runs under an X server with a D-Bus session of its own (ctest starts it
through xvfb-run and dbus-run-session).  It starts openbox as the window
manager and Orca as a blind player runs it, with a settings folder and a debug
log of its own.  No speech server is needed: Orca writes every utterance to
its log as SPEECH OUTPUT: '...' and every cut as "Interrupting presentation".
Orca buffers the log, so it is judged after Orca has exited.

The real game is driven with real key presses (xdotool); the time of each
press is marked, and what the game shows is read through AT-SPI before the
next press.  For every new narration (start-up, credits, back to the start
menu, options, options after the toggle notice, the speech settings) Orca must
speak the whole narration and then the selected entry, and must not cut the
narration off within a second; every dialog's prompt (the notice, the music
volume question, the voice list, the quit question) must be spoken and not
cut off; Shift+Tab into the narration box and Down must read its second line.

Orca --replace ends every other Orca of this user, so runs of this test on one
machine take turns through a lock file.  ORCA_E2E_LOG=path keeps a copy of
Orca's log.
"""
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

WELCOME = ("Welcome! Use the up and down arrow keys to browse the menu below, "
           "and press Enter to choose an option.")
START_MENU = ["Start a new game", "Help", "View credits", "Options", "Quit"]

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
    """One key press (or the start) and what Orca must say after it."""

    def __init__(self, what, pressed, narration=None, entry=None, prompt=None, line=None):
        self.what = what
        self.pressed = pressed
        self.narration = narration  # spoken whole, uncut, before the entry
        self.entry = entry          # the list's selected entry
        self.prompt = prompt        # a dialog's prompt, spoken uncut
        self.line = line            # a line of the narration box read alone


class Session:
    """openbox, Orca and one run of a fresh copy of the game; torn down in reverse."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="rozezazo orca ")
        self.log = OrcaLog(os.path.join(self.folder, "orca.log"))
        self.steps = []
        self.presses = []  # the time of every key press
        self.openbox = self.orca = self.game = self.game_out = None
        self.app = self.frame = None

    # --- start-up -------------------------------------------------------
    def start_openbox(self):
        self.openbox = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("openbox to manage the screen", window_manager_running)

    def start_orca(self):
        prefs = os.path.join(self.folder, "orca prefs")
        os.makedirs(prefs)
        env = dict(os.environ, GSETTINGS_BACKEND="memory")
        self.orca = subprocess.Popen(["orca", "--replace", "-u", prefs, "--debug-file", self.log.path],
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
        if os.path.isfile(os.path.join(source_dir, "sfx.zip")):
            shutil.copy2(os.path.join(source_dir, "sfx.zip"), game_dir)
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

    def await_menu(self, what, narration_test, entries):
        """Waits for a screen: its narration in the box, its entries with the first selected
        and focused, the main window active; returns the narration."""
        def shown():
            seen, selected, focused, active = self.screen()
            text = self.narration()
            return seen == entries and selected == entries[:1] and focused and active \
                and narration_test(text) and text
        narration = wait_for(what, shown)
        self.settle(narration)
        return narration

    def await_dialog(self, what, prompt):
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

    def expect(self, **what):
        self.steps.append(Step(self.pressed_what, self.pressed, **what))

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
        # Without a speech engine the third entry says so.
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
        s.expect(prompt="Music volume, 0 to 100 percent:")

        s.press("Escape")
        narration = s.await_menu("the options after the question",
                                 lambda t: t == "Detailed sales narration is currently off.", options)
        s.expect(narration=narration, entry="Adjust music volume")

        if options[2] == "Speech settings":
            speech = ["Adjust speaking rate", "Adjust speaking volume", "Change voice", "Turn speech on", "Go back"]
            s.press("Down", "Down", "Return")
            narration = s.await_menu("the speech settings", lambda t: t == "Speech settings.", speech)
            s.expect(narration=narration, entry="Adjust speaking rate")

            s.press("Down", "Down", "Return")
            s.await_dialog("the voice list", "Choose a voice:")
            s.expect(prompt="Choose a voice:")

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
        try:
            s.game.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.fail("the game did not end after Quit, Yes")
        s.mark("end")

        self.judge(s.steps, s.stop_orca().speech(), s.presses)

    def judge(self, steps, said, presses):
        """Checks each step against what Orca said between its key press and the next."""
        for step in steps:
            until = min([p for p in presses if p > step.pressed], default=float("inf"))
            heard = [(when, text) for when, text in said if step.pressed <= when < until]
            told = "\n".join(f"  +{when - step.pressed:6.3f}s " + (repr(text) if text is not None else "(cut)")
                             for when, text in heard)
            with self.subTest(step=step.what):
                whole = step.narration or step.prompt or step.line
                spoken = [when for when, text in heard if text is not None and whole in text]
                self.assertTrue(spoken, f"after {step.what!r} Orca did not say {whole!r}; it said:\n{told}")
                if step.entry is not None:
                    # Orca may still be reading an entry passed on the way,
                    # whose label can read like the narration: the narration
                    # is what it says last before the selected entry.
                    entries = [when for when, text in heard if text is not None and text.rstrip(".") == step.entry]
                    spoken = [when for when in spoken if any(e > when for e in entries)]
                    self.assertTrue(spoken, f"after {step.what!r} Orca did not say the entry {step.entry!r} "
                                            f"after {whole!r}:\n{told}")
                began = spoken[-1]
                self.assertGreaterEqual(until - began, UNCUT,
                                        f"after {step.what!r} the next key came too soon to judge:\n{told}")
                cuts = [when for when, text in heard if text is None and began < when <= began + UNCUT]
                self.assertFalse(cuts, f"after {step.what!r} Orca cut {whole!r} off after "
                                       f"{(cuts[0] - began) * 1000 if cuts else 0:.0f} ms:\n{told}")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BINARY = os.path.abspath(sys.argv.pop(1))
    if not os.environ.get("DISPLAY"):
        sys.exit("needs an X display (run under xvfb-run -a)")
    unittest.main(verbosity=2)

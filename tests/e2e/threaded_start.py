#!/usr/bin/python3
"""The game's threaded start-up under ThreadSanitizer, acting at once.

Usage: threaded_start.py PATH/TO/rozezazo PATH/TO/tsan.supp

For the ThreadSanitizer build (ROZEZAZO_TSAN): runs under an X server with a
D-Bus session, like game_e2e.py, whose Game it drives.  Two starts of a fresh
copy, speech on and speech off.  As soon as the start menu can take a key,
End and Enter open the quit question (a dialog: Xlib reads the process's
locale for it) while sound and speech may still be coming up on their
threads; No closes it.  Then the
options must offer "Speech settings", which they do only once espeak-ng has
been set up, so the speech's start really ran; "Go back", and Quit, Yes must
end the game with status 0.

ThreadSanitizer writes its reports into files (the game mutes its standard
streams while espeak-ng speaks), stops the program at the first one, and
takes only the suppressions of the given file.  A run with any report fails
and shows it.
"""
import glob
import os
import shutil
import sys
import tempfile
import unittest
import warnings

import game_e2e
from game_e2e import Game, QUIT_QUESTION, START_MENU, key

OPTIONS_WITH_SPEECH = ["Adjust music volume", "Toggle detailed sales narration", "Speech settings", "Go back"]
SUPPRESSIONS = None


class ThreadedStart(unittest.TestCase):
    def setUp(self):
        warnings.filterwarnings("ignore", category=DeprecationWarning)
        self.logs = tempfile.mkdtemp(prefix="rozezazo-tsan-")
        self.addCleanup(shutil.rmtree, self.logs, True)
        os.environ["TSAN_OPTIONS"] = ":".join([
            f"suppressions={SUPPRESSIONS}",
            f"log_path={self.logs}/report",
            "halt_on_error=1",
            "second_deadlock_stack=1",
        ])

    def reports(self):
        texts = []
        for path in sorted(glob.glob(os.path.join(self.logs, "report*"))):
            with open(path, errors="replace") as f:
                texts.append(f.read())
        return texts

    def start_dialog_and_quit(self, speech):
        game = Game(speech)
        self.addCleanup(game.close)
        # Quit as soon as the menu can take a key: the question opens while
        # sound and speech may still be coming up.  No keeps the game.
        game.wait_entries("the start menu", START_MENU)
        key("End", "Return")
        game.answer_yes_no(QUIT_QUESTION, "No")
        game.wait_entries("the start menu after No", START_MENU)
        game.choose("Options")
        # Only an engine that espeak-ng's set-up made offers the settings.
        game.wait_entries("the options with speech", OPTIONS_WITH_SPEECH)
        key("Escape")
        game.wait_entries("the start menu", START_MENU)
        game.choose("Quit")
        game.answer_yes_no(QUIT_QUESTION, "Yes", ends_game=True)
        return game.wait_exit(timeout=60)

    def check(self, speech):
        status = None
        try:
            status = self.start_dialog_and_quit(speech)
        finally:
            reports = self.reports()
            if reports:
                sys.stderr.write("\n".join(reports))
        self.assertEqual(reports, [], "ThreadSanitizer reported")
        self.assertEqual(status, 0, "exit status after Quit, Yes")

    def test_speech_on(self):
        self.check(speech=True)

    def test_speech_off(self):
        self.check(speech=False)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    game_e2e.BINARY = os.path.abspath(sys.argv.pop(1))
    SUPPRESSIONS = os.path.abspath(sys.argv.pop(1))
    # The sanitizer's run-time is slow to start and to answer: more time for every wait.
    game_e2e.wait_for.__defaults__ = (60.0,)
    if not os.environ.get("DISPLAY"):
        sys.exit("needs an X display (run under xvfb-run -a)")
    unittest.main(verbosity=2)

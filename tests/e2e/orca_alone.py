#!/usr/bin/python3
"""Orca for a test, apart from the screen reader and the speech of the machine.

Usage: orca_alone.py PREFS_FOLDER DEBUG_LOG

Runs the installed Orca as its own command does, with two differences:

- The command looks for other Orca processes of the same user (by process
  name, on the whole machine, whatever their X display or D-Bus session):
  with --replace it kills them all, without it it refuses to start beside
  them.  Either way a player's own Orca would end the test or be ended by it.
  This starter runs Orca without that search and without renaming its
  process to "orca", so neither Orca sees the other.
- Orca speaks through the speech server its settings name.  The test's
  settings name this file, whose SpeechServer below says nothing: Orca
  still logs every utterance (SPEECH OUTPUT: '...') and every cut
  ("Interrupting presentation") exactly as with a voice, but it never
  starts, asks or waits for a speech-dispatcher, so a missing sound card or
  a speech-dispatcher that hangs cannot stop it.

Orca is imported from the system's own python; nothing of it is copied here.
"""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

from orca import speechserver  # noqa: E402

# The name by which Orca's settings find the silent speech server.
FACTORY = "orca_alone"


class SpeechServer(speechserver.SpeechServer):
    """A speech server that speaks nothing: Orca has already logged the text
    when it hands it over, and stopping silence takes no time."""

    _server = None

    @staticmethod
    def getFactoryName():
        return "Silent"

    @staticmethod
    def getSpeechServers():
        return [SpeechServer.getSpeechServer()]

    @staticmethod
    def getSpeechServer(info=None):
        if SpeechServer._server is None:
            SpeechServer._server = SpeechServer()
        return SpeechServer._server

    @staticmethod
    def shutdownActiveServers():
        SpeechServer._server = None

    def getInfo(self):
        return [self.getFactoryName(), FACTORY]

    def getVoiceFamilies(self):
        return []

    def sayAll(self, utteranceIterator, progressCallback):
        # What Orca does without any speech server: log each utterance.
        from orca import debug
        for context, _acss in utteranceIterator:
            debug.println(debug.LEVEL_INFO, "SPEECH OUTPUT: '" + context.utterance + "'", True)


def settings():
    """The content of Orca's user-settings.conf that makes it speak through
    this file's silent server, with its default profile otherwise."""
    profile = ["Default", "default"]
    return {
        "general": {"speechServerFactory": FACTORY, "speechServerInfo": None,
                    "startingProfile": profile, "activeProfile": profile},
        "profiles": {"default": {"profile": profile, "pronunciations": {}, "keybindings": {}}},
        "pronunciations": {},
        "keybindings": {},
    }


def main(prefs, log):
    from orca import debug
    debug.debugLevel = debug.LEVEL_ALL
    debug.eventDebugLevel = debug.LEVEL_OFF
    debug.debugFile = open(log, "w")

    from orca import orca
    manager = orca.getSettingsManager()
    manager.activate(prefs, {})
    # Orca looks for the speech server's module here and beside this file.
    sys.path.insert(0, manager.getPrefsDir())
    sys.path.insert(1, os.path.dirname(os.path.abspath(__file__)))
    return orca.main()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))

#!/usr/bin/python3
"""Times exec -> visible window for the game and for a minimal wx window.

Usage: bench/startup.py [--runs N] [GAME [MINIMAL]]

GAME defaults to build/rozezazo, MINIMAL to build/bench/minimal_wx.  The game
runs from a fresh copy in a temporary folder (its saves there, speech off), so
nothing in the build folder changes.  Without a display the script starts
itself again under xvfb-run and dbus-run-session.  Each run counts from the
moment before the process is started to the MapNotify of its first top-level
window; the runs of the two programs alternate, after one warm-up run each.
The resident memory (VmRSS) is read a second after the window showed, once the
game's sound and speech are up.  The warm-up also takes what only the first
program on a new X server pays: GTK probes the GL visuals once per server
(Mesa and LLVM, some 45 MB) and leaves the answer on the root window.
Needs python3-xlib.
"""
import argparse
import json
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIMEOUT = 30.0
SETTLE = 1.0  # seconds from the window showing to reading the resident memory


def rerun_with_display():
    if os.environ.get("DISPLAY"):
        return
    if os.environ.get("ROZEZAZO_BENCH_CHILD"):
        sys.exit("no display, even under xvfb-run")
    env = dict(os.environ, ROZEZAZO_BENCH_CHILD="1")
    command = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24",
               "dbus-run-session", "--", sys.executable, os.path.abspath(__file__)] + sys.argv[1:]
    result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    # The session and accessibility buses announce themselves; keep the rest.
    for stream, text in ((sys.stdout, result.stdout), (sys.stderr, result.stderr)):
        for line in text.splitlines():
            if not line.startswith(("dbus-daemon[", "SpiRegistry daemon")):
                print(line, file=stream)
    sys.exit(result.returncode)


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def copy_game(binary, folder):
    """The binary, its audio module, sfx.zip and the data folder (without saves), speech off."""
    source_dir = os.path.dirname(os.path.abspath(binary))
    game = os.path.join(folder, os.path.basename(binary))
    shutil.copy2(binary, game)
    for name in ("librozezazo_audio.so", "sfx.zip"):
        if os.path.isfile(os.path.join(source_dir, name)):
            shutil.copy2(os.path.join(source_dir, name), folder)
    data = os.path.join(folder, "data")
    if os.path.isdir(os.path.join(source_dir, "data")):
        shutil.copytree(os.path.join(source_dir, "data"), data,
                        ignore=shutil.ignore_patterns("psave", "dsave", "*.tmp"))
    os.makedirs(data, exist_ok=True)
    settings = {"music_volume": 0.5, "speech_enabled": False, "speech_rate": 175,
                "speech_volume": 1.0, "speech_voice": 0}
    with open(os.path.join(data, "dsave"), "w") as f:
        json.dump(settings, f)
    return game


class MapWatcher:
    """Reports when a window of a given process is mapped on the display."""

    def __init__(self):
        from Xlib import X, display
        self.X = X
        self.display = display.Display()
        self.root = self.display.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.pid_atom = self.display.intern_atom("_NET_WM_PID")
        self.display.sync()
        self._drain()

    def _drain(self):
        while self.display.pending_events():
            self.display.next_event()

    def _pid_of(self, window):
        try:
            prop = window.get_full_property(self.pid_atom, self.X.AnyPropertyType)
        except Exception:
            return None
        return prop.value[0] if prop and len(prop.value) else None

    def time_to_window(self, command, cwd, env):
        """(seconds from start to the window mapped, resident kB SETTLE seconds later)."""
        self._drain()
        start = time.perf_counter()
        proc = subprocess.Popen(command, cwd=cwd, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = start + TIMEOUT
            while True:
                while self.display.pending_events():
                    event = self.display.next_event()
                    if event.type == self.X.MapNotify and self._pid_of(event.window) == proc.pid:
                        shown = time.perf_counter() - start
                        time.sleep(SETTLE)
                        return shown, resident_kb(proc.pid)
                if proc.poll() is not None:
                    raise RuntimeError(f"{command[0]} ended with {proc.returncode} before showing a window")
                remaining = deadline - time.perf_counter()
                if remaining <= 0:
                    raise RuntimeError(f"{command[0]} showed no window in {TIMEOUT} s")
                select.select([self.display.fileno()], [], [], min(remaining, 0.05))
        finally:
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()


def main():
    rerun_with_display()
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("game", nargs="?", default=os.path.join(ROOT, "build", "rozezazo"))
    parser.add_argument("minimal", nargs="?", default=os.path.join(ROOT, "build", "bench", "minimal_wx"))
    args = parser.parse_args()
    for path in (args.game, args.minimal):
        if not os.access(path, os.X_OK):
            sys.exit(f"not built: {path}")

    watcher = MapWatcher()
    env = dict(os.environ)
    with tempfile.TemporaryDirectory(prefix="rozezazo-bench-") as folder:
        game = copy_game(args.game, folder)
        elsewhere = tempfile.gettempdir()
        programs = {"game": [game], "minimal wx": [os.path.abspath(args.minimal)]}
        times = {name: [] for name in programs}
        memory = {name: [] for name in programs}
        for name, command in programs.items():  # warm-up: caches, at-spi bus start, GL probe
            watcher.time_to_window(command, elsewhere, env)
        for _ in range(args.runs):
            for name, command in programs.items():
                shown, rss = watcher.time_to_window(command, elsewhere, env)
                times[name].append(shown)
                memory[name].append(rss)

    medians = {name: statistics.median(t) for name, t in times.items()}
    print(f"exec -> visible window, {args.runs} runs each (speech off):")
    for name, t in times.items():
        print(f"  {name:<11} median {medians[name] * 1000:7.1f} ms"
              f"   min {min(t) * 1000:7.1f} ms   max {max(t) * 1000:7.1f} ms"
              f"   resident {statistics.median(memory[name]) / 1024:5.1f} MB")
    print(f"  ratio game / minimal wx: {medians['game'] / medians['minimal wx']:.2f}")


if __name__ == "__main__":
    main()

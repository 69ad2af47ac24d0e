"""The real screen reader for a test: speech-dispatcher speaking through espeak-ng into a file
(there is no sound card), and Orca logging what it says.

Runs under run-under-bus.sh, which provides the display, the window manager, the session bus
and the AT-SPI bus with IsEnabled and ScreenReaderEnabled set.

Orca writes its debug log through Python's buffered file layer, so a plain file receives it in
blocks and the last lines arrive late. Given a terminal it flushes every line: Orca runs on a
pseudo-terminal here and logs to it, and the test reads the master side as the lines come.
Orca ignores SIGTERM; it is ended with SIGKILL.
"""

import os
import pty
import re
import select
import shutil
import signal
import subprocess
import time

# "SPEECH OUTPUT: 'text'" and then, for most lines, the voice: " {'established': False}".
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(?:voice=\S+\s*)?(?:\{.*\})?\s*$")

# ALSA's file plugin writes what espeak-ng plays into a file, in front of the null device.
ASOUNDRC = """pcm.!default {{
    type file
    slave.pcm "null"
    file "{sink}"
    format "raw"
}}
"""

# DisableAutoSpawn: a client that cannot reach this server must not start one of its own,
# which would leave the run's session and outlive it.
SPEECHD_CONF = """LogLevel 3
DisableAutoSpawn
LogDir "{logs}"
AudioOutputMethod "alsa"
AudioALSADevice "default"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
DefaultLanguage "en"
DefaultRate 100
SymbolsPreproc "char"
SymbolsPreprocFile "gender-neutral.dic"
SymbolsPreprocFile "font-variants.dic"
SymbolsPreprocFile "symbols.dic"
SymbolsPreprocFile "emojis.dic"
SymbolsPreprocFile "orca.dic"
SymbolsPreprocFile "orca-chars.dic"
"""


class OrcaError(AssertionError):
    pass


def _wait(predicate, timeout, what):
    end = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() >= end:
            raise OrcaError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(0.05)


class SpeechDispatcher:
    """speech-dispatcher on its usual socket in XDG_RUNTIME_DIR, so Orca finds it unasked."""

    def __init__(self, scratch):
        self.home = os.path.join(scratch, "speechd-home")
        # Where speech-dispatcher looks for a user's configuration, so that an autospawn
        # attempt reads it too.
        self.config = os.path.join(os.environ.get("XDG_CONFIG_HOME", scratch), "speech-dispatcher")
        self.logs = os.path.join(scratch, "speechd-logs")
        self.sink = os.path.join(scratch, "speech.raw")
        self.socket = os.path.join(os.environ["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")
        self.process = None

    def start(self):
        for d in (self.home, self.logs):
            os.makedirs(d, exist_ok=True)
        shutil.copytree("/etc/speech-dispatcher", self.config, dirs_exist_ok=True)
        with open(os.path.join(self.config, "speechd.conf"), "w") as f:
            f.write(SPEECHD_CONF.format(logs=self.logs))
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write(ASOUNDRC.format(sink=self.sink))
        env = dict(os.environ, HOME=self.home)
        self.process = subprocess.Popen(
            ["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", self.config,
             "--log-dir", self.logs],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        _wait(lambda: os.path.exists(self.socket) or self.process.poll() is not None, 15,
              "speech-dispatcher's socket")
        if self.process.poll() is not None:
            raise OrcaError(f"speech-dispatcher exited with {self.process.returncode}")

    def spoken_bytes(self):
        try:
            return os.path.getsize(self.sink)
        except OSError:
            return 0

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Orca:
    """The screen reader, with what it has said so far."""

    def __init__(self, log_path):
        self.log_path = log_path
        self.process = None
        self.master = None
        self._pending = b""
        self.lines = []
        self.spoken = []        # every SPEECH OUTPUT, in order
        self._mark = 0

    def start(self):
        self.master, slave = pty.openpty()
        env = dict(os.environ, GSETTINGS_BACKEND="memory")
        # /proc/self/fd/1 is the terminal: Orca's log is then line-buffered.
        self.process = subprocess.Popen(
            ["orca", "--replace", "--debug-file", "/proc/self/fd/1"],
            stdin=slave, stdout=slave, stderr=slave, env=env, start_new_session=True)
        os.close(slave)
        self._log = open(self.log_path, "w")

    def read(self, seconds=0.0):
        """Takes in what Orca has logged, waiting up to `seconds` for more."""
        end = time.monotonic() + seconds
        while True:
            left = max(0.0, end - time.monotonic())
            ready, _, _ = select.select([self.master], [], [], left)
            if not ready:
                return
            try:
                chunk = os.read(self.master, 65536)
            except OSError:  # the terminal closed: Orca is gone
                return
            if not chunk:
                return
            self._pending += chunk
            *complete, self._pending = self._pending.split(b"\n")
            for raw in complete:
                line = raw.decode("utf-8", "replace").rstrip("\r")
                self._log.write(line + "\n")
                self.lines.append(line)
                m = SPEECH.search(line)
                if m:
                    self.spoken.append(m.group(1))
            self._log.flush()
            if time.monotonic() >= end:
                return

    def mark(self):
        self.read()
        self._mark = len(self.spoken)

    def since_mark(self):
        return self.spoken[self._mark:]

    def wait_for_speech(self, predicate, timeout, what):
        end = time.monotonic() + timeout
        while True:
            self.read(0.05)
            if predicate(self.since_mark()):
                return self.since_mark()
            if self.process.poll() is not None:
                raise OrcaError(f"Orca exited with {self.process.returncode} while waiting for {what}")
            if time.monotonic() >= end:
                raise OrcaError(f"timed out after {timeout:.0f} s waiting for {what}; "
                                f"Orca said: {self.since_mark()!r}")

    def settle(self, quiet=0.6, timeout=10.0):
        """Reads until Orca has logged nothing for `quiet` seconds."""
        end = time.monotonic() + timeout
        count, last = len(self.lines), time.monotonic()
        while time.monotonic() < end:
            self.read(0.05)
            if len(self.lines) != count:
                count, last = len(self.lines), time.monotonic()
            elif time.monotonic() - last >= quiet:
                return
        raise OrcaError("Orca kept logging")

    def stop(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        if self.master is not None:
            self.read()
            os.close(self.master)
            self.master = None
            self._log.close()

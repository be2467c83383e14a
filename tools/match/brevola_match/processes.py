"""Child processes with timed line reads, and the transcript of their lines."""

import queue
import subprocess
import threading
import time

EOF = object()  # what Process.readline returns once the child closed its output


class EngineError(Exception):
    """An engine (or the referee) failed to start or broke the protocol badly."""


# --------------------------------------------------------------------------
# Child processes with timed line reads


class IoLog:
    """Optional transcript of every line to and from every process."""

    def __init__(self, path):
        self.lock = threading.Lock()
        self.f = open(path, "a", encoding="utf-8") if path else None
        self.t0 = time.monotonic()

    def write(self, who, arrow, line):
        if self.f is None:
            return
        with self.lock:
            self.f.write("%10.3f %s %s %s\n" % (time.monotonic() - self.t0, who, arrow, line))
            self.f.flush()

    def close(self):
        if self.f:
            self.f.close()


class Process:
    def __init__(self, argv, label, iolog):
        self.label = label
        self.iolog = iolog
        try:
            self.p = subprocess.Popen(
                argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL, bufsize=0, cwd=None)
        except OSError as e:
            raise EngineError("%s: cannot start %s: %s" % (label, argv[0], e))
        self.q = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        # Only this thread closes the output pipe, after EOF: closing it from
        # another thread lets the number be reused by the next engine's pipe
        # while this thread is about to read, and it then steals that
        # engine's first bytes.
        try:
            for raw in iter(self.p.stdout.readline, b""):
                line = raw.decode("utf-8", "replace").rstrip("\r\n")
                self.iolog.write(self.label, "<", line)
                self.q.put(line)
        except (OSError, ValueError):
            pass
        finally:
            self.p.stdout.close()
        self.q.put(EOF)

    def send(self, line):
        self.iolog.write(self.label, ">", line)
        try:
            self.p.stdin.write((line + "\n").encode())
            self.p.stdin.flush()
            return True
        except (BrokenPipeError, OSError, ValueError):
            return False

    def readline(self, timeout):
        """The next line, None after `timeout` seconds, or EOF."""
        try:
            line = self.q.get(timeout=max(0.0, timeout))
        except queue.Empty:
            return None
        if line is EOF:
            self.q.put(EOF)  # keep answering EOF
        return line

    def alive(self):
        return self.p.poll() is None

    def kill(self, quit_line=None, grace=0.5):
        if self.p.poll() is None and quit_line:
            self.send(quit_line)
            try:
                self.p.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                pass
        if self.p.poll() is None:
            self.p.kill()
            try:
                self.p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        try:
            self.p.stdin.close()
        except OSError:
            pass
        self.reader.join(timeout=2)



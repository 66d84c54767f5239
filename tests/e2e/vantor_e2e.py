"""Shared pieces of the end-to-end tests: run the real vantor binary through its script front,
read the transcript, serve files over HTTP on 127.0.0.1 and start a real proxy.

The script front (VANTOR_UI=script) takes answers from VANTOR_UI_SCRIPT and appends one JSON
object per event to VANTOR_UI_LOG.

The same tests drive the Windows program under Wine when VANTOR_WINE names the runner
(scripts/wine-run.sh) and VANTOR_BIN names vantor.exe: paths handed to the program are then
Windows paths of Wine's drive Z: (native_path), the text files it writes are in the ANSI code
page (decode_text), and VANTOR_SUPPORT_RECORDER names the Windows stand-in for Support.exe.
"""
import base64
import contextlib
import fcntl
import http.server
import json
import os
import shutil
import socket
import socketserver
import subprocess
import tempfile
import threading
import time

VANTOR_BIN = os.environ.get("VANTOR_BIN", "")
TEST_DATA = os.environ.get("VANTOR_TEST_DATA", os.path.join(os.path.dirname(__file__), "..", "data"))
WINE = os.environ.get("VANTOR_WINE", "")
WINDOWS = bool(WINE)
PROGRAM_NAME = "vantor.exe" if WINDOWS else "vantor"


def native_path(path):
    """A path as the program under test takes and reports it: unchanged on Linux, the Windows
    path of Wine's drive Z: ("/tmp/a/" -> "Z:\\tmp\\a\\") under Wine."""
    return "Z:" + path.replace("/", "\\") if WINDOWS else path


def decode_text(data):
    """The text of a file the program writes in its text encoding: the ANSI code page
    (windows-1252) on Windows, UTF-8 on Linux."""
    return data.decode("cp1252" if WINDOWS else "utf-8")


def linux_only(reason):
    """Skips a test of something the Windows program does differently (reason says what)."""
    import unittest
    return unittest.skipIf(WINDOWS, reason)


def command_of(binary):
    """The command line that starts a program of the build: itself, or under Wine its runner
    first."""
    return ([WINE] if WINDOWS else []) + [binary]


@contextlib.contextmanager
def holding_run_lock(directory):
    """Holds the run lock of directory as another run of the program would meanwhile: flock
    on the directory here, the program's named mutex under Wine (VANTOR_HOLD_RUN_LOCK names
    the Windows program that takes it)."""
    if WINDOWS:
        proc = subprocess.Popen(command_of(os.environ["VANTOR_HOLD_RUN_LOCK"])
                                + [native_path(directory)],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            line = proc.stdout.readline()
            if line.strip() != b"held":
                raise AssertionError("the run lock of %s was not taken: %r" % (directory, line))
            yield
        finally:
            proc.stdin.close()
            proc.wait(30)
    else:
        fd = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            yield
        finally:
            os.close(fd)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class RunResult:
    def __init__(self, returncode, events, stdout, stderr):
        self.returncode = returncode
        self.events = events
        self.stdout = stdout
        self.stderr = stderr

    def of(self, ev):
        """Events of one kind, in order."""
        return [e for e in self.events if e.get("ev") == ev]

    def texts(self, ev):
        return [e.get("text") for e in self.of(ev)]

    def kinds(self):
        return [e.get("ev") for e in self.events]


def run_vantor(args, script=(), cwd=None, env=None, binary=None, timeout=120, unset=(),
               preexec=None):
    """Runs vantor with the script front; returns its exit code, transcript and output (read
    through pipes to their end). unset: variables taken out of the environment; preexec: a
    callable run in the child before vantor starts (resource limits)."""
    work = tempfile.mkdtemp(prefix="vantor-run-")
    try:
        script_path = os.path.join(work, "script.txt")
        log_path = os.path.join(work, "log.jsonl")
        with open(script_path, "w", encoding="utf-8") as f:
            f.write("".join(line + "\n" for line in script))
        full_env = dict(os.environ)
        full_env.pop("DISPLAY", None)
        full_env.update({"VANTOR_UI": "script", "VANTOR_UI_SCRIPT": native_path(script_path),
                         "VANTOR_UI_LOG": native_path(log_path), "VANTOR_ONLINE": "1"})
        if env:
            full_env.update(env)
        for name in unset:
            full_env.pop(name, None)
        command = command_of(binary or VANTOR_BIN) + list(args)
        proc = subprocess.run(command, cwd=cwd or work, env=full_env,
                              capture_output=True, timeout=timeout, preexec_fn=preexec)
        events = []
        if os.path.exists(log_path):
            with open(log_path, encoding="utf-8") as f:
                events = [json.loads(line) for line in f if line.strip()]
        return RunResult(proc.returncode, events, proc.stdout.decode("utf-8", "replace"),
                         proc.stderr.decode("utf-8", "replace"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def make_program_dir(parent, support_script=None):
    """A program directory with a copy of vantor and, optionally, a stand-in Support.exe that
    records its arguments (one per line) into args.txt beside it, written in one step. Under
    Wine the recorder is the Windows program of VANTOR_SUPPORT_RECORDER; a stand-in script of
    a test's own cannot run there and skips the test."""
    prog = os.path.join(parent, "prog")
    os.makedirs(prog, exist_ok=True)
    binary = os.path.join(prog, PROGRAM_NAME)
    shutil.copy2(VANTOR_BIN, binary)
    if support_script is not False:
        support = os.path.join(prog, "Support.exe")
        if WINDOWS:
            if support_script not in (None, RECORDING_SUPPORT):
                import unittest
                raise unittest.SkipTest("a stand-in Support.exe script cannot run on Windows")
            shutil.copy2(os.environ["VANTOR_SUPPORT_RECORDER"], support)
        else:
            with open(support, "w") as f:
                f.write(support_script or RECORDING_SUPPORT)
            os.chmod(support, 0o755)
    return prog, binary


# 1 MiB of every byte value in turn: generated bodies repeat it.
PATTERN = bytes(range(256)) * 4096


def pattern_sha256(size):
    """SHA-256 of the first size bytes of the repeated PATTERN."""
    import hashlib
    h = hashlib.sha256()
    while size > 0:
        part = PATTERN[:min(size, len(PATTERN))]
        h.update(part)
        size -= len(part)
    return h.hexdigest()


class Route:
    """What the test server answers for one path."""

    def __init__(self, body=b"", status=200, headers=None, auth=None, drop_after=None,
                 stall_after=None, content_length=None, generate=None, chunked=False,
                 no_length=False, truncate=False, drip=None):
        self.body = body
        self.status = status
        self.headers = headers or {}
        self.auth = auth              # (user, password) required with basic auth
        self.drop_after = drop_after  # close the connection after this many body bytes
        self.stall_after = stall_after  # stop sending (but keep the connection) after this many
        self.content_length = content_length  # announced length (default: len(body))
        self.generate = generate  # send this many bytes of PATTERN instead of body
        self.chunked = chunked    # chunked transfer coding, no length
        self.no_length = no_length  # no length: the body ends when the connection closes
        self.truncate = truncate  # close after the generated bytes without a proper end
        self.drip = drip          # (bytes, seconds): send that much that often until the end


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        server = self.server
        server.requests.append({"path": self.path, "headers": dict(self.headers)})
        route = server.routes.get(self.path.split("?")[0])
        if route is None:
            self._reply(404, b"not found", {"Content-Type": "text/plain"})
            return
        if route.auth:
            expected = "Basic " + base64.b64encode(
                ("%s:%s" % route.auth).encode()).decode()
            if self.headers.get("Authorization") != expected:
                self._reply(401, b"auth", {"WWW-Authenticate": 'Basic realm="t"'})
                return
        if route.generate is not None or route.drip is not None:
            self._stream(route)
            return
        headers = dict(route.headers)
        length = route.content_length if route.content_length is not None else len(route.body)
        self.send_response(route.status)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(length))
        self.end_headers()
        body = route.body
        if route.drop_after is not None:
            self.wfile.write(body[:route.drop_after])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if route.stall_after is not None:
            self.wfile.write(body[:route.stall_after])
            self.wfile.flush()
            server.stalled.wait(120)
            self.close_connection = True
            return
        self.wfile.write(body)

    def _stream(self, route):
        self.send_response(route.status)
        for k, v in route.headers.items():
            self.send_header(k, v)
        if route.chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif route.no_length:
            self.send_header("Connection", "close")
        else:
            length = route.content_length
            if length is None:
                length = route.generate or 0
            self.send_header("Content-Length", str(length))
        self.end_headers()
        self.close_connection = True
        try:
            if route.drip is not None:
                amount, every = route.drip
                while not self.server.stalled.wait(every):
                    self.wfile.write(b"d" * amount)
                    self.wfile.flush()
                return
            left = route.generate
            while left > 0:
                part = PATTERN[:min(left, len(PATTERN))]
                if route.chunked:
                    self.wfile.write(b"%x\r\n" % len(part) + part + b"\r\n")
                else:
                    self.wfile.write(part)
                left -= len(part)
            if route.chunked and not route.truncate:
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
            if route.truncate:
                self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass  # the client went away

    def _reply(self, status, body, headers):
        self.send_response(status)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class TestServer:
    """An HTTP server on 127.0.0.1 serving the routes a test sets."""

    def __init__(self, port=0):
        self.server = _Server(("127.0.0.1", port), _Handler)
        self.server.routes = {}
        self.server.requests = []
        self.server.stalled = threading.Event()
        self.port = self.server.server_address[1]
        self.host = "127.0.0.1:%d" % self.port
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def route(self, path, **kwargs):
        self.server.routes[path] = Route(**kwargs)

    @property
    def requests(self):
        return self.server.requests

    def close(self):
        self.server.stalled.set()
        self.server.shutdown()
        self.server.server_close()


class TinyProxy:
    """A real forward proxy (Debian's tinyproxy) on 127.0.0.1 with basic authentication.
    Debian's version answers wrong proxy credentials with 401 instead of 407; its configuration
    takes user and password as single words (no blanks)."""

    BINARY = shutil.which("tinyproxy") or "/usr/bin/tinyproxy"

    @classmethod
    def available(cls):
        return os.path.exists(cls.BINARY)

    def __init__(self, user=None, password=None):
        self.dir = tempfile.mkdtemp(prefix="vantor-proxy-")
        self.port = free_port()
        self.log = os.path.join(self.dir, "tinyproxy.log")
        conf = os.path.join(self.dir, "tinyproxy.conf")
        lines = ["Port %d" % self.port, "Listen 127.0.0.1", "Timeout 60",
                 "LogFile \"%s\"" % self.log, "LogLevel Info", "MaxClients 20",
                 "Allow 127.0.0.1", "DisableViaHeader Yes"]
        if user:
            lines.append("BasicAuth %s %s" % (user, password))
        with open(conf, "w") as f:
            f.write("\n".join(lines) + "\n")
        self.proc = subprocess.Popen([self.BINARY, "-d", "-c", conf],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.5):
                    return
            except OSError:
                time.sleep(0.05)
        self.close()
        raise RuntimeError("tinyproxy did not start")

    def log_text(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        shutil.rmtree(self.dir, ignore_errors=True)


# A stand-in Support.exe for the update runs: writes its arguments, one per line, to args.txt
# beside itself, all at once (through a temporary name), so that a test that waits for the
# file never reads half of it.
RECORDING_SUPPORT = ('#!/bin/sh\nout="$(dirname "$0")/args.txt"\n'
                     'for a in "$@"; do printf "%s\\n" "$a"; done > "$out.tmp" && '
                     'mv "$out.tmp" "$out"\n')


def wait_for_file(path, timeout=10.0):
    """The file's text once it exists (a started program writes it), or None after timeout."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                return f.read()
        time.sleep(0.02)
    return None


def set_file_day(path, day, month, year):
    """Sets the file's last-modified time to noon, local time, of the given day."""
    stamp = time.mktime((year, month, day, 12, 0, 0, 0, 0, -1))
    os.utime(path, (stamp, stamp))


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data.encode("utf-8") if isinstance(data, str) else data)


# ---- the scheduler: a crontab kept in a temporary file, and a stand-in cron daemon ----

# "crontab -l" prints the table (or says there is none, as the real program does), "crontab -"
# replaces it with standard input.  VANTOR_CRONTAB names this program instead of the real one.
_CRONTAB_SCRIPT = ('#!/bin/sh\nt="$(dirname "$0")/table"\n'
                   'case "$1" in\n'
                   '  -l) if [ -f "$t" ]; then cat "$t"; else echo "no crontab for tester" >&2; exit 1; fi ;;\n'
                   '  -) cat > "$t.tmp" && mv "$t.tmp" "$t" ;;\n'
                   '  *) exit 2 ;;\n'
                   'esac\n')


# The answers of a crontab program that refuses: the user is in cron.deny (both modes fail
# with status 1), or the table cannot be installed (writing fails with status 1).
_REFUSALS = {
    "deny": ('#!/bin/sh\necho "You (tester) are not allowed to use this program (crontab)" >&2\n'
             'echo "See crontab(1) for more information" >&2\nexit 1\n'),
    "write": _CRONTAB_SCRIPT.replace('  -) cat > "$t.tmp" && mv "$t.tmp" "$t" ;;\n',
                                     '  -) cat > /dev/null; echo "crontab: cannot install" >&2; '
                                     'exit 1 ;;\n'),
}


class FakeCrontab:
    """A crontab program whose table lives in a file of its own directory. refuse: "deny" or
    "write" makes it fail as the real program does (see _REFUSALS)."""

    def __init__(self, parent, table=None, refuse=None):
        self.dir = os.path.join(parent, "crontab")
        os.makedirs(self.dir, exist_ok=True)
        self.program = os.path.join(self.dir, "crontab")
        self.path = os.path.join(self.dir, "table")
        with open(self.program, "w") as f:
            f.write(_REFUSALS[refuse] if refuse else _CRONTAB_SCRIPT)
        os.chmod(self.program, 0o755)
        if table is not None:
            with open(self.path, "w", newline="") as f:
                f.write(table)

    @property
    def env(self):
        return {"VANTOR_CRONTAB": self.program}

    def table(self):
        if not os.path.exists(self.path):
            return None
        with open(self.path, newline="") as f:
            return f.read()

    def schedule_lines(self, name="quillonupdate.job"):
        """The schedule lines of the work item's blocks (the line after its comment lines)."""
        lines = (self.table() or "").split("\n")
        found = []
        for i, line in enumerate(lines):
            if line == "# vantor-job " + name:
                j = i + 1
                while j < len(lines) and lines[j].startswith("# vantor-"):
                    j += 1
                if j < len(lines):
                    found.append(lines[j])
        return found


class FakeCronDaemon:
    """A process named "cron" (a copy of sleep), so that the program finds the scheduler
    running and never asks the system to start the real one."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="vantor-cron-")
        binary = os.path.join(self.dir, "cron")
        shutil.copy2(shutil.which("sleep") or "/bin/sleep", binary)
        self.proc = subprocess.Popen([binary, "3600"])

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)
        shutil.rmtree(self.dir, ignore_errors=True)


def cron_command(line):
    """The command of a crontab schedule line as the shell receives it from cron: after the
    five time fields, "\\%" becomes "%" and an unescaped "%" ends the command."""
    rest = line
    for _ in range(5):
        rest = rest.lstrip(" \t")
        cut = min([i for i in (rest.find(" "), rest.find("\t")) if i >= 0] or [len(rest)])
        rest = rest[cut:]
    rest = rest.lstrip(" \t")
    out, escaped = [], False
    for ch in rest:
        if escaped:
            if ch == "%":
                out.pop()
            out.append(ch)
            escaped = False
            continue
        if ch == "\\":
            escaped = True
        if ch == "%":
            break
        out.append(ch)
    return "".join(out)

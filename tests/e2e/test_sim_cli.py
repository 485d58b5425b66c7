"""rocof-sim as a user runs it: its command line, standard output and a pseudo-terminal."""

import functools
import os
import select
import signal
import subprocess
import time

from harness import terminate
from waiting import TimedOut, wait_for

FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what)


def every_check(test):
    """The test goes on past a failed check, and fails at its end naming each one."""
    @functools.wraps(test)
    def run(*fixtures, **named_fixtures):
        del FAILURES[:]
        test(*fixtures, **named_fixtures)
        if FAILURES:
            raise AssertionError("; ".join(FAILURES))
    return run


def run(sim, *arguments):
    return subprocess.run([sim, *arguments], capture_output=True, timeout=20)


def read_for(fd, count, seconds):
    """Up to `count` characters from `fd`: what came within `seconds`, or
    until the other end closed."""
    data, ended = bytearray(), [False]

    def done():
        while not ended[0] and len(data) < count and select.select([fd], [], [], 0)[0]:
            try:
                chunk = os.read(fd, count - len(data))
            except OSError:
                chunk = b""
            ended[0] = not chunk
            data.extend(chunk)
        return ended[0] or len(data) >= count
    try:
        wait_for(done, seconds, "%d characters" % count, interval=0.01)
    except TimedOut:
        pass  # the caller checks what came
    return bytes(data)


def start_pty(start, sim, *arguments):
    process = subprocess.Popen([sim, "--pty", *arguments], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    start.callback(process.stderr.close)
    start.callback(process.stdout.close)
    start.callback(terminate, process)
    path = process.stdout.readline().decode().strip()
    check(path.startswith("/dev/pts/"), "--pty prints the device path, got %r" % path)
    return process, path


@every_check
def test_command_line(programs):
    sim = programs.sim
    result = run(sim, "--help")
    check(result.returncode == 0, "--help ends with status 0")
    check(result.stdout.startswith(b"Usage: rocof-sim"), "--help prints the usage on stdout")
    check(result.stderr == b"", "--help writes nothing on stderr")

    result = run(sim, "--version")
    check(result.returncode == 0 and result.stdout.startswith(b"rocof-sim "), "--version")

    for arguments, problem in [(["--bogus"], b"unknown option '--bogus'"),
                               (["--frequency"], b"--frequency needs a value"),
                               (["--frequency", "--reports", "3"],
                                b"--frequency needs a value (the next argument '--reports' "
                                b"is an option)")]:
        result = run(sim, *arguments)
        check(result.returncode == 2, "%s ends with status 2" % arguments)
        check(result.stdout == b"", "%s writes nothing on stdout" % arguments)
        check(result.stderr.startswith(b"rocof-sim: " + problem + b"\nUsage: rocof-sim"),
              "%s explains itself on stderr: %r" % (arguments, result.stderr[:80]))

    result = run(sim, "--port", "/nonexistent/ttyS9")
    check(result.returncode == 1, "a missing port ends with status 1")
    check(result.stderr == b"rocof-sim: cannot open /nonexistent/ttyS9: No such file or directory\n",
          "a missing port is named: %r" % result.stderr)


@every_check
def test_standard_output(programs):
    sim = programs.sim
    result = run(sim, "--no-pacing", "--reports", "3", "--fields", "9C40,0379,0,000A,0001,0")
    check(result.returncode == 0, "--reports ends with status 0")
    check(result.stdout == b"\r9C40\r0379\r0\r000A\r0001\r0\r" * 3, "--fields on stdout")

    result = run(sim, "--no-pacing", "--reports", "2", "--noise", "0", "--trip-every", "0")
    check(result.stdout == b"\r9C40\r0379\r0000\r000A\r0000\r0000\r" * 2,
          "the quiet 50 Hz model: %r" % result.stdout)


@every_check
def test_a_closed_standard_output_is_refused_at_once(programs):
    # No standard output at all (the shell's >&-): nothing could carry the
    # stream or the pseudo-terminal's name, so the simulator says so and
    # ends with status 1 instead of waiting for ever.
    for arguments in (["--reports", "2"], ["--pty", "--reports", "2"]):
        result = subprocess.run(
            ["sh", "-c", 'exec "$0" "$@" >&-', programs.sim, *arguments],
            capture_output=True, timeout=20)
        check(result.returncode == 1, "%s with stdout closed: status %d"
              % (" ".join(arguments), result.returncode))
        check(b"standard output is closed" in result.stderr,
              "%s with stdout closed says why: %r" % (" ".join(arguments), result.stderr))


@every_check
def test_pseudo_terminal(programs, start):
    sim = programs.sim
    process, path = start_pty(start, sim)
    device = os.open(path, os.O_RDONLY | os.O_NOCTTY)
    start.callback(os.close, device)
    data = read_for(device, 62, 3.0)
    check(len(data) == 62, "the pty carries the stream")
    check(b"\r\r" in data and data.count(b"\r") >= 7, "the stream holds reports: %r" % data)
    process.send_signal(signal.SIGTERM)
    check(process.wait(timeout=5) == 0, "SIGTERM ends --pty with status 0")

    # With a report limit the stream ends only after the receiver has read it all.
    process, path = start_pty(start, sim, "--no-pacing", "--reports", "200", "--fields",
                              "1,2,3,4,5,6")
    device = os.open(path, os.O_RDONLY | os.O_NOCTTY)
    start.callback(os.close, device)
    time.sleep(0.3)  # a late receiver: the simulator must wait for it, not end
    data = read_for(device, 200 * 13 + 1, 3.0)
    check(data == b"\r1\r2\r3\r4\r5\r6\r" * 200, "all 200 reports arrive (%d characters)" % len(data))
    check(process.wait(timeout=5) == 0, "--pty --reports ends with status 0")

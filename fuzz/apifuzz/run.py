#!/usr/bin/env python3
"""Drives the page-script API fuzzer (fuzz.js) in the real program.

A hang is a program that prints nothing, not even the page's heartbeat, for --hang seconds; a call
that keeps waiting while the page stays responsive (a long pause it asked for) is skipped after
twice that time and not counted.

Starts the program on the fuzz page in a scratch folder of its own (home, data and run-time folders
inside it, the working folder a few levels down so that "../.." stays inside), reads the page's
console, and notes the last call logged before each crash or hang. A run that crashes or hangs is
followed by one that starts at the next call. Ends after the time budget or once every call has
been made; exits 1 when any call crashed or hung the program.

  run.py --program build-sanitize/bin/Corvanix [--seconds 180] [--hang 60] [--work DIR]
"""
import argparse
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CALL = re.compile(r"FUZZ (\d+) (.*)$")


def prepare(work):
    for sub in ("home", "data", "config", "cache", "runtime", "page/a/b/c"):
        os.makedirs(os.path.join(work, sub), exist_ok=True)
    os.chmod(os.path.join(work, "runtime"), 0o700)
    for name in ("page.html", "fuzz.js"):
        shutil.copy(os.path.join(HERE, name), os.path.join(work, "page", name))


def environment(work):
    env = dict(os.environ)
    env.update({
        "HOME": os.path.join(work, "home"),
        "XDG_DATA_HOME": os.path.join(work, "data"),
        "XDG_CONFIG_HOME": os.path.join(work, "config"),
        "XDG_CACHE_HOME": os.path.join(work, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(work, "runtime"),
        "CORVANIX_CONSOLE": "1",
        "QTWEBENGINE_DISABLE_SANDBOX": "1",
        # Automation calls fail at once without a session bus.
        "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(work, "no-bus"),
    })
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    return env


def run_once(program, work, start, hang, deadline, log, throwing):
    """One program run from call `start`; returns (outcome, last call index, last call text)."""
    with open(os.path.join(work, "page", "start.js"), "w") as f:
        f.write("var FUZZ_START = %d; var FUZZ_WORK = %r; var FUZZ_THROWING_HANDLERS = %s;\n"
                % (start, os.path.join(work, "page", "a", "b", "c"), "true" if throwing else "false"))
    process = subprocess.Popen([program, os.path.join(work, "page", "page.html")],
                               cwd=os.path.join(work, "page", "a", "b", "c"), env=environment(work),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               start_new_session=True)
    last, text, done = start - 1, "(before the first call)", False
    buffer = b""
    quiet_since = call_since = time.monotonic()
    outcome = None
    while True:
        ready, _, _ = select.select([process.stderr], [], [], 1.0)
        if ready:
            chunk = os.read(process.stderr.fileno(), 65536)
            if not chunk:
                break
            quiet_since = time.monotonic()
            buffer += chunk
            *lines, buffer = buffer.split(b"\n")
            for raw in lines:
                line = raw.decode("utf-8", "replace")
                log.write(line + "\n")
                match = CALL.search(line)
                if match:
                    last, text = int(match.group(1)), match.group(2)[:300]
                    call_since = quiet_since
                elif "FUZZ DONE" in line:
                    done = True
                elif "FUZZ COVERAGE" in line or "FUZZ TOTAL" in line:
                    print("apifuzz: " + line[line.index("FUZZ") + 5:], flush=True)
        now = time.monotonic()
        if now - quiet_since > hang:
            outcome = "hang"
            break
        if now - call_since > 2 * hang:
            # Still responsive, but the call waits longer than a run can: skipped, not a fault.
            outcome = "slow"
            break
        if now > deadline:
            outcome = "budget"
            break
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGKILL)
    code = process.wait()
    if outcome is None:
        outcome = "done" if done else ("exit" if code == 0 else "crash (exit %d)" % code)
    return outcome, last, text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--seconds", type=int, default=180)
    parser.add_argument("--hang", type=int, default=60)
    parser.add_argument("--work")
    parser.add_argument("--start", type=int, default=0)
    # Handlers that throw stay connected to every signal unless this is given.
    parser.add_argument("--quiet-handlers", action="store_true")
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="cvx-apifuzz-")
    prepare(work)
    deadline = time.monotonic() + args.seconds
    start, faults, runs = args.start, [], 0
    with open(os.path.join(work, "console.log"), "w") as log:
        while time.monotonic() < deadline:
            runs += 1
            outcome, last, text = run_once(os.path.abspath(args.program), work, start, args.hang, deadline, log,
                                           not args.quiet_handlers)
            log.flush()
            if outcome in ("done", "budget"):
                start = last + 1
                break
            if outcome == "exit":
                # A call ended the program normally (a window closed, say): go on after it.
                print("apifuzz: call %d ended the program: %s" % (last, text), flush=True)
            elif outcome == "slow":
                print("apifuzz: call %d still waits, page responsive (skipped): %s" % (last, text), flush=True)
            else:
                faults.append((outcome, last, text))
                print("apifuzz: %s at call %d: %s" % (outcome.upper(), last, text), flush=True)
            start = max(last + 1, start + 1)
    crashes = sum(1 for f in faults if f[0].startswith("crash"))
    hangs = sum(1 for f in faults if f[0] == "hang")
    print("apifuzz: %d runs, calls %d..%d made, %d crashes, %d hangs (console: %s)"
          % (runs, args.start, start - 1, crashes, hangs, os.path.join(work, "console.log")), flush=True)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

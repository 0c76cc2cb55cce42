#!/usr/bin/env python3
"""The real ZWT9Server (its window on the offscreen platform) and ngircd, a C relay,
side by side under the same chatload runs, one table at the end.

usage: bench/server/sidebyside.py [--install] [--bin DIR] [--old-bin DIR] [--tools DIR]
                                  [--only NAME...] [--servers zwt irc] [--keep DIR] [--duration S]

Scenarios (each on both servers, one fresh process per server and scenario):
  uptime    50 clients, 5 senders, 1000 msgs/s, 256 bytes, four runs in a row on
            one server; then 1 million log lines are added and four more runs follow
  fanout    200 clients, 5 senders, 2000 msgs/s, 256 bytes
  overload  200 clients, 5 senders, 8000 msgs/s, 256 bytes, while a separate client
            logs in every 2 s and the time to its answer is taken
  latency   (only when named) every server at once, run after run: 50 clients at
            1000 msgs/s, 200 at 500 and 200 at 2000 (5 senders, 256 bytes); then
            1 million log lines and the three again; then the wake-ups per second
            of each server process over 60 s with 50 clients logged in and silent.
            --old-bin adds an older ZWT9Server to the same run.

Needs ngircd and chatload.py from the shared tools folder (found beside the
repository by default). --install installs ngircd when it is missing and keeps its
system service stopped: only this script starts it, on a port of its own. The
server comes from build-bench/bin (cmake --preset bench) or else build/bin.
"""
import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NGIRCD = "/usr/sbin/ngircd"
USERS = 210                       # u0..u199 load, u200.. probes and the log filler
PREFILL_LINES = 1_000_000


def install_ngircd():
    if os.path.exists(NGIRCD):
        return
    root = [] if os.geteuid() == 0 else ["sudo", "-n"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(root + ["apt-get", "install", "-y", "-qq", "--no-install-recommends", "ngircd"], check=True, env=env)
    if shutil.which("systemctl"):  # the package starts its service; the benchmark needs none
        subprocess.run(root + ["systemctl", "disable", "--now", "ngircd"], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def default_bin():
    for folder in ("build-bench/bin", "build/bin"):
        if os.path.exists(os.path.join(REPO, folder, "ZWT9Server")):
            return os.path.join(REPO, folder)
    return os.path.join(REPO, "build", "bin")


def find_tools():
    here = REPO
    for _ in range(4):
        here = os.path.dirname(here)
        candidate = os.path.join(here, "shared", "tools")
        if os.path.exists(os.path.join(candidate, "chatload.py")):
            return candidate
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port, process, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"server ended with {process.returncode} before listening")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
            return
        except OSError:
            time.sleep(0.1)
    raise RuntimeError(f"nothing listens on port {port}")


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return None


class Zwt:
    proto = "zwt"

    def __init__(self, args, work, program_folder=None):
        self.folder = os.path.join(work, "zwt")
        self.runtime = os.path.join(work, "zwt-runtime")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        subprocess.run([sys.executable, args.chatload, "--write-users", self.folder, str(USERS)], check=True,
                       stdout=subprocess.DEVNULL)
        self.port = free_port()
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=self.runtime)
        # The event log also goes to standard output: into a file, never a pipe nobody reads.
        self.stdout = open(os.path.join(work, "zwt-stdout.txt"), "wb")
        self.process = subprocess.Popen([os.path.join(program_folder or args.bin, "ZWT9Server"), "--port", str(self.port),
                                         "--folder", self.folder], env=env, stdout=self.stdout,
                                        stderr=subprocess.STDOUT)
        wait_listening(self.port, self.process)

    def chatload_args(self):
        return ["--proto", "zwt"]

    def stop(self):
        self.process.send_signal(signal.SIGTERM)  # the orderly end: it writes its log file
        try:
            self.process.wait(60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.stdout.close()

    @staticmethod
    def _log_in(s, index):
        s.sendall(f"login|u{index}|pw{index}|||".encode("cp1252"))
        data = b""
        while b"login|accept|||" not in data:
            chunk = s.recv(65536)
            if not chunk:
                raise RuntimeError("probe connection closed")
            data += chunk
            if b"login|deny" in data:
                raise RuntimeError("probe login refused")

    def login(self, index):
        """Connects and logs in u<index>; returns the seconds to the answer."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
            start = time.monotonic()
            self._log_in(s, index)
            return time.monotonic() - start

    def hold_logins(self, count):
        """Connects and logs in u0..u<count-1>; returns the open sockets."""
        held = []
        for index in range(count):
            held.append(socket.create_connection(("127.0.0.1", self.port), timeout=10))
            self._log_in(held[-1], index)
        return held

    def prefill(self, lines):
        """Adds `lines` lines to the event log: a logged-in user sends unknown words."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=600) as s:
            s.sendall(b"login|u209|pw209|||")
            data = b""
            while b"login|accept|||" not in data:
                data += s.recv(65536)
            reader = threading.Thread(target=self._drain_until, args=(s, b"message|u209|fertig|false|||"))
            reader.start()
            chunk = b"zz|||" * 10000
            for _ in range(lines // 10000):
                s.sendall(chunk)
            s.sendall(b"message|fertig|||")
            reader.join()

    @staticmethod
    def _drain_until(s, marker):
        tail = b""
        while marker not in tail:
            chunk = s.recv(1 << 20)
            if not chunk:
                raise RuntimeError("filler connection closed")
            tail = tail[-len(marker):] + chunk


class Irc:
    proto = "irc"

    def __init__(self, args, work):
        folder = os.path.join(work, "ngircd")
        os.makedirs(os.path.join(folder, "conf.d"), exist_ok=True)
        self.port = free_port()
        with open(os.path.join(args.tools, "ngircd-relay.conf")) as f:
            conf = f.read()
        conf = conf.replace("@PORT@", str(self.port)).replace("@DIR@", folder)
        conf = conf.replace("@PENALTY@", "MaxPenaltyTime = 0")
        path = os.path.join(folder, "ngircd.conf")
        with open(path, "w") as f:
            f.write(conf)
        self.stdout = open(os.path.join(work, "ngircd-stdout.txt"), "wb")
        self.process = subprocess.Popen([NGIRCD, "-n", "-f", path], stdout=self.stdout, stderr=subprocess.STDOUT)
        wait_listening(self.port, self.process)
        self.probes = 0

    def chatload_args(self):
        return ["--proto", "irc", "--irc-oper", "loadop:loadpw"]

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.stdout.close()

    def login(self, index):
        self.probes += 1
        nick = f"p{index}x{self.probes}"[:9]
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
            start = time.monotonic()
            s.sendall(f"NICK {nick}\r\nUSER {nick} 0 * :probe\r\n".encode())
            data = b""
            while not re.search(rb"^:\S+ 001 ", data, re.M):
                chunk = s.recv(65536)
                if not chunk:
                    raise RuntimeError("probe connection closed")
                data += chunk
            return time.monotonic() - start


    def hold_logins(self, count):
        """Registers count clients, each joined to the load channel; returns the sockets."""
        held = []
        for index in range(count):
            s = socket.create_connection(("127.0.0.1", self.port), timeout=10)
            nick = f"i{index}"
            s.sendall(f"NICK {nick}\r\nUSER {nick} 0 * :idle\r\n".encode())
            data = b""
            for step, answer in ((None, rb" 001 "), (b"JOIN #load\r\n", rb" 366 ")):  # 366: the names' end
                if step:
                    s.sendall(step)
                    data = b""
                while not re.search(answer, data):
                    chunk = s.recv(65536)
                    if not chunk:
                        raise RuntimeError("idle client closed")
                    data += chunk
            held.append(s)
        return held


def context_switches(pid):
    """Voluntary and involuntary context switches of each of the process's threads."""
    counts = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                counts[task] = sum(int(line.split()[1]) for line in f
                                   if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")))
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return counts


def switches_since(before, after):
    # A thread that ended meanwhile takes its count along (an idle worker leaves
    # after a while); one that began counts from 0.
    return sum(count - before.get(task, 0) for task, count in after.items())


def idle_wakeups(servers, clients, seconds, notes):
    """Every server at once: `clients` logged in and silent, the process's context
    switches over `seconds`."""
    held = {label: server.hold_logins(clients) for label, server in servers.items()}
    time.sleep(6)  # past the logins' broadcasts and the first 5 s check
    before = {label: context_switches(server.process.pid) for label, server in servers.items()}
    time.sleep(seconds)
    for label, server in servers.items():
        rate = switches_since(before[label], context_switches(server.process.pid)) / seconds
        notes.append(f"{label}: {rate:.2f} wake-ups/s over {seconds} s idle with {clients} clients logged in")
    for sockets in held.values():
        for s in sockets:
            s.close()


LATENCY_LOADS = [(50, 1000), (200, 500), (200, 2000)]


def run_latency(args, work, notes, files):
    """The three loads on every server in turn, run after run, so drift in the
    machine's load hits them alike; the zwt servers again after 1 M log lines."""
    servers = {}
    try:
        if "zwt" in args.servers:
            servers["zwt"] = Zwt(args, os.path.join(work, "zwt"))
            if args.old_bin:
                servers["zwt-old"] = Zwt(args, os.path.join(work, "zwt-old"), args.old_bin)
        if "irc" in args.servers:
            servers["irc"] = Irc(args, os.path.join(work, "irc"))
        for phase in ("", "-1M"):
            if phase:
                for label, server in servers.items():
                    if server.proto == "zwt":
                        start = time.monotonic()
                        server.prefill(PREFILL_LINES)
                        notes.append(f"{label}: {PREFILL_LINES} log lines added in {time.monotonic() - start:.1f} s, "
                                     f"server RSS then {rss_mb(server.process.pid):.1f} MB")
            for clients, rate in LATENCY_LOADS:
                for label, server in servers.items():
                    files.append(chatload(args, server, f"{label}{phase}-{clients}c-{rate}", clients, 5, rate, work))
        idle_wakeups(servers, 50, 60, notes)
        for label, server in servers.items():
            if server.process.poll() is not None:
                notes.append(f"{label}: the server ended during the runs (code {server.process.returncode})")
    finally:
        for server in servers.values():
            server.stop()


def chatload(args, server, name, clients, senders, rate, work):
    if server.proto == "zwt" and getattr(server, "loaded", False):
        # The last run's users stay online until the server's 5 s connection check.
        time.sleep(6)
    server.loaded = True
    out = os.path.join(work, f"{name}.json")
    command = [sys.executable, args.chatload, *server.chatload_args(), "--port", str(server.port),
               "-n", str(clients), "-k", str(senders), "--rate", str(rate), "--duration", str(args.duration),
               "--size", "256", "--server-pid", str(server.process.pid), "--quickack", "--quiet", "--json", out,
               # Few logins at a time: more than 16 connections of one address that
               # have not logged in yet are cut by the server's connection guard.
               "--connect-concurrency", "2"]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode not in (0, 1):
        print(done.stdout, file=sys.stderr)
    return out


def probe_logins(server, stop, times):
    index = 200
    while not stop.wait(2.0):
        try:
            times.append(server.login(index))
        except (OSError, RuntimeError) as error:
            times.append(float("inf"))
            print(f"  probe login failed: {error}", file=sys.stderr)
        index = 200 + (index - 199) % 8  # u200..u207, each logged out again by closing


def run_scenario(args, name, kind, work, notes, files):
    server = kind(args, work)
    label = f"{kind.proto}-{name}"
    try:
        if name == "uptime":
            for i in range(1, 5):
                files.append(chatload(args, server, f"{label}-{i}", 50, 5, 1000, work))
            if kind is Zwt:
                start = time.monotonic()
                server.prefill(PREFILL_LINES)  # takes longer than the 5 s check
                notes.append(f"{label}: {PREFILL_LINES} log lines added in {time.monotonic() - start:.1f} s, "
                             f"server RSS then {rss_mb(server.process.pid):.1f} MB")
                for i in range(1, 5):
                    files.append(chatload(args, server, f"{label}-1M-{i}", 50, 5, 1000, work))
        elif name == "fanout":
            files.append(chatload(args, server, label, 200, 5, 2000, work))
        elif name == "overload":
            stop, times = threading.Event(), []
            prober = threading.Thread(target=probe_logins, args=(server, stop, times))
            prober.start()
            files.append(chatload(args, server, label, 200, 5, 8000, work))
            stop.set()
            prober.join()
            shown = ", ".join("failed" if t == float("inf") else f"{t * 1000:.0f}" for t in times)
            notes.append(f"{label}: separate logins answered in ms: {shown}")
        if server.process.poll() is not None:
            notes.append(f"{label}: the server ended during the runs (code {server.process.returncode})")
    finally:
        server.stop()
    if kind is Zwt:
        logs = sorted(os.listdir(os.path.join(server.folder, "ServerLogs")))
        notes.append(f"{label}: ServerLogs after the end: {', '.join(logs)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--install", action="store_true", help="install ngircd when it is missing")
    parser.add_argument("--bin", default=default_bin(), help="folder holding ZWT9Server")
    parser.add_argument("--old-bin", help="latency: folder holding an older ZWT9Server for the same run")
    parser.add_argument("--tools", default=find_tools(), help="folder holding chatload.py")
    parser.add_argument("--only", nargs="*", default=["uptime", "fanout", "overload"])
    parser.add_argument("--servers", nargs="*", default=["zwt", "irc"])
    parser.add_argument("--duration", type=float, default=10.0)
    parser.add_argument("--keep", help="keep the JSON results and server output in this folder")
    args = parser.parse_args()
    if not args.tools:
        sys.exit("chatload.py not found: pass --tools")
    args.chatload = os.path.join(args.tools, "chatload.py")
    if "irc" in args.servers and args.install:
        install_ngircd()
    if "irc" in args.servers and not os.path.exists(NGIRCD):
        sys.exit("ngircd is missing: run with --install (or apt-get install ngircd)")
    print(f"ZWT9Server from {args.bin}", file=sys.stderr)

    work = args.keep or tempfile.mkdtemp(prefix="zw-sidebyside-")
    os.makedirs(work, exist_ok=True)
    notes, files = [], []
    kinds = [k for k in (Zwt, Irc) if k.proto in args.servers]
    for name in args.only:
        if name == "latency":
            print("latency ...", file=sys.stderr, flush=True)
            run_latency(args, os.path.join(work, "latency"), notes, files)
            continue
        for kind in kinds:
            print(f"{kind.proto} {name} ...", file=sys.stderr, flush=True)
            run_scenario(args, name, kind, os.path.join(work, f"{kind.proto}-{name}"), notes, files)
    table = subprocess.run([sys.executable, os.path.join(args.tools, "chatload_table.py"), *files],
                           stdout=subprocess.PIPE, text=True, check=True).stdout
    print(table)
    for note in notes:
        print(f"- {note}")
    for path in files:
        with open(path) as f:
            result = json.load(f)
        for warning in result.get("warnings", []):
            print(f"- {os.path.basename(path)}: {warning}")
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""hostileload - what anonymous and hostile clients do to the real server binary.

Starts ZWT9Server (headless) in a temporary folder on a free loopback port with
users u0 (password p0) and u1 (p1) as legacy CRC entries and "argon" (geheim) as
an Argon2id entry, runs one scenario, prints its figures and stops the server
with SIGTERM. Python 3 standard library only (libsodium through ctypes for the
Argon2id entry).

  hostileload.py BIN listen           what a connection that never logs in receives
                                      while u0 and u1 chat
  hostileload.py BIN logins [N [spread]]
                                      u1's round trip (a nudge to itself) while N wrong
                                      logins for "argon" arrive (default 500), ten per
                                      connection, or with "spread" one per connection,
                                      each from its own address
  hostileload.py BIN guesses [N]      N wrong logins for u0 on one connection, then the
                                      right one: how many were answered in 10 s, does
                                      the connection stay, is the right one accepted
  hostileload.py BIN names [N [KiB]]  N x login|<900 KiB name> from one connection:
                                      peak RSS, RSS 10 s after, size of the log
  hostileload.py BIN resets [N]       N connections that send a little and reset: lines
                                      on the server's standard error
  hostileload.py BIN members [N]      N logged-in users (default 300) with 900 KB each and
                                      no terminator: RSS while held, 10 s after they closed
  hostileload.py BIN holders [N]      N connections with 900 KB each and no terminator:
                                      peak RSS, RSS 10 s after they closed
"""

import ctypes
import os
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

TERMINATOR = b"|||"


def crc_digest(password, name):
    value = zlib.crc32((password + name).encode("cp1252"))
    return str(value - (1 << 32) if value >= (1 << 31) else value)


def argon2id_digest(password):
    sodium = ctypes.CDLL("libsodium.so.23")
    if sodium.sodium_init() < 0:
        raise SystemExit("libsodium does not start")
    out = ctypes.create_string_buffer(128)
    data = password.encode("utf-8")
    # Two passes and 19 MiB, as the server creates new entries.
    if sodium.crypto_pwhash_str_alg(out, data, ctypes.c_ulonglong(len(data)), ctypes.c_ulonglong(2),
                                    ctypes.c_size_t(19 * 1024 * 1024), ctypes.c_int(2)) != 0:
        raise SystemExit("crypto_pwhash_str_alg failed")
    return out.value.decode("ascii")


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Server:
    def __init__(self, binary, members=0):
        self.folder = tempfile.mkdtemp(prefix="hostileload-")
        users = [("u0", crc_digest("p0", "u0"), "false"), ("u1", crc_digest("p1", "u1"), "false"),
                 ("argon", argon2id_digest("geheim"), "false")]
        users += [(f"m{i}", crc_digest(f"q{i}", f"m{i}"), "false") for i in range(members)]
        with open(os.path.join(self.folder, "user.txt"), "wb") as f:
            for group in users:
                for line in group:
                    f.write(line.encode("cp1252") + b"\r\n")
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        self.port = probe.getsockname()[1]
        probe.close()
        # A runtime folder of its own: the single-instance lock lives there, apart
        # from the lock of the program folder.
        runtime = os.path.join(self.folder, "run")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        self.stdout_path = os.path.join(self.folder, "stdout.txt")
        self.stderr_path = os.path.join(self.folder, "stderr.txt")
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        voice_port = probe.getsockname()[1]
        probe.close()
        arguments = [binary, "--port", str(self.port), "--folder", self.folder]
        if b"--voice-port" in subprocess.run([binary, "--help"], capture_output=True, env=env).stdout:
            arguments += ["--voice-port", str(voice_port)]
        self.process = subprocess.Popen(arguments, env=env,
                                        stdout=open(self.stdout_path, "wb"), stderr=open(self.stderr_path, "wb"))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        else:
            raise SystemExit("the server does not listen")
        time.sleep(0.5)
        self.peak = 0
        self._sampling = False

    def rss(self):
        return rss_kib(self.process.pid)

    def start_sampling(self):
        self.peak = self.rss()
        self._sampling = True

        def run():
            while self._sampling:
                self.peak = max(self.peak, self.rss())
                time.sleep(0.1)
        self._sampler = threading.Thread(target=run, daemon=True)
        self._sampler.start()

    def stop_sampling(self):
        self._sampling = False
        self._sampler.join()
        return self.peak

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(30)
        logs = os.path.join(self.folder, "ServerLogs")
        size = sum(os.path.getsize(os.path.join(logs, n)) for n in os.listdir(logs)) if os.path.isdir(logs) else 0
        return size


class Client:
    def __init__(self, port, source=None):
        self.sock = socket.create_connection(("127.0.0.1", port), source_address=(source, 0) if source else None)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""
        self.messages = []

    def send(self, text):
        self.sock.sendall(text.encode("cp1252") + TERMINATOR)

    def read(self, timeout):
        """Reads what arrives within `timeout` seconds; False when the server closed."""
        self.sock.settimeout(timeout)
        try:
            data = self.sock.recv(1 << 20)
        except socket.timeout:
            return True
        except OSError:
            return False
        if not data:
            return False
        self.buffer += data
        while TERMINATOR in self.buffer:
            message, self.buffer = self.buffer.split(TERMINATOR, 1)
            if message:
                self.messages.append(message.decode("cp1252"))
        return True

    def wait_for(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for i, message in enumerate(self.messages):
                if predicate(message):
                    del self.messages[: i + 1]
                    return message
            if not self.read(max(0.001, deadline - time.monotonic())):
                return None
        return None

    def login(self, name, password):
        self.send(f"login|{name}|{password}")
        answer = self.wait_for(lambda m: m.startswith("login|"), 10)
        return answer == "login|accept"


def listen(server):
    anon = Client(server.port)
    u0, u1 = Client(server.port), Client(server.port)
    assert u0.login("u0", "p0") and u1.login("u1", "p1")
    for i in range(10):
        u0.send(f"message|geheim {i}")
        u1.send("typing|true")
    deadline = time.monotonic() + 1.5
    while time.monotonic() < deadline and anon.read(0.1):
        pass
    kinds = {}
    for m in anon.messages:
        kinds[m.split("|")[0]] = kinds.get(m.split("|")[0], 0) + 1
    print(f"listen: a connection that never logged in received {len(anon.messages)} messages {kinds}")


def logins(server, count, spread):
    u1 = Client(server.port)
    assert u1.login("u1", "p1")
    # Ten guesses per connection from one address, or one per connection, each
    # from an address of its own (127.0.x.y), which no throttle holds up.
    per = 1 if spread else 10
    attackers = [Client(server.port, f"127.0.{2 + i // 250}.{1 + i % 250}" if spread else None)
                 for i in range((count + per - 1) // per)]
    rtts = []
    started = time.monotonic()
    for i, attacker in enumerate(attackers):
        n = min(per, count - per * i)
        attacker.sock.sendall(b"".join(b"login|argon|falsch|||" for _ in range(n)))
    while time.monotonic() - started < 10:
        sent = time.monotonic()
        u1.send("nudge|u1")
        if u1.wait_for(lambda m: m.startswith("nudgeb|"), 30) is None:
            break
        rtts.append((time.monotonic() - sent) * 1000)
        time.sleep(0.013)  # out of step with the server's 50 ms receive tick
    denies = 0
    for attacker in attackers:
        attacker.read(0.01)
        denies += sum(1 for m in attacker.messages if m == "login|deny")
    print(f"logins: {count} wrong logins for an Argon2id entry on {len(attackers)} connections "
          f"({'one address each' if spread else 'one address'}); u1's round trip "
          f"over {len(rtts)} nudges in {time.monotonic() - started:.1f} s: median {statistics.median(rtts):.1f} ms, "
          f"max {max(rtts):.1f} ms; the attackers had {denies} answers by then")


def guesses(server, count):
    # First all at once on one connection, as the finding was made ...
    attacker = Client(server.port)
    started = time.monotonic()
    attacker.sock.sendall(b"".join(b"login|u0|falsch%d|||" % i for i in range(count)))
    open_ = True
    while time.monotonic() - started < 10 and open_:
        open_ = attacker.read(0.1)
        if sum(1 for m in attacker.messages if m == "login|deny") >= count:
            break
    answered = sum(1 for m in attacker.messages if m == "login|deny")
    elapsed = time.monotonic() - started
    attacker.messages.clear()
    accepted = None
    if open_:
        attacker.send("login|u0|p0")
        accepted = attacker.wait_for(lambda m: m.startswith("login|"), 5)
    print(f"guesses at once: {answered} of {count} wrong passwords answered in {elapsed:.1f} s, connection "
          f"{'open' if open_ else 'closed'}; the right password then: {accepted or 'no answer within 5 s'}")
    # ... then one after the other, each after the previous answer, for 20 s.
    attacker = Client(server.port)
    started = time.monotonic()
    waits = []
    while time.monotonic() - started < 20:
        sent = time.monotonic()
        attacker.send("login|u1|falsch")
        if attacker.wait_for(lambda m: m.startswith("login|"), 70) is None:
            break
        waits.append(time.monotonic() - sent)
    print(f"guesses one by one: {len(waits)} answered in 20 s, waits in s: "
          + " ".join(f"{w:.1f}" for w in waits[:12]) + (" ..." if len(waits) > 12 else ""))


def names(server, count, kib):
    attacker = Client(server.port)
    name = "n" * (kib * 1024)
    server.start_sampling()
    before = server.rss()
    sent = 0
    reconnects = 0
    message = f"login|{name}|x".encode("ascii") + TERMINATOR
    for _ in range(count):
        try:
            attacker.sock.sendall(message)
            sent += 1
        except OSError:
            # Cut off: a determined attacker connects again.
            reconnects += 1
            if reconnects > 10 * count:
                break
            attacker = Client(server.port)
            continue
        time.sleep(0.002)
    time.sleep(2)
    attacker.sock.close()
    time.sleep(10)
    after = server.rss()
    peak = server.stop_sampling()
    stdout_size = os.path.getsize(server.stdout_path)
    log_size = server.stop()
    print(f"names: {sent} of {count} logins with a {kib} KiB name sent ({reconnects} new connections); RSS {before // 1024} MB before, peak "
          f"{peak // 1024} MB, {after // 1024} MB 10 s after the close; standard output {stdout_size / 1e3:.0f} kB, "
          f"log file {log_size / 1e3:.0f} kB")


def holders(server, count):
    server.start_sampling()
    before = server.rss()
    chunk = b"h" * (900 * 1024)
    sockets = []
    refused = 0
    for _ in range(count):
        s = socket.create_connection(("127.0.0.1", server.port))
        s.settimeout(5)
        try:
            s.sendall(chunk)
        except OSError:
            refused += 1
        sockets.append(s)
    time.sleep(2)
    during = server.rss()
    for s in sockets:
        s.close()
    time.sleep(10)
    after = server.rss()
    peak = server.stop_sampling()
    server.stop()
    print(f"holders: {count} connections with 900 KB and no terminator ({refused} cut off while sending); RSS "
          f"{before // 1024} MB before, {during // 1024} MB while held, peak {peak // 1024} MB, "
          f"{after // 1024} MB 10 s after the close")


def resets(server, count):
    for i in range(count):
        s = socket.create_connection(("127.0.0.1", server.port))
        s.sendall(b"login|niemand|x|||" * (1 + i % 300))
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        time.sleep(0.0005 * (i % 120))  # before and after the server's answer
        s.close()  # with linger 0: a reset instead of an orderly close
    time.sleep(6)
    server.stop()
    with open(server.stderr_path, "rb") as f:
        lines = f.read().decode("utf-8", "replace").splitlines()
    print(f"resets: {count} connections reset by the peer; standard error: {len(lines)} lines")


def members(server, count):
    clients = [Client(server.port) for _ in range(count)]
    for i, client in enumerate(clients):
        client.send(f"login|m{i}|q{i}")
    for i, client in enumerate(clients):
        answer = client.wait_for(lambda m: m.startswith("login|"), 60)
        assert answer == "login|accept", f"m{i}: {answer}"
    time.sleep(1)
    server.start_sampling()
    before = server.rss()
    chunk = b"message|" + b"h" * (900 * 1024)
    for client in clients:
        client.sock.sendall(chunk)
    time.sleep(2)
    during = server.rss()
    for client in clients:
        client.sock.close()
    time.sleep(10)
    after = server.rss()
    peak = server.stop_sampling()
    server.stop()
    print(f"members: {count} logged-in users with 900 KB and no terminator each; RSS {before // 1024} MB before, "
          f"{during // 1024} MB while held, peak {peak // 1024} MB, {after // 1024} MB 10 s after the close")


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    binary, scenario = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else None
    server = Server(binary, count or 300 if scenario == "members" else 0)
    try:
        if scenario == "listen":
            listen(server)
        elif scenario == "logins":
            logins(server, count or 500, len(sys.argv) > 4 and sys.argv[4] == "spread")
        elif scenario == "guesses":
            guesses(server, count or 20000)
        elif scenario == "names":
            names(server, count or 400, int(sys.argv[4]) if len(sys.argv) > 4 else 900)
        elif scenario == "resets":
            resets(server, count or 1000)
        elif scenario == "members":
            members(server, count or 300)
        elif scenario == "holders":
            holders(server, count or 2000)
        else:
            print(__doc__)
            return 2
    finally:
        if server.process.poll() is None:
            server.stop()
        with open(server.stderr_path, "rb") as f:
            lines = f.read().decode("utf-8", "replace").splitlines()
        if lines:
            print(f"standard error: {len(lines)} lines, first: {lines[0][:120]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

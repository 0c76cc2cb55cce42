#!/usr/bin/env python3
"""chatload - load generator and fan-out latency meter for chat servers.

Loopback only: the target host must resolve to a loopback address (127.0.0.0/8
or ::1); anything else is refused.  Python 3.11, standard library only.

--tls (added in this copy): zwt over TLS 1.2+ without certificate checks, against
the TLS side of the same chat port.

Drivers
  irc  N clients register (NICK/USER) and JOIN one channel; K of them send
       PRIVMSG to the channel at a given total rate; every client receives the
       fan-out (IRC does not echo a channel message to its sender, so each
       message is expected by N-1 clients).  --irc-oper NAME:PASS makes the
       senders IRC operators and sets user mode +F on them (ngircd: "relaxed
       flood protection").
  zwt  the project's own protocol: Windows-1252 text, fields joined by "|",
       each message terminated by "|||" (the first "|||" in the buffer ends a
       message; empty messages are skipped).  login|NAME|PASSWORD -> login|accept
       (or login|deny), roster as userlst|NAME|true; message|TEXT is relayed to
       every connection, the sender too, as message|SENDER|TEXT|ADMINFLAG, so
       each message is expected by N clients.  Users u0..u{N-1} with password
       pw0..pw{N-1}; --write-users DIR N writes DIR/user.txt for them.

Measurement
  Each chat text starts with "CL<run>:<sender>:<seq>:<send-ns>:" (padded to
  --size bytes).  <send-ns> is CLOCK_MONOTONIC (shared by all processes on a
  Linux host) read right before the write; the receiver subtracts it from the
  time the bytes arrived.  Lost = expected deliveries - received ones.  Server
  CPU = utime+stime from /proc/PID/stat over the send window; RSS = VmRSS
  (sampled every 0.25 s, max reported) and VmHWM.
  Clients are spread over --workers processes so that the load generator is
  not the bottleneck; its own CPU use is reported (warning when > 80 %).

Exit status: 0 run completed, 1 --fail-on-loss and something was lost or a
client was disconnected, 2 usage / setup / connection error.
"""

import argparse
import array
import asyncio
import ipaddress
import json
import math
import multiprocessing as mp
import multiprocessing.connection
import os
import random
import resource
import socket
import ssl
import statistics
import sys
import time
import zlib

VERSION = 1
MAX_CLIENTS = 10000
MAX_RATE = 200000.0
MAX_DURATION = 3600.0
MAX_PENDING = 4 * 1024 * 1024     # bytes without a terminator before we give up on a connection
CLK_TCK = os.sysconf("SC_CLK_TCK")
NS = 1_000_000_000


class SetupError(Exception):
    """A client could not be connected/registered; aborts the run."""


class FatalError(SetupError):
    """An error that makes further attempts pointless (e.g. connection refused)."""


# --------------------------------------------------------------------------- helpers

def signed_crc32(password, name):
    """Password digest of the zwt user file: CRC-32 of password+name (cp1252), signed 32-bit."""
    v = zlib.crc32((password + name).encode("cp1252")) & 0xFFFFFFFF
    return v - (1 << 32) if v >= (1 << 31) else v


def write_users(directory, n, admins=0, user_prefix="u", pw_prefix="pw"):
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, "user.txt")
    lines = []
    for i in range(n):
        name = f"{user_prefix}{i}"
        lines += [name, str(signed_crc32(f"{pw_prefix}{i}", name)), "true" if i < admins else "false"]
    data = "".join(line + "\r\n" for line in lines).encode("cp1252")
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)
    return path


def resolve_loopback(host, port):
    """Resolve host; refuse unless every address is loopback. Prefer IPv4."""
    try:
        infos = socket.getaddrinfo(host, port, type=socket.SOCK_STREAM)
    except socket.gaierror as e:
        raise FatalError(f"cannot resolve host {host!r}: {e}") from None
    addrs = []
    for fam, _, _, _, sa in infos:
        ip = ipaddress.ip_address(sa[0].split("%")[0])
        if not ip.is_loopback:
            raise FatalError(f"host {host!r} resolves to {ip}, which is not a loopback address; "
                             "chatload only targets 127.0.0.0/8 or ::1")
        addrs.append((fam, sa[0]))
    addrs.sort(key=lambda a: a[0] != socket.AF_INET)
    return addrs[0][1]


def preflight(addr, port, timeout):
    try:
        s = socket.create_connection((addr, port), timeout=timeout)
    except ConnectionRefusedError:
        raise FatalError(f"connection refused by {addr}:{port} - is the server running and listening "
                         "on that address and port?") from None
    except socket.timeout:
        raise FatalError(f"connect to {addr}:{port} timed out after {timeout:g} s") from None
    except OSError as e:
        raise FatalError(f"cannot connect to {addr}:{port}: {e.strerror or e}") from None
    s.close()


def proc_sample(pid):
    """CPU seconds (utime+stime, all threads), VmRSS/VmHWM kB and thread count of a process."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            data = f.read()
        rest = data[data.rindex(")") + 2:].split()
        cpu = (int(rest[11]) + int(rest[12])) / CLK_TCK      # fields 14 and 15
        rss = hwm = threads = None
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
                elif line.startswith("VmHWM:"):
                    hwm = int(line.split()[1])
                elif line.startswith("Threads:"):
                    threads = int(line.split()[1])
        return {"t": time.monotonic(), "cpu_s": cpu, "rss_kb": rss, "hwm_kb": hwm, "threads": threads}
    except (OSError, ValueError, IndexError):
        return None


def pct(sorted_vals, p):
    """Nearest-rank percentile of an ascending list."""
    if not sorted_vals:
        return None
    k = max(0, min(len(sorted_vals) - 1, math.ceil(p / 100.0 * len(sorted_vals)) - 1))
    return sorted_vals[k]


def dist_ms(vals_ns):
    vals = sorted(vals_ns)
    if not vals:
        return {"count": 0}
    ms = lambda v: round(v / 1e6, 3)
    return {"count": len(vals), "mean": ms(statistics.fmean(vals)), "min": ms(vals[0]),
            "p50": ms(pct(vals, 50)), "p90": ms(pct(vals, 90)), "p99": ms(pct(vals, 99)),
            "p999": ms(pct(vals, 99.9)), "max": ms(vals[-1])}


def make_text(run_marker, sender, seq, ts, size, pad):
    head = b"%s%d:%d:%d:" % (run_marker, sender, seq, ts)
    if len(head) >= size:
        return head
    return head + pad * (size - len(head))


# --------------------------------------------------------------------------- clients

class BaseClient(asyncio.Protocol):
    TERM = b"\n"
    ENC = "utf-8"

    def __init__(self, w, idx, is_sender, is_slow):
        self.w = w
        self.idx = idx
        self.is_sender = is_sender
        self.is_slow = is_slow
        self.name = f"{w.args.user_prefix}{idx}"
        self.transport = None
        self.sock = None
        self.buf = bytearray()
        self.closed = False
        self.close_reason = None
        self.close_ns = None
        self.ready = False
        self.fail = None
        self.fail_ev = asyncio.Event()
        self.write_ok = asyncio.Event()
        self.write_ok.set()
        self.recv = 0
        self.recv_window = 0
        self.ooo = 0
        self.malformed = 0
        self.size_mismatch = 0
        self.other = 0
        self.bytes_in = 0
        self.last_seq = {}
        self.sent = 0
        self.paused = 0
        self.setup_ns = None
        self._slow_until = 0.0

    # -- asyncio.Protocol
    def connection_made(self, transport):
        self.transport = transport
        sock = transport.get_extra_info("socket")
        self.sock = sock
        if sock is not None:
            try:
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                if self.w.quickack:
                    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
            except OSError:
                pass
        transport.set_write_buffer_limits(high=256 * 1024, low=64 * 1024)

    def connection_lost(self, exc):
        self.closed = True
        self.close_ns = time.monotonic_ns()
        if self.close_reason is None:
            self.close_reason = f"connection lost: {exc}" if exc else "connection closed by server"
        if not self.ready:
            self.setup_fail(self.close_reason)
        self.write_ok.set()

    def pause_writing(self):
        self.paused += 1
        self.write_ok.clear()

    def resume_writing(self):
        self.write_ok.set()

    def data_received(self, data):
        now = time.monotonic_ns()
        if self.w.quickack and self.sock is not None:
            try:                     # ACK at once, so a Nagle-ing server is not held by our delayed ACK
                self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
            except OSError:
                pass
        self.bytes_in += len(data)
        buf = self.buf
        buf += data
        term = self.TERM
        tl = len(term)
        start = 0
        while True:
            i = buf.find(term, start)
            if i < 0:
                break
            if i > start:
                self.handle(bytes(buf[start:i]), now)
            start = i + tl
        if start:
            del buf[:start]
        if len(buf) > MAX_PENDING:
            self.close_reason = f"protocol error: {len(buf)} bytes without a terminator"
            self.transport.abort()
            return
        if self.is_slow and self.w.args.slow_bps > 0 and not self.closed:
            # simulate a slow consumer: stop reading for as long as this chunk "should" have taken
            self.transport.pause_reading()
            asyncio.get_running_loop().call_later(len(data) / self.w.args.slow_bps, self._resume)

    def _resume(self):
        if not self.closed:
            try:
                self.transport.resume_reading()
            except (RuntimeError, AttributeError):
                pass

    # -- helpers
    def write(self, data):
        if self.transport is not None and not self.closed:
            self.transport.write(data)

    def setup_fail(self, why):
        if self.fail is None:
            self.fail = why
        self.fail_ev.set()

    async def wait(self, ev, what, timeout):
        if ev.is_set():
            return
        t1 = asyncio.ensure_future(ev.wait())
        t2 = asyncio.ensure_future(self.fail_ev.wait())
        try:
            await asyncio.wait({t1, t2}, timeout=timeout, return_when=asyncio.FIRST_COMPLETED)
        finally:
            t1.cancel()
            t2.cancel()
        if ev.is_set():
            return
        if self.fail_ev.is_set():
            raise SetupError(f"client {self.name}: {what} failed: {self.fail}")
        raise SetupError(f"client {self.name}: no answer to {what} within {timeout:g} s")

    async def connect(self):
        a = self.w.args
        loop = asyncio.get_running_loop()
        sock = None
        try:
            if self.is_slow and a.slow_rcvbuf > 0:
                # a small receive buffer (set before connect) lets the back-pressure reach the server
                sock = socket.socket(socket.AF_INET6 if ":" in self.w.addr else socket.AF_INET,
                                     socket.SOCK_STREAM)
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, a.slow_rcvbuf)
                sock.setblocking(False)
                await asyncio.wait_for(loop.sock_connect(sock, (self.w.addr, a.port)), a.connect_timeout)
                await loop.create_connection(lambda: self, sock=sock, ssl=self.w.tls,
                                             server_hostname="" if self.w.tls else None)
            else:
                await asyncio.wait_for(loop.create_connection(lambda: self, self.w.addr, a.port, ssl=self.w.tls,
                                                              server_hostname="" if self.w.tls else None),
                                       a.connect_timeout)
        except ConnectionRefusedError:
            raise FatalError(f"connection refused by {self.w.addr}:{a.port} - is the server running "
                             "and listening on that address and port?") from None
        except asyncio.TimeoutError:
            raise SetupError(f"client {self.name}: connect to {self.w.addr}:{a.port} timed out "
                             f"after {a.connect_timeout:g} s") from None
        except OSError as e:
            raise FatalError(f"client {self.name}: cannot connect to {self.w.addr}:{a.port}: "
                             f"{e.strerror or e}") from None
        finally:
            if sock is not None and self.transport is None:
                sock.close()

    def on_chat(self, text, now):
        """text starts with the run marker."""
        w = self.w
        try:
            parts = text[w.mlen:].split(b":", 3)
            s = int(parts[0])
            q = int(parts[1])
            ts = int(parts[2])
        except (ValueError, IndexError):
            self.malformed += 1
            return
        if len(text) != max(w.size, w.mlen + len(parts[0]) + len(parts[1]) + len(parts[2]) + 3):
            self.size_mismatch += 1
        (w.lat_slow if self.is_slow else w.lat).append(now - ts)
        self.recv += 1
        if now <= w.window_end:
            self.recv_window += 1
        last = self.last_seq.get(s, -1)
        if q <= last:
            self.ooo += 1
        else:
            self.last_seq[s] = q

    def stats(self):
        return {"idx": self.idx, "recv": self.recv, "recv_window": self.recv_window, "ooo": self.ooo,
                "malformed": self.malformed, "size_mismatch": self.size_mismatch, "other": self.other,
                "bytes_in": self.bytes_in, "sent": self.sent, "paused": self.paused,
                "slow": self.is_slow, "sender": self.is_sender, "closed": self.closed,
                "close_reason": self.close_reason if self.closed else None,
                "close_rel_s": (round((self.close_ns - self.w.t0) / 1e9, 3)
                                if self.closed and self.w.t0 else None)}


class IrcClient(BaseClient):
    TERM = b"\n"

    def __init__(self, *a):
        super().__init__(*a)
        self.nick = self.name[:9]
        self.ev_reg = asyncio.Event()
        self.ev_oper = asyncio.Event()
        self.ev_mode = asyncio.Event()
        self.ev_join = asyncio.Event()
        self.nick_tries = 0
        self.chan = self.w.args.channel
        self.prefix = b"PRIVMSG " + self.chan.encode() + b" :"

    def handle(self, line, now):
        if line[-1:] == b"\r":
            line = line[:-1]
            if not line:
                return
        pos = line.find(self.w.marker)
        if pos >= 0 and b" PRIVMSG " in line[:pos]:
            self.on_chat(line[pos:], now)
            return
        if line.startswith(b"PING"):
            self.write(b"PONG" + line[4:] + b"\r\n")
            return
        self.other += 1
        self.control(line.decode("utf-8", "replace"))

    def control(self, s):
        prefix = ""
        if s.startswith(":"):
            prefix, _, s = s[1:].partition(" ")
        cmd, _, rest = s.partition(" ")
        cmd = cmd.upper()
        pnick = prefix.split("!", 1)[0]
        if cmd == "001":
            self.nick = rest.split(" ", 1)[0]
            self.ev_reg.set()
        elif cmd == "433" and not self.ev_reg.is_set():          # nickname in use
            self.nick_tries += 1
            if self.nick_tries > 5:
                self.setup_fail(f"nickname in use: {rest}")
                return
            self.nick = (self.name[:6] + "".join(random.choice("abcdefghjk") for _ in range(3)))[:9]
            self.write(f"NICK {self.nick}\r\n".encode())
        elif cmd == "381":                                       # RPL_YOUREOPER
            self.ev_oper.set()
        elif cmd in ("MODE", "221") and "F" in rest and (cmd == "221" or rest.split(" ", 1)[0] == self.nick):
            self.ev_mode.set()
        elif cmd == "366":                                       # end of NAMES
            parts = rest.split(" ")
            if len(parts) > 1 and parts[1].lower() == self.chan.lower():
                self.ev_join.set()
        elif cmd in ("432", "436", "437", "451", "461", "464", "465", "471", "473", "474", "475",
                     "403", "405", "481", "491", "501", "502"):
            if not self.ready:
                self.setup_fail(f"server replied {cmd} {rest}")
        elif cmd == "ERROR":
            self.close_reason = f"server ERROR {rest}"
            if not self.ready:
                self.setup_fail(self.close_reason)
        elif cmd == "KILL":
            self.close_reason = f"KILL {rest}"

    async def setup(self):
        a = self.w.args
        t = time.monotonic_ns()
        await self.connect()
        self.write(f"NICK {self.nick}\r\nUSER {self.name} 0 * :chatload\r\n".encode())
        await self.wait(self.ev_reg, "registration (NICK/USER)", a.setup_step_timeout)
        if self.is_sender and a.irc_oper:
            oname, _, opw = a.irc_oper.partition(":")
            self.write(f"OPER {oname} {opw}\r\n".encode())
            await self.wait(self.ev_oper, "OPER", a.setup_step_timeout)
            self.write(f"MODE {self.nick} +F\r\n".encode())
            await self.wait(self.ev_mode, "MODE +F", a.setup_step_timeout)
        self.write(f"JOIN {self.chan}\r\n".encode())
        await self.wait(self.ev_join, f"JOIN {self.chan}", a.setup_step_timeout)
        self.ready = True
        self.setup_ns = time.monotonic_ns() - t

    def chat(self, text):
        self.write(self.prefix + text + b"\r\n")

    def goodbye(self):
        self.write(b"QUIT :chatload done\r\n")


class ZwtClient(BaseClient):
    TERM = b"|||"
    ENC = "cp1252"

    def __init__(self, *a):
        super().__init__(*a)
        self.password = f"{self.w.args.password_prefix}{self.idx}"
        self.ev_login = asyncio.Event()
        self.roster = 0
        self.bad_format = 0

    def handle(self, msg, now):
        w = self.w
        if msg.startswith(b"message|"):
            f = msg.split(b"|")
            if len(f) >= 3 and f[2].startswith(w.marker):
                # message|SENDER|TEXT|ADMINFLAG ; check the frame, then the text
                if len(f) != 4 or f[3] not in (b"true", b"false"):
                    self.bad_format += 1
                else:
                    try:
                        s = int(f[2][w.mlen:].split(b":", 1)[0])
                        if f[1] != w.names[s]:
                            self.bad_format += 1
                    except (ValueError, IndexError, KeyError):
                        pass
                self.on_chat(f[2], now)
                return
        self.other += 1
        if msg == b"login|accept":
            self.ev_login.set()
        elif msg.startswith(b"login|deny"):
            self.setup_fail("server answered login|deny (user missing from user.txt, wrong password, "
                            "or already logged in)")
        elif msg.startswith(b"userlst|"):
            self.roster += 1

    async def setup(self):
        a = self.w.args
        t = time.monotonic_ns()
        await self.connect()
        self.write(f"login|{self.name}|{self.password}|||".encode("cp1252"))
        await self.wait(self.ev_login, "login", a.setup_step_timeout)
        self.ready = True
        self.setup_ns = time.monotonic_ns() - t

    def chat(self, text):
        self.write(b"message|" + text + b"|||")

    def goodbye(self):
        pass

    def stats(self):
        d = super().stats()
        d["roster"] = self.roster
        d["bad_format"] = self.bad_format
        return d


# --------------------------------------------------------------------------- worker process

class Worker:
    def __init__(self, args, wid, specs, conn, run_id, addr):
        self.args = args
        self.wid = wid
        self.specs = specs              # list of (idx, global_sender_rank or None, is_slow)
        self.conn = conn
        self.addr = addr
        self.marker = b"CL" + run_id.encode() + b":"
        self.mlen = len(self.marker)
        self.lat = array.array("q")
        self.lat_slow = array.array("q")
        self.lag = array.array("q")
        self.t0 = 0
        self.window_end = 1 << 62
        self.names = {i: f"{args.user_prefix}{i}".encode("cp1252") for i in range(args.clients)}
        enc = "cp1252" if args.proto == "zwt" else "utf-8"
        self.pad = args.pad.encode(enc)
        self.size = args.size
        self.quickack = args.quickack and hasattr(socket, "TCP_QUICKACK")
        self.tls = None
        if getattr(args, "tls", False):
            # The server's certificate is self-signed: encrypted, not authenticated.
            self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
            self.tls.minimum_version = ssl.TLSVersion.TLSv1_2
            self.tls.check_hostname = False
            self.tls.verify_mode = ssl.CERT_NONE

    def send_main(self, msg):
        try:
            self.conn.send(msg)
        except (BrokenPipeError, EOFError, OSError):
            pass

    async def recv_main(self, timeout):
        loop = asyncio.get_running_loop()
        fut = loop.create_future()
        fd = self.conn.fileno()

        def readable():
            if fut.done():
                return
            try:
                fut.set_result(self.conn.recv())
            except (EOFError, OSError):
                fut.set_result(("abort", "controller went away"))
        loop.add_reader(fd, readable)
        try:
            return await asyncio.wait_for(fut, timeout)
        except asyncio.TimeoutError:
            return ("abort", "timed out waiting for the controller")
        finally:
            loop.remove_reader(fd)

    async def sender(self, c, rank):
        a = self.args
        rate = a.rate
        k = a.senders
        interval = k * NS / rate
        offset = rank * NS / rate
        end = self.t0 + int(a.duration * NS)
        j = 0
        while True:
            sched = self.t0 + int(offset + j * interval)
            if sched >= end or c.closed:
                break
            now = time.monotonic_ns()
            if sched > now:
                await asyncio.sleep((sched - now) / NS)
            if not c.write_ok.is_set():                       # server not reading: back-pressure
                try:
                    await asyncio.wait_for(c.write_ok.wait(), max(0.001, (end - time.monotonic_ns()) / NS))
                except asyncio.TimeoutError:
                    break
                if c.closed:
                    break
            now = time.monotonic_ns()
            c.chat(make_text(self.marker, c.idx, j, now, a.size, self.pad))
            c.sent += 1
            self.lag.append(now - sched)
            j += 1

    async def close_all(self, clients):
        for c in clients:
            if c.transport is not None and not c.closed:
                try:
                    c.goodbye()
                    c.transport.close()
                except Exception:
                    pass
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline and any(not c.closed for c in clients if c.transport):
            await asyncio.sleep(0.05)
        for c in clients:
            if c.transport is not None and not c.closed:
                c.transport.abort()

    async def run(self):
        a = self.args
        cls = IrcClient if a.proto == "irc" else ZwtClient
        clients = [cls(self, idx, rank is not None, slow) for idx, rank, slow in self.specs]
        ranks = {idx: rank for idx, rank, _ in self.specs}
        sem = asyncio.Semaphore(a.connect_concurrency)
        setup_start = time.monotonic()

        async def one(c):
            async with sem:
                await c.setup()
        res = await asyncio.gather(*(one(c) for c in clients), return_exceptions=True)
        errs = [r for r in res if isinstance(r, BaseException)]
        if errs:
            fatal = [e for e in errs if isinstance(e, FatalError)]
            first = (fatal or errs)[0]
            self.send_main(("fatal", f"{first}" if isinstance(first, SetupError) else repr(first),
                            len(errs)))
            await self.close_all(clients)
            return
        self.send_main(("ready", {"wid": self.wid, "clients": len(clients),
                                  "setup_s": round(time.monotonic() - setup_start, 3),
                                  "setup_ns": [c.setup_ns for c in clients]}))
        msg = await self.recv_main(a.setup_timeout + 30)
        if msg[0] != "go":
            await self.close_all(clients)
            return
        self.t0 = msg[1]
        self.window_end = self.t0 + int(a.duration * NS)
        stop_at = self.window_end + int(a.drain * NS)
        cpu0 = os.times()
        tasks = [asyncio.create_task(self.sender(c, ranks[c.idx])) for c in clients if c.is_sender]
        await asyncio.sleep(max(0, (stop_at - time.monotonic_ns()) / NS))
        for t in tasks:
            t.cancel()
        await asyncio.gather(*tasks, return_exceptions=True)
        cpu1 = os.times()
        cpu = (cpu1.user - cpu0.user) + (cpu1.system - cpu0.system)
        self.send_main(("result", {
            "wid": self.wid,
            "cpu_s": cpu,
            "wall_s": (stop_at - self.t0) / NS,
            "lat": self.lat.tobytes(),
            "lat_slow": self.lat_slow.tobytes(),
            "lag": self.lag.tobytes(),
            "clients": [c.stats() for c in clients],
        }))
        await self.close_all(clients)


def worker_main(args, wid, specs, conn, run_id, addr):
    try:
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if soft < hard:
            resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    except (ValueError, OSError):
        pass
    try:
        asyncio.run(Worker(args, wid, specs, conn, run_id, addr).run())
    except KeyboardInterrupt:
        pass
    except Exception as e:                                    # report, never hang the controller
        try:
            conn.send(("fatal", f"worker {wid} crashed: {e!r}", 1))
        except Exception:
            pass
    finally:
        conn.close()


# --------------------------------------------------------------------------- controller

def build_specs(args, workers):
    senders = set(range(args.senders))
    n_slow = args.slow_clients
    slow = set(range(args.clients - n_slow, args.clients))
    specs = [[] for _ in range(workers)]
    for i in range(args.clients):
        specs[i % workers].append((i, i if i in senders else None, i in slow))
    return specs


def run(args):
    warnings = []
    addr = resolve_loopback(args.host, args.port)
    if args.server_pid is not None and proc_sample(args.server_pid) is None:
        raise FatalError(f"--server-pid {args.server_pid}: no such process (or /proc not readable)")
    if not args.no_preflight:
        preflight(addr, args.port, args.connect_timeout)
    workers = args.workers or min(max(1, math.ceil(args.clients / 25)), max(1, (os.cpu_count() or 2) // 2), 16)
    workers = min(workers, args.clients)
    run_id = "".join(random.choice("abcdefghijkmnpqrstuvwxyz23456789") for _ in range(5))
    ctx = mp.get_context("fork")
    specs = build_specs(args, workers)
    t_setup = time.monotonic()
    procs, conns = [], []
    for wid in range(workers):
        parent, child = ctx.Pipe(duplex=True)
        p = ctx.Process(target=worker_main, args=(args, wid, specs[wid], child, run_id, addr), daemon=True)
        p.start()
        child.close()
        procs.append(p)
        conns.append(parent)

    def recv_all(kind, timeout):
        """Collect one message of `kind` from every worker, or raise."""
        out = {}
        deadline = time.monotonic() + timeout
        pending = dict(enumerate(conns))
        while pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise SetupError(f"timed out after {timeout:g} s waiting for {len(pending)} worker(s) "
                                 f"to report {kind!r} ({len(out)} of {workers} did)")
            ready = mp.connection.wait(list(pending.values()), timeout=min(left, 0.5))
            for c in ready:
                wid = next(k for k, v in pending.items() if v is c)
                try:
                    msg = c.recv()
                except (EOFError, OSError):
                    raise SetupError(f"worker {wid} exited unexpectedly") from None
                if msg[0] == "fatal":
                    raise (FatalError if "refused" in msg[1] else SetupError)(
                        f"{msg[1]}" + (f" ({msg[2]} client(s) failed in worker {wid})" if msg[2] > 1 else ""))
                if msg[0] != kind:
                    raise SetupError(f"worker {wid} sent {msg[0]!r}, expected {kind!r}")
                out[wid] = msg[1]
                del pending[wid]
        return out

    def shutdown(abort):
        for c in conns:
            if abort:
                try:
                    c.send(("abort", "controller"))
                except Exception:
                    pass
        for p in procs:
            p.join(timeout=5)
        for p in procs:
            if p.is_alive():
                p.terminate()                                 # our own child, by its handle
                p.join(timeout=2)

    try:
        ready = recv_all("ready", args.setup_timeout)
        setup_s = time.monotonic() - t_setup
        time.sleep(args.settle)
        t0 = time.monotonic_ns() + int(0.3 * NS)
        for c in conns:
            c.send(("go", t0))
        pid = args.server_pid
        while time.monotonic_ns() < t0:
            time.sleep(max(0, (t0 - time.monotonic_ns()) / NS))
        s0 = proc_sample(pid) if pid else None
        rss_max = s0["rss_kb"] if s0 else None
        s1 = s2 = None
        wend = t0 + int(args.duration * NS)
        stop = wend + int(args.drain * NS)
        server_gone = False
        while True:
            now = time.monotonic_ns()
            if s1 is None and now >= wend:
                s1 = proc_sample(pid) if pid else None
            if now >= stop:
                break
            time.sleep(min(0.25, max(0.0, ((wend if s1 is None else stop) - now) / NS)))
            if pid:
                s = proc_sample(pid)
                if s is None:
                    server_gone = True
                elif s["rss_kb"] is not None:
                    rss_max = max(rss_max or 0, s["rss_kb"])
        s2 = proc_sample(pid) if pid else None
        results = recv_all("result", 60 + args.clients * 0.01)
    except BaseException:
        shutdown(True)
        raise
    shutdown(False)

    # ---- aggregate
    lat, lat_slow, lag = array.array("q"), array.array("q"), array.array("q")
    clients, cpu_w = [], []
    for wid in sorted(results):
        r = results[wid]
        lat.frombytes(r["lat"])
        lat_slow.frombytes(r["lat_slow"])
        lag.frombytes(r["lag"])
        clients += r["clients"]
        cpu_w.append(r["cpu_s"] / r["wall_s"] * 100 if r["wall_s"] else 0)
    clients.sort(key=lambda c: c["idx"])
    n, n_slow = args.clients, args.slow_clients
    sent = sum(c["sent"] for c in clients)
    per_msg = (n - 1 if args.proto == "irc" else n) if args.senders else 0   # receivers of one message
    per_msg_normal = per_msg - n_slow
    expected = sent * per_msg_normal
    expected_slow = sent * n_slow
    normal = [c for c in clients if not c["slow"]]
    slowc = [c for c in clients if c["slow"]]
    recv = sum(c["recv"] for c in normal)
    recv_slow = sum(c["recv"] for c in slowc)
    recv_window = sum(c["recv_window"] for c in normal)
    lost = max(0, expected - recv)
    disc = [{"client": c["idx"], "reason": c["close_reason"], "at_s": c["close_rel_s"]}
            for c in clients if c["closed"]]
    setup_ns = sorted(x for w in ready.values() for x in w["setup_ns"] if x is not None)
    res = {
        "sent": sent,
        "offered_msgs_per_s": round(sent / args.duration, 2),
        "receivers_per_msg": per_msg_normal,
        "offered_fanout_per_s": round(expected / args.duration, 1),
        "expected_deliveries": expected,
        "delivered": recv,
        "delivered_in_window": recv_window,
        "delivered_per_s": round(recv_window / args.duration, 1),
        "lost": lost,
        "loss_pct": round(100.0 * lost / expected, 4) if expected else 0.0,
        "surplus": max(0, recv - expected),
        "out_of_order_or_dup": sum(c["ooo"] for c in clients),
        "malformed": sum(c["malformed"] for c in clients),
        "size_mismatch": sum(c["size_mismatch"] for c in clients),
        "bad_frame": sum(c.get("bad_format", 0) for c in clients),
        "latency_ms": dist_ms(lat),
        "send_lag_ms": dist_ms(lag),
        "writes_paused": sum(c["paused"] for c in clients),
        "disconnects": disc,
        "setup": {"wall_s": round(setup_s, 3),
                  "per_client_ms_p50": round(pct(setup_ns, 50) / 1e6, 3) if setup_ns else None,
                  "per_client_ms_max": round(setup_ns[-1] / 1e6, 3) if setup_ns else None},
    }
    if n_slow:
        res["slow_clients"] = {"count": n_slow, "expected": expected_slow, "delivered": recv_slow,
                               "lost": max(0, expected_slow - recv_slow),
                               "latency_ms": dist_ms(lat_slow)}
    server = None
    if pid:
        server = {"pid": pid, "exited_during_run": server_gone}
        if s0 and s1:
            cw = s1["cpu_s"] - s0["cpu_s"]
            server.update(cpu_s_window=round(cw, 3), cpu_pct=round(100 * cw / (s1["t"] - s0["t"]), 2))
        if s0 and s2:
            server["cpu_s_incl_drain"] = round(s2["cpu_s"] - s0["cpu_s"], 3)
        last = s2 or s1 or s0
        if s0:
            server.update(rss_kb_start=s0["rss_kb"], rss_kb_max=rss_max,
                          rss_kb_end=last["rss_kb"] if last else None,
                          hwm_kb=last["hwm_kb"] if last else None,
                          threads=last["threads"] if last else None)
    loadgen = {"workers": workers, "cpu_pct_max_worker": round(max(cpu_w), 1) if cpu_w else None,
               "cpu_pct_sum": round(sum(cpu_w), 1)}
    if cpu_w and max(cpu_w) > 80:
        warnings.append(f"a load-generator worker used {max(cpu_w):.0f}% CPU: latencies include client-side "
                        "queueing, use more --workers")
    if res["send_lag_ms"].get("p99") and res["send_lag_ms"]["p99"] > 20:
        warnings.append(f"senders ran late (p99 send lag {res['send_lag_ms']['p99']} ms): offered rate not held")
    if disc:
        warnings.append(f"{len(disc)} client(s) disconnected during the run")
    if server_gone:
        warnings.append("the server process disappeared during the run")
    out = {"tool": "chatload", "version": VERSION, "argv": sys.argv, "run_id": run_id,
           "started_at": time.strftime("%Y-%m-%dT%H:%M:%S%z"),
           "params": {k: getattr(args, k) for k in ("proto", "host", "port", "clients", "senders", "rate",
                                                     "duration", "drain", "size", "slow_clients", "slow_bps", "slow_rcvbuf",
                                                     "irc_oper", "channel", "quickack", "workers")},
           "result": res, "server": server, "loadgen": loadgen, "warnings": warnings}
    if out["params"]["irc_oper"]:
        out["params"]["irc_oper"] = out["params"]["irc_oper"].split(":")[0] + ":***"
    return out


def summary_line(o):
    p, r, s = o["params"], o["result"], o["server"]
    lat = r["latency_ms"]
    parts = [f"chatload {p['proto']} N={p['clients']} K={p['senders']} rate={p['rate']:g}/s size={p['size']} "
             f"dur={p['duration']:g}s",
             f"sent={r['sent']} delivered={r['delivered']}/{r['expected_deliveries']}"
             f" ({r['delivered_per_s']:.0f}/s) lost={r['lost']} ({r['loss_pct']:.2f}%)"]
    if lat.get("count"):
        parts.append(f"lat ms p50={lat['p50']} p90={lat['p90']} p99={lat['p99']} max={lat['max']}")
    if s and "cpu_pct" in s:
        parts.append(f"server cpu={s['cpu_pct']}% rss={s['rss_kb_max']}kB")
    parts.append(f"loadgen max-worker cpu={o['loadgen']['cpu_pct_max_worker']}%")
    if r["disconnects"]:
        parts.append(f"DISCONNECTS={len(r['disconnects'])}")
    return " | ".join(parts)


# --------------------------------------------------------------------------- self-test (no network)

def self_test():
    """Feed both parsers fragmented input (1..n byte chunks) and check what they extract."""
    class A:  # minimal args
        pass
    a = A()
    a.user_prefix, a.password_prefix, a.clients, a.size, a.pad, a.slow_bps = "u", "pw", 4, 64, "x", 0
    a.channel = "#load"
    ok = True
    for proto in ("irc", "zwt"):
        a.proto = proto
        w = Worker.__new__(Worker)
        w.args, w.marker = a, b"CLtest:"
        w.mlen, w.lat, w.lat_slow, w.window_end, w.t0 = len(w.marker), array.array("q"), array.array("q"), 1 << 62, 0
        w.names = {i: f"u{i}".encode() for i in range(4)}
        w.size = 64
        w.quickack = False
        w.tls = None
        loop = asyncio.new_event_loop()
        asyncio.set_event_loop(loop)
        c = (IrcClient if proto == "irc" else ZwtClient)(w, 1, False, False)
        c.transport = None
        now = time.monotonic_ns()
        stream = b""
        for s in range(3):
            for q in range(5):
                t = make_text(w.marker, s, q, now - 1000, 64, b"x")
                if proto == "irc":
                    stream += b":u%d!u@h PRIVMSG #load :" % s + t + b"\r\n"
                else:
                    stream += b"message|u%d|" % s + t + b"|false|||"
            stream += b"PING :x\r\n" if proto == "irc" else b"|||userlst|u3|true|||"
        rnd = random.Random(7)
        i = 0
        while i < len(stream):
            n = rnd.randint(1, 9)
            c.data_received(stream[i:i + n])
            i += n
        good = (c.recv == 15 and c.ooo == 0 and c.malformed == 0 and c.size_mismatch == 0
                and len(w.lat) == 15 and not c.buf and getattr(c, "bad_format", 0) == 0)
        print(f"self-test {proto}: recv={c.recv} ooo={c.ooo} malformed={c.malformed} "
              f"size_mismatch={c.size_mismatch} leftover={len(c.buf)} -> {'ok' if good else 'FAIL'}")
        ok &= good
        loop.close()
    d = signed_crc32("pw0", "u0")
    good = -(1 << 31) <= d < (1 << 31) and d == (zlib.crc32(b"pw0u0") - (1 << 32) if zlib.crc32(b"pw0u0") >= 1 << 31 else zlib.crc32(b"pw0u0"))
    print(f"self-test digest: crc32('pw0'+'u0') signed = {d} -> {'ok' if good else 'FAIL'}")
    return ok and good


# --------------------------------------------------------------------------- CLI

def parse_args(argv):
    ap = argparse.ArgumentParser(prog="chatload", description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog="Loopback targets only. See the module docstring for the method.")
    ap.add_argument("--proto", choices=("irc", "zwt"), default="irc")
    ap.add_argument("--host", default="127.0.0.1", help="loopback address or name (default 127.0.0.1)")
    ap.add_argument("--port", type=int, help="default 6667 (irc) / 81 (zwt)")
    ap.add_argument("--clients", "-n", type=int, default=10, help="connections N")
    ap.add_argument("--senders", "-k", type=int, default=1, help="how many of the N clients send (K)")
    ap.add_argument("--rate", type=float, default=10.0, help="total messages/s over all senders")
    ap.add_argument("--duration", type=float, default=10.0, help="send window in seconds")
    ap.add_argument("--drain", type=float, default=2.0, help="seconds to keep receiving after the window")
    ap.add_argument("--size", type=int, default=256, help="bytes of message text (minimum: the ~40-byte header)")
    ap.add_argument("--pad", default="x", help="one-byte padding character (cp1252 for zwt)")
    ap.add_argument("--server-pid", type=int, help="PID of the server, for CPU (utime+stime) and RSS")
    ap.add_argument("--json", help="write the full result here")
    ap.add_argument("--workers", type=int, default=0, help="load-generator processes (0 = auto)")
    ap.add_argument("--channel", default="#load", help="irc channel")
    ap.add_argument("--irc-oper", metavar="NAME:PASS",
                    help="irc: senders OPER with these credentials and set user mode +F (ngircd flood relief)")
    ap.add_argument("--user-prefix", default="u", help="client/user names are PREFIX0..PREFIX{N-1}")
    ap.add_argument("--password-prefix", default="pw", help="zwt passwords are PREFIX0..PREFIX{N-1}")
    ap.add_argument("--slow-clients", type=int, default=0,
                    help="this many non-sending clients read slowly (reported separately)")
    ap.add_argument("--slow-bps", type=float, default=4096.0, help="read rate of a slow client in bytes/s")
    ap.add_argument("--slow-rcvbuf", type=int, default=8192,
                    help="SO_RCVBUF of a slow client's socket (0 = system default)")
    ap.add_argument("--tls", action="store_true",
                    help="zwt over TLS (1.2 or later; the server's self-signed certificate is not checked)")
    ap.add_argument("--quickack", action="store_true",
                    help="set TCP_QUICKACK after every read (Linux): removes the delayed-ACK x Nagle stall "
                         "(~40 ms) seen with servers that do not set TCP_NODELAY")
    ap.add_argument("--connect-timeout", type=float, default=5.0)
    ap.add_argument("--setup-step-timeout", type=float, default=15.0, help="per login/register/join step")
    ap.add_argument("--setup-timeout", type=float, default=0.0, help="all clients ready within (0 = auto)")
    ap.add_argument("--connect-concurrency", type=int, default=4,
                    help="clients set up in parallel per worker (small: servers' listen backlogs are short)")
    ap.add_argument("--settle", type=float, default=1.0, help="pause between 'all ready' and sending")
    ap.add_argument("--no-preflight", action="store_true", help="skip the single test connection")
    ap.add_argument("--fail-on-loss", action="store_true", help="exit 1 if anything was lost or disconnected")
    ap.add_argument("--quiet", "-q", action="store_true")
    ap.add_argument("--write-users", nargs=2, metavar=("DIR", "N"),
                    help="write DIR/user.txt for users u0..u{N-1} (password pw<i>) and exit")
    ap.add_argument("--admins", type=int, default=0, help="with --write-users: first M users are admins")
    ap.add_argument("--self-test", action="store_true", help="offline parser test, then exit")
    a = ap.parse_args(argv)
    if a.port is None:
        a.port = 6667 if a.proto == "irc" else 81
    errs = []
    if not (1 <= a.clients <= MAX_CLIENTS):
        errs.append(f"--clients must be 1..{MAX_CLIENTS}")
    if not (0 <= a.senders <= a.clients):
        errs.append("--senders must be 0..clients")
    if a.senders and not (0 < a.rate <= MAX_RATE):
        errs.append(f"--rate must be in (0, {MAX_RATE:g}]")
    if not (0 < a.duration <= MAX_DURATION):
        errs.append(f"--duration must be in (0, {MAX_DURATION:g}]")
    if not (0 <= a.drain <= 600):
        errs.append("--drain must be 0..600")
    if not (1 <= a.port <= 65535):
        errs.append("--port must be 1..65535")
    if not (1 <= a.size <= 1_000_000):
        errs.append("--size must be 1..1000000")
    if not (0 <= a.slow_clients <= a.clients - a.senders):
        errs.append("--slow-clients must be 0..(clients - senders)")
    if a.connect_concurrency < 1:
        errs.append("--connect-concurrency must be >= 1")
    enc = "cp1252" if a.proto == "zwt" else "utf-8"
    try:
        if len(a.pad.encode(enc)) != 1 or a.pad in "|:\r\n":
            errs.append("--pad must be one byte in the protocol's encoding and not | : CR LF")
    except UnicodeEncodeError:
        errs.append(f"--pad is not encodable in {enc}")
    if a.proto == "irc" and a.size > 400:
        print("chatload: warning: IRC lines are limited to 512 bytes; texts this long get truncated "
              "by the server (reported as size_mismatch)", file=sys.stderr)
    if a.setup_timeout <= 0:
        a.setup_timeout = 30.0 + 0.05 * a.clients
    if errs:
        ap.error("; ".join(errs))
    return a


def main(argv=None):
    a = parse_args(sys.argv[1:] if argv is None else argv)
    if a.self_test:
        return 0 if self_test() else 1
    if a.write_users:
        d, n = a.write_users
        try:
            n = int(n)
            assert 1 <= n <= MAX_CLIENTS
        except (ValueError, AssertionError):
            print(f"chatload: error: --write-users N must be 1..{MAX_CLIENTS}", file=sys.stderr)
            return 2
        path = write_users(d, n, a.admins, a.user_prefix, a.password_prefix)
        print(f"wrote {path}: users {a.user_prefix}0..{a.user_prefix}{n - 1}, passwords "
              f"{a.password_prefix}<i>, admins: {min(a.admins, n)}")
        return 0
    try:
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if soft < min(hard, a.clients + 64):
            resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    except (ValueError, OSError):
        pass
    try:
        out = run(a)
    except SetupError as e:
        print(f"chatload: error: {e}", file=sys.stderr)
        if a.json:
            with open(a.json, "w") as f:
                json.dump({"tool": "chatload", "argv": sys.argv, "error": str(e)}, f, indent=1)
        return 2
    except KeyboardInterrupt:
        print("chatload: interrupted", file=sys.stderr)
        return 2
    line = summary_line(out)
    out["summary"] = line
    if a.json:
        with open(a.json, "w") as f:
            json.dump(out, f, indent=1)
    print(line)
    if not a.quiet:
        for wmsg in out["warnings"]:
            print(f"chatload: warning: {wmsg}", file=sys.stderr)
    if a.fail_on_loss and (out["result"]["lost"] or out["result"]["disconnects"]):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The dashboard under load and under attack, beside a real `gmecm log` on the virtual ECM.

    python3 bench/dashboard_load.py GMECM ECM_EMULATOR [LOAD_SECONDS]   (default 60)

One `gmecm log --update 0.05 --serve 127.0.0.1:0` run against the virtual ECM 730 at the
wire's pace, in phases:

  quiet    10 s without a client: packs/s, the logger's CPU per wall second
  load     20 event-stream clients for LOAD_SECONDS, 200 page loads (page, style, script,
           log list) spread over it, and one client that stops reading: packs/s, CPU,
           pack-to-client latency (the snapshot's mono_us against CLOCK_MONOTONIC when it
           is read: same machine, same clock), when the stalled client was dropped
  hostile  every spelling of a path out of the folder, a 100 MB header, a slowloris client,
           1,000 connections at once: what each got, the logger's memory before and after

and last the log itself: every record in order, the largest gap between two records.
The share of the wire is packs/s against the wire's limit for the ECM 730 (request, reply
and the ECM's 5 ms turnaround back to back: 1 / (72 x 10 / 8192 + 0.005) = 10.77 packs/s).
"""

import json
import os
import re
import selectors
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

WIRE_LIMIT = 1.0 / (72 * 10 / 8192 + 0.005)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def memory_kb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def connect(port, timeout=5):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    return s


def ask(port, request, timeout=5):
    """Sends `request`, returns what came back until the server closed (or timeout)."""
    s = connect(port, timeout)
    try:
        s.sendall(request)
        got = b""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                chunk = s.recv(65536)
            except socket.timeout:
                break
            except ConnectionResetError:
                break
            if not chunk:
                break
            got += chunk
        return got
    finally:
        s.close()


def status_of(answer):
    m = re.match(rb"HTTP/1\.1 (\d+)", answer)
    return int(m.group(1)) if m else 0


def latest_snapshot(port):
    """The newest snapshot: the first event a new stream gets."""
    s = connect(port)
    s.sendall(b"GET /events HTTP/1.1\r\nHost: b\r\n\r\n")
    got = b""
    end = time.monotonic() + 5
    while time.monotonic() < end and b"\n\n" not in got.split(b"event: snapshot\ndata: ", 1)[-1]:
        got += s.recv(65536)
    s.close()
    data = got.split(b"event: snapshot\ndata: ", 1)[1].split(b"\n", 1)[0]
    return json.loads(data)


class Streams:
    """Event-stream clients on one thread: latencies of every snapshot each reads."""

    def __init__(self, port, count):
        self.sel = selectors.DefaultSelector()
        self.latencies = []
        self.events = 0
        self.closed = 0
        self.stop = False
        self.buffers = {}
        for _ in range(count):
            s = connect(port)
            s.sendall(b"GET /events HTTP/1.1\r\nHost: b\r\n\r\n")
            s.setblocking(False)
            self.sel.register(s, selectors.EVENT_READ)
            self.buffers[s] = b""
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def run(self):
        while not self.stop:
            for key, _ in self.sel.select(0.1):
                s = key.fileobj
                try:
                    chunk = s.recv(65536)
                except BlockingIOError:
                    continue
                now = time.monotonic()
                if not chunk:
                    self.sel.unregister(s)
                    self.closed += 1
                    continue
                self.buffers[s] += chunk
                for m in re.finditer(rb'"mono_us":(\d+)', chunk):
                    self.latencies.append(now - int(m.group(1)) / 1e6)
                    self.events += 1
                self.buffers[s] = b""

    def finish(self):
        self.stop = True
        self.thread.join()
        for key in list(self.sel.get_map().values()):
            key.fileobj.close()


def server_side_state(server_port, client_port):
    """The TCP state of the server's end of a connection (01 established, 04 FIN_WAIT1...)."""
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            local, remote = fields[1], fields[2]
            if int(local.split(":")[1], 16) == server_port and int(remote.split(":")[1], 16) == client_port:
                return fields[3]
    return None


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p / 100 * len(ordered)))] if ordered else float("nan")


def main():
    gmecm, emulator = sys.argv[1], sys.argv[2]
    load_seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 60
    top = tempfile.mkdtemp(prefix="gmecm-dash-bench-")
    folder = os.path.join(top, "logs")
    os.mkdir(folder)
    with open(os.path.join(top, "secret.txt"), "w") as f:
        f.write("SECRET")
    os.symlink(os.path.join(top, "secret.txt"), os.path.join(folder, "GM010399.csv"))
    link = os.path.join(top, "tty")
    ecm = subprocess.Popen([emulator, "--ecm", "730", "--drive", "--link", link],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    ecm.stdout.readline()
    said = open(os.path.join(top, "said.txt"), "w+")
    log = subprocess.Popen([gmecm, "log", "--com1", link, "--ecm", "730", "--update", "0.05",
                            "--brief", "--dir", folder, "--serve", "127.0.0.1:0"],
                           stdin=subprocess.DEVNULL, stdout=said, stderr=said)
    try:
        port = None
        for _ in range(200):
            said.seek(0)
            m = re.search(r"serving the dashboard at http://127\.0\.0\.1:(\d+)/", said.read())
            said.seek(0)
            if m and "data packs coming" in said.read():
                port = int(m.group(1))
                break
            time.sleep(0.05)
        if port is None:
            said.seek(0)
            print("gmecm log did not start:", said.read())
            return 1

        marks = []

        def phase(name, seconds, work=None):
            start_snapshot = latest_snapshot(port)
            marks.append((name, float(start_snapshot["pack"]["elapsed"])))
            t0, c0 = time.monotonic(), cpu_seconds(log.pid)
            result = work(seconds) if work else time.sleep(seconds)
            end_snapshot = latest_snapshot(port)
            t1, c1 = time.monotonic(), cpu_seconds(log.pid)
            packs = end_snapshot["pack"]["count"] - start_snapshot["pack"]["count"]
            rate = packs / (t1 - t0)
            print("%-8s %5.1f s: %5.2f packs/s, %.3f of the wire's %.2f, CPU %.4f s per wall second"
                  % (name, t1 - t0, rate, rate / WIRE_LIMIT, WIRE_LIMIT, (c1 - c0) / (t1 - t0)))
            return result

        rss_start = memory_kb(log.pid, "VmRSS")
        phase("quiet", 10)

        def load(seconds):
            streams = Streams(port, 20)
            stalled = socket.create_connection(("127.0.0.1", port))
            stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            stalled.sendall(b"GET /events HTTP/1.1\r\nHost: b\r\n\r\n")
            stall_start = time.monotonic()
            stalled_port = stalled.getsockname()[1]
            dropped = []

            def watch():
                while time.monotonic() - stall_start < seconds + 5:
                    if server_side_state(port, stalled_port) not in ("01", None):
                        dropped.append(time.monotonic() - stall_start)
                        return
                    time.sleep(0.05)

            watcher = threading.Thread(target=watch)
            watcher.start()
            loads, failed = 0, 0
            end = time.monotonic() + seconds
            gap = seconds / 200
            while loads < 200 and time.monotonic() < end:
                for target in (b"/", b"/style.css", b"/app.js", b"/logs"):
                    answer = ask(port, b"GET " + target + b" HTTP/1.1\r\nHost: b\r\nConnection: close\r\n\r\n")
                    failed += status_of(answer) != 200
                loads += 1
                time.sleep(gap)
            time.sleep(max(0.0, end - time.monotonic()))
            streams.finish()
            watcher.join()
            # What the stalled client got before it was dropped: its last snapshot's time.
            stalled.settimeout(2)
            got = b""
            try:
                while True:
                    chunk = stalled.recv(1 << 20)
                    if not chunk:
                        break
                    got += chunk
            except (socket.timeout, ConnectionResetError):
                pass
            stalled.close()
            dropped_after = dropped[0] if dropped else float("nan")
            return streams, loads, failed, dropped_after, len(got)

        streams, loads, failed, dropped_after, stalled_bytes = phase("load", load_seconds, load)
        lat = streams.latencies
        print("         20 streams: %d snapshots read, %d streams closed by the server; "
              "latency p50 %.1f ms, p95 %.1f ms, p99 %.1f ms, max %.1f ms"
              % (streams.events, streams.closed, 1000 * percentile(lat, 50),
                 1000 * percentile(lat, 95), 1000 * percentile(lat, 99), 1000 * max(lat)))
        print("         %d page loads (4 requests each), %d requests not 200" % (loads, failed))
        print("         the client that stopped reading: dropped %.1f s after it stopped "
              "(the server's end left ESTABLISHED); it had taken %d bytes"
              % (dropped_after, stalled_bytes))

        def hostile(_):
            spellings = [b"/logs/../../secret.txt", b"/logs/..%2f..%2fsecret.txt",
                         b"/logs/%2e%2e%2f%2e%2e%2fsecret.txt", b"/logs/%2E%2E/%2E%2E/secret.txt",
                         b"/logs/" + os.path.join(top, "secret.txt").encode(),
                         b"/logs/GM010301.csv\0/../../secret.txt", b"/logs/%c0%ae%c0%ae/secret.txt",
                         b"/logs/GM010399.csv", b"/export/GM010399.csv",
                         b"/logs/" + b"A" * 100000, b"/../secret.txt", b"//etc/passwd"]
            statuses = []
            leaked = 0
            for target in spellings:
                answer = ask(port, b"GET " + target + b" HTTP/1.1\r\nHost: b\r\n\r\n")
                statuses.append(status_of(answer))
                leaked += b"SECRET" in answer or b"root:" in answer
            print("hostile  traversal: %d spellings -> statuses %s; files outside served: %d"
                  % (len(spellings), sorted(set(statuses)), leaked))
            # A 100 MB header, sent until the server stops taking it.
            s = connect(port, 10)
            s.sendall(b"GET / HTTP/1.1\r\nHost: b\r\nX-Big: ")
            sent = 0
            piece = b"a" * 65536
            t0 = time.monotonic()
            try:
                while sent < 100 * 1024 * 1024:
                    sent += s.send(piece)
            except (BrokenPipeError, ConnectionResetError, socket.timeout):
                pass
            answer = b""
            try:
                s.settimeout(2)
                answer = s.recv(4096)
            except (socket.timeout, ConnectionResetError):
                pass
            s.close()
            print("         100 MB header: refused after %.1f MB sent (%.2f s), answer %s"
                  % (sent / 1048576, time.monotonic() - t0, status_of(answer) or "closed"))
            # Slowloris: a byte a second, the header never ends.
            s = connect(port, 30)
            s.sendall(b"GET / HTTP/1.1\r\n")
            t0 = time.monotonic()
            cut = None
            while time.monotonic() - t0 < 30:
                try:
                    s.send(b"X")
                    s.settimeout(1)
                    if s.recv(1) == b"":
                        cut = time.monotonic() - t0
                        break
                except socket.timeout:
                    continue
                except (BrokenPipeError, ConnectionResetError):
                    cut = time.monotonic() - t0
                    break
            s.close()
            print("         slowloris: cut after %s s" % ("%.1f" % cut if cut else "> 30"))
            # 1,000 connections at once.
            crowd = []
            refused_connect = 0
            for _ in range(1000):
                try:
                    c = socket.create_connection(("127.0.0.1", port), timeout=2)
                    crowd.append(c)
                except OSError:
                    refused_connect += 1
            rss_crowd = memory_kb(log.pid, "VmRSS")
            busy = closed = silent = 0
            for c in crowd:
                c.settimeout(0.05)
                try:
                    answer = c.recv(4096)
                    if answer.startswith(b"HTTP/1.1 503"):
                        busy += 1
                    elif not answer:
                        closed += 1
                except socket.timeout:
                    silent += 1
                except ConnectionResetError:
                    closed += 1
            for c in crowd:
                c.close()
            time.sleep(0.5)
            page = status_of(ask(port, b"GET / HTTP/1.1\r\nHost: b\r\nConnection: close\r\n\r\n"))
            print("         1,000 connections: %d open, %d told 503, %d closed, %d held "
                  "(within the limit), %d not connected; RSS %d kB with them; the page after: %d"
                  % (len(crowd), busy, closed, silent, refused_connect, rss_crowd, page))

        phase("hostile", 0, hostile)
        print("memory   RSS %d kB at the start, %d kB at the end, peak %d kB"
              % (rss_start, memory_kb(log.pid, "VmRSS"), memory_kb(log.pid, "VmHWM")))
    finally:
        log.send_signal(signal.SIGTERM)
        log.wait(timeout=20)
        ecm.terminate()
        ecm.wait()
    # The log: every record in order, and the largest gap between two.
    logs = sorted(n for n in os.listdir(folder) if re.fullmatch(r"GM\d{6}\.csv", n))
    elapsed = []
    with open(os.path.join(folder, logs[0]), "rb") as f:
        for line in f.read().split(b"\r\n")[2:]:
            if line:
                elapsed.append(float(line.split(b",")[0]))
    gaps = [b - a for a, b in zip(elapsed, elapsed[1:])]
    print("log      %s: %d records, in order: %s, largest gap %.3f s, mean %.3f s"
          % (logs[0], len(elapsed), all(g > 0 for g in gaps), max(gaps), sum(gaps) / len(gaps)))
    print("         phases began at elapsed " + ", ".join("%s %.1f s" % m for m in marks))
    long_gaps = [(a, b - a) for a, b in zip(elapsed, elapsed[1:]) if b - a > 0.2]
    print("         gaps over 0.2 s: " + (", ".join("%.3f s at %.1f s" % (g, a) for a, g in long_gaps)
                                         or "none"))
    said.seek(0)
    print("gmecm log said:\n  " + said.read().strip().replace("\n", "\n  "))
    subprocess.run(["rm", "-rf", top])
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Loads the dashboard in Debian's headless chromium at a phone's size and reads its DOM.

    dashboard_browser.py URL SECONDS SCREENSHOT.png [latency]

Drives chromium over the DevTools protocol on a pipe (--remote-debugging-pipe: commands on
descriptor 3, answers on 4, each a JSON text ended by a NUL), so no port and no websocket
are needed. Every 100 ms it reads the page's pack number, record time and every value's
text, and prints a line for each new pack seen:

    sample <monotonic seconds> <pack count> <record elapsed> <slot>=<text> ...

then "logs <names of the log list>", "link <the link's words>", the fuel-trim cell table
as it stands at the end:
    cellhead <the words above the table>
    cell <bank>:<cell> now|- <samples> <BLM> <INT> <trim> <tone> <knock>
(an empty figure as "-"), and takes a screenshot at 390 x 844, then one of the cell table
scrolled into view (SCREENSHOT with "-cells" before its ".png"). With "latency"
it also prints "latency <p50 ms> <p95 ms> <packs>": from the snapshot's making (its
mono_us) to the page's values changing (a MutationObserver's performance.now(), taken to
CLOCK_MONOTONIC through the smallest round trip of a few evaluations). The exit status is
0 when the page showed packs, 1 otherwise, 2 when chromium could not be driven.
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--remote-debugging-pipe", "--hide-scrollbars", "--mute-audio"]

READ_PAGE = """JSON.stringify((() => {
  const pack = document.getElementById('pack');
  const values = {};
  for (const e of document.querySelectorAll('[id^=v]')) values[e.id.slice(1)] = e.textContent;
  const logs = [...document.querySelectorAll('#logs a[download]')].map((a) => a.textContent);
  return {count: pack.dataset.count || '', elapsed: pack.dataset.elapsed || '',
          values: values, logs: logs, link: document.getElementById('link').textContent};
})())"""


READ_CELLS = """JSON.stringify({
  head: document.getElementById('cells-head').textContent,
  rows: [...document.querySelectorAll('#cells tr[data-cell]')].map((tr) => ({
    cell: tr.dataset.cell, now: tr.classList.contains('now'),
    tone: [...tr.children[4].classList].filter((c) => c !== 'n').join(' ') || '-',
    figures: [...tr.children].map((td) => td.textContent || '-')}))})"""
WATCH_PACKS = """window.packMarks = [];
new MutationObserver(() => {
  const pack = document.getElementById('pack');
  window.packMarks.push([performance.now(), Number(pack.dataset.mono)]);
}).observe(document.getElementById('pack'), {attributes: true, attributeFilter: ['data-mono']});
1"""


def Latency(browser, session):
    # performance.now() against CLOCK_MONOTONIC: the evaluation with the smallest round trip.
    best = None
    for _ in range(20):
        before = time.monotonic()
        now = browser.call("Runtime.evaluate", {"expression": "performance.now()",
                                                "returnByValue": True}, session)
        after = time.monotonic()
        offset = (before + after) / 2 - now["result"]["value"] / 1000
        if best is None or after - before < best[0]:
            best = (after - before, offset)
    marks = json.loads(browser.call("Runtime.evaluate",
                                    {"expression": "JSON.stringify(window.packMarks)",
                                     "returnByValue": True}, session)["result"]["value"])
    delays = sorted(t / 1000 + best[1] - mono / 1e6 for t, mono in marks if mono)
    if not delays:
        return "latency none"
    pick = lambda p: 1000 * delays[min(len(delays) - 1, int(p / 100 * len(delays)))]
    return "latency p50 %.1f ms p95 %.1f ms max %.1f ms over %d packs (clock match within %.1f ms)" % (
        pick(50), pick(95), 1000 * delays[-1], len(delays), 1000 * best[0] / 2)


class Browser:
    def __init__(self, profile):
        binary = shutil.which("chromium") or shutil.which("chromium-browser")
        if binary is None:
            raise RuntimeError("no chromium on PATH")
        to_chrome_r, to_chrome_w = os.pipe()
        from_chrome_r, from_chrome_w = os.pipe()
        flags = list(FLAGS) + ["--user-data-dir=" + profile, "about:blank"]
        if os.geteuid() == 0:
            flags.insert(0, "--no-sandbox")

        def descriptors():
            os.dup2(to_chrome_r, 3)
            os.dup2(from_chrome_w, 4)

        self.process = subprocess.Popen([binary] + flags, pass_fds=(3, 4), preexec_fn=descriptors,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.out = os.fdopen(to_chrome_w, "wb", buffering=0)
        self.inp = os.fdopen(from_chrome_r, "rb", buffering=0)
        self.pending = b""
        self.next_id = 0

    def call(self, method, params=None, session=None, timeout=20):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.out.write(json.dumps(message).encode() + b"\0")
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            while b"\0" not in self.pending:
                chunk = self.inp.read(1 << 16)
                if not chunk:
                    raise RuntimeError("chromium closed its pipe")
                self.pending += chunk
            text, self.pending = self.pending.split(b"\0", 1)
            answer = json.loads(text)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(method + ": " + json.dumps(answer["error"]))
                return answer.get("result", {})
        raise RuntimeError(method + ": no answer")

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except (RuntimeError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main():
    url, seconds, shot = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    profile = tempfile.mkdtemp(prefix="gmecm-chromium-")
    browser = None
    try:
        browser = Browser(profile)
        target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.call("Target.attachToTarget",
                               {"targetId": target, "flatten": True})["sessionId"]
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True},
                     session)
        browser.call("Page.enable", {}, session)
        browser.call("Page.navigate", {"url": url}, session)
        latency = len(sys.argv) > 4 and sys.argv[4] == "latency"
        if latency:
            time.sleep(1)
            browser.call("Runtime.evaluate", {"expression": WATCH_PACKS}, session)
        seen = 0
        last = None
        page = {}
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            result = browser.call("Runtime.evaluate",
                                  {"expression": READ_PAGE, "returnByValue": True}, session)
            value = result.get("result", {}).get("value")
            if value:
                page = json.loads(value)
                if page["count"] and page["count"] != last:
                    last = page["count"]
                    seen += 1
                    values = " ".join(k + "=" + v.replace(" ", "_")
                                      for k, v in sorted(page["values"].items()))
                    print("sample %.3f %s %s %s" % (time.monotonic(), page["count"],
                                                    page["elapsed"].strip() or "-", values),
                          flush=True)
            time.sleep(0.1)
        if latency:
            print(Latency(browser, session), flush=True)
        print("logs " + " ".join(page.get("logs", [])), flush=True)
        print("link " + page.get("link", ""), flush=True)
        cells = json.loads(browser.call("Runtime.evaluate", {"expression": READ_CELLS,
                                                             "returnByValue": True},
                                        session)["result"]["value"])
        print("cellhead " + cells["head"], flush=True)
        for row in cells["rows"]:
            f = row["figures"]
            print("cell %s %s %s %s %s %s %s %s" % (row["cell"], "now" if row["now"] else "-",
                                                    f[1], f[2], f[3], f[4], row["tone"], f[5]),
                  flush=True)
        picture = browser.call("Page.captureScreenshot", {"format": "png"}, session)
        with open(shot, "wb") as f:
            f.write(base64.b64decode(picture["data"]))
        browser.call("Runtime.evaluate", {"expression":
                     "document.getElementById('cells-panel').scrollIntoView(); 1"}, session)
        time.sleep(0.3)
        picture = browser.call("Page.captureScreenshot", {"format": "png"}, session)
        with open(shot[:-4] + "-cells.png" if shot.endswith(".png") else shot + "-cells",
                  "wb") as f:
            f.write(base64.b64decode(picture["data"]))
        return 0 if seen > 0 else 1
    except (RuntimeError, OSError, KeyError, ValueError) as e:
        print("error " + str(e), flush=True)
        return 2
    finally:
        if browser:
            browser.close()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

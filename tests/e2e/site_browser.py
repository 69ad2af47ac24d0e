#!/usr/bin/python3
"""The site in a real browser: headless Chromium, driven by chromedriver.

Starts the site (SQLite, on the loopback port given), then opens the addresses the game opens,
as the game's own code builds them (printed by the game-addresses program and moved onto
the test's server by swapping the site root only). On the score page of a streak it fills in
a name, submits, and finds the entry on the list, marked as new; the same form sent again
lists nothing. Every page is opened once more, checked (status, security headers, no
scripts, every image loaded) and saved as a screenshot. Nothing may leave the loopback
address: the browser gets a proxy that is a closed loopback port and a resolver that knows
no name, and its network log must show every request on 127.0.0.1, which a page outside
is shown to fail.

Usage: site_browser.py --site BIN --addresses BIN --port PORT --out DIR
Exits 77 (skipped) when Chromium, chromedriver or Selenium is missing.
"""
import argparse
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "site"))
import harness  # noqa: E402  the site's test harness starts the site

SKIP = 77
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print("SKIP: needs Selenium (package python3-selenium)")
    sys.exit(SKIP)

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, flush=True)
    return condition


def game_addresses(program, scores):
    """name -> address, as the game builds them."""
    out = subprocess.run([program, *map(str, scores)], check=True, capture_output=True, text=True).stdout
    return dict(line.split(" ", 1) for line in out.splitlines())


def on_site(address, game_root, root):
    """The game's address with the game's site root swapped for the test server's."""
    assert address.startswith(game_root), address
    return root + address[len(game_root):]


class Site(harness.Instance):
    """The site on SQLite, as the site's own tests start it."""

    def __init__(self, program, port, workdir):
        super().__init__(program, port, os.path.join(workdir, "data"),
                         logfile=os.path.join(workdir, "site.log"))
        self.root = f"http://127.0.0.1:{self.port}"
        self.start()

    def stop(self):
        code = super().stop(seconds=10)
        check(code == 0, f"the site left with {code} on SIGTERM")


class Browser:
    def __init__(self, workdir):
        # A loopback port that is bound but never listens: any proxied request is refused here.
        self.closed = socket.socket()
        self.closed.bind(("127.0.0.1", 0))
        closed_port = self.closed.getsockname()[1]
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        switches = [
            "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-default-apps", "--disable-extensions", "--no-pings", "--disable-dev-shm-usage",
            f"--user-data-dir={os.path.join(workdir, 'profile')}",
            # Loopback goes direct (Chromium never proxies it); everything else to the closed port.
            f"--proxy-server=http://127.0.0.1:{closed_port}",
            # And no name resolves, should anything go around the proxy.
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
            "--window-size=1024,768",
        ]
        if os.geteuid() == 0:
            switches.append("--no-sandbox")
        for switch in switches:
            options.add_argument(switch)
        options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER, log_path=os.path.join(workdir, "chromedriver.log")),
                                       options=options)
        self.requests = []   # every URL the browser asked for, in order
        self.responses = {}  # URL -> (status, remote address, lower-cased headers), the latest

    def network(self):
        """Reads the browser's network log since the last call."""
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            params = message.get("params", {})
            if message["method"] == "Network.requestWillBeSent":
                self.requests.append(params["request"]["url"])
            elif message["method"] == "Network.responseReceived":
                response = params["response"]
                headers = {k.lower(): v for k, v in response.get("headers", {}).items()}
                self.responses[normal(response["url"])] = (response["status"], response.get("remoteIPAddress", ""), headers)

    def open(self, url):
        self.driver.get(url)
        WebDriverWait(self.driver, 20).until(lambda d: d.execute_script("return document.readyState") == "complete")
        self.network()

    def js(self, script):
        return self.driver.execute_script(script)

    def screenshot(self, path, width=1024, height=None, clip=None):
        """The whole page at a width (or exactly width x height, or the clip (x, y, w, h) of
        that), saved as PNG."""
        if height is None:
            height = min(4000, max(300, int(self.js("return document.documentElement.scrollHeight"))))
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        try:
            shot = {"format": "png"}
            if clip:
                shot["clip"] = dict(zip(("x", "y", "width", "height"), clip), scale=1)
            png = self.driver.execute_cdp_cmd("Page.captureScreenshot", shot)["data"]
            with open(path, "wb") as out:
                out.write(base64.b64decode(png))
        finally:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def scrolls_at(self, width, height):
        """Whether the page has anything to scroll in a viewport of that size."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        try:
            return self.js("const s = document.scrollingElement;"
                           " return s.scrollWidth > s.clientWidth || s.scrollHeight > s.clientHeight")
        finally:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def quit(self):
        self.driver.quit()
        self.closed.close()


def normal(url):
    """The URL as the browser reports it: an empty path is "/"."""
    parts = urllib.parse.urlsplit(url)
    return urllib.parse.urlunsplit(parts._replace(path=parts.path or "/"))


# Schemes the browser answers from itself, with no network: its own pages (the first empty
# tab, error pages) and inline data.
IN_BROWSER = {"data", "about", "blob", "chrome", "chrome-error", "chrome-untrusted", "devtools"}


def outside_loopback(urls):
    """The URLs that would leave this machine: any not on 127.0.0.1 nor answered in the browser."""
    bad = []
    for url in urls:
        parts = urllib.parse.urlsplit(url)
        if parts.scheme in IN_BROWSER:
            continue
        if parts.scheme not in ("http", "https", "ws", "wss") or parts.hostname != "127.0.0.1":
            bad.append(url)
    return bad


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--addresses", required=True)
    parser.add_argument("--port", required=True, type=int)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    for program, package in ((CHROMIUM, "chromium"), (CHROMEDRIVER, "chromium-driver")):
        if not os.access(program, os.X_OK):
            print(f"SKIP: needs {program} (package {package})")
            return SKIP

    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    work = tempfile.TemporaryDirectory(prefix="site-browser-")
    site = Site(args.site, args.port, work.name)
    browser = None
    try:
        browser = Browser(work.name)
        run(browser, site, game_addresses(args.addresses, [0, 3, 4681]), args.out)
    finally:
        if browser:
            browser.quit()
        site.stop()
        shutil.copy(site.logfile, os.path.join(args.out, "site.log"))
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("PASS")
    return 0


def run(browser, site, game, out):
    address = {name: on_site(url, game["root"], site.root) for name, url in game.items() if name != "root"}

    # A streak of 3 from the game's score page onto the list, in the browser.
    name = "Zoë O'Hara-Smith"
    browser.open(address["score:3"])
    check("A streak of 3 wins in a row" in browser.js("return document.body.innerText"),
          "the score page of 3 does not name the streak")
    forms = browser.driver.find_elements(By.CSS_SELECTOR, "form[method=post], form[method=POST]")
    if check(len(forms) == 1, f"the score page of 3 has {len(forms)} POST forms, not 1"):
        form = forms[0]
        box = form.find_element(By.CSS_SELECTOR, "input[type=text], input:not([type])")
        box.send_keys(name)
        browser.screenshot(os.path.join(out, "score-3-filled.png"))
        form.find_element(By.CSS_SELECTOR, "button[type=submit], input[type=submit], button:not([type])").click()
        WebDriverWait(browser.driver, 20).until(lambda d: "/hGetScoreList.asp?new=" in d.current_url)
        browser.network()
        check(urllib.parse.urlsplit(browser.driver.current_url).path == "/hGetScoreList.asp",
              f"after listing the browser is at {browser.driver.current_url}")
        rows = browser.js("""return Array.from(document.querySelectorAll('tr')).map(r => ({
            text: r.innerText, marked: r.matches(NEW_ENTRY) || !!r.querySelector(NEW_ENTRY)}));"""
                          .replace("NEW_ENTRY", json.dumps(NEW_ENTRY)))
        mine = [r for r in rows if name in r["text"]]
        check(len(mine) == 1, f"the list shows {len(mine)} rows named {name!r}: {rows}")
        check(all(r["marked"] for r in mine), f"the new entry is not marked as new: {mine}")
        check(sum(r["marked"] for r in rows) == 1, f"not exactly one row is marked as new: {rows}")
        check(bool(mine) and "3" in mine[0]["text"].split(), f"the new entry does not show the streak 3: {mine}")
        browser.screenshot(os.path.join(out, "list-after-listing.png"))

        # The same form again, as a player going back and pressing the button once more.
        browser.driver.back()
        WebDriverWait(browser.driver, 20).until(lambda d: "/hGetScore.asp" in d.current_url)
        forms = browser.driver.find_elements(By.CSS_SELECTOR, "form[method=post], form[method=POST]")
        if forms:
            box = forms[0].find_element(By.CSS_SELECTOR, "input[type=text], input:not([type])")
            box.clear()
            box.send_keys(name + " again")
            forms[0].find_element(By.CSS_SELECTOR,
                                  "button[type=submit], input[type=submit], button:not([type])").click()
            WebDriverWait(browser.driver, 20).until(
                lambda d: d.execute_script("return document.readyState") == "complete")
            browser.screenshot(os.path.join(out, "score-3-sent-again.png"))
        browser.open(address["highscores"])
        text = browser.js("return document.body.innerText")
        check(name in text and name + " again" not in text,
              "the same form listed a second time (or the first entry is gone)")

    # Every page, as the player meets it: status, headers, no scripts, images there.
    code3 = address["score:3"]
    pages = [
        ("home", address["home"], 200),
        ("about", address["about"], 200),
        ("howtoplay", address["howtoplay"], 200),
        ("whatis", address["whatis"], 200),
        ("highscores", address["highscores"], 200),
        ("score-0", address["score:0"], 200),
        ("score-3", code3, 200),
        ("score-4681", address["score:4681"], 200),
        # The code of 3 with its last number changed: a typing mistake the code must catch.
        ("score-mistyped", code3[:-1] + "4", 400),
        ("not-found", site.root + "/hNoSuchPage.asp", 404),
        ("ad", address["ad"], 200),
    ]
    for label, url, status in pages:
        browser.open(url)
        got = browser.responses.get(normal(url))
        if not check(got is not None, f"{label}: no response recorded for {url}"):
            continue
        code, remote, headers = got
        check(code == status, f"{label}: {url} answered {code}, not {status}")
        check(remote == "127.0.0.1", f"{label}: answered from {remote!r}")
        for header in ("content-security-policy", "x-content-type-options", "referrer-policy"):
            check(header in headers, f"{label}: no {header} header")
        check(browser.js("return document.scripts.length") == 0, f"{label}: the page has scripts")
        broken = browser.js("return Array.from(document.images).filter(i => !i.complete || !i.naturalWidth)"
                            ".map(i => i.src)")
        check(not broken, f"{label}: images not shown: {broken}")
        check(browser.js("return document.title") != "", f"{label}: no title")
        if label == "ad":
            # In the pane's browser box: nothing to scroll; and the pictures of the box and of
            # the part of it the player sees.
            check(not browser.scrolls_at(*AD_BOX[2:]), "the ad page scrolls in the pane's box")
            browser.screenshot(os.path.join(out, "ad-box.png"), *AD_BOX[2:])
            browser.screenshot(os.path.join(out, "ad-seen.png"), *AD_BOX[2:], clip=AD_SEEN)
        else:
            browser.screenshot(os.path.join(out, f"{label}.png"))
    check(browser.js("return document.querySelectorAll('a[href]').length") >= 1, "the ad page has no link")

    # Nothing left the loopback address; and the check sees a request that would.
    bad = outside_loopback(browser.requests)
    check(not bad, f"requests beyond loopback: {bad}")
    check(len(browser.requests) >= len(pages), f"only {len(browser.requests)} requests logged")
    outside = "http://outside.example/"
    before = len(browser.requests)
    try:
        browser.driver.get(outside)
    except Exception:  # noqa: BLE001 - a failed load may raise; the log is what counts
        pass
    browser.network()
    check(set(outside_loopback(browser.requests[before:])) == {outside},
          f"the request for a page outside was not seen as leaving: {browser.requests[before:]}")
    got = browser.responses.get(normal(outside))
    check(got is None, f"a page outside answered: {got}")


# How the list marks the entry just made.
NEW_ENTRY = ".new, [aria-current]"
# The ad pane's browser box in the game's window (x, y, width, height) and the part of it that
# the player sees, in the box's own coordinates, as the game-against-site test measures them.
AD_BOX = (-2, 417, 413, 118)
AD_SEEN = (2, 4, 392, 95)

if __name__ == "__main__":
    sys.exit(main())

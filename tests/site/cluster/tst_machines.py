#!/usr/bin/env python3
"""The site on separate machines, each machine a network namespace this test makes and removes:
PostgreSQL (with TLS, checked with sslmode=verify-full) on one, three instances of the INSTALLED
package `qex-hangman-site` on three more, each with its own data directory and its password as a
systemd-style credential, and nginx with the package's example configuration on another. Two
bridges join them, in a namespace of their own: the front network (nginx, the instances, and
this test's end in the root namespace) and the back network (the instances and the database).
No namespace has a default route, so nothing leaves this machine.

It shows, one line each: a form issued by one instance lists through another and a used form is
refused by all; an entry listed on one is on every instance's list within a second; an instance
cut off from the database (its back link down) answers the site's 503 at once while nginx sends
the listings to the others, and serves again by itself when the link is back; a key rotated on
one instance is honoured by the others. Then it prints the list's and a static page's figures
through nginx (wrk).

  tst_machines.py PACKAGE.deb     (root; installs the package when it is not installed, and
                                   removes it again if it did)
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness as sc  # noqa: E402

SKIP = 77
PROGRAM = "/usr/bin/qex-hangman-site"
NGINX_EXAMPLE = "/usr/share/doc/qex-hangman-site/examples/nginx.conf"
FRONT, BACK = "10.231.1", "10.231.2"
NGINX_ADDR, DB_ADDR, OUR_ADDR = f"{FRONT}.1", f"{BACK}.1", f"{FRONT}.254"
SITE_PORT, DB_PORT = 8081, 5432
INSTANCES = 3
LIST = "/hGetScoreList.asp"


def run(*args, check=True, **kw):
    return subprocess.run(args, check=check, capture_output=True, text=True, timeout=120, **kw)


class Machines:
    """The namespaces, links and processes of one run; stop() removes every one of them."""

    def __init__(self, top):
        self.top = top
        tag = f"qexm{os.getpid() % 100000}"
        self.switch = f"{tag}-sw"
        self.db = f"{tag}-db"
        self.web = f"{tag}-web"
        self.instances = [f"{tag}-i{n}" for n in range(1, INSTANCES + 1)]
        self.our_link = f"{tag}r"
        self.procs = {}
        self.namespaces = []

    def ns(self, name, *args, **kw):
        return run("ip", "netns", "exec", name, *args, **kw)

    def make_network(self):
        for name in [self.switch, self.db, self.web, *self.instances]:
            run("ip", "netns", "add", name)
            self.namespaces.append(name)
            run("ip", "-n", name, "link", "set", "lo", "up")
        for bridge in ("front", "back"):
            run("ip", "-n", self.switch, "link", "add", bridge, "type", "bridge")
            run("ip", "-n", self.switch, "link", "set", bridge, "up")
        self.join(self.web, "front", NGINX_ADDR, "fw")
        self.join(self.db, "back", DB_ADDR, "bd")
        for n, name in enumerate(self.instances, 1):
            self.join(name, "front", self.instance_addr(n), f"f{n}")
            self.join(name, "back", f"{BACK}.{10 + n}", f"b{n}")
        # This test's own end on the front network: a route to that network only.
        run("ip", "link", "add", self.our_link, "type", "veth", "peer", "name", "fr", "netns", self.switch)
        run("ip", "-n", self.switch, "link", "set", "fr", "master", "front", "up")
        run("ip", "addr", "add", f"{OUR_ADDR}/24", "dev", self.our_link)
        run("ip", "link", "set", self.our_link, "up")

    def join(self, name, bridge, address, port_name):
        run("ip", "-n", name, "link", "add", bridge, "type", "veth", "peer", "name", port_name, "netns", self.switch)
        run("ip", "-n", self.switch, "link", "set", port_name, "master", bridge, "up")
        run("ip", "-n", name, "addr", "add", f"{address}/24", "dev", bridge)
        run("ip", "-n", name, "link", "set", bridge, "up")

    @staticmethod
    def instance_addr(n):
        return f"{FRONT}.{10 + n}"

    def no_route_out(self):
        """Every namespace's routes: its own networks only, no default route."""
        for name in self.namespaces:
            routes = run("ip", "-n", name, "route", "show").stdout
            if "default" in routes or any(not line.startswith((FRONT, BACK)) for line in routes.splitlines()):
                return False
        return True

    # --- PostgreSQL, with a certificate for its address signed by a CA of the run's own ---
    def start_database(self):
        pki = os.path.join(self.top, "pki")
        os.makedirs(pki)
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=qex test CA",
            "-keyout", f"{pki}/ca.key", "-out", f"{pki}/ca.crt")
        run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={DB_ADDR}",
            "-keyout", f"{pki}/server.key", "-out", f"{pki}/server.csr")
        with open(f"{pki}/ext", "w") as f:
            f.write(f"subjectAltName=IP:{DB_ADDR}\n")
        run("openssl", "x509", "-req", "-in", f"{pki}/server.csr", "-CA", f"{pki}/ca.crt", "-CAkey", f"{pki}/ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", f"{pki}/ext", "-out", f"{pki}/server.crt")
        self.ca = f"{pki}/ca.crt"
        pg = os.path.join(self.top, "pg")
        self.pg = pg
        r = self.ns(self.db, sc.PGSERVER, "start", pg, str(DB_PORT), check=False)
        sc.require(r.returncode == 0, f"PostgreSQL did not start: {r.stderr}")
        for name in ("server.crt", "server.key"):
            shutil.copy(f"{pki}/{name}", f"{pg}/data/{name}")
            shutil.chown(f"{pg}/data/{name}", "postgres", "postgres")
            os.chmod(f"{pg}/data/{name}", 0o600)
        with open(f"{pg}/data/postgresql.conf", "a") as f:
            f.write(f"listen_addresses = '127.0.0.1,{DB_ADDR}'\nssl = on\n"
                    "ssl_cert_file = 'server.crt'\nssl_key_file = 'server.key'\n")
        with open(f"{pg}/data/pg_hba.conf", "a") as f:
            f.write(f"hostssl qexsite qexsite {BACK}.0/24 scram-sha-256\n")
        r = self.ns(self.db, sc.PGSERVER, "restart", pg, check=False)
        sc.require(r.returncode == 0, f"PostgreSQL did not restart with TLS: {r.stderr}")
        # The address the instances use: no password in it, the certificate checked.
        self.uri = (f"postgresql://qexsite@{DB_ADDR}:{DB_PORT}/qexsite"
                    f"?sslmode=verify-full&sslrootcert={self.ca}")

    # --- the instances, each with its own data directory and credential ---
    def credentials(self, n):
        cred = os.path.join(self.top, f"i{n}", "credentials")
        os.makedirs(cred, exist_ok=True)
        path = os.path.join(cred, "pgpass")
        with open(path, "w") as f:
            f.write(f"{DB_ADDR}:{DB_PORT}:qexsite:qexsite:qexsite\n")
        os.chmod(path, 0o600)
        os.chmod(cred, 0o700)
        return cred

    def instance_env(self, n):
        env = {k: v for k, v in os.environ.items() if not k.startswith("PG")}
        env["CREDENTIALS_DIRECTORY"] = self.credentials(n)
        env["HOME"] = os.path.join(self.top, f"i{n}")
        return env

    def operator(self, n, *args):
        """An operator's command on instance n's machine."""
        return run("ip", "netns", "exec", self.instances[n - 1], PROGRAM, *args, "--database", self.uri,
                   "--data", os.path.join(self.top, f"i{n}", "data"), env=self.instance_env(n), check=False)

    def start_instance(self, n):
        data = os.path.join(self.top, f"i{n}", "data")
        os.makedirs(data, exist_ok=True)
        log = open(os.path.join(self.top, f"instance-{n}.log"), "ab")
        self.procs[f"i{n}"] = subprocess.Popen(
            ["ip", "netns", "exec", self.instances[n - 1], PROGRAM, "serve",
             "--listen", f"{self.instance_addr(n)}:{SITE_PORT}", "--data", data, "--database", self.uri,
             "--trusted-proxy", NGINX_ADDR,
             # The test's one address is every player (tst_flood.py tests the listing limits).
             "--listings-per-minute", "0", "--client-listings-per-minute", "0"],
            stdout=log, stderr=log, env=self.instance_env(n), start_new_session=True)

    # --- nginx with the package's example configuration ---
    def start_nginx(self):
        ng = os.path.join(self.top, "nginx")
        os.makedirs(os.path.join(ng, "logs"))
        os.makedirs(os.path.join(ng, "tmp"))
        static = os.path.join(self.top, "static")
        run(PROGRAM, "export-static", static)
        with open(NGINX_EXAMPLE) as f:
            conf = f.read()
        servers = "".join(f"    server {self.instance_addr(n)}:{SITE_PORT} max_fails=1 fail_timeout=3s;\n"
                          for n in range(1, INSTANCES + 1))
        listing = "".join(f"    server {self.instance_addr(n)}:{SITE_PORT} max_fails=0;\n"
                          for n in range(1, INSTANCES + 1))
        conf = re.sub(r"(# cluster: instances begin\n)(?: *server [^\n]*\n)*", lambda m: m.group(1) + servers, conf)
        conf = re.sub(r"(# cluster: listing instances begin\n)(?: *server [^\n]*\n)*",
                      lambda m: m.group(1) + listing, conf)
        conf = re.sub(r"\n *listen \[::\]:80;[^\n]*", "", conf)
        conf = re.sub(r"(\n *root )[^;]*;", lambda m: m.group(1) + static + ";", conf)
        # The test's one address is every player: lift the per-address limits on listings and pages.
        conf = re.sub(r"\n *limit_req zone=qex_(listing|pages)[^\n]*", "", conf)
        # nginx's copy of the list lives with the run, not in the machine's cache.
        conf = re.sub(r"(\nproxy_cache_path )[^ ]*", lambda m: m.group(1) + os.path.join(ng, "cache"), conf)
        with open(os.path.join(ng, "site.conf"), "w") as f:
            f.write(conf)
        with open(os.path.join(ng, "nginx.conf"), "w") as f:
            f.write(f"""worker_processes 2;
pid {ng}/nginx.pid;
error_log {ng}/logs/error.log warn;
events {{ worker_connections 1024; }}
http {{
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    sendfile on;
    access_log {ng}/logs/access.log;
    client_body_temp_path {ng}/tmp/body;
    proxy_temp_path {ng}/tmp/proxy;
    fastcgi_temp_path {ng}/tmp/fastcgi;
    uwsgi_temp_path {ng}/tmp/uwsgi;
    scgi_temp_path {ng}/tmp/scgi;
    include {ng}/site.conf;
}}
""")
        self.nginx = ng
        r = self.ns(self.web, "nginx", "-p", ng + "/", "-c", f"{ng}/nginx.conf", "-e", f"{ng}/logs/error.log",
                    check=False)
        sc.require(r.returncode == 0, f"nginx did not start: {r.stderr}")

    def stop(self):
        if getattr(self, "nginx", None):
            self.ns(self.web, "nginx", "-p", self.nginx + "/", "-c", f"{self.nginx}/nginx.conf", "-e",
                    f"{self.nginx}/logs/error.log", "-s", "stop", check=False)
        for p in self.procs.values():
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(20)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        if getattr(self, "pg", None):
            self.ns(self.db, sc.PGSERVER, "stop", self.pg, check=False)
        run("ip", "link", "del", self.our_link, check=False)
        for name in reversed(self.namespaces):
            # Whatever is left in a namespace goes with it.
            pids = run("ip", "netns", "pids", name, check=False).stdout.split()
            for pid in pids:
                try:
                    os.kill(int(pid), 9)
                except (ProcessLookupError, ValueError):
                    pass
            run("ip", "netns", "del", name, check=False)


def installed_version():
    r = run("dpkg-query", "-W", "-f=${Status} ${Version}", "qex-hangman-site", check=False)
    return r.stdout.split()[-1] if r.returncode == 0 and r.stdout.startswith("install ok installed") else None


def key_id(token):
    m = re.match(r"v2\.(\d+)\.", token)
    return int(m.group(1)) if m else None


def wrk(url, seconds=5):
    r = run("wrk", "-t2", "-c16", f"-d{seconds}s", "--latency", url, check=False)
    rate = re.search(r"Requests/sec:\s*([\d.]+)", r.stdout)
    p99 = re.search(r"^\s*99%\s+(\S+)", r.stdout, re.M)
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", r.stdout)
    return (float(rate.group(1)) if rate else 0.0, p99.group(1) if p99 else "?",
            int(errors.group(1)) if errors else 0)


def test(deb):
    ok = sc.Checks()
    host = lambda n: Machines.instance_addr(n)  # noqa: E731
    top = tempfile.mkdtemp(prefix="qex-machines-")
    os.chmod(top, 0o755)
    m = Machines(top)
    try:
        m.make_network()
        ok(m.no_route_out(), "no namespace has a route beyond the test's two networks")
        m.start_database()
        for n in range(1, INSTANCES + 1):
            m.start_instance(n)
        up = all(sc.wait_for(lambda n=n: sc.request(SITE_PORT, "GET", "/healthz", host=host(n), timeout=2).status
                             == 200 if _reachable(host(n)) else False, 30, step=0.2) for n in range(1, INSTANCES + 1))
        sc.require(up, "the instances did not come up: " + _logs(top))
        m.start_nginx()
        keys = m.operator(1, "list")
        sc.require(keys.returncode == 0, f"the operator's list on machine 1: {keys.stderr}")
        ok(all("qexsite:qexsite" not in " ".join(_cmdline(p.pid)) for p in m.procs.values()),
           "no password on any instance's command line (credential `pgpass`, sslmode=verify-full)")

        # 1. A form issued by one instance lists through another; used, it is refused by all.
        form = sc.get_form(SITE_PORT, 1234, host=host(1))
        r = sc.request(SITE_PORT, "POST", form.action, form.body("Machine one"), host=host(2))
        again = [sc.request(SITE_PORT, "POST", form.action, form.body("Again"), host=host(n)).status
                 for n in range(1, INSTANCES + 1)]
        via_nginx = sc.request(80, "POST", form.action, form.body("Again"), host=NGINX_ADDR).status
        ok(r.status == 303 and again == [409] * INSTANCES and via_nginx == 409,
           f"a form issued by instance 1 lists through instance 2 ({r.status}); used, it is refused by "
           f"instances 1-{INSTANCES} ({again}) and through nginx ({via_nginx})")

        # 2. An entry listed on one is on every instance's list within a second.
        worst = 0.0
        seen_all = True
        for k in range(1, INSTANCES + 1):
            name = f"Spread {k}"
            f = sc.get_form(SITE_PORT, 2000 + k, host=host(k))
            listed = sc.request(SITE_PORT, "POST", f.action, f.body(name), host=host(k))
            at = time.monotonic()
            seen_all &= listed.status == 303
            for n in range(1, INSTANCES + 1):
                seen = sc.wait_for(lambda n=n: name in sc.request(SITE_PORT, "GET", LIST, host=host(n)).text, 3,
                                   step=0.01)
                took = time.monotonic() - at
                seen_all &= bool(seen)
                worst = max(worst, took)
        ok(seen_all and worst <= 1.0,
           f"an entry listed on any instance is on every instance's list within {worst * 1000:.0f} ms "
           "(at most 1 s)")

        # 3. Instance 1 cut off from the database: the site's 503 at once, nginx sends the
        # listings to the others, and it serves again by itself when its link is back.
        run("ip", "-n", m.instances[0], "link", "set", "back", "down")
        f = sc.get_form(SITE_PORT, 77, host=host(1))
        # The first request finds its connection's data unacknowledged (TCP's user timeout, a
        # second); every one after it connects afresh and fails at once.
        answers = []
        for _ in range(3):
            start = time.monotonic()
            r = sc.request(SITE_PORT, "POST", f.action, f.body("Cut off"), host=host(1))
            answers.append((r, time.monotonic() - start))
        health = sc.request(SITE_PORT, "GET", "/healthz", host=host(1)).status
        times = ", ".join(f"{t * 1000:.0f}" for _, t in answers)
        ok(all(r.status == 503 and r.headers.get("retry-after") and "try again" in r.text for r, _ in answers)
           and answers[0][1] < 2.0 and all(t < 0.5 for _, t in answers[1:]) and health == 503,
           f"instance 1 cut off from the database answers the site's 503 page (Retry-After "
           f"{answers[0][0].headers.get('retry-after')}) in {times} ms, /healthz {health}")
        statuses = []
        for k in range(12):
            g = sc.get_form(80, 300 + k, host=NGINX_ADDR)
            statuses.append(sc.request(80, "POST", g.action, g.body(f"Around {k}"), host=NGINX_ADDR).status)
        ok(statuses == [303] * len(statuses),
           f"through nginx, {statuses.count(303)} of {len(statuses)} listings made meanwhile are listed "
           "(nginx sends them past instance 1)")
        run("ip", "-n", m.instances[0], "link", "set", "back", "up")
        back_at = time.monotonic()
        recovered = sc.wait_for(lambda: sc.request(SITE_PORT, "GET", "/healthz", host=host(1)).status == 200, 30,
                                step=0.1)
        recovery = time.monotonic() - back_at
        r = sc.request(SITE_PORT, "POST", f.action, f.body("Cut off"), host=host(1))
        on_list = sc.wait_for(lambda: "Around 11" in sc.request(SITE_PORT, "GET", LIST, host=host(1)).text, 3)
        ok(recovered and r.status == 303 and on_list,
           f"link back: instance 1 serves again by itself after {recovery:.2f} s, the form refused meanwhile "
           f"lists ({r.status}), and its list has the listings made meanwhile")

        # 4. A key rotated on one instance's machine is honoured by the others.
        before = sc.get_form(SITE_PORT, 55, host=host(3))
        old_key = key_id(before.token[1])
        rotated = m.operator(2, "rotate-key")
        at = time.monotonic()
        new_key = None
        m_key = re.search(r"Key (\d+)", rotated.stdout)
        if m_key:
            new_key = int(m_key.group(1))
        signs_new = sc.wait_for(lambda: all(key_id(sc.get_form(SITE_PORT, 56, host=host(n)).token[1]) == new_key
                                            for n in range(1, INSTANCES + 1)), 3, step=0.05)
        took = time.monotonic() - at
        fresh = sc.get_form(SITE_PORT, 57, host=host(1))
        new_lists = sc.request(SITE_PORT, "POST", fresh.action, fresh.body("New key"), host=host(3)).status
        old_lists = sc.request(SITE_PORT, "POST", before.action, before.body("Old key"), host=host(1)).status
        ok(rotated.returncode == 0 and new_key and new_key != old_key and signs_new and took <= 1.0
           and new_lists == 303 and old_lists == 303,
           f"rotate-key on machine 2: key {old_key} -> {new_key}; every instance signs with it after "
           f"{took * 1000:.0f} ms (at most 1 s); a new form lists on instance 3 ({new_lists}), one signed "
           f"before on instance 1 ({old_lists})")

        # Figures, not a pass or fail: the list through nginx to the instances beside nginx's
        # own static page, in the same run.
        for what, url in (("the list via nginx -> 3 instances in their own namespaces", f"http://{NGINX_ADDR}{LIST}"),
                          ("static page served by nginx", f"http://{NGINX_ADDR}/hHowToPlay.asp")):
            rate, p99, errors = wrk(url)
            sc.log(f"bench {what}: {rate:.0f} requests/s, p99 {p99}, non-2xx {errors}")
    except AssertionError as e:
        ok(False, str(e))
        sc.log(_logs(top))
    finally:
        m.stop()
        shutil.rmtree(top, ignore_errors=True)
    left = [n for n in m.namespaces if n in run("ip", "netns", "list").stdout]
    ok(not left, f"every namespace made for the run is gone ({left or 'none left'})")
    return ok.finish()


def _reachable(address):
    try:
        import socket
        with socket.create_connection((address, SITE_PORT), timeout=1):
            return True
    except OSError:
        return False


def _cmdline(pid):
    out = []
    for child in [pid, *map(int, run("pgrep", "-P", str(pid), check=False).stdout.split())]:
        try:
            with open(f"/proc/{child}/cmdline", "rb") as f:
                out.append(f.read().replace(b"\0", b" ").decode())
        except OSError:
            pass
    return out


def _logs(top):
    text = []
    for name in sorted(os.listdir(top)) if os.path.isdir(top) else []:
        if name.endswith(".log"):
            with open(os.path.join(top, name), errors="replace") as f:
                text.append(f"--- {name} ---\n" + "".join(f.readlines()[-10:]))
    return "\n".join(text)


def main():
    if len(sys.argv) != 2:
        print(f"usage: {sys.argv[0]} PACKAGE.deb", file=sys.stderr)
        return 2
    if os.geteuid() != 0:
        print("SKIP: network namespaces and installing the package need root")
        return SKIP
    for tool in ("ip", "nginx", "wrk", "openssl", "dpkg"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is missing")
            return SKIP
    deb = os.path.abspath(sys.argv[1])
    want = run("dpkg-deb", "-f", deb, "Version").stdout.strip()
    had = installed_version()
    installed_here = False
    if had != want or not os.path.exists(PROGRAM):
        r = run("dpkg", "-i", deb, check=False)
        if r.returncode != 0:
            print(f"FAIL: cannot install {deb}: {r.stdout}{r.stderr}")
            return 1
        installed_here = had is None
    sc.log(f"qex-hangman-site {installed_version()} installed from {os.path.basename(deb)}: {PROGRAM}")
    try:
        return test(deb)
    finally:
        if installed_here:
            run("dpkg", "--purge", "qex-hangman-site", check=False)


if __name__ == "__main__":
    sys.exit(main())

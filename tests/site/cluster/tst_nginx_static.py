#!/usr/bin/env python3
"""nginx with the shipped configuration (site/deploy/nginx.conf, as scripts/site-cluster.sh
renders it) serves the pages the site exports itself, with exactly the headers the site's
server sends for the same page, and the same bytes. For every exported page that the server
answers 200: nginx's answer must not have come from an instance (none logs it), and the two
header sets must be equal but for what belongs to the connection or to nginx's own file
serving (Server, Date, Connection, Keep-Alive, ETag, Last-Modified, Accept-Ranges).

    tst_nginx_static.py PROGRAM PORT"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness as sc  # noqa: E402

# Per connection or per file server, not per page.
TRANSPORT = {"server", "date", "connection", "keep-alive", "etag", "last-modified", "accept-ranges"}
# The pages every export holds; the test fails if any was not compared.
PAGES = {"/", "/hDetails.asp", "/hHowToPlay.asp", "/hWhatIsQEX.asp", "/site.css", "/docs/main-midround.png"}


def exported(static):
    for top, _, files in os.walk(static):
        for name in sorted(files):
            path = "/" + os.path.relpath(os.path.join(top, name), static)
            yield "/" if path == "/index.html" else path


def test(binary, port):
    with sc.Cluster(binary, port, instances=2) as c:
        compared, faults = [], []
        for path in sorted(exported(os.path.join(c.dir, "static"))):
            direct = sc.request(c.instance_port(1), "GET", path)
            if direct.status != 200:
                sc.log(f"{path}: not a page of the server ({direct.status}), not compared")
                continue
            logged = [len(c.instance_log(i)) for i in (1, 2)]
            proxied = sc.request(port, "GET", path)
            if [len(c.instance_log(i)) for i in (1, 2)] != logged:
                faults.append(f"{path}: nginx passed it to an instance instead of serving it")
            mine = {k: v for k, v in direct.headers.items() if k not in TRANSPORT}
            theirs = {k: v for k, v in proxied.headers.items() if k not in TRANSPORT}
            if proxied.status != 200 or proxied.body != direct.body:
                faults.append(f"{path}: nginx answered {proxied.status} with {len(proxied.body)} bytes, "
                              f"the server 200 with {len(direct.body)}")
            for k in sorted(set(mine) | set(theirs)):
                if mine.get(k) != theirs.get(k):
                    faults.append(f"{path}: {k}: the server sends {mine.get(k)!r}, nginx {theirs.get(k)!r}")
            compared.append(path)
            sc.log(f"{path}: {len(mine)} headers compared")
        sc.require(PAGES <= set(compared), f"pages not compared: {sorted(PAGES - set(compared))}")
        sc.require(not faults, "nginx's static pages differ from the server's:\n  " + "\n  ".join(faults))
        sc.log(f"{len(compared)} pages served by nginx itself with exactly the server's headers")


if __name__ == "__main__":
    sc.main(test)

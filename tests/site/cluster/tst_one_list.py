#!/usr/bin/env python3
"""One list for every instance: an entry listed through one instance is on the list every
other serves within a second, a form issued by one lists through another (one secret), and a
form used on one is refused on every other."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness as sc  # noqa: E402


def test(binary, port):
    with sc.Cluster(binary, port, instances=3) as c:
        ports = [c.instance_port(i) for i in (1, 2, 3)]
        worst = 0.0
        for k in range(6):
            at, issuer = ports[k % 3], ports[(k + 1) % 3]
            others = [p for p in ports if p != at]
            name = f"one list {k}"
            form = sc.get_form(issuer, 4000 + k)
            r = sc.request(at, "POST", form.action, form.body(name))
            listed = time.monotonic()
            sc.require(r.status == 303, f"a form from {issuer} posted to {at}: {r}")
            eid = sc.listed_id(r)
            for p in others:
                seen = sc.wait_for(lambda: name in sc.request(p, "GET", "/hGetScoreList.asp").text, 3, step=0.01)
                took = time.monotonic() - listed
                sc.require(seen, f"{name!r} listed on {at} is not on {p}'s list after 3 s")
                sc.require(took <= 1.0, f"{name!r} listed on {at} took {took:.3f} s to reach {p}'s list")
                worst = max(worst, took)
                marked = sc.request(p, "GET", f"/hGetScoreList.asp?new={eid}")
                sc.require(marked.status == 200 and name in marked.text, f"{p} does not mark entry {eid}")
            # The same form again, on every instance: refused, nothing added.
            for p in ports:
                again = sc.request(p, "POST", form.action, form.body(name + " again"))
                sc.require(again.status == 409, f"a used form posted again to {p}: {again}")
            names = [e[0] for e in c.store.entries().values()]
            sc.require(names.count(name) == 1 and not any(n.startswith(name + " again") for n in names),
                       f"after replays the list has {[n for n in names if n.startswith(name)]}")
        sc.log(f"6 listings across 3 instances: on every other instance's list within {worst * 1000:.0f} ms "
               f"at worst; each form refused on all 3 when used again")
        words = sc.page_words(again.text)
        sc.log(f"a replayed form reads: {again.status} {words[:160]!r}")


if __name__ == "__main__":
    sc.main(test)

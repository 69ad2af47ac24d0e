#!/usr/bin/env python3
"""Start-up and memory figures of the game beside bare-window references.

    driver.py --pane-build DIR --nopane-build DIR --url URL --server-log FILE
              [--runs 5] [--sample 3.0] [--json FILE]

Runs each program once to warm up, then --runs times, one run of each per round, so drift on
the machine touches every variant alike. The rounds' orders form a balanced Latin square: over
every four rounds each program runs once in each place and once right after each other program,
since a program started just after a browser (a or d) runs slower than one started after a bare
window. For each run it passes its CLOCK_MONOTONIC reading taken just
before spawning (QEX_BENCH_T0_NS); the program prints how many milliseconds after that it
reached each point. --sample seconds after the spawn it sums Pss from /proc/PID/smaps_rollup
over the program and all its descendants. Needs DISPLAY (Xvfb) and QT_QPA_PLATFORM=xcb in the
environment, set by scripts/bench.sh.
"""
import argparse
import datetime
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

FIGURES = ["main_entered_ms", "app_ready_ms", "started_up_ms", "first_expose_ms", "first_paint_ms",
           "frame_done_ms", "gui_free_ms", "page_loaded_ms",
           "first_paint_cpu_ms", "gui_free_cpu_ms", "page_loaded_cpu_ms", "main_window_surfaces"]


SETTLE_S = 0.5
KEYS = ["Pss:", "Pss_Anon:", "Pss_File:", "Pss_Shmem:", "Rss:", "Private_Clean:", "Private_Dirty:"]


def variants(pane, nopane, url):
    return [
        ("a", "game + ad pane", [f"{pane}/bench/qex_bench_startup"]),
        ("b", "game, no pane", [f"{nopane}/bench/qex_bench_startup"]),
        ("c", "ref: bare window", [f"{nopane}/bench/qex_bench_bare_window"]),
        ("d", "ref: web view win.", [f"{pane}/bench/qex_bench_webview_window", url]),
    ]


def balanced_orders(n):
    """n orders of range(n) (n even) in which each item takes each place once and follows each
    other item once: a Williams design."""
    first = [0]
    for i in range(1, n):
        first.append((i + 1) // 2 if i % 2 else n - i // 2)
    return [[(x + r) % n for x in first] for r in range(n)]


def read_proc_table():
    """pid -> (ppid, session, comm) for every process now alive."""
    table = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        comm = stat[stat.find("(") + 1:stat.rfind(")")]
        rest = stat[stat.rfind(")") + 2:].split()
        table[int(name)] = (int(rest[1]), int(rest[3]), comm)
    return table


def tree_of(root, table):
    children = {}
    for pid, (ppid, _, _) in table.items():
        children.setdefault(ppid, []).append(pid)
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        if pid in table:
            tree.append(pid)
            todo.extend(children.get(pid, []))
    return tree


def rollup(pid):
    """The KEYS of one process's smaps_rollup in KiB (missing keys count 0)."""
    wanted = dict.fromkeys(KEYS, 0)
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                parts = line.split()
                if parts and parts[0] in wanted:
                    wanted[parts[0]] = int(parts[1])
    except OSError:
        return None
    return wanted


def tree_pss(root):
    table = read_proc_table()
    total = dict.fromkeys(KEYS, 0)
    procs = []
    for pid in tree_of(root, table):
        r = rollup(pid)
        if r is None:
            continue
        for k in total:
            total[k] += r[k]
        procs.append((pid, table[pid][2], r["Pss:"]))
    return total, procs


def session_alive(sid):
    return [pid for pid, (_, s, _) in read_proc_table().items() if s == sid]


def run_once(cmd, env_base, sample_s, logdir, tag):
    out_path = os.path.join(logdir, f"{tag}.out")
    err_path = os.path.join(logdir, f"{tag}.err")
    env = dict(env_base)
    env["QEX_BENCH_RUN_MS"] = str(int(sample_s * 1000 + 700))
    with open(out_path, "w") as out, open(err_path, "w") as err:
        t0 = time.monotonic_ns()
        env["QEX_BENCH_T0_NS"] = str(t0)
        proc = subprocess.Popen(cmd, env=env, stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                                start_new_session=True)
        delay = t0 / 1e9 + sample_s - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        sampled_at = (time.monotonic_ns() - t0) / 1e6
        early_exit = proc.poll()
        pss, procs = tree_pss(proc.pid)
        try:
            status = proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            status = proc.wait()
        # Browser helpers go with the program; give them a moment, then make sure.
        deadline = time.monotonic() + 5
        while session_alive(proc.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        if session_alive(proc.pid):
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    # Let the X server and the kernel finish with this program before the next one starts.
    time.sleep(SETTLE_S)
    figures = {}
    with open(out_path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[0] == "QEXBENCH":
                figures.setdefault(parts[1], float(parts[2]))
    return {
        "figures": figures,
        "pss_mib": pss["Pss:"] / 1024,
        "pss_anon_mib": pss["Pss_Anon:"] / 1024,
        "pss_file_mib": pss["Pss_File:"] / 1024,
        "pss_shmem_mib": pss["Pss_Shmem:"] / 1024,
        "uss_mib": (pss["Private_Clean:"] + pss["Private_Dirty:"]) / 1024,
        "rss_mib": pss["Rss:"] / 1024,
        "processes": [f"{comm}:{kib // 1024}MiB" for _, comm, kib in procs],
        "sampled_at_ms": sampled_at,
        "exit_status": status,
        "ended_before_sample": early_exit is not None,
    }


def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return {"median": statistics.median(values), "min": min(values), "max": max(values), "n": len(values)}


def fmt(s):
    if s is None:
        return "-"
    return f"{s['median']:.1f} ({s['min']:.1f}-{s['max']:.1f})"


def ratio(num, den):
    if num is None or den is None or den["median"] == 0:
        return None
    return num["median"] / den["median"]


def count_requests(log_path, path="/qexAD.htm"):
    try:
        with open(log_path) as f:
            return sum(1 for line in f if line.strip() == path)
    except OSError:
        return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pane-build", required=True)
    ap.add_argument("--nopane-build", required=True)
    ap.add_argument("--url", required=True)
    ap.add_argument("--server-log", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--sample", type=float, default=3.0)
    ap.add_argument("--json")
    args = ap.parse_args()

    env = dict(os.environ)
    if os.getuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    # As the tests run the browser: no background fetches of its own.
    env.setdefault("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-background-networking")
    env["QT_QPA_PLATFORM"] = "xcb"

    vs = variants(args.pane_build, args.nopane_build, args.url)
    logdir = tempfile.mkdtemp(prefix="qex-bench-")
    load_before = os.getloadavg()
    served_before = count_requests(args.server_log)
    results = {key: [] for key, _, _ in vs}

    print(f"Start-up and memory: {len(vs)} programs, 1 warm-up + {args.runs} runs each, in balanced orders; "
          f"memory read {args.sample:.1f} s after spawn. Logs: {logdir}", flush=True)
    for key, _, cmd in vs:
        run_once(cmd, env, args.sample, logdir, f"{key}-warmup")
    orders = balanced_orders(len(vs))
    for r in range(args.runs):
        for key, _, cmd in (vs[i] for i in orders[r % len(orders)]):
            res = run_once(cmd, env, args.sample, logdir, f"{key}-{r + 1}")
            results[key].append(res)
            f = res["figures"]
            print(f"  run {r + 1} ({key}): first paint {f.get('first_paint_ms', float('nan')):7.1f} ms, "
                  f"PSS {res['pss_mib']:6.1f} MiB in {len(res['processes'])} processes"
                  + (f", page loaded {f['page_loaded_ms']:.1f} ms" if "page_loaded_ms" in f else "")
                  + ("  [ENDED BEFORE THE SAMPLE]" if res["ended_before_sample"] else ""), flush=True)
    load_after = os.getloadavg()
    served = count_requests(args.server_log) - served_before
    expected = 2 * (args.runs + 1)

    table = {}
    for key, label, _ in vs:
        runs = results[key]
        table[key] = {name: summary([r["figures"].get(name) for r in runs]) for name in FIGURES}
        for name in ["pss_mib", "pss_anon_mib", "pss_file_mib", "pss_shmem_mib", "uss_mib", "rss_mib"]:
            table[key][name] = summary([r[name] for r in runs])
        table[key]["processes"] = summary([len(r["processes"]) for r in runs])
        table[key]["page_loaded_ok"] = all(r["figures"].get("page_loaded_ok", 1) == 1 for r in runs)

    print()
    print(f"Median of {args.runs} runs (min-max); times in ms from process start, CPU in ms, PSS in MiB")
    header = f"  {'figure':<28}" + "".join(f"{'(' + k + ') ' + label:>26}" for k, label, _ in vs)
    print(header)
    rows = [("first paint of main window", "first_paint_ms"),
            ("  main() entered", "main_entered_ms"),
            ("  QApplication made", "app_ready_ms"),
            ("  window built and shown", "started_up_ms"),
            ("  first frame flushed", "frame_done_ms"),
            ("  GUI thread free again", "gui_free_ms"),
            ("  browser page loaded", "page_loaded_ms"),
            ("native main windows made", "main_window_surfaces"),
            ("CPU time to first paint", "first_paint_cpu_ms"),
            ("  to GUI thread free", "gui_free_cpu_ms"),
            ("  to page loaded", "page_loaded_cpu_ms"),
            (f"PSS of tree at {args.sample:.0f} s (MiB)", "pss_mib"),
            ("  anonymous", "pss_anon_mib"),
            ("  file-backed", "pss_file_mib"),
            ("  shared memory", "pss_shmem_mib"),
            ("USS of tree (private pages)", "uss_mib"),
            ("RSS of tree (sum)", "rss_mib"),
            ("processes in tree", "processes")]
    for title, name in rows:
        print(f"  {title:<28}" + "".join(f"{fmt(table[k][name]):>26}" for k, _, _ in vs))

    def paired(num, den, name):
        """Median over rounds of the ratio within each round: drift between rounds cancels."""
        pairs = [(n["figures"].get(name) if name.endswith("_ms") else n[name],
                  d["figures"].get(name) if name.endswith("_ms") else d[name])
                 for n, d in zip(results[num], results[den])]
        pairs = [a / b for a, b in pairs if a is not None and b]
        return statistics.median(pairs) if pairs else None

    ratios = [
        ("first paint (b)/(c)", ratio(table["b"]["first_paint_ms"], table["c"]["first_paint_ms"]), "aim <= 1.1"),
        ("first paint (a)/(c)", ratio(table["a"]["first_paint_ms"], table["c"]["first_paint_ms"]), "aim <= 1.1"),
        ("CPU to first paint (b)/(c)", ratio(table["b"]["first_paint_cpu_ms"], table["c"]["first_paint_cpu_ms"]),
         "aim <= 1.1; CPU time: less disturbed by other load"),
        ("CPU to first paint (a)/(c)", ratio(table["a"]["first_paint_cpu_ms"], table["c"]["first_paint_cpu_ms"]),
         "aim <= 1.1"),
        ("page loaded (a)/(d)", ratio(table["a"]["page_loaded_ms"], table["d"]["page_loaded_ms"]), ""),
        ("PSS (b)/(c)", ratio(table["b"]["pss_mib"], table["c"]["pss_mib"]), "aim <= 1.3"),
        ("PSS (a)/(d)", ratio(table["a"]["pss_mib"], table["d"]["pss_mib"]), "aim <= 1.0"),
    ]
    print()
    pairs = {"first paint (b)/(c)": ("b", "c", "first_paint_ms"),
             "first paint (a)/(c)": ("a", "c", "first_paint_ms"),
             "CPU to first paint (b)/(c)": ("b", "c", "first_paint_cpu_ms"),
             "CPU to first paint (a)/(c)": ("a", "c", "first_paint_cpu_ms"),
             "page loaded (a)/(d)": ("a", "d", "page_loaded_ms"),
             "PSS (b)/(c)": ("b", "c", "pss_mib"),
             "PSS (a)/(d)": ("a", "d", "pss_mib")}
    paired_values = {name: paired(*pairs[name]) for name, _, _ in ratios}

    def ratio_of_minima(num, den, name):
        n, d = table[num][name], table[den][name]
        return None if n is None or d is None or not d["min"] else n["min"] / d["min"]

    minima = {name: ratio_of_minima(*pairs[name]) for name, _, _ in ratios}
    print("Ratios: of the medians above; median of the ratios within each round (paired); of the minima")
    print(f"  {'':<28}{'medians':>8}{'paired':>10}{'minima':>10}")
    for name, value, aim in ratios:
        cells = ["-" if v is None else f"{v:.2f}" for v in (value, paired_values[name], minima[name])]
        print(f"  {name:<28}{cells[0]:>8}{cells[1]:>10}{cells[2]:>10}   {aim}")
    print()
    ok_pages = table["a"]["page_loaded_ok"] and table["d"]["page_loaded_ok"]
    print(f"Ad page requests served on loopback: {served} (expected {expected}: one per run of (a) and (d)); "
          f"every load reported success: {'yes' if ok_pages else 'NO'}")
    print(f"Load average before/after: {load_before[0]:.2f} / {load_after[0]:.2f} (2 cores); "
          f"{datetime.datetime.now().isoformat(timespec='seconds')}")

    if args.json:
        with open(args.json, "w") as f:
            json.dump({"summary": table, "runs": results,
                       "ratios": {n: v for n, v, _ in ratios}, "paired_ratios": paired_values,
                       "ratios_of_minima": minima,
                       "served": served, "expected_served": expected,
                       "load": [load_before, load_after]}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())

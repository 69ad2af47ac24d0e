#!/usr/bin/env python3
"""First paint and CPU time to it, over many interleaved rounds, beside a reference.

    rounds.py ROUNDS NAME=PROGRAM [NAME=PROGRAM ...]

Every program runs once to warm up, then ROUNDS times, one run of each per round, the order
reversed every other round so that neither sits always after the other. Each run ends at the
main window's first paint (QEX_BENCH_EXIT_AT_FIRST_PAINT); the first program is the reference.
Prints, per program, the median and minimum of the time from spawn to the first paint and of
the CPU time to it (every thread, the kernel's share included), and the ratios to the
reference three ways: of the medians, the median of each round's ratio, of the minima.

Seven rounds are not enough here: on this machine one program's CPU time to its first paint
ranges over half its median from run to run, so a ratio from seven rounds moves by a tenth
between two runs. Needs DISPLAY and QT_QPA_PLATFORM=xcb, as scripts/profile-startup.sh sets.
"""
import os
import statistics
import subprocess
import sys
import time

SETTLE_S = 0.2


def run_once(program, env):
    env = dict(env, QEX_BENCH_T0_NS=str(time.monotonic_ns()))
    out = subprocess.run([program], env=env, capture_output=True, text=True, timeout=60).stdout
    figures = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0] == "QEXBENCH":
            figures[parts[1]] = float(parts[2])
    time.sleep(SETTLE_S)
    return figures["first_paint_ms"], figures["first_paint_cpu_ms"]


def main():
    if len(sys.argv) < 3 or "=" not in "".join(sys.argv[2:]):
        sys.exit(__doc__)
    rounds = int(sys.argv[1])
    programs = dict(arg.split("=", 1) for arg in sys.argv[2:])
    names = list(programs)
    env = dict(os.environ, QEX_BENCH_EXIT_AT_FIRST_PAINT="1")
    for program in programs.values():
        run_once(program, env)
    results = {name: [] for name in names}
    for r in range(rounds):
        for name in names if r % 2 == 0 else reversed(names):
            results[name].append(run_once(programs[name], env))

    reference = names[0]
    print(f"{rounds} interleaved rounds; ms, median (minimum); ratios to {reference}: "
          "of the medians / median of the paired ratios / of the minima")
    for name in names:
        paint = [p for p, _ in results[name]]
        cpu = [c for _, c in results[name]]
        line = (f"  {name:12s} first paint {statistics.median(paint):6.1f} ({min(paint):5.1f})"
                f"   CPU {statistics.median(cpu):6.1f} ({min(cpu):5.1f})")
        if name != reference:
            ratios = []
            for i in (0, 1):
                mine = [run[i] for run in results[name]]
                theirs = [run[i] for run in results[reference]]
                paired = statistics.median(a / b for a, b in zip(mine, theirs))
                ratios.append(f"{statistics.median(mine) / statistics.median(theirs):.2f} / "
                              f"{paired:.2f} / {min(mine) / min(theirs):.2f}")
            line += f"   first paint {ratios[0]}   CPU {ratios[1]}"
        print(line)


if __name__ == "__main__":
    main()

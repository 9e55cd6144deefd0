#!/usr/bin/env python3
"""Counts the instructions that reading a hostile message takes, under callgrind, at two scales
of one family, and fails when the count grows faster than the message: a reader whose work is
quadratic (a line break that looks back along every line break before it) grows sixteen times
for four times the message, a linear one about four times. Counting is exact, unlike timing."""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import time

GROWTH = 4
# A linear reader stays well under this; log factors and fixed costs fit in it too.
ALLOWED = 1.75


def instructions(tool, family, scale, folder, timeout=None):
    out = os.path.join(folder, f"{family}-{scale}.out")
    subprocess.run(
        ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
         "--toggle-collect=vantrel::testing::ReadAsTheToolsDo*", tool, family, str(scale)],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)
    with open(out, encoding="utf-8", errors="replace") as f:
        for line in f:
            found = re.match(r"(?:summary|totals):\s+(\d+)", line)
            if found:
                return int(found.group(1))
    raise RuntimeError(f"no instruction count in {out}")


def message_size(tool, family, scale):
    out = subprocess.run([tool, family, str(scale), "--time", "1"], check=True, capture_output=True, text=True)
    return int(out.stdout.split()[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("families", nargs="*")
    args = parser.parse_args()
    listed = dict(line.split() for line in subprocess.run(
        [args.tool, "--list"], check=True, capture_output=True, text=True).stdout.splitlines())
    families = args.families or list(listed)
    failed = []
    with tempfile.TemporaryDirectory() as folder, concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        def measure(family):
            scale = int(listed[family])
            sizes = [message_size(args.tool, family, s) for s in (scale, scale * GROWTH)]
            began = time.monotonic()
            small = instructions(args.tool, family, scale, folder)
            # Only a guard, so that a reader gone quadratic fails here rather than runs for an hour:
            # the verdict is the count's.
            guard = 60 + 40 * (time.monotonic() - began)
            try:
                large = instructions(args.tool, family, scale * GROWTH, folder, guard)
            except subprocess.TimeoutExpired:
                large = small * GROWTH * GROWTH * 10
            return (small, large), sizes[1] / sizes[0]

        for family, ((small, large), size_ratio) in zip(families, pool.map(measure, families)):
            ratio = large / max(small, 1)
            verdict = "ok" if ratio <= ALLOWED * size_ratio else "GROWS TOO FAST"
            print(f"{family:24} {small:>12} -> {large:>12} instructions: x{ratio:.2f} "
                  f"for x{size_ratio:.2f} the bytes  {verdict}")
            if verdict != "ok":
                failed.append(family)
    if failed:
        print("work grows faster than the message: " + ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Turns the raw results of bench/run.sh into the markdown table.

usage: table.py WORKDIR QUICK SIZE...
"""
import json
import math
import os
import sys

work, quick, sizes = sys.argv[1], sys.argv[2] == "1", [int(s) for s in sys.argv[3:]]


def hf(name):
    with open(os.path.join(work, name + ".json")) as f:
        return json.load(f)["results"]


def peak(name):
    with open(os.path.join(work, name + ".peak")) as f:
        return int(f.read().strip())


def ms(r):
    return r["median"] * 1000.0


def mark(ok):
    return "yes" if ok else "**no**"


def cpu(r):
    return (r["user"] + r["system"]) * 1000.0


def spread(r):
    return f"{ms(r):.2f} (±{r['stddev'] * 1000:.2f})"


out = []
p = out.append

p("### 1. Start-up (median wall ms over all runs, ± standard deviation; ratio of medians)")
p("")
p("| command | wall ms | ratio to C floor | CPU ms (user+sys) | CPU ratio | peak RSS KiB |"
  " target ≤ 1.1 (wall) | met |")
p("|---|---|---|---|---|---|---|---|")
floor_c, version, help_, floor = hf("startup")
for label, r, pk in (("floor (C program printing one line, dynamically linked)", floor_c,
                      peak("floor_c")),
                     ("calmora version", version, peak("version")),
                     ("calmora --help", help_, peak("help")),
                     ("reference: the same in C++", floor, peak("floor"))):
    ratio = ms(r) / ms(floor_c)
    met = "—" if r in (floor_c, floor) else mark(ratio <= 1.1)
    p(f"| {label} | {spread(r)} | {ratio:.2f} | {cpu(r):.2f} | {cpu(r) / cpu(floor_c):.2f} | {pk} |"
      f" | {met} |")
p("")

p("### 2. One service command over HTTP against curl making the same POSTs and a minimal C client"
  " (median wall ms)")
p("")
p("| server | command | calmora ms | curl ms | ratio to curl (≤ 1.0) | C client ms | ratio to C"
  " (≤ 1.5) | CPU ms calmora / curl | calmora peak KiB | curl peak KiB | met |")
p("|---|---|---|---|---|---|---|---|---|---|---|")
for s in ("emulator", "fake"):
    regions, curl_regions, cluster, curl_cluster, c_regions = hf("svc-" + s)
    for label, c, k, floor_r, pc, pk in (
            ("list-regions (1 POST)", regions, curl_regions, c_regions, "regions", "curl-regions"),
            ("list-clusters --cluster-id (2 POSTs)", cluster, curl_cluster, None, "cluster",
             "curl-cluster")):
        ratio = ms(c) / ms(k)
        ok = ratio <= 1.0
        c_cols = "— | —"
        if floor_r is not None:
            c_ratio = ms(c) / ms(floor_r)
            ok = ok and c_ratio <= 1.5
            c_cols = f"{spread(floor_r)} | {c_ratio:.2f}"
        p(f"| {s} | {label} | {spread(c)} | {spread(k)} | {ratio:.2f} | {c_cols} |"
          f" {cpu(c):.2f} / {cpu(k):.2f} | {peak(pc + '-' + s)} |"
          f" {peak(pk + '-' + s)} | {mark(ok)} |")
p("")

p("### 2b. list-regions over HTTPS against the emulator (median wall ms)")
p("")
p("| client | wall ms | ratio to the C client (calmora ≤ 1.3) | ratio to curl (calmora ≤ 1.0) |"
  " CPU ms | met |")
p("|---|---|---|---|---|---|")
cal, c_tls, curl_tls = hf("https")
(cal_file,) = hf("https-file")
for label, r in (("calmora, hashed certificate directory (system links + the CA)", cal),
                 ("calmora, SSL_CERT_FILE naming the CA file", cal_file),
                 ("C client, static OpenSSL -no-pie, the CA file only", c_tls),
                 ("curl --cacert (the CA file)", curl_tls)):
    rc, rk = ms(r) / ms(c_tls), ms(r) / ms(curl_tls)
    met = mark(rc <= 1.3 and rk <= 1.0) if r is cal else "—"
    p(f"| {label} | {spread(r)} | {rc:.2f} | {rk:.2f} | {cpu(r):.2f} | {met} |")
p("")

p("### 3. Big answers: list-clusters from the fake server (median wall ms)")
p("")
p("Beside calmora: curl posting the same two requests; the minimal C client (bench/floor_client.c)"
  " posting the list request and writing out the body it received; the ceiling, the same answer read from a file,"
  " parsed whole by Boost.JSON's DOM parser and printed with calmora's writer, output byte-identical"
  " (bench/ceiling.cc).")
p("")
p("| clusters | answer MB | calmora ms | answer MB/s | calmora CPU ms | curl ms (same POSTs) |"
  " receive-only ms (MB/s) | ceiling ms (MB/s) |"
  " peak RSS MB | peak / answer | ≥ 450 MB/s | peak ≤ 1.2× answer |")
p("|---|---|---|---|---|---|---|---|---|---|---|---|")
points = []
cpu_points = []
for n in sizes:
    skipped = os.path.join(work, f"big-{n}.skipped")
    if os.path.exists(skipped):
        with open(skipped) as f:
            need, avail = (int(x) for x in f.read().split())
        p(f"| {n:,} | skipped: about {need // 1024:,} MiB of memory wanted (twice the 100,000-cluster"
          f" peak × 10), {avail // 1024:,} MiB available | | | | | | | | |")
        continue
    with open(os.path.join(work, f"big-{n}.bytes")) as f:
        size = int(f.read().strip())
    c, k, fl, ce = hf(f"big-{n}")
    pk = peak(f"big-{n}") * 1024
    rate = size / 1e6 / c["median"]
    points.append((n, c["median"]))
    cpu_points.append((n, c["user"] + c["system"]))
    # Targets speak of big answers; ten clusters is all start-up and is shown for reference.
    big = n >= 1000
    p(f"| {n:,} | {size / 1e6:.2f} | {spread(c)} | {rate:.1f} | {cpu(c):.1f} | {spread(k)} |"
      f" {spread(fl)} ({size / 1e6 / fl['median']:.0f}) | {spread(ce)} ({size / 1e6 / ce['median']:.0f}) |"
      f" {pk / 1e6:.1f} |"
      f" {pk / size:.2f} | {mark(rate >= 450) if big else '—'} |"
      f" {mark(pk <= 1.2 * size) if big else '—'} |")
p("")
steps = []
for (n0, t0), (n1, t1) in zip(points, points[1:]):
    if n0 >= 1000:
        steps.append(f"{n0:,}→{n1:,}: {math.log(t1 / t0) / math.log(n1 / n0):.2f}")
fit = [(math.log(n), math.log(t)) for n, t in points if n >= 1000]
if len(fit) >= 2:
    mx = sum(x for x, _ in fit) / len(fit)
    my = sum(y for _, y in fit) / len(fit)
    slope = sum((x - mx) * (y - my) for x, y in fit) / sum((x - mx) ** 2 for x, _ in fit)
    p(f"Growth exponent of wall time in the number of clusters (1.0 = linear): least squares over"
      f" {', '.join(f'{n:,}' for n, _ in points if n >= 1000)}: **{slope:.2f}**;"
      f" step by step: {'; '.join(steps)}.")
cpu_steps = [f"{n0:,}→{n1:,}: {math.log(t1 / t0) / math.log(n1 / n0):.2f}"
             for (n0, t0), (n1, t1) in zip(cpu_points, cpu_points[1:]) if n0 >= 1000]
if cpu_steps:
    p(f"The same for CPU time (user + system), steadier on a loaded machine: {'; '.join(cpu_steps)}.")
p("")

p("### 4. Micro-benchmarks (Google Benchmark, Release)")
p("")
p("| benchmark | CPU time per iteration | wall time per iteration | throughput (from CPU time; from wall time for names ending in /real_time) |")
p("|---|---|---|---|")
for b in ("codec_bench", "client_bench", "envelope_bench"):
    with open(os.path.join(work, b + ".json")) as f:
        data = json.load(f)
    for r in data["benchmarks"]:
        if r.get("run_type") == "aggregate":
            continue
        unit = r.get("time_unit", "ns")
        t = f"{r['cpu_time']:.3g} {unit} | {r['real_time']:.3g} {unit}"
        thr = []
        if "bytes_per_second" in r:
            thr.append(f"{r['bytes_per_second'] / 1e6:.1f} MB/s")
        if "items_per_second" in r:
            thr.append(f"{1e9 / r['items_per_second']:.1f} ns/item")
        name = r["name"] + (f" ({r['label']})" if r.get("label") else "")
        p(f"| {b}/{name} | {t} | {', '.join(thr) or '—'} |")
p("")
print("\n".join(out))

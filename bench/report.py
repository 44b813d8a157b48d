#!/usr/bin/env python3
"""Collects the outputs of one scripts/bench run and prints the table of figures.

Usage: report.py <folder>
The folder holds b1.txt, b1s.txt, b2.txt, b4.txt, b6.txt, b7.txt, b7_50.txt, m1.txt, m2.txt (lines "FIGURE <key> <value>"; several runs of a
program give several lines per key, of which the median is taken) and b3.json, b5.json, b8.json
(Google Benchmark output with the median aggregates of the repetitions).
"""
import datetime
import json
import os
import platform
import statistics
import sys


def figures(path):
    values = {}
    if not os.path.exists(path):
        return values
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[0] == "FIGURE":
                values.setdefault(parts[1], []).append(float(parts[2]))
    return {k: statistics.median(v) for k, v in values.items()}


def benchmark_medians(path):
    """name -> the median aggregate's entry of a Google Benchmark JSON output; a single run
    (--quick) has no aggregates, and its one entry stands in."""
    out = {}
    if not os.path.exists(path):
        return out
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b.get("name", "")).split("/")[0]
        if b.get("aggregate_name") == "median" or (b.get("run_type") == "iteration" and name not in out):
            out[name] = b
    return out


def cpu_model():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def main():
    folder = sys.argv[1]
    b1 = figures(os.path.join(folder, "b1.txt"))
    b1s = figures(os.path.join(folder, "b1s.txt"))
    b2 = figures(os.path.join(folder, "b2.txt"))
    b4 = figures(os.path.join(folder, "b4.txt"))
    b6 = figures(os.path.join(folder, "b6.txt"))
    b7 = figures(os.path.join(folder, "b7.txt"))
    b7_50 = figures(os.path.join(folder, "b7_50.txt"))
    m1 = figures(os.path.join(folder, "m1.txt"))
    m2 = figures(os.path.join(folder, "m2.txt"))
    b3 = benchmark_medians(os.path.join(folder, "b3.json"))
    b5 = benchmark_medians(os.path.join(folder, "b5.json"))
    b8 = benchmark_medians(os.path.join(folder, "b8.json"))
    platform_b4 = open(os.path.join(folder, "b4.platform"), encoding="utf-8").read().strip() \
        if os.path.exists(os.path.join(folder, "b4.platform")) else "?"

    def ms(b):
        return b["real_time"] if b else None

    first = ms(b3.get("BM_ListSessionsFirst"))
    repeat = ms(b3.get("BM_ListSessionsRepeatOneChanged"))
    search_first = ms(b8.get("BM_SearchFirstKeystroke"))
    search_later = ms(b8.get("BM_SearchLaterKeystroke"))
    search_none = ms(b8.get("BM_SearchKeystrokeNothingFound"))
    sse = b5.get("BM_SseDataCallback")
    sse_mbs = sse["bytes_per_second"] / (1024 * 1024) if sse else None

    def fmt(v, unit, digits=1):
        return "n/a" if v is None else f"{v:.{digits}f} {unit}"

    def ratio(v):
        return "n/a" if v is None else f"{v:.2f}×"

    def met(v, limit, at_least=False):
        if v is None:
            return "n/a"
        return "yes" if (v >= limit if at_least else v <= limit) else "NO"

    rows = [
        ("B1", "stream 200 KB reply, time per tick p50", fmt(b1.get("b1_p50_ms"), "ms", 2), "", ""),
        ("B1", "stream 200 KB reply, time per tick p99", fmt(b1.get("b1_p99_ms"), "ms", 2), "≤ 4 ms",
         met(b1.get("b1_p99_ms"), 4)),
        ("B1", "stream 200 KB reply, time per tick max", fmt(b1.get("b1_max_ms"), "ms", 2), "≤ 8 ms",
         met(b1.get("b1_max_ms"), 8)),
        ("B1f", "end of that reply: longest single GUI-thread turn", fmt(b1.get("b1f_turn_ms"), "ms", 1),
         "≤ 16 ms", met(b1.get("b1f_turn_ms"), 16)),
        ("B1f", "the same with 2,000 saved conversations (short reply)", fmt(b1s.get("b1s_turn_ms"), "ms", 1),
         "≤ 16 ms", met(b1s.get("b1s_turn_ms"), 16)),
        ("B1n", "naive setMarkdown per tick / ours (mean)",
         "n/a" if b1.get("b1n_ratio") is None else f"{b1['b1n_ratio']:.1f}×", "printed", ""),
        ("B2", "open 400-message conversation", fmt(b2.get("b2_open_ms"), "ms"), "≤ 50 ms",
         met(b2.get("b2_open_ms"), 50)),
        ("B2", "resident memory afterwards", fmt(b2.get("b2_rss_mb"), "MiB"), "≤ 200 MB",
         met(b2.get("b2_rss_mb"), 200)),
        ("B3", "ListSessions, 2,000 files, first call", fmt(first, "ms"), "≤ 1 s", met(first, 1000)),
        ("B3", "ListSessions, repeat with one file changed", fmt(repeat, "ms", 2), "≤ 50 ms",
         met(repeat, 50)),
        ("B4", f"start-up to window shown and idle ({platform_b4})", fmt(b4.get("b4_idle_ms"), "ms"),
         "≤ 400 ms", met(b4.get("b4_idle_ms"), 400)),
        ("B4", "resident memory at idle", fmt(b4.get("b4_rss_mb"), "MiB"), "≤ 80 MB",
         met(b4.get("b4_rss_mb"), 80)),
        ("B4r", "start-up to shown and idle / bare Qt window, same run", ratio(b4.get("b4r_idle_ratio")),
         "≤ 1.3×", met(b4.get("b4r_idle_ratio"), 1.3)),
        ("B4r", "resident memory at idle / bare Qt window, same run", ratio(b4.get("b4r_rss_ratio")),
         "≤ 1.25×", met(b4.get("b4r_rss_ratio"), 1.25)),
        ("B4r", "  beside it: bare window showing a line of Chinese / bare window, time; memory",
         f"{ratio(b4.get('b4r_cjk_idle_ratio'))}; {ratio(b4.get('b4r_cjk_rss_ratio'))}", "printed", ""),
        ("B4r", "  beside it: the program with no saved conversations / bare window, time; memory",
         f"{ratio(b4.get('b4r_empty_idle_ratio'))}; {ratio(b4.get('b4r_empty_rss_ratio'))}", "printed", ""),
        ("B4r", "  beside it: bare window showing the program's first texts in its faces / bare window, time; memory",
         f"{ratio(b4.get('b4r_text_idle_ratio'))}; {ratio(b4.get('b4r_text_rss_ratio'))}", "printed", ""),
        ("B6", "scroll 400 messages to the top by wheel steps, frame p99", fmt(b6.get("b6_p99_ms"), "ms", 2),
         "≤ 8 ms", met(b6.get("b6_p99_ms"), 8)),
        ("B6", "scroll 400 messages to the top by wheel steps, longest frame or idle turn",
         fmt(b6.get("b6_max_ms"), "ms", 2),
         "≤ 16 ms", met(b6.get("b6_max_ms"), 16)),
        ("B5", "SSE parsing in the data callback, 20 MB", fmt(sse_mbs, "MB/s"), "≥ 50 MB/s",
         met(sse_mbs, 50, at_least=True)),
    ]
    rows.append(("M1", "typeset 1,000 generated formulas, median per formula", fmt(m1.get("m1_median_us"), "µs", 1),
                 "≤ 200 µs", met(m1.get("m1_median_us"), 200)))
    rows += [
        ("M2", "stream 50 KB math-heavy reply, time per tick p50", fmt(m2.get("m2_p50_ms"), "ms", 2), "", ""),
        ("M2", "stream 50 KB math-heavy reply, time per tick p99", fmt(m2.get("m2_p99_ms"), "ms", 2), "≤ 8 ms",
         met(m2.get("m2_p99_ms"), 8)),
        ("M2", "stream 50 KB math-heavy reply, time per tick max", fmt(m2.get("m2_max_ms"), "ms", 2), "≤ 16 ms",
         met(m2.get("m2_max_ms"), 16)),
        ("M2", "final render of that reply, formulas typeset", fmt(m2.get("m2_finish_ms"), "ms", 0), "printed", ""),
    ]
    rows += [
        ("B8", "SearchSessions, 2,000 files, first keystroke", fmt(search_first, "ms"), "≤ 300 ms",
         met(search_first, 300)),
        ("B8", "SearchSessions, each later keystroke of a word", fmt(search_later, "ms", 2), "≤ 30 ms",
         met(search_later, 30)),
        ("B8", "SearchSessions, a keystroke that finds nothing", fmt(search_none, "ms", 2), "≤ 30 ms",
         met(search_none, 30)),
    ]
    streamed, fresh = b7.get("b7_streamed_bubble_mb"), b7.get("b7_fresh_bubble_mb")
    bubble_gap = abs(streamed - fresh) / fresh * 100 if streamed is not None and fresh else None
    rows += [
        ("B7", "resident memory growth, 20 streamed 12 KB replies shown", fmt(b7.get("b7_open_growth_mb"), "MiB"),
         "≤ 40 MB", met(b7.get("b7_open_growth_mb"), 40)),
        ("B7", "the same after switching to a new conversation", fmt(b7.get("b7_after_switch_growth_mb"), "MiB"),
         "≤ 15 MB", met(b7.get("b7_after_switch_growth_mb"), 15)),
        ("B7", "resident memory growth, 20 streamed 50 KB replies shown",
         fmt(b7_50.get("b7_open_growth_mb"), "MiB"), "≤ 40 MB", met(b7_50.get("b7_open_growth_mb"), 40)),
        ("B7", "the same after switching to a new conversation",
         fmt(b7_50.get("b7_after_switch_growth_mb"), "MiB"), "≤ 10 MB", met(b7_50.get("b7_after_switch_growth_mb"), 10)),
        ("B7", "finished streamed bubble vs one built from its text",
         "n/a" if bubble_gap is None else f"{streamed:.2f} / {fresh:.2f} MiB ({bubble_gap:.0f} %)", "within 20 %",
         met(bubble_gap, 20)),
    ]
    print(f"Kestrane benchmarks — {datetime.date.today().isoformat()} — "
          f"{os.cpu_count()} cores ({cpu_model()})")
    print()
    print("| # | Figure | Measured | Target | Met |")
    print("|---|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
    extra = []
    if b1.get("b1_ticks") is not None:
        extra.append(f"B1: {b1['b1_ticks']:.0f} ticks, mean {b1.get('b1_mean_ms', 0):.2f} ms; "
                     f"the end of the reply, all its turns together {b1.get('b1_finish_ms', 0):.0f} ms; "
                     f"naive mean {b1.get('b1n_mean_ms', 0):.1f} ms per tick")
    if m2.get("m2_ticks") is not None:
        extra.append(f"M2: {m2['m2_ticks']:.0f} ticks, mean {m2.get('m2_mean_ms', 0):.2f} ms")
    if b7.get("b7_start_rss_mb") is not None:
        extra.append(f"B7: resident {b7['b7_start_rss_mb']:.1f} MiB before the first question; live heap "
                     f"{b7.get('b7_open_heap_growth_mb', 0):.1f} MiB more while the 20 replies are shown")
    if b4.get("b4_shown_ms") is not None:
        extra.append(f"B4: window exposed after {b4['b4_shown_ms']:.0f} ms")
    if b4.get("b4r_bare_idle_ms") is not None:
        extra.append(f"B4r: the bare Qt window shown and idle after {b4['b4r_bare_idle_ms']:.0f} ms, "
                     f"resident {b4.get('b4r_bare_rss_mb', 0):.1f} MiB (medians; the ratios are medians of "
                     f"each start's pair)")
    if b4.get("b4r_cjk_idle_ms") is not None:
        extra.append(f"B4r: the bare window showing Chinese idle after {b4['b4r_cjk_idle_ms']:.0f} ms, resident "
                     f"{b4.get('b4r_cjk_rss_mb', 0):.1f} MiB; the program with no saved conversations idle after "
                     f"{b4.get('b4r_empty_idle_ms', 0):.0f} ms, resident {b4.get('b4r_empty_rss_mb', 0):.1f} MiB")
    if b4.get("b4r_text_idle_ms") is not None:
        extra.append(f"B4r: the bare window showing the program's first texts idle after "
                     f"{b4['b4r_text_idle_ms']:.0f} ms, resident {b4.get('b4r_text_rss_mb', 0):.1f} MiB")
    if b6.get("b6_steps") is not None:
        extra.append(f"B6: {b6['b6_steps']:.0f} wheel steps, frame p50 {b6.get('b6_p50_ms', 0):.2f} ms, "
                     f"{b6.get('b6_over_8ms', 0):.0f} frames over 8 ms, longest turn between frames "
                     f"{b6.get('b6_turn_max_ms', 0):.2f} ms")
    if extra:
        print()
        for e in extra:
            print("- " + e)


if __name__ == "__main__":
    main()

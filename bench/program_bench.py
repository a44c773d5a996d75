#!/usr/bin/env python3
"""The reader as a person starts it: the real binary, cold, on a 2,000-section and a
10-section book, with its settings present (no first-run wizard, playback starting when
a book opens) in a fresh home folder.

For each run it reports, from outside the process:
  first file   start of the process to the book's first file being opened (strace, in
               traced runs of their own: tracing slows the program)
  first audio  start to the first audio buffer of the book (the null audio device's marks)
  smil opens   how often each SMIL file of the book was opened in the whole run (traced)
  phases       start to the window shown, to the engine starting to read the book and to
               the first dispatch of its playback queue (the program's TG_STARTUP_TRACE)
  cpu          per process of the tree, % of one core over the playing window after
               the first audio, and over its last third alone (from /proc/PID/stat)
  pss          PSS of the whole process tree (/proc/PID/smaps_rollup), at the first
               audio and at the end of the playing window; per process, also its
               anonymous part alone (the libraries' share moves with whatever else
               on the machine maps them)

Run it through bench/program_bench.sh, which gives it a virtual display when there is
none. Figures are min / median / max over the runs.
"""

import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
BOOK_RATE = 8000  # the sample book maker's silent audio in --fast mode


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return None


def children(pid):
    found = []
    for task in os.listdir(f"/proc/{pid}/task") if os.path.isdir(f"/proc/{pid}/task") else []:
        text = read(f"/proc/{pid}/task/{task}/children")
        if text:
            found += [int(p) for p in text.split()]
    return found


def tree(root):
    """The process and all its descendants that are alive now."""
    seen, todo = [], [root]
    while todo:
        pid = todo.pop()
        if pid in seen or not os.path.isdir(f"/proc/{pid}"):
            continue
        seen.append(pid)
        todo += children(pid)
    return seen


def program_process(root, binary):
    """The process of the tree that runs the program itself (strace stands above it)."""
    wanted = os.path.realpath(binary)
    for pid in tree(root):
        try:
            if os.path.realpath(f"/proc/{pid}/exe") == wanted:
                return pid
        except OSError:
            pass
    return None


def role(pid):
    """A short name for a process of the tree: main, or the web engine's process type."""
    args = (read(f"/proc/{pid}/cmdline") or "").split("\0")
    for a in args:
        if a.startswith("--type="):
            kind = a[len("--type="):]
            # Renderers are forked from the zygote and keep its command line.
            if kind == "zygote" and "--type=zygote" in (read(f"/proc/{parent(pid)}/cmdline") or "").split("\0"):
                kind = "renderer"
            for b in args:
                if b.startswith("--utility-sub-type="):
                    kind += ":" + b.split("=", 1)[1].split(".")[-1]
            return kind
    return os.path.basename(args[0]) if args and args[0] else "?"


def parent(pid):
    text = read(f"/proc/{pid}/stat")
    return int(text[text.rfind(")") + 2:].split()[1]) if text else 0


def cpu_ticks(pid):
    text = read(f"/proc/{pid}/stat")
    if not text:
        return None
    fields = text[text.rfind(")") + 2:].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def pss_kib(pid, kind="Pss"):
    """The process's PSS, or one part of it (kind "Pss_Anon": its anonymous memory, which
    other programs mapping the same libraries do not change)."""
    text = read(f"/proc/{pid}/smaps_rollup")
    if not text:
        return 0
    m = re.search(r"^%s:\s+(\d+) kB" % kind, text, re.M)
    return int(m.group(1)) if m else 0


def write_settings(data_home):
    folder = os.path.join(data_home, "Brennix", "Tomeglider")
    os.makedirs(folder)
    with open(os.path.join(folder, "tgsettings.xml"), "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<settings>\n'
                '\t<group name="main">\n'
                '\t\t<setting name="firstRunDone" type="Int" value="1"/>\n'
                '\t\t<setting name="cookie" type="Double" value="0"/>\n'
                '\t</group>\n'
                '\t<group name="Settings">\n'
                '\t\t<setting name="startPlayback" type="Bool" value="True"/>\n'
                '\t</group>\n</settings>\n')


def wait_for(condition, seconds, proc):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value is not None:
            return value
        if proc.poll() is not None:
            return None
        time.sleep(0.005)
    return None


def first_book_audio(marks):
    text = read(marks) or ""
    for line in text.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[0] == "audio" and int(parts[2]) == BOOK_RATE:
            return int(parts[1])
    return None


def traced_opens(trace_path, book_folder):
    """(realtime seconds, path) of every successful open of a file in the book's folder."""
    opens = []
    pattern = re.compile(r'^(?:\d+\s+)?(\d+\.\d+)\s+open(?:at)?\((?:[^,]+,\s*)?"((?:[^"\\]|\\.)*)".*=\s*(-?\d+)')
    for line in (read(trace_path) or "").splitlines():
        m = pattern.match(line)
        if m and int(m.group(3)) >= 0 and m.group(2).startswith(book_folder + "/"):
            opens.append((float(m.group(1)), m.group(2)))
    return opens


def one_run(args, book, work, traced):
    home = tempfile.mkdtemp(prefix="home-", dir=work)
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700)
    data_home = os.path.join(home, "data")
    write_settings(data_home)
    marks = os.path.join(home, "audio-marks")
    phases = os.path.join(home, "startup-marks")
    trace = os.path.join(home, "trace")
    env = dict(os.environ)
    env.update({
        "HOME": home, "XDG_DATA_HOME": data_home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"), "XDG_RUNTIME_DIR": runtime,
        "TG_NULL_AUDIO": "1", "TG_NULL_AUDIO_MARKS": marks, "TG_STARTUP_TRACE": phases,
    })
    env.pop("TG_SELFVOICE_LOG", None)
    if os.getuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    command = [args.binary, "--", book]
    if traced:
        command = ["strace", "-f", "-qq", "--seccomp-bpf", "-ttt", "-e", "trace=open,openat", "-o", trace] + command
    start_real, start_mono = time.time(), time.monotonic_ns()
    errors = subprocess.DEVNULL
    if args.logs:
        os.makedirs(args.logs, exist_ok=True)
        run_name = "run-%03d%s.txt" % (len(os.listdir(args.logs)), "-traced" if traced else "")
        errors = open(os.path.join(args.logs, run_name), "wb")
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=errors, start_new_session=True)
    if errors is not subprocess.DEVNULL:
        errors.close()
    result = {}
    main = None
    try:
        if traced:
            main = wait_for(lambda: program_process(proc.pid, args.binary), 30, proc)
        else:
            main = proc.pid
        audio = wait_for(lambda: first_book_audio(marks), args.timeout, proc)
        if main is None or audio is None:
            result["error"] = "no book audio within %d s" % args.timeout if proc.poll() is None else "the program ended"
            return result
        result["first_audio_ms"] = (audio - start_mono) / 1e6
        result["pss_open_mb"] = sum(pss_kib(p) for p in tree(main)) / 1024
        before = {p: (role(p), cpu_ticks(p)) for p in tree(main)}
        window_start = time.monotonic()
        # The last third of the window apart: what the reader costs once the book is open
        # and settled, without the work that follows an open.
        time.sleep(args.play_seconds * 2 / 3)
        late = {p: (role(p), cpu_ticks(p)) for p in tree(main)}
        late_start = time.monotonic()
        time.sleep(args.play_seconds / 3)
        elapsed = time.monotonic() - window_start
        late_elapsed = time.monotonic() - late_start
        processes = tree(main)
        result["pss_play_mb"] = sum(pss_kib(p) for p in processes) / 1024
        by_role, anon_by_role = {}, {}
        for p in processes:
            key = "main" if p == main else role(p)
            by_role[key] = by_role.get(key, 0.0) + pss_kib(p) / 1024
            anon_by_role[key] = anon_by_role.get(key, 0.0) + pss_kib(p, "Pss_Anon") / 1024
        result["pss_play_by_process_mb"] = by_role
        result["pss_anon_play_by_process_mb"] = anon_by_role
        for label, start_ticks, seconds in (("cpu_percent", before, elapsed), ("cpu_late_percent", late, late_elapsed)):
            cpu = {}
            for p in processes:
                now = cpu_ticks(p)
                if now is None:
                    continue
                name, then = start_ticks.get(p, (role(p), 0))
                key = "main" if p == main else name
                cpu[key] = cpu.get(key, 0.0) + 100.0 * (now - (then or 0)) / CLOCK_TICKS / seconds
            result[label] = cpu
    finally:
        target = main or proc.pid
        try:
            os.kill(target, signal.SIGTERM)
        except OSError:
            pass
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    for line in (read(phases) or "").splitlines():
        stamp, _, what = line.partition(" ")
        key = PHASES.get(what)
        if key and key not in result:
            result[key] = (int(stamp) - start_mono) / 1e6
    if traced:
        opens = traced_opens(trace, os.path.dirname(os.path.abspath(book)))
        if opens:
            result["first_file_ms"] = (opens[0][0] - start_real) * 1000
        smil = [path for stamp, path in opens if path.lower().endswith(".smil")]
        if smil:
            result["smil_opens_per_file"] = len(smil) / len(set(smil))
            result["smil_files"] = len(set(smil))
    shutil.rmtree(home, ignore_errors=True)
    return result


# The program's start-up marks (TG_STARTUP_TRACE) reported, each at its first time.
PHASES = {"window shown": "window_shown_ms", "book reading": "book_reading_ms", "first dispatch": "first_dispatch_ms"}


def spread(values):
    values = sorted(values)
    return "%8.1f %8.1f %8.1f" % (values[0], statistics.median(values), values[-1])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.path.join(os.path.dirname(here), "build")
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default=os.path.join(build, "app", "tomeglider"))
    parser.add_argument("--maker", default=os.path.join(build, "tools", "make_sample_book"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--play-seconds", type=float, default=30)
    parser.add_argument("--timeout", type=float, default=120, help="longest wait for the first audio, s")
    parser.add_argument("--sections", default="2000,10", help="books to open, by their section count")
    parser.add_argument("--traced-runs", type=int, default=3,
                        help="runs under strace, for the first-file time and the SMIL counts alone: "
                             "tracing slows the program, so every other figure comes from the other runs")
    parser.add_argument("--no-strace", dest="traced_runs", action="store_const", const=0,
                        help="no traced runs: no first-file time and no SMIL counts")
    parser.add_argument("--json", help="also write every run's figures to this file")
    parser.add_argument("--logs", help="keep what each run writes to its standard error, one file per run in this folder")
    args = parser.parse_args()
    if args.traced_runs and not shutil.which("strace"):
        sys.exit("program_bench: strace is missing (scripts/install-deps.sh installs it), or use --no-strace")
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        sys.exit("program_bench: no display; start it through bench/program_bench.sh")

    work = tempfile.mkdtemp(prefix="tg-program-bench-")
    everything = {"load_before": read("/proc/loadavg").split()[:3], "books": {}}
    try:
        books = {}
        for sections in [int(s) for s in args.sections.split(",")]:
            folder = os.path.join(work, "book %d" % sections)
            subprocess.run([args.maker, "--out", folder, "--sections", str(sections), "--fast", "--real-time"],
                           check=True, stdout=subprocess.DEVNULL)
            books[sections] = os.path.join(folder, "ncc.html")
        print("load average before: %s" % " ".join(everything["load_before"]))
        print("%-30s %8s %8s %8s" % ("", "min", "median", "max"))
        for sections, book in books.items():
            runs = [one_run(args, book, work, False) for _ in range(args.runs)]
            traced = [one_run(args, book, work, True) for _ in range(args.traced_runs)]
            everything["books"][sections] = {"runs": runs, "traced_runs": traced}
            good = [r for r in runs if "error" not in r]
            good_traced = [r for r in traced if "error" not in r]
            print("%d-section book: %d of %d runs played, %d of %d traced runs" %
                  (sections, len(good), len(runs), len(good_traced), len(traced)))
            for r in runs + traced:
                if "error" in r:
                    print("  failed run: %s" % r["error"])
            for key, label in (("first_file_ms", "start to first file, ms"),
                               ("smil_opens_per_file", "opens of each SMIL file")):
                values = [r[key] for r in good_traced if key in r]
                if values:
                    print("  %-28s %s" % (label, spread(values)))
            if not good:
                continue
            for key, label in (("window_shown_ms", "start to window shown, ms"),
                               ("book_reading_ms", "start to engine reading, ms"),
                               ("first_dispatch_ms", "start to first dispatch, ms"),
                               ("first_audio_ms", "start to first audio, ms"),
                               ("pss_open_mb", "PSS at first audio, MB"),
                               ("pss_play_mb", "PSS after playing, MB")):
                values = [r[key] for r in good if key in r]
                if values:
                    print("  %-28s %s" % (label, spread(values)))
            for key, label in (("pss_play_by_process_mb", "PSS after playing"),
                               ("pss_anon_play_by_process_mb", "anon after playing")):
                roles = sorted({k for r in good for k in r[key]})
                for name in roles:
                    print("  %-28s %s" % ("%s: %s" % (label, name[:10]), spread([r[key].get(name, 0.0) for r in good])))
            for key, label in (("cpu_percent", "cpu %"), ("cpu_late_percent", "last third, cpu %")):
                roles = sorted({k for r in good for k in r[key]})
                for name in roles:
                    print("  %-28s %s" % ("%s: %s" % (label, name[:10]), spread([r[key].get(name, 0.0) for r in good])))
        everything["load_after"] = read("/proc/loadavg").split()[:3]
        print("load average after: %s" % " ".join(everything["load_after"]))
        if args.json:
            with open(args.json, "w") as f:
                json.dump(everything, f, indent=1)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

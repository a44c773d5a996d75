#!/usr/bin/env python3
"""The reader as a person starts it: the real binary, cold, on books shaped like the
largest real ones (BOOKS below, made by the project's tools), with its settings present
(no first-run wizard, playback starting when a book opens) in a fresh home folder.

For each run it reports, from outside the process:
  first file   start of the process to the book's first file being opened (strace, in
               traced runs of their own: tracing slows the program)
  first audio  start to the first audio buffer of the book (the null audio device's marks):
               its own recorded audio for a talking book, the synthesiser's for an EPUB
  smil opens   how often each SMIL file of the book was opened in the whole run (traced)
  phases       start to the window shown, to the window answering (its start-up done, its
               event loop running: keys, closing and self-voicing work), to the engine
               starting to read the book and to the first dispatch of its playback queue
               (the program's TG_STARTUP_TRACE)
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

# The books, each named by what it holds, in the order they are measured. "maker" is the
# tool that writes it, with its options; DAISY books are folders opened by their ncc.html.
BOOKS = {
    "daisy-76k": {"maker": "make_sample_book", "args": ["--sections", "2000", "--phrases", "25"]},
    "daisy-80k": {"maker": "make_sample_book", "args": ["--sections", "8000", "--phrases", "6"]},
    "daisy-10": {"maker": "make_sample_book", "args": ["--sections", "10"]},
    "epub-prose": {"maker": "make_sample_epub", "args": ["--chapters", "2000", "--megabytes", "11"]},
    "epub-mathml": {"maker": "make_sample_epub", "args": ["--chapters", "94", "--megabytes", "25", "--mathml"]},
}
# A start this much slower than the fastest of its book's runs is counted as held up.
STALL_MS = 1500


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


def first_book_audio(marks, spoken):
    """The time of the book's first audio: of its recording, or for a book read by the
    synthesiser (spoken) of the first sound at all."""
    text = read(marks) or ""
    for line in text.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[0] == "audio" and (spoken or int(parts[2]) == BOOK_RATE):
            return int(parts[1])
    return None


def traced_opens(trace_path, wanted):
    """(realtime seconds, path) of every successful open of a file of the book (wanted)."""
    opens = []
    pattern = re.compile(r'^(?:\d+\s+)?(\d+\.\d+)\s+open(?:at)?\((?:[^,]+,\s*)?"((?:[^"\\]|\\.)*)".*=\s*(-?\d+)')
    for line in (read(trace_path) or "").splitlines():
        m = pattern.match(line)
        if m and int(m.group(3)) >= 0 and wanted(m.group(2)):
            opens.append((float(m.group(1)), m.group(2)))
    return opens


def one_run(args, binary, book, work, traced, spoken):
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
    command = [binary, "--", book]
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
            main = wait_for(lambda: program_process(proc.pid, binary), 30, proc)
        else:
            main = proc.pid
        audio = wait_for(lambda: first_book_audio(marks, spoken), args.timeout, proc)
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
        book_path = os.path.abspath(book)
        # A talking book's files are in its folder; a publication is one file.
        opens = traced_opens(trace, (lambda path: path == book_path) if spoken else
                             (lambda path: path.startswith(os.path.dirname(book_path) + "/")))
        if opens:
            result["first_file_ms"] = (opens[0][0] - start_real) * 1000
        smil = [path for stamp, path in opens if path.lower().endswith(".smil")]
        if smil:
            result["smil_opens_per_file"] = len(smil) / len(set(smil))
            result["smil_files"] = len(set(smil))
    shutil.rmtree(home, ignore_errors=True)
    return result


def make_book(tools, key, work):
    """Writes the book with its maker: (the path to open, its name by what it holds, whether
    the synthesiser reads it)."""
    shape = BOOKS[key]
    maker = os.path.join(tools, shape["maker"])
    if shape["maker"] == "make_sample_book":
        folder = os.path.join(work, key)
        said = subprocess.run([maker, "--out", folder, "--fast", "--real-time"] + shape["args"], check=True,
                              stdout=subprocess.PIPE, text=True).stdout
        m = re.search(r"(\d+) sections, (\d+) phrases", said)
        label = "DAISY 2.02, %s sections, %s phrases" % ("{:,}".format(int(m.group(1))), "{:,}".format(int(m.group(2))))
        return os.path.join(folder, "ncc.html"), label, False
    path = os.path.join(work, key + ".epub")
    said = subprocess.run([maker, "--out", path] + shape["args"], check=True, stdout=subprocess.PIPE, text=True).stdout
    m = re.search(r"(\d+) chapters, ([\d.]+) MB of XHTML( with MathML)?", said)
    label = "EPUB, %s chapters, %s MB of XHTML%s, %.1f MB file" % (
        "{:,}".format(int(m.group(1))), m.group(2), m.group(3) or "", os.path.getsize(path) / 1e6)
    return path, label, True


# The program's start-up marks (TG_STARTUP_TRACE) reported, each at its first time.
PHASES = {"window shown": "window_shown_ms", "startup done": "loop_running_ms", "book reading": "book_reading_ms",
          "first dispatch": "first_dispatch_ms"}


def spread(values):
    values = sorted(values)
    return "%8.1f %8.1f %8.1f" % (values[0], statistics.median(values), values[-1])


def print_book(label, runs, traced, spoken):
    good = [r for r in runs if "error" not in r]
    good_traced = [r for r in traced if "error" not in r]
    print("%s: %d of %d runs played, %d of %d traced runs" %
          (label, len(good), len(runs), len(good_traced), len(traced)))
    firsts = [r["first_audio_ms"] for r in good]
    if firsts:
        held = [t for t in firsts if t >= min(firsts) + STALL_MS]
        print("  %-28s %d of %d" % ("starts held up %.1f s or more" % (STALL_MS / 1000), len(held), len(firsts)))
    for r in runs + traced:
        if "error" in r:
            print("  failed run: %s" % r["error"])
    for key, row in (("first_file_ms", "start to first file, ms"),
                     ("smil_opens_per_file", "opens of each SMIL file")):
        values = [r[key] for r in good_traced if key in r]
        if values:
            print("  %-28s %s" % (row, spread(values)))
    if not good:
        return
    for key, row in (("window_shown_ms", "start to window shown, ms"),
                     ("loop_running_ms", "start to window answering, ms"),
                     ("book_reading_ms", "start to engine reading, ms"),
                     ("first_dispatch_ms", "start to first dispatch, ms"),
                     ("first_audio_ms", "start to first speech, ms" if spoken else "start to first audio, ms"),
                     ("pss_open_mb", "PSS at first audio, MB"),
                     ("pss_play_mb", "PSS after playing, MB")):
        values = [r[key] for r in good if key in r]
        if values:
            print("  %-28s %s" % (row, spread(values)))
    for key, row in (("pss_play_by_process_mb", "PSS after playing"),
                     ("pss_anon_play_by_process_mb", "anon after playing")):
        for name in sorted({k for r in good for k in r[key]}):
            print("  %-28s %s" % ("%s: %s" % (row, name[:10]), spread([r[key].get(name, 0.0) for r in good])))
    for key, row in (("cpu_percent", "cpu %"), ("cpu_late_percent", "last third, cpu %")):
        for name in sorted({k for r in good for k in r[key]}):
            print("  %-28s %s" % ("%s: %s" % (row, name[:10]), spread([r[key].get(name, 0.0) for r in good])))
    sys.stdout.flush()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.path.join(os.path.dirname(here), "build")
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default=os.path.join(build, "app", "tomeglider"))
    parser.add_argument("--vs", help="another build of the program to compare with (e.g. one of an earlier "
                                     "commit): its runs alternate with the program's, and its rows follow, marked [--vs]")
    parser.add_argument("--tools", default=os.path.join(build, "tools"), help="the folder of the book makers")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--play-seconds", type=float, default=30)
    parser.add_argument("--timeout", type=float, default=120, help="longest wait for the first audio, s")
    parser.add_argument("--books", default=",".join(BOOKS), help="books to open, of " + ", ".join(BOOKS))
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
        for key in args.books.split(","):
            if key not in BOOKS:
                sys.exit("program_bench: no book %s; the books are %s" % (key, ", ".join(BOOKS)))
            books[key] = make_book(args.tools, key, work)
        print("load average before: %s" % " ".join(everything["load_before"]))
        print("%-30s %8s %8s %8s" % ("", "min", "median", "max"))
        builds = [("", args.binary)] + ([("[--vs] ", args.vs)] if args.vs else [])
        for key, (book, label, spoken) in books.items():
            # Run by run in turn, so that a change of the machine's load falls on both builds.
            runs = {binary: [] for _, binary in builds}
            traced = {binary: [] for _, binary in builds}
            for _ in range(args.runs):
                for _, binary in builds:
                    runs[binary].append(one_run(args, binary, book, work, False, spoken))
            for _ in range(args.traced_runs):
                for _, binary in builds:
                    traced[binary].append(one_run(args, binary, book, work, True, spoken))
            everything["books"][key] = {"label": label, "runs": runs[args.binary], "traced_runs": traced[args.binary]}
            if args.vs:
                everything["books"][key]["vs_runs"] = runs[args.vs]
                everything["books"][key]["vs_traced_runs"] = traced[args.vs]
            for mark, binary in builds:
                print_book(mark + label, runs[binary], traced[binary], spoken)
        everything["load_after"] = read("/proc/loadavg").split()[:3]
        print("load average after: %s" % " ".join(everything["load_after"]))
        if args.json:
            with open(args.json, "w") as f:
                json.dump(everything, f, indent=1)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

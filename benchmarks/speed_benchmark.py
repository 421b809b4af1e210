#!/usr/bin/env python3
"""Every speed figure of a compressed run, in one run on the same data, next to its reference.

  1. fabrano-backup --run-now, no compression, against gbak -b -g -v alone (its output thrown away)
  2. ZIP packing (fabrano-pack zip) against zip -5 -q -j and against pigz -5 -p2 -k -c
  3. CAB packing (fabrano-pack cab) against gcab -c -z
  4. the whole run (backup, ZIP, one copy to a second destination) against the shell pipeline
     gbak -b -g -v ... && zip -5 -q -j ... && rm ... && cp ..., and the same with a CAB against
     gbak ... && gcab -c -z ... && rm ... && cp ...
  5. the event channel's round trip against a pipe ping-pong (bin/ipes-benchmark)
  6. peak memory: fabrano-backup's own high-water mark in a ZIP run (gbak excluded), fabrano-pack's
     (GNU time) with 1, 2 and 8 threads when it takes --threads, the cabinet writer's also on a file
     four times the backup
  7. the archive sizes: ours, zip, pigz, gcab
  8. the ZIP and CAB ratios with taskset to 1 core and to 2 cores
  9. the ERP's side: latency of ERP-like queries on the database (benchmarks/erp_queries.py) while a
     whole run goes on, with gbak and the packer at low priority (PRIORIDADEBAIXA=1) and at normal
     priority (0), against the same queries with no backup running; median and 95th percentile
Each comparison runs every command once to warm up, then --runs times, the commands taking turns at
going first, each after a sync; medians and their ratios end in one table with the targets.

The database is made with make_database.sh; the default --size-mb 240 gives the 239 MB database of
drill_benchmark.sh (make_database.sh 207), the size the targets were set on. For the ERP's part the
engine runs in Classic mode (a private firebird.conf named by FIREBIRD): each process, the queries'
and gbak's, then opens the database file shared, under one lock manager, as a Classic server's
connection processes do; the default SuperServer mode takes the file for one process alone.

Usage: benchmarks/speed_benchmark.py [--build build] [--size-mb 240] [--runs 5] [--work DIR] [--keep]
Needs what scripts/install-deps.sh installs (gbak, isql-fb, zip, unzip, pigz, gcab, cabextract,
GNU time, taskset); everything it makes goes in one folder it removes at the end, also on Ctrl-C.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# make_database.sh's argument for a database of about 240 MB (du gives 239 to 243).
SIZE_ARGUMENT_PER_MB = 207 / 240
FIREBIRD_CONFIG = "/etc/firebird/3.0"
FIREBIRD_MESSAGES = "/usr/lib/x86_64-linux-gnu/firebird/3.0/firebird.msg"
PASSWORD = "x"


class Children:
    """The processes the benchmark started, each in a session of its own, so that an interruption ends
    them (and what they started, such as the tool's gbak) and nothing else."""

    def __init__(self):
        self.running = set()

    def start(self, argv, **options):
        process = subprocess.Popen(argv, start_new_session=True, **options)
        self.running.add(process)
        return process

    def finished(self, process):
        self.running.discard(process)

    def stop_all(self):
        for process in list(self.running):
            for signal_number, wait in ((signal.SIGTERM, 10), (signal.SIGKILL, 5)):
                try:
                    os.killpg(process.pid, signal_number)
                except ProcessLookupError:
                    break
                try:
                    process.wait(wait)
                    break
                except subprocess.TimeoutExpired:
                    pass
            self.running.discard(process)


CHILDREN = Children()


def fail(argv, result, output):
    sys.exit(f"{' '.join(argv)} ended with {result}:\n{output[-3000:]}")


def run(argv, cwd=None, env=None, stdout=subprocess.DEVNULL, watch=None):
    """Runs argv to its end and returns its wall time in seconds; any exit code but 0 ends the benchmark.
    watch, when given, is called with the process while it runs (in a thread of its own)."""
    with tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        process = CHILDREN.start(argv, cwd=cwd, env=env, stdout=stdout, stderr=errors)
        watcher = None
        if watch:
            watcher = threading.Thread(target=watch, args=(process,), daemon=True)
            watcher.start()
        result = process.wait()
        seconds = time.perf_counter() - start
        CHILDREN.finished(process)
        if watcher:
            watcher.join()
        if result != 0:
            errors.seek(0)
            fail(argv, result, errors.read().decode(errors="replace"))
        return seconds


def clear(*folders):
    for folder in folders:
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)


def compare(commands, runs):
    """commands: name -> (argv, keyword arguments for run, preparation or None). Warms each up once, then
    runs them in turns, the first of each turn moving on by one; returns name -> list of seconds."""
    names = list(commands)
    times = {name: [] for name in names}
    for turn in range(-1, runs):
        order = names[turn % len(names):] + names[:turn % len(names)] if turn >= 0 else names
        for name in order:
            argv, options, prepare = commands[name]
            if prepare:
                prepare()
            # What the last command left to write back (its output, the files prepare removed) is
            # written now, so that it never slows the next command down, whichever that is.
            os.sync()
            seconds = run(argv, **options)
            if turn >= 0:
                times[name].append(seconds)
        if turn >= 0:
            print("    " + "   ".join(f"{name} {times[name][-1]:.2f} s" for name in names), flush=True)
    return times


def median(values):
    return statistics.median(values) if values else float("nan")


def percentile95(values):
    if len(values) < 2:
        return values[0] if values else float("nan")
    return statistics.quantiles(values, n=20, method="inclusive")[18]


def seconds_of(latencies, kind=None):
    return [seconds for k, seconds in latencies if kind in (None, k)]


def proc_fields(path):
    """The fields of a /proc stat file after the command name."""
    with open(path) as f:
        return f.read().rsplit(")", 1)[1].split()


class ToolWatch:
    """Samples a running fabrano-backup: its own high-water mark (VmHWM), the highest nice value among its
    threads, and the nice value and I/O priority of the programs it starts (gbak)."""

    def __init__(self):
        self.peak_kib = 0
        self.thread_nice = None
        self.children = {}  # pid -> (name, nice, I/O priority)

    def __call__(self, process):
        base = f"/proc/{process.pid}"
        while process.poll() is None:
            try:
                with open(f"{base}/status") as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            self.peak_kib = max(self.peak_kib, int(line.split()[1]))
                for task in os.listdir(f"{base}/task"):
                    nice = int(proc_fields(f"{base}/task/{task}/stat")[16])
                    self.thread_nice = nice if self.thread_nice is None else max(self.thread_nice, nice)
                    with open(f"{base}/task/{task}/children") as f:
                        for child in f.read().split():
                            # Until it has exec'd, a child still bears the tool's name and may not have
                            # its priority yet.
                            if self.children.get(child, ("fabrano-backup",))[0] == "fabrano-backup":
                                self.children[child] = self.describe(child)
            except (OSError, ValueError, IndexError):
                pass  # the process or one of its threads ended between two reads
            time.sleep(0.02)

    @staticmethod
    def describe(pid):
        with open(f"/proc/{pid}/comm") as f:
            name = f.read().strip()
        nice = int(proc_fields(f"/proc/{pid}/stat")[16])
        io = subprocess.run(["ionice", "-p", pid], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True).stdout.strip()
        return name, nice, io or "?"

    def nice_of(self, name):
        return next((nice for program, nice, _ in self.children.values() if program == name), None)

    def summary(self):
        seen = dict.fromkeys(self.children.values())  # each kind of child once, in the order they came
        programs = "; ".join(f"{name} nice {nice}, I/O {io}" for name, nice, io in seen)
        return f"fabrano-backup's threads nice up to {self.thread_nice}; {programs or 'no child seen'}"


class Bench:
    def __init__(self, options, work):
        self.options = options
        self.work = work
        self.build = os.path.abspath(options.build)
        self.bin = os.path.join(self.build, "bin")
        self.tool = os.path.join(self.bin, "fabrano-backup")
        self.pack = os.path.join(self.bin, "fabrano-pack")
        self.cores = os.cpu_count() or 1
        self.rows = []  # the final table: figure, ours, reference, ratio, target, met
        self.server = os.path.join(work, "zop")
        self.database = os.path.join(self.server, "BASE.FDB")
        self.env = dict(os.environ, FABRANO_REGISTRY=os.path.join(work, "registry"),
                        FIREBIRD_LOCK=os.path.join(work, "lock"), ISC_PASSWORD=PASSWORD)
        self.env.pop("FIREBIRD", None)
        self.threads = None  # fabrano-pack's --threads, when it takes it

    # ---- set-up ----

    def check_programs(self):
        missing = [p for p in (self.tool, self.pack, os.path.join(self.bin, "ipes-benchmark")) if not os.access(p, os.X_OK)]
        if missing:
            sys.exit(f"not built: {', '.join(missing)} (cmake --build {self.build})")
        needed = ["gbak", "isql-fb", "zip", "unzip", "pigz", "gcab", "cabextract", "taskset", "ionice"]
        absent = [p for p in needed if not shutil.which(p)] + [p for p in ["/usr/bin/time"] if not os.access(p, os.X_OK)]
        if absent:
            sys.exit(f"missing: {', '.join(absent)} (scripts/install-deps.sh installs them)")

    def machine_facts(self):
        load = " ".join(f"{value:.2f}" for value in os.getloadavg())
        model = "?"
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
        version = subprocess.run([self.tool, "--version"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 text=True, env=self.env).stdout.strip()
        filesystem = subprocess.run(["stat", "-f", "-c", "%T", self.work], stdout=subprocess.PIPE,
                                    text=True).stdout.strip()
        print(f"machine: nproc {self.cores} ({model}), load average at start {load}, {os.uname().release}")
        print(f"tool: {version} ({self.build}); work folder {self.work} on {filesystem}", flush=True)

    def make_database(self):
        os.makedirs(self.server)
        argument = max(1, round(self.options.size_mb * SIZE_ARGUMENT_PER_MB))
        print(f"making the database (make_database.sh {argument})...", flush=True)
        run([os.path.join(HERE, "make_database.sh"), self.database, str(argument)], env=self.env)
        with open(os.path.join(self.server, "zopdatasources.ini"), "w") as f:
            f.write(f"[DataSources]\nCORVANTA={self.database}\n")
        self.data = os.path.join(self.work, "data")
        os.makedirs(self.data)
        self.backup_name = "BASE_200405311720.GBK"
        self.backup = os.path.join(self.data, self.backup_name)
        run(self.gbak(self.backup), env=self.env)
        print(f"database {os.path.getsize(self.database) / 2**20:.0f} MiB, "
              f"its gbak backup {os.path.getsize(self.backup) / 2**20:.0f} MiB", flush=True)

    def gbak(self, target):
        return ["gbak", "-b", "-g", "-v", "-user", "SYSDBA", self.database, target]

    def write_config(self, name, destinations, compress, extra="", cabinet=False):
        path = os.path.join(self.work, name)
        with open(path, "w") as f:
            f.write(f"[Settings]\nBROKERDIR={self.server}/\nBD=CORVANTA\nDESTINO={','.join(destinations)}\n"
                    f"ARMAZENAR=1\nPACKBSE={1 if compress else 0}\nPACKCAB={1 if cabinet else 0}\nPACKLOG=0\n"
                    f"TESTARESTAURO=0\n"
                    f"DBUSER=SYSDBA\nDBPASSWORD={PASSWORD}\n{extra}")
        os.chmod(path, 0o600)
        return path

    def detect_threads(self):
        sample = os.path.join(self.work, "threads.txt")
        with open(sample, "w") as f:
            f.write("fabrano\n" * 100)
        archive = os.path.join(self.work, "threads.zip")
        result = subprocess.run([self.pack, "zip", "--threads", "1", archive, sample], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        for path in (sample, archive):
            if os.path.exists(path):
                os.remove(path)
        self.threads = self.cores if result.returncode == 0 else None
        print(f"fabrano-pack zip --threads: {'taken, ' + str(self.threads) + ' threads' if self.threads else 'not taken (its own default)'}",
              flush=True)

    def pack_zip(self, archive, threads=None):
        return self.pack_command("zip", archive, threads)

    def pack_cab(self, archive, threads=None, source=None):
        return self.pack_command("cab", archive, threads, source)

    def pack_command(self, kind, archive, threads=None, source=None):
        threads = threads if threads is not None else self.threads
        return ([self.pack, kind] + (["--threads", str(threads)] if self.threads else []) +
                [archive, source or self.backup])

    def add(self, figure, ours, reference, ratio, target, met):
        self.rows.append((figure, ours, reference, ratio, target, met))

    # ---- the figures ----

    def plain_run(self):
        print("\n1. --run-now, no compression, against gbak -b -g -v alone", flush=True)
        out = os.path.join(self.work, "plain")
        config = self.write_config("plain.ini", [os.path.join(out, "BASE.GBK")], compress=False)
        alone = os.path.join(self.work, "alone")
        times = compare({
            "fabrano-backup": ([self.tool, "--config", config, "--run-now"], {"env": self.env}, lambda: clear(out)),
            "gbak": (self.gbak(os.path.join(alone, "BASE.GBK")), {"env": self.env}, lambda: clear(alone)),
        }, self.options.runs)
        ours, reference = median(times["fabrano-backup"]), median(times["gbak"])
        self.add("--run-now, no compression / gbak -b -g -v", f"{ours:.2f} s", f"{reference:.2f} s",
                 ours / reference, "<= 1.02", ours / reference <= 1.02)
        clear(out, alone)

    def zip_packing(self):
        print(f"\n2. ZIP packing against zip -5 -q -j and pigz -5 -p2 -k -c", flush=True)
        out = os.path.join(self.work, "zip")
        os.makedirs(out)
        self.ours_zip, self.stock_zip, self.pigz_file = (os.path.join(out, n) for n in ("ours.zip", "zip.zip", "pigz.gz"))
        times = self.zip_commands(self.pack_zip(self.ours_zip), [], out)
        ours, stock, pigz = (median(times[n]) for n in ("fabrano-pack", "zip", "pigz"))
        threads = f", {self.threads} threads" if self.threads else ""
        self.add(f"ZIP packing / zip -5 -q -j{threads}", f"{ours:.2f} s", f"{stock:.2f} s", ours / stock,
                 "<= 0.55", ours / stock <= 0.55)
        self.add(f"ZIP packing / pigz -5 -p2", f"{ours:.2f} s", f"{pigz:.2f} s", ours / pigz, "<= 1.1", ours / pigz <= 1.1)

    def zip_commands(self, ours, prefix, out):
        pigz_output = open(self.pigz_file, "wb")
        try:
            return compare({
                "fabrano-pack": (prefix + ours, {}, lambda: self.remove(self.ours_zip)),
                "zip": (prefix + ["zip", "-5", "-q", "-j", self.stock_zip, self.backup], {},
                        lambda: self.remove(self.stock_zip)),
                "pigz": (prefix + ["pigz", "-5", "-p2", "-k", "-c", self.backup], {"stdout": pigz_output},
                         lambda: (pigz_output.seek(0), pigz_output.truncate())),
            }, self.options.runs)
        finally:
            pigz_output.close()

    @staticmethod
    def remove(path):
        if os.path.exists(path):
            os.remove(path)

    def cab_packing(self):
        print("\n3. CAB packing against gcab -c -z", flush=True)
        out = os.path.join(self.work, "cab")
        os.makedirs(out)
        self.ours_cab, self.stock_cab = os.path.join(out, "ours.cab"), os.path.join(out, "gcab.cab")
        times = self.cab_commands(self.pack_cab(self.ours_cab), [])
        ours, stock = median(times["fabrano-pack"]), median(times["gcab"])
        threads = f", {self.threads} threads" if self.threads else ""
        self.add(f"CAB packing / gcab -c -z{threads}", f"{ours:.2f} s", f"{stock:.2f} s", ours / stock, "<= 0.6",
                 ours / stock <= 0.6)

    def cab_commands(self, ours, prefix):
        return compare({
            "fabrano-pack": (prefix + ours, {}, lambda: self.remove(self.ours_cab)),
            "gcab": (prefix + ["gcab", "-c", "-z", self.stock_cab, self.backup_name], {"cwd": self.data},
                     lambda: self.remove(self.stock_cab)),
        }, self.options.runs)

    def whole_run_config(self, first, second, extra="", cabinet=False):
        return self.write_config("whole.ini", [os.path.join(first, "BASE.GBK"), os.path.join(second, "BASE.GBK")],
                                 compress=True, extra=extra, cabinet=cabinet)

    def whole_run(self, cabinet=False):
        kind, packer = ("CAB", "gcab -c -z") if cabinet else ("ZIP", "zip")
        print(f"\n4{'b' if cabinet else ''}. The whole run (backup, {kind}, one copy) against gbak && {packer} && rm && cp",
              flush=True)
        first, second = os.path.join(self.work, "first"), os.path.join(self.work, "second")
        config = self.whole_run_config(first, second, cabinet=cabinet)
        gbk, archive = os.path.join(first, "BASE.GBK"), os.path.join(first, "BASE." + kind)
        pack = f"(cd {first} && gcab -c -z {archive} BASE.GBK)" if cabinet else f"zip -5 -q -j {archive} {gbk}"
        pipeline = f"{' '.join(self.gbak(gbk))} >/dev/null && {pack} && rm {gbk} && cp {archive} {second}/"
        times = compare({
            "fabrano-backup": ([self.tool, "--config", config, "--run-now"], {"env": self.env}, lambda: clear(first, second)),
            "pipeline": (["bash", "-c", pipeline], {"env": self.env}, lambda: clear(first, second)),
        }, self.options.runs)
        ours, reference = median(times["fabrano-backup"]), median(times["pipeline"])
        target = "-" if cabinet else "<= 0.65"
        self.add(f"whole run (backup + {kind} + copy) / pipeline", f"{ours:.2f} s", f"{reference:.2f} s",
                 ours / reference, target, None if cabinet else ours / reference <= 0.65)
        # The tool's own peak in such a run, in a run of its own so that the sampling costs the timed ones nothing.
        clear(first, second)
        watch = ToolWatch()
        run([self.tool, "--config", config, "--run-now"], env=self.env, watch=watch)
        archives = [n for n in os.listdir(first) if n.upper().endswith("." + kind)]
        copies = [n for n in os.listdir(second) if n.upper().endswith("." + kind)]
        print(f"    the run left {archives} and the copy {copies}; {watch.summary()}", flush=True)
        if not archives or not copies:
            sys.exit(f"the whole {kind} run left no archive or no copy")
        self.add(f"peak memory, fabrano-backup {kind} run (own)", f"{watch.peak_kib / 1024:.1f} MiB", "-", None,
                 "< 64 MiB", watch.peak_kib < 64 * 1024)
        clear(first, second)

    def event_round_trip(self):
        print("\n5. Event round trip against a pipe ping-pong (ipes-benchmark)", flush=True)
        output = subprocess.run([os.path.join(self.bin, "ipes-benchmark")], stdout=subprocess.PIPE, text=True,
                                env=self.env, check=True).stdout
        print("    " + output.strip().replace("\n", "\n    "), flush=True)
        medians = {}
        for line in output.splitlines():
            words = line.split()
            if "median" in words:
                medians["pipe" if line.startswith("pipe") else "channel"] = float(words[words.index("median") + 1])
        ours, pipe = medians["channel"], medians["pipe"]
        self.add("event round trip / pipe ping-pong", f"{ours:.1f} us", f"{pipe:.1f} us", ours / pipe, "<= 3",
                 ours / pipe <= 3)

    def peak_kib(self, argv):
        """GNU time's maximum resident size of argv: a child forked straight from Python would report
        Python's own when that is larger, since the high-water mark survives exec."""
        report = os.path.join(self.work, "time.txt")
        run(["/usr/bin/time", "-f", "%M", "-o", report] + argv)
        with open(report) as f:
            return int(f.read().split()[-1])

    def pack_memory(self):
        print("\n6. Peak memory of fabrano-pack (GNU time)", flush=True)
        archive = os.path.join(self.work, "memory.zip")
        for threads in [1, 2, 8] if self.threads else [None]:
            self.remove(archive)
            kib = self.peak_kib(self.pack_zip(archive, threads))
            label = f"--threads {threads}" if threads else "its default threads"
            print(f"    fabrano-pack zip, {label}: {kib / 1024:.1f} MiB", flush=True)
            self.add(f"peak memory, fabrano-pack zip {label}", f"{kib / 1024:.1f} MiB", "-", None, "< 64 MiB",
                     kib < 64 * 1024)
        self.remove(archive)
        # The cabinet writer's memory must not grow with the file: the backup, then four of it in one file.
        larger = os.path.join(self.work, "four-backups.bin")
        with open(larger, "wb") as out:
            for _ in range(4):
                with open(self.backup, "rb") as part:
                    shutil.copyfileobj(part, out, 1 << 20)
        for source, size_label in ((self.backup, "backup"), (larger, "4x backup")):
            for threads in [1, 2, 8] if self.threads else [None]:
                self.remove(archive)
                kib = self.peak_kib(self.pack_cab(archive, threads, source))
                label = f"{size_label}, " + (f"--threads {threads}" if threads else "its default threads")
                print(f"    fabrano-pack cab, {label}: {kib / 1024:.1f} MiB", flush=True)
                self.add(f"peak memory, fabrano-pack cab {label}", f"{kib / 1024:.1f} MiB", "-", None, "< 64 MiB",
                         kib < 64 * 1024)
        self.remove(archive)
        self.remove(larger)

    def sizes(self):
        print("\n7. Archive sizes (the last run's archives; ours checked with unzip -t and cabextract -t)", flush=True)
        for argv in (["unzip", "-tq", self.ours_zip], ["cabextract", "-q", "-t", self.ours_cab]):
            result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if result.returncode != 0:
                fail(argv, result.returncode, result.stdout)
        size = os.path.getsize
        backup = size(self.backup)
        print(f"    backup {backup} B; ours ZIP {size(self.ours_zip)}, zip -5 {size(self.stock_zip)}, "
              f"pigz -5 {size(self.pigz_file)}, ours CAB {size(self.ours_cab)}, gcab {size(self.stock_cab)}", flush=True)
        for figure, ours, reference in (("archive size, ZIP / zip -5", self.ours_zip, self.stock_zip),
                                        ("archive size, ZIP / pigz -5 (gzip)", self.ours_zip, self.pigz_file),
                                        ("archive size, CAB / gcab -z", self.ours_cab, self.stock_cab)):
            self.add(figure, f"{size(ours) / 2**20:.2f} MiB", f"{size(reference) / 2**20:.2f} MiB",
                     size(ours) / size(reference), "-", None)

    def scaling(self):
        print("\n8. ZIP and CAB packing under taskset: 1 core, then 2 cores", flush=True)
        out = os.path.join(self.work, "zip")
        for cpus in ("0", "0,1"):
            cores = len(cpus.split(","))
            if cores > self.cores:
                print(f"    taskset -c {cpus}: the machine has {self.cores} core(s)", flush=True)
                continue
            print(f"    taskset -c {cpus}" + (f", fabrano-pack --threads {cores}" if self.threads else ""), flush=True)
            times = self.zip_commands(self.pack_zip(self.ours_zip, cores), ["taskset", "-c", cpus], out)
            ours, stock, pigz = (median(times[n]) for n in ("fabrano-pack", "zip", "pigz"))
            target = "<= 0.55" if cores == 2 else "-"
            self.add(f"ZIP / zip -5, taskset {cores} core{'s' if cores > 1 else ''}", f"{ours:.2f} s",
                     f"{stock:.2f} s", ours / stock, target, ours / stock <= 0.55 if cores == 2 else None)
            self.add(f"ZIP / pigz -5 -p2, taskset {cores} core{'s' if cores > 1 else ''}", f"{ours:.2f} s",
                     f"{pigz:.2f} s", ours / pigz, "-", None)
            times = self.cab_commands(self.pack_cab(self.ours_cab, cores), ["taskset", "-c", cpus])
            ours, stock = median(times["fabrano-pack"]), median(times["gcab"])
            self.add(f"CAB / gcab -c -z, taskset {cores} core{'s' if cores > 1 else ''}", f"{ours:.2f} s",
                     f"{stock:.2f} s", ours / stock, "<= 0.6" if cores == 2 else "-",
                     ours / stock <= 0.6 if cores == 2 else None)

    # ---- the ERP's side ----

    def classic_engine(self):
        """A folder for FIREBIRD whose firebird.conf puts the engine in Classic mode, so that the
        queries' process and gbak open the database at once; the rest of the configuration is the
        system's."""
        root = os.path.join(self.work, "firebird")
        os.makedirs(root)
        with open(os.path.join(FIREBIRD_CONFIG, "firebird.conf")) as f:
            text = f.read()
        with open(os.path.join(root, "firebird.conf"), "w") as f:
            f.write(text + "\nServerMode = Classic\n")
        os.symlink(os.path.join(FIREBIRD_CONFIG, "plugins.conf"), os.path.join(root, "plugins.conf"))
        os.symlink(FIREBIRD_MESSAGES, os.path.join(root, "firebird.msg"))
        return dict(self.env, FIREBIRD=root)

    def queries_during(self, env, action):
        """Starts the ERP's queries, runs action() once they are under way, stops them; returns the
        latencies (kind, seconds) of the queries that started while action ran, and action's seconds."""
        helper = CHILDREN.start([sys.executable, os.path.join(HERE, "erp_queries.py"), self.database],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)
        # On a failure the helper stays among the children, for the clean-up to end.
        if helper.stdout.readline().strip() != "ready":
            sys.exit("erp_queries.py did not start")
        begin = time.monotonic()
        action()
        end = time.monotonic()
        helper.stdin.close()
        lines = helper.stdout.read().splitlines()
        if helper.wait() != 0:
            sys.exit("erp_queries.py failed")
        CHILDREN.finished(helper)
        latencies = []  # (kind, seconds)
        for line in lines:
            start, kind, seconds = line.split()
            if begin <= float(start) <= end:
                latencies.append((kind, float(seconds)))
        return latencies, end - begin

    def erp(self):
        print("\n9. The ERP's side: query latency while a whole run goes on, low and normal priority, and with none",
              flush=True)
        env = self.classic_engine()
        first, second = os.path.join(self.work, "first"), os.path.join(self.work, "second")
        latencies = {"none": [], "low": [], "normal": []}
        durations = {"low": [], "normal": []}
        watches = {}

        def backup(mode):
            config = self.whole_run_config(first, second, extra=f"PRIORIDADEBAIXA={1 if mode == 'low' else 0}\n")
            clear(first, second)
            watches.setdefault(mode, ToolWatch())
            return lambda: run([self.tool, "--config", config, "--run-now"], env=env, watch=watches[mode])

        warm, seconds = self.queries_during(env, backup("normal"))
        print(f"    warm-up: a run of {seconds:.1f} s, {len(warm)} queries", flush=True)
        modes = list(latencies)
        for turn in range(self.options.runs):
            for mode in modes[turn % 3:] + modes[:turn % 3]:
                if mode == "none":
                    pause = median(durations["low"] + durations["normal"]) if turn else seconds
                    measured, _ = self.queries_during(env, lambda: time.sleep(pause))
                else:
                    measured, took = self.queries_during(env, backup(mode))
                    durations[mode].append(took)
                latencies[mode] += measured
            print(f"    turn {turn + 1}: " + "   ".join(
                f"{mode} {len(latencies[mode])} queries, median {1000 * median(seconds_of(latencies[mode])):.1f} ms"
                for mode in modes), flush=True)
        for mode in modes:
            kinds = sorted({kind for kind, _ in latencies[mode]})
            print(f"    {mode:<6} median by kind: " + ", ".join(
                f"{kind} {1000 * median(seconds_of(latencies[mode], kind)):.1f} ms" for kind in kinds), flush=True)
        for mode in ("low", "normal"):
            print(f"    {mode} priority: {watches[mode].summary()}", flush=True)
        if (watches["low"].nice_of("gbak") or 0) < 10:
            print("    note: with PRIORIDADEBAIXA=1 gbak did not run at nice 10: this build does not lower its priority",
                  flush=True)
        clear(first, second)

        none = seconds_of(latencies["none"])
        none_median, none_p95 = median(none), percentile95(none)
        for mode in ("low", "normal"):
            values = seconds_of(latencies[mode])
            self.add(f"ERP query median, backup at {mode} priority", f"{1000 * median(values):.2f} ms",
                     f"{1000 * none_median:.2f} ms", median(values) / none_median, "-", None)
            self.add(f"ERP query p95, backup at {mode} priority", f"{1000 * percentile95(values):.2f} ms",
                     f"{1000 * none_p95:.2f} ms", percentile95(values) / none_p95, "-", None)
        low, normal = median(durations["low"]), median(durations["normal"])
        self.add("whole run time, low / normal priority", f"{low:.2f} s", f"{normal:.2f} s", low / normal, "-", None)

    # ---- the table ----

    def table(self):
        header = ("figure", "ours", "reference", "ratio", "target", "met")
        rows = [(f, o, r, "-" if ratio is None else f"{ratio:.3f}", t, "-" if met is None else ("yes" if met else "NO"))
                for f, o, r, ratio, t, met in self.rows]
        widths = [max(len(row[i]) for row in rows + [header]) for i in range(len(header))]
        line = "-+-".join("-" * w for w in widths)
        print("\n" + " | ".join(h.ljust(w) for h, w in zip(header, widths)))
        print(line)
        for row in rows:
            print(" | ".join(cell.ljust(w) for cell, w in zip(row, widths)))
        load = " ".join(f"{value:.2f}" for value in os.getloadavg())
        print(f"\nnproc {self.cores}; load average now {load}; {self.options.runs} runs per figure after one warm-up; "
              f"fabrano-pack threads: {self.threads or 'its default (no --threads)'}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="build folder (default build)")
    parser.add_argument("--size-mb", type=int, default=240, help="database size in MB (default 240)")
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each command (default 5)")
    parser.add_argument("--work", help="folder under which to work (default the temporary folder)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    options = parser.parse_args()
    if options.runs < 1 or options.size_mb < 1:
        parser.error("--runs and --size-mb must be 1 or more")

    def interrupted(number, frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGHUP, interrupted)
    if options.work:
        os.makedirs(options.work, exist_ok=True)
    work = tempfile.mkdtemp(prefix="fabrano-speed-", dir=options.work)
    bench = Bench(options, work)
    try:
        bench.check_programs()
        bench.machine_facts()
        bench.make_database()
        bench.detect_threads()
        bench.plain_run()
        bench.zip_packing()
        bench.cab_packing()
        bench.whole_run()
        bench.whole_run(cabinet=True)
        bench.event_round_trip()
        bench.pack_memory()
        bench.sizes()
        bench.scaling()
        bench.erp()
        bench.table()
    except KeyboardInterrupt:
        print("\ninterrupted", file=sys.stderr)
        raise SystemExit(130)
    finally:
        CHILDREN.stop_all()
        if options.keep:
            print(f"work folder kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

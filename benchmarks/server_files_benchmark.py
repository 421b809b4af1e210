#!/usr/bin/env python3
"""How long the application server waits while its files are packed: the time from event 20000 to
event 20001, as zop-server-sim hears them, for ZIP and CAB runs of fabrano-backup --run-now on an
installation whose Files/Documentos holds many small files (3,000 by default).

The ZIP run packs everything (the backup too) between the two events; the CAB run copies the
server's files aside between them and packs afterwards. The script prints each run's wait, the
medians, their ratio (CAB / ZIP), and the entry counts of the archives.

Usage: benchmarks/server_files_benchmark.py [--build build] [--files 3000] [--size-mb 10] [--runs 3]
The database is made embedded with isql-fb and backed up by the tool with gbak (no server needed).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def make_installation(work, files, size_mb, root):
    server = os.path.join(work, "zop")
    documents = os.path.join(server, "Files", "Documentos")
    os.makedirs(documents)
    os.makedirs(os.path.join(server, "LOGS"))
    os.makedirs(os.path.join(server, "BACKUP"))
    os.makedirs(os.path.join(work, "copias"))
    print(f"making a database of about {size_mb} MB and {files} small documents...", flush=True)
    subprocess.run([os.path.join(root, "benchmarks", "make_database.sh"), os.path.join(server, "BENCH.FDB"),
                    str(size_mb)], check=True)
    for i in range(files):
        with open(os.path.join(documents, f"doc{i:05}.txt"), "w") as f:
            f.write(f"documento {i}\n" * (50 + i % 200))  # 0.6 to 3 KB
    for i in range(20):
        with open(os.path.join(server, "LOGS", f"zop{i:02}.log"), "w") as f:
            f.write("servidor iniciado\n" * 500)
    with open(os.path.join(server, "counters.qel"), "w") as f:
        f.write("1042\n")
    with open(os.path.join(server, "zopdatasources.ini"), "w") as f:
        f.write(f"[DataSources]\nBENCH={server}/BENCH.FDB\n")
    registry = os.path.join(work, "registry")
    os.makedirs(registry)
    with open(os.path.join(registry, "HKEY_CURRENT_USER.reg"), "w") as f:
        f.write('REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Corvanta\\Broker]\n"Porta"=dword:00000bb8\n\n'
                '[HKEY_CURRENT_USER\\SOFTWARE\\Quendrel\\Velta]\n"Servidor"="zop"\n')
    return server, registry


def write_config(work, server, cabinet):
    path = os.path.join(work, "config.ini")
    # No restore drill: it comes after event 20001, but a weekly one on the first run would still add a
    # restore to the timed runs.
    with open(path, "w") as f:
        f.write(f"[Settings]\nBROKERDIR={server}/\nBD=BENCH\nDESTINO={work}/copias/BENCH.GBK\nARMAZENAR=1\n"
                f"PACKBSE=1\nPACKLOG=1\nPACKCAB={1 if cabinet else 0}\nTESTARESTAURO=0\n")
    return path


def server_wait(tool, simulator, config, environment):
    """One run with the simulator listening; returns the seconds from event 20000 to event 20001."""
    heard = {}
    sim = subprocess.Popen([simulator], stdout=subprocess.PIPE, text=True, env=environment)
    registered = threading.Event()

    def listen():
        for line in sim.stdout:
            words = line.split()
            if words[:1] == ["registered"]:
                registered.set()
            elif words[:1] == ["event"]:
                heard[int(words[1])] = time.perf_counter()

    listener = threading.Thread(target=listen)
    listener.start()
    try:
        if not registered.wait(30):
            sys.exit("zop-server-sim did not register")
        result = subprocess.run([tool, "--config", config, "--run-now"], env=environment,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            sys.exit(f"fabrano-backup failed: {result.stderr}")
    finally:
        sim.terminate()
        listener.join()
        sim.wait()
    if 20000 not in heard or 20001 not in heard:
        sys.exit(f"the server heard {sorted(heard)}, not both events")
    return heard[20001] - heard[20000]


def entry_count(archive):
    if archive.endswith(".CAB"):
        listing = subprocess.run(["cabextract", "-l", archive], capture_output=True, text=True, check=True).stdout
        return sum(1 for line in listing.splitlines() if " | " in line and "Name" not in line)
    listing = subprocess.run(["unzip", "-Z1", archive], capture_output=True, text=True, check=True).stdout
    return len(listing.splitlines())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--build", default=os.path.join(root, "build"))
    parser.add_argument("--files", type=int, default=3000)
    parser.add_argument("--size-mb", type=int, default=10)
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()

    tool = os.path.join(os.path.abspath(options.build), "bin", "fabrano-backup")
    simulator = os.path.join(os.path.abspath(options.build), "bin", "zop-server-sim")
    for program in (tool, simulator):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} not found: build first")
    work = tempfile.mkdtemp(prefix="fabrano-bench-")
    try:
        server, registry = make_installation(work, options.files, options.size_mb, root)
        environment = dict(os.environ, FABRANO_REGISTRY=registry)
        waits = {"ZIP": [], "CAB": []}
        # Alternating, after one warm-up run of each, so that neither always finds the other's cache.
        for run in range(options.runs + 1):
            for kind in (("ZIP", "CAB") if run % 2 == 0 else ("CAB", "ZIP")):
                for name in os.listdir(os.path.join(work, "copias")):
                    os.remove(os.path.join(work, "copias", name))
                seconds = server_wait(tool, simulator, write_config(work, server, kind == "CAB"), environment)
                if run > 0:
                    waits[kind].append(seconds)
                    print(f"  run {run} {kind}: {seconds:6.2f} s between 20000 and 20001", flush=True)
                archive = [n for n in os.listdir(os.path.join(work, "copias")) if n.endswith("." + kind)]
                if run == 0:
                    print(f"  {kind} archive {archive[0]}: {entry_count(os.path.join(work, 'copias', archive[0]))} "
                          f"entries", flush=True)
        zip_median = statistics.median(waits["ZIP"])
        cab_median = statistics.median(waits["CAB"])
        print(f"{options.files} documents, backup of about {options.size_mb} MB, {options.runs} runs each")
        print(f"median wait ZIP: {zip_median:.2f} s")
        print(f"median wait CAB: {cab_median:.2f} s")
        print(f"ratio CAB / ZIP: {cab_median / zip_median:.2f} (aim: at most 1.5)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

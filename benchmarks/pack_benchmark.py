#!/usr/bin/env python3
"""Packs a real gbak backup the way the backup run does and compares with the stock tools.

ZIP: fabrano-pack zip (TZipFile.Execute(4) through libdzip32) against `zip -5 -q -j`.
CAB: fabrano-pack cab (our own cabinet maker, MSZIP on zlib) against `gcab -c -z`.
Each is run several times on the same file; the script prints the median times, their ratios,
the archive sizes and each program's peak resident memory, and checks every archive it made.
It also times the read-back the run makes before it deletes the backup (fabrano-pack check: the
archive flushed, dropped from the page cache and read from the disk through a reader that is not
its writer), as a share of the packing time.

Usage: benchmarks/pack_benchmark.py [--build build] [--size-mb 300] [--runs 5] [--work DIR]
The database is made embedded with isql-fb and backed up with gbak (no server needed).
Needs GNU time (/usr/bin/time) for the peak memory.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROW_TEXT = 1000  # bytes of text per row


def run(argv, cwd=None):
    """Runs argv to its end; returns (seconds, peak resident KiB).

    The peak comes from GNU time: a child forked straight from Python would report Python's own
    resident size when that is larger, since the high-water mark survives exec."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv, cwd=cwd,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
        if result.returncode != 0:
            sys.exit(f"{' '.join(argv)} failed: {result.stderr.decode(errors='replace')}")
        return seconds, int(report.read().split()[-1])


def make_backup(work, size_mb):
    database = os.path.join(work, "bench.fdb")
    backup = os.path.join(work, "BASE_200405311720.GBK")
    rows = size_mb * 1024 * 1024 // ROW_TEXT
    # Rows of mixed text: repeated words (as business data has) and unique identifiers.
    script = f"""
CREATE DATABASE '{database}' USER 'SYSDBA' PASSWORD 'bench' PAGE_SIZE 16384;
CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, AMOUNT NUMERIC(15,2), NOTE VARCHAR({ROW_TEXT}));
COMMIT;
SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE I INTEGER = 0;
  DECLARE T VARCHAR({ROW_TEXT});
BEGIN
  WHILE (I < {rows}) DO
  BEGIN
    T = '';
    WHILE (CHAR_LENGTH(T) < {ROW_TEXT} - 60) DO
      T = T || UUID_TO_CHAR(GEN_UUID()) || ' pedido cliente ' || MOD(I * 7919, 100003) || ' ';
    INSERT INTO ITEMS VALUES (:I, MOD(:I * 31, 99991) / 100.0, LEFT(:T, {ROW_TEXT}));
    I = I + 1;
  END
END^
SET TERM ; ^
COMMIT;
"""
    script_path = os.path.join(work, "make.sql")
    with open(script_path, "w") as f:
        f.write(script)
    print(f"making a database of about {size_mb} MB ({rows} rows)...", flush=True)
    subprocess.run(["isql-fb", "-q", "-i", script_path], check=True)
    subprocess.run(["gbak", "-G", "-USER", "SYSDBA", database, backup], check=True)
    os.remove(database)
    return backup


def check(argv):
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed:\n{result.stdout.decode(errors='replace')}")


def restores(work, archive, backup_name):
    """Extracts the backup from the zip archive and restores it with gbak -c."""
    out = os.path.join(work, "restore")
    os.makedirs(out, exist_ok=True)
    check(["unzip", "-q", "-o", archive, "-d", out])
    check(["gbak", "-c", "-USER", "SYSDBA", os.path.join(out, backup_name), os.path.join(out, "restored.fdb")])
    shutil.rmtree(out)


def measure_check(label, pack, archive, backup, runs, pack_time):
    times = [run([pack, "check", archive, backup])[0] for _ in range(runs)]
    median = statistics.median(times)
    print(f"  {label:<24} median {median:7.2f} s   runs {' '.join(f'{t:.2f}' for t in times)}"
          f"   {100 * median / pack_time:.1f}% of packing", flush=True)
    return median


def measure(label, argv, archive, runs, cwd=None):
    times, peaks = [], []
    for _ in range(runs):
        if os.path.exists(archive):
            os.remove(archive)
        seconds, peak = run(argv, cwd)
        times.append(seconds)
        peaks.append(peak)
    median = statistics.median(times)
    print(f"  {label:<24} median {median:7.2f} s   runs {' '.join(f'{t:.2f}' for t in times)}"
          f"   size {os.path.getsize(archive):>11} B   peak {max(peaks) / 1024:6.1f} MiB", flush=True)
    return median, max(peaks)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--size-mb", type=int, default=300)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", help="folder to work in (kept); default a temporary one")
    options = parser.parse_args()

    pack = os.path.abspath(os.path.join(options.build, "bin", "fabrano-pack"))
    if not os.access(pack, os.X_OK):
        sys.exit(f"{pack} not found: build first")
    work = options.work or tempfile.mkdtemp(prefix="fabrano-bench-")
    os.makedirs(work, exist_ok=True)
    try:
        backup = make_backup(work, options.size_mb)
        name = os.path.basename(backup)
        print(f"backup {backup}: {os.path.getsize(backup)} bytes, {options.runs} runs each")

        ours_zip = os.path.join(work, "BASE-1.ZIP")
        stock_zip = os.path.join(work, "stock.zip")
        zip_time, zip_peak = measure("TZipFile.Execute(4)", [pack, "zip", ours_zip, backup], ours_zip, options.runs)
        stock_zip_time, _ = measure("zip -5 -q -j", ["zip", "-5", "-q", "-j", stock_zip, backup], stock_zip,
                                    options.runs)
        ours_cab = os.path.join(work, "BASE-1.CAB")
        stock_cab = os.path.join(work, "stock.cab")
        cab_time, cab_peak = measure("cabinet maker", [pack, "cab", ours_cab, backup], ours_cab, options.runs)
        stock_cab_time, _ = measure("gcab -c -z", ["gcab", "-c", "-z", stock_cab, name], stock_cab, options.runs,
                                    cwd=work)

        zip_check = measure_check("read back, ZIP", pack, ours_zip, backup, options.runs, zip_time)
        cab_check = measure_check("read back, CAB", pack, ours_cab, backup, options.runs, cab_time)

        check(["unzip", "-tq", ours_zip])
        check(["cabextract", "-q", "-t", ours_cab])
        restores(work, ours_zip, name)
        print("archives pass unzip -t and cabextract -t; the zipped backup restores with gbak -c")
        print(f"ZIP time ratio (ours / zip -5):  {zip_time / stock_zip_time:.3f}   peak {zip_peak / 1024:.1f} MiB")
        print(f"CAB time ratio (ours / gcab -z): {cab_time / stock_cab_time:.3f}   peak {cab_peak / 1024:.1f} MiB")
        print(f"read-back cost: ZIP {100 * zip_check / zip_time:.1f}% and CAB {100 * cab_check / cab_time:.1f}% "
              "of packing")
    finally:
        if not options.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

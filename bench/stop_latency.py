#!/usr/bin/env python3
"""The stop latency of a headless Process run: SIGINT (or SIGTERM) sent while each step works, and the
time from the signal to the end of the process.

    bench/stop_latency.py [--brenvik BIN] [--engine E ...] [--into SECONDS] [--signal INT|TERM]
                          [--rounds N] DB FROM TO          (dates DD-MM-YYYY)

Each measure runs on a fresh copy of DB (an embedded database, e.g. made by bench/generate_trnmast). The
run's --trace is a pipe read here as the run writes it: once the step's first statement shows, the signal
goes SECONDS later (0.3 by default, so that the statement is under way); the pipe is read on to the end so
that the run never waits on it. Prints one line per step and engine: the latency (median and range over
the rounds), the exit status and the run's last line on stderr.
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

# The step, and the start of the first statement sent in it, as the trace shows it (in quotes).
STEPS = {
    "described": [
        ("snapshot", " create  TABLE SYSADM.TRNMAST_GREEK "),
        ("staging table", " CREATE TABLE SYSADM.TRN_JDFLAG2 "),
        ("staging index", " CREATE INDEX SYSADM.TRN_JDFLAG2_IDX"),
        ("marking list", "select sum(trn_qty),trn_clientcd "),
        ("marking updates", "UPDATE SYSADM.TRN_JDFLAG2  SET JDFLAG1 ='DL'"),
        ("pairs list", "select distinct trn_clientcd,trn_scrip from SYSADM.TRN_JDFLAG2"),
        ("pairs loop", " update SYSADM.TRN_JDFLAG2 set jdflag1=null where "),
    ],
    "bulk": [
        ("snapshot", " create  TABLE SYSADM.TRNMAST_GREEK "),
        ("staging table", " CREATE TABLE SYSADM.TRN_JDFLAG2 "),
        ("staging index", " CREATE INDEX SYSADM.TRN_JDFLAG2_IDX"),
        ("marking list and batches", "select sum(trn_qty),trn_clientcd "),
        ("pairs walk", "select rowid,"),
    ],
}


def measure(args, engine, start, work):
    db = os.path.join(work, "run.db")
    for suffix in ("", "-wal", "-shm", ".lock"):
        if os.path.exists(db + suffix):
            os.remove(db + suffix)
    shutil.copyfile(args.db, db)
    fifo = os.path.join(work, "trace.pipe")
    if os.path.exists(fifo):
        os.remove(fifo)
    os.mkfifo(fifo)
    run = subprocess.Popen(
        [args.brenvik, "process", "--engine", engine, "--data-source", db, "--from", args.from_date, "--to",
         args.to_date, "--quiet", "--trace", fifo],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    pipe = open(fifo, "rb")
    found = threading.Event()
    prefix = b'"' + start.encode()

    def drain():
        for line in pipe:
            if not found.is_set() and line.startswith(prefix):
                found.set()
        found.set()  # the run ended: the statement never came

    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    found.wait()
    time.sleep(args.into)
    if run.poll() is not None:
        reader.join()
        return None, run.returncode, run.stderr.read().decode(errors="replace").strip().splitlines()[-1:]
    sent = time.monotonic()
    run.send_signal(args.signal)
    run.wait()
    ended = time.monotonic()
    reader.join()
    pipe.close()
    last = run.stderr.read().decode(errors="replace").strip().splitlines()[-1:]
    return ended - sent, run.returncode, last


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--brenvik", default=os.path.join(HERE, "..", "build", "brenvik"))
    parser.add_argument("--engine", action="append", choices=sorted(STEPS))
    parser.add_argument("--into", type=float, default=0.3)
    parser.add_argument("--signal", choices=["INT", "TERM"], default="INT")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("db")
    parser.add_argument("from_date")
    parser.add_argument("to_date")
    args = parser.parse_args()
    args.signal = signal.SIGINT if args.signal == "INT" else signal.SIGTERM
    if not os.access(args.brenvik, os.X_OK):
        sys.exit(f"no brenvik binary at {args.brenvik} (build first, or give --brenvik)")
    print(f"load before: {os.getloadavg()[0]:.1f} {os.getloadavg()[1]:.1f} {os.getloadavg()[2]:.1f}")
    print("| engine | step | latency median (s) | range (s) | exit | last line |")
    print("|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as work:
        for engine in args.engine or ["described", "bulk"]:
            for step, start in STEPS[engine]:
                times, status, last = [], None, []
                for _ in range(args.rounds):
                    latency, status, last = measure(args, engine, start, work)
                    if latency is None:
                        break
                    times.append(latency)
                if not times:
                    print(f"| {engine} | {step} | ended before the signal | | {status} | {' '.join(last)} |")
                    continue
                print(f"| {engine} | {step} | {statistics.median(times):.3f} | {min(times):.3f}–{max(times):.3f}"
                      f" | {status} | {' '.join(last)} |", flush=True)
    print(f"load after: {os.getloadavg()[0]:.1f} {os.getloadavg()[1]:.1f} {os.getloadavg()[2]:.1f}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""What the ERP does to the database while a backup runs, timed query by query.

Attaches to a database made by make_database.sh through the Firebird client library (the engine
the process loads itself, as a Classic server's connection process does), prints "ready", then runs
ERP-like statements one after another, each in its own read-committed transaction, with a pause
between them, until its standard input closes. Then it prints one line per statement:
"<start, CLOCK_MONOTONIC seconds> <kind> <seconds>". The statements:
  page    SELECT ID, HISTORICO FROM MOVIMENTOS WHERE ID BETWEEN n AND n+49 ORDER BY ID (a screen of rows)
  count   SELECT COUNT(*) FROM MOVIMENTOS WHERE ID BETWEEN n AND n+1999 (a total over an indexed range)
  update  UPDATE MOVIMENTOS SET HISTORICO = HISTORICO WHERE ID = n (one row written and committed)

Usage: erp_queries.py DATABASE [--pause-ms 10] [--seed 1]
Two processes can have the database at once only when the engine is not in SuperServer mode: run it
with FIREBIRD naming a folder whose firebird.conf says ServerMode = Classic (speed_benchmark.py does).
"""
import argparse
import ctypes
import os
import random
import select
import sys
import time

SQL_DIALECT = 3
SQLDA_VERSION1 = 1
DSQL_DROP = 2
NO_MORE_ROWS = 100
# Parameter blocks: database (version 1, user name, password) and transaction (version 3, write,
# read committed seeing the newest committed version, wait on locks), as a client library writes them.
DPB_VERSION1, DPB_USER_NAME, DPB_PASSWORD = 1, 28, 29
TPB = bytes([3, 9, 15, 17, 6])
INTEGER_SIZES = {500: 2, 496: 4, 580: 8}  # SQL_SHORT, SQL_LONG, SQL_INT64

Handle = ctypes.c_uint  # FB_API_HANDLE on a 64-bit system
Status = ctypes.c_long * 20


class XSQLVAR(ctypes.Structure):
    _fields_ = [("sqltype", ctypes.c_short), ("sqlscale", ctypes.c_short), ("sqlsubtype", ctypes.c_short),
                ("sqllen", ctypes.c_short), ("sqldata", ctypes.c_void_p), ("sqlind", ctypes.POINTER(ctypes.c_short)),
                ("sqlname_length", ctypes.c_short), ("sqlname", ctypes.c_char * 32),
                ("relname_length", ctypes.c_short), ("relname", ctypes.c_char * 32),
                ("ownname_length", ctypes.c_short), ("ownname", ctypes.c_char * 32),
                ("aliasname_length", ctypes.c_short), ("aliasname", ctypes.c_char * 32)]


def sqlda_type(columns):
    class XSQLDA(ctypes.Structure):
        _fields_ = [("version", ctypes.c_short), ("sqldaid", ctypes.c_char * 8), ("sqldabc", ctypes.c_int),
                    ("sqln", ctypes.c_short), ("sqld", ctypes.c_short), ("sqlvar", XSQLVAR * max(1, columns))]
    return XSQLDA


class Transaction(ctypes.Structure):
    """isc_start_multiple's block for one database."""
    _fields_ = [("database", ctypes.POINTER(Handle)), ("tpb_length", ctypes.c_int), ("tpb", ctypes.c_char_p)]


class Connection:
    def __init__(self, database, user="SYSDBA", password="x"):
        self.api = ctypes.CDLL("libfbclient.so.2")
        self.status = Status()
        self.database = Handle(0)
        dpb = bytes([DPB_VERSION1, DPB_USER_NAME, len(user)]) + user.encode() + \
            bytes([DPB_PASSWORD, len(password)]) + password.encode()
        path = database.encode()
        self.call("isc_attach_database", ctypes.c_short(len(path)), path, ctypes.byref(self.database),
                  ctypes.c_short(len(dpb)), dpb)

    def call(self, name, *arguments):
        result = getattr(self.api, name)(self.status, *arguments)
        if self.status[0] == 1 and self.status[1] != 0:
            raise RuntimeError(f"{name}: {self.message()}")
        return result

    def message(self):
        text = ctypes.create_string_buffer(1024)
        vector = ctypes.pointer(ctypes.cast(self.status, ctypes.POINTER(ctypes.c_long)))
        lines = []
        while self.api.fb_interpret(text, 1024, vector) > 0:
            lines.append(text.value.decode(errors="replace"))
        return "; ".join(lines)

    def execute(self, sql):
        """Runs one statement in its own transaction, fetching every row; returns the row count and the
        first row's first column when that is an integer (else None)."""
        transaction = Handle(0)
        block = Transaction(ctypes.pointer(self.database), len(TPB), TPB)
        self.call("isc_start_multiple", ctypes.byref(transaction), ctypes.c_short(1), ctypes.byref(block))
        statement = Handle(0)
        self.call("isc_dsql_allocate_statement", ctypes.byref(self.database), ctypes.byref(statement))
        try:
            output = sqlda_type(1)(version=SQLDA_VERSION1, sqln=1)
            text = sql.encode()
            self.call("isc_dsql_prepare", ctypes.byref(transaction), ctypes.byref(statement),
                      ctypes.c_ushort(len(text)), text, ctypes.c_ushort(SQL_DIALECT), ctypes.byref(output))
            if output.sqld > output.sqln:
                output = sqlda_type(output.sqld)(version=SQLDA_VERSION1, sqln=output.sqld)
                self.call("isc_dsql_describe", ctypes.byref(statement), ctypes.c_ushort(SQLDA_VERSION1),
                          ctypes.byref(output))
            buffers = []
            for column in output.sqlvar[:output.sqld]:
                data = ctypes.create_string_buffer(column.sqllen + 2)  # room for a VARCHAR's length word
                indicator = ctypes.c_short(0)
                buffers.append((data, indicator))
                column.sqldata = ctypes.cast(data, ctypes.c_void_p)
                column.sqlind = ctypes.pointer(indicator)
            self.call("isc_dsql_execute", ctypes.byref(transaction), ctypes.byref(statement),
                      ctypes.c_ushort(SQLDA_VERSION1), None)
            rows, first = 0, None
            while output.sqld > 0 and self.call("isc_dsql_fetch", ctypes.byref(statement),
                                                ctypes.c_ushort(SQLDA_VERSION1), ctypes.byref(output)) != NO_MORE_ROWS:
                size = INTEGER_SIZES.get(output.sqlvar[0].sqltype & ~1)
                if rows == 0 and size and buffers[0][1].value == 0:
                    first = int.from_bytes(buffers[0][0].raw[:size], sys.byteorder, signed=True)
                rows += 1
        finally:
            self.api.isc_dsql_free_statement(self.status, ctypes.byref(statement), ctypes.c_ushort(DSQL_DROP))
        self.call("isc_commit_transaction", ctypes.byref(transaction))
        return rows, first

    def close(self):
        self.call("isc_detach_database", ctypes.byref(self.database))


def statements(highest, seed):
    """The ERP's statements, the three kinds in turn, over random rows."""
    chooser = random.Random(seed)
    while True:
        n = chooser.randrange(0, max(1, highest - 50))
        yield "page", f"SELECT ID, HISTORICO FROM MOVIMENTOS WHERE ID BETWEEN {n} AND {n + 49} ORDER BY ID"
        n = chooser.randrange(0, max(1, highest - 2000))
        yield "count", f"SELECT COUNT(*) FROM MOVIMENTOS WHERE ID BETWEEN {n} AND {n + 1999}"
        yield "update", f"UPDATE MOVIMENTOS SET HISTORICO = HISTORICO WHERE ID = {chooser.randrange(0, highest + 1)}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("database")
    parser.add_argument("--pause-ms", type=float, default=10)
    parser.add_argument("--seed", type=int, default=1)
    options = parser.parse_args()

    connection = Connection(options.database)
    highest = connection.execute("SELECT MAX(ID) FROM MOVIMENTOS")[1] or 0
    work = statements(highest, options.seed)
    for _ in range(3):  # one of each kind, so that the first timed ones find the metadata loaded
        connection.execute(next(work)[1])
    print("ready", flush=True)
    timings = []
    while not select.select([sys.stdin], [], [], options.pause_ms / 1000)[0]:
        kind, sql = next(work)
        start = time.monotonic()
        connection.execute(sql)
        timings.append((start, kind, time.monotonic() - start))
    connection.close()
    sys.stdout.write("".join(f"{start:.6f} {kind} {seconds:.6f}\n" for start, kind, seconds in timings))


if __name__ == "__main__":
    try:
        main()
    except (RuntimeError, OSError) as error:
        sys.exit(f"erp_queries: {error}")

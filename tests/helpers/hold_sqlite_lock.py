#!/usr/bin/env python3
"""Another program that holds a lock on an SQLite file for a while.

Usage: hold_sqlite_lock.py PATH MODE SECONDS
MODE "exclusive" keeps every other connection out, even readers; "write" takes the write lock
and writes a row into the table "meta" or "tm", whichever exists, then rolls it back.
Prints "locked" once the lock is held, and releases it after SECONDS.
"""
import sqlite3
import sys
import time


def main():
    path, mode, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    connection = sqlite3.connect(path, isolation_level=None, timeout=10)
    if mode == "exclusive":
        connection.execute("BEGIN EXCLUSIVE")
    else:
        connection.execute("BEGIN IMMEDIATE")
        tables = {row[0] for row in connection.execute("SELECT name FROM sqlite_master WHERE type='table'")}
        if "meta" in tables:
            connection.execute("INSERT INTO meta(key, value) VALUES('held', 'by test')")
        elif "tm" in tables:
            connection.execute("INSERT INTO tm(src_lang, tgt_lang, source, target, updated_at) "
                               "VALUES('xx', 'yy', 'held', 'by test', 'now')")
    print("locked", flush=True)
    time.sleep(seconds)
    connection.execute("ROLLBACK")
    connection.close()


if __name__ == "__main__":
    main()

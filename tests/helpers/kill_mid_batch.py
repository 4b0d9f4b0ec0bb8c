#!/usr/bin/env python3
"""A program killed in the middle of a large write to an SQLite file.

Usage: kill_mid_batch.py PATH
Writes glossary rows in one transaction with a page cache so small that changed pages reach the
file before the commit, then kills itself: the file is left half-written beside its hot journal,
as after a crash of a batch.
"""
import os
import signal
import sqlite3
import sys


def main():
    connection = sqlite3.connect(sys.argv[1], isolation_level=None)
    connection.execute("PRAGMA cache_size=2")
    connection.execute("BEGIN IMMEDIATE")
    for number in range(2000):
        connection.execute("INSERT INTO glossary(tgt_lang, term, translation) VALUES('de', ?, ?)",
                           ("term %d" % number, "x" * 300))
    connection.execute("UPDATE meta SET value='damaged' WHERE key='name'")
    connection.execute("DELETE FROM glossary WHERE id % 3 = 0")
    os.kill(os.getpid(), signal.SIGKILL)


if __name__ == "__main__":
    main()

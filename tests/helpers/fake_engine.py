#!/usr/bin/env python3
"""Stand-in translation program for the engine runner tests.

Usage: fake_engine.py MODE [ARGS...]; it reads the whole request from stdin first.
"""
import json
import os
import sys
import time


def answer(value):
    sys.stdout.write(json.dumps(value, ensure_ascii=False))
    sys.stdout.flush()


def main():
    mode = sys.argv[1]
    extra = sys.argv[2:]
    raw = sys.stdin.buffer.read()
    request = json.loads(raw.decode("utf-8")) if raw.strip() else {}
    texts = request.get("texts", [])

    if mode == "echo":
        tag = "[%s>%s] " % (request["source"], request["target"])
        answer([tag + text for text in texts])
    elif mode == "object":
        answer({"model": "fake", "texts": [text.upper() for text in texts][: int(extra[0])]})
    elif mode == "mixed":
        answer(["first", 42, None, {"x": 1}])
    elif mode == "gaps":
        tag = "[%s>%s] " % (request["source"], request["target"])
        answer(["" if i % 2 else tag + text for i, text in enumerate(texts)])
    elif mode == "request":
        answer([raw.decode("utf-8")])
    elif mode == "args":
        answer(extra)
    elif mode == "env":
        answer([os.environ.get(name, "<unset>") for name in extra])
    elif mode == "fail":
        answer(texts)
        sys.stderr.write("  model for %s missing\n" % request["target"])
        sys.exit(int(extra[0]))
    elif mode == "silent":
        pass
    elif mode == "garbage":
        sys.stdout.write("Loading model...\n" + json.dumps(texts))
    elif mode == "hang":
        with open(extra[0], "w") as pidfile:
            pidfile.write(str(os.getpid()))
        time.sleep(60)
        answer(texts)
    else:
        sys.stderr.write("unknown mode %s\n" % mode)
        sys.exit(3)


main()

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
    elif mode == "flood":
        # Writes MiB megabytes to the named stream without exiting, as a runaway program does.
        stream = sys.stdout.buffer if extra[0] == "stdout" else sys.stderr.buffer
        with open(extra[2], "w") as pidfile:
            pidfile.write(str(os.getpid()))
        chunk = b"x" * (1024 * 1024)
        try:
            for _ in range(int(extra[1])):
                stream.write(chunk)
                stream.flush()
        except BrokenPipeError:
            sys.exit(0)
        time.sleep(60)
    elif mode == "noisy":
        # About 1 MiB of error text: PREFIX letters p, then the FILLER character over and over.
        filler = extra[0].encode("utf-8")
        text = b"p" * int(extra[1]) + filler * (1024 * 1024 // len(filler)) + b"\nlast line\n"
        sys.stderr.buffer.write(text)
        sys.stderr.buffer.flush()
        sys.exit(1)
    elif mode == "hang":
        with open(extra[0], "w") as pidfile:
            pidfile.write(str(os.getpid()))
        time.sleep(60)
        answer(texts)
    else:
        sys.stderr.write("unknown mode %s\n" % mode)
        sys.exit(3)


main()

#!/usr/bin/env python3
"""Lists the functions of the C++ sources whose definition, from the first line of its signature
to its closing brace, is longer than a limit (default 60 lines). Lambdas and local classes count
as part of the function they sit in. Exits 1 when it lists any.

Usage: long-functions.py [--limit N] FOLDER...
"""
import os
import re
import sys

CONTROL = re.compile(r"\b(if|for|while|switch|catch|do|else|try)\s*(\(.*\))?\s*$", re.S)
TYPE_HEAD = re.compile(r"\b(namespace|class|struct|union|enum)\b[^()]*$", re.S)


def strip(text):
    """Blanks out comments, strings and character literals, keeping line breaks."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def functions(path):
    text = strip(open(path, encoding="utf-8").read())
    text = re.sub(r"^\s*#.*$", "", text, flags=re.M)
    stack = []  # (kind, start line) per open brace
    head_start = 0  # offset where the text before the next brace begins
    for i, c in enumerate(text):
        if c in ";":
            head_start = i + 1
        elif c == "{":
            inside_function = any(kind == "function" for kind, _, _ in stack)
            head = text[head_start:i].strip()
            kind = "block"
            if not inside_function and not TYPE_HEAD.search(head) and not CONTROL.search(head):
                if re.search(r"\)[^()]*$", head) or re.search(r"\)\s*:.*$", head, re.S):
                    kind = "function"
            start = text.count("\n", 0, head_start + len(text[head_start:i]) - len(text[head_start:i].lstrip())) + 1
            stack.append((kind, start, head))
            head_start = i + 1
        elif c == "}":
            if stack:
                kind, start, head = stack.pop()
                if kind == "function" and not any(k == "function" for k, _, _ in stack):
                    end = text.count("\n", 0, i) + 1
                    name = re.sub(r"\s+", " ", head.split("(")[0]).split(" ")[-1]
                    yield name, start, end
            head_start = i + 1


def main():
    args = sys.argv[1:]
    limit = 60
    if args[:1] == ["--limit"]:
        limit = int(args[1])
        args = args[2:]
    found = []
    for folder in args:
        for root, _, files in os.walk(folder):
            for f in sorted(files):
                if f.endswith((".cpp", ".h")):
                    path = os.path.join(root, f)
                    for name, start, end in functions(path):
                        if end - start + 1 > limit:
                            found.append((end - start + 1, path, start, name))
    for length, path, start, name in sorted(found, reverse=True):
        print(f"{length:4d} {path}:{start} {name}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

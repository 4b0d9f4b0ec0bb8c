#!/usr/bin/env python3
"""Fails when the interface texts extracted from the sources and the committed German catalogue
disagree: a text without a finished German entry, a stale entry, or a translation whose
placeholders differ from its source text.

Usage: check_catalogue.py LUPDATE SOURCE_DIR COMMITTED_TS
"""
import glob
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PLACEHOLDER = re.compile(r"%(?:n|\d+)")


def catalogue_sources(source_dir):
    files = []
    for pattern in ("*.cpp", "*.h", "*.ui"):
        files += glob.glob(os.path.join(source_dir, "ui", "*", pattern))
    files.append(os.path.join(source_dir, "core", "engine", "CommandEngine.cpp"))
    return sorted(files)


def read_messages(path):
    messages = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            key = (name, message.findtext("source"), message.findtext("comment") or "")
            messages[key] = message
    return messages


def translation_problem(message):
    translation = message.find("translation")
    if translation is None:
        return "no translation"
    kind = translation.get("type")
    if kind in ("unfinished", "obsolete", "vanished"):
        return kind
    if message.get("numerus") == "yes":
        forms = [form.text or "" for form in translation.iter("numerusform")]
        if len(forms) != 2:
            return "needs two plural forms, has %d" % len(forms)
    else:
        forms = [translation.text or ""]
    wanted = sorted(set(PLACEHOLDER.findall(message.findtext("source"))))
    for form in forms:
        if not form.strip():
            return "empty translation"
        if sorted(set(PLACEHOLDER.findall(form))) != wanted:
            return "placeholders differ from the source: %r" % form
    return None


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    lupdate, source_dir, committed_path = sys.argv[1:]
    with tempfile.TemporaryDirectory() as folder:
        extracted_path = os.path.join(folder, "extracted_de.ts")
        command = [lupdate, "-silent", "-no-obsolete", "-locations", "none", "-target-language", "de"]
        command += catalogue_sources(source_dir) + ["-ts", extracted_path]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0 or not os.path.exists(extracted_path):
            print("lupdate failed:\n" + result.stdout)
            return 1
        extracted = read_messages(extracted_path)
    committed = read_messages(committed_path)

    problems = []
    for key in sorted(extracted):
        if key not in committed:
            problems.append("missing: %s %r" % (key[0], key[1]))
            continue
        problem = translation_problem(committed[key])
        if problem:
            problems.append("%s: %s %r" % (problem, key[0], key[1]))
    for key in sorted(set(committed) - set(extracted)):
        problems.append("stale (no longer in the sources): %s %r" % (key[0], key[1]))

    for problem in problems:
        print(problem)
    if problems:
        print("Run: cmake --build build --target update_translations, then translate the new entries.")
        return 1
    print("%d messages, all translated." % len(extracted))
    return 0


if __name__ == "__main__":
    sys.exit(main())

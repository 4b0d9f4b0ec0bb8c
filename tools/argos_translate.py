#!/usr/bin/env python3
"""Offline translation helper for Marlovex, backed by Argos Translate.

Reads one JSON request from standard input:
    {"source": "en", "target": "de", "texts": ["...", ...]}
and writes a JSON array with one translation per text to standard output.

It only uses language models that are already installed; it never downloads anything.
Failures go to standard error with a non-zero exit code:
    2  the request is not valid
    3  Argos Translate is not installed
    4  no installed model translates between the two languages
    5  the translation itself failed
"""

import contextlib
import json
import os
import sys


def fail(code, message):
    sys.stderr.write(message + "\n")
    sys.exit(code)


def base_language(code):
    # Marlovex codes may carry a country ("de-AT"); the models are per language.
    return code.split("-")[0].lower()


def read_request():
    try:
        request = json.loads(sys.stdin.buffer.read().decode("utf-8"))
    except (ValueError, UnicodeDecodeError) as error:
        fail(2, "The request is not valid JSON: %s" % error)
    if not isinstance(request, dict):
        fail(2, "The request must be a JSON object.")
    source = request.get("source")
    target = request.get("target")
    texts = request.get("texts")
    if not isinstance(source, str) or not isinstance(target, str) or not isinstance(texts, list):
        fail(2, "The request needs \"source\", \"target\" and \"texts\".")
    return base_language(source), base_language(target), [t if isinstance(t, str) else "" for t in texts]


def find_translation(translate_module, source, target):
    languages = translate_module.get_installed_languages()
    by_code = {language.code: language for language in languages}
    if source not in by_code or target not in by_code:
        return None
    return by_code[source].get_translation(by_code[target])


def main():
    source, target, texts = read_request()
    # Keep everything the library prints away from the answer on standard output.
    for name in ("HF_HUB_OFFLINE", "TRANSFORMERS_OFFLINE"):
        os.environ.setdefault(name, "1")
    with contextlib.redirect_stdout(sys.stderr):
        try:
            import argostranslate.translate as translate_module
        except ImportError:
            fail(3, "Argos Translate is not installed. Install it with: pip install argostranslate")
        translation = find_translation(translate_module, source, target)
        if translation is None:
            fail(4, "No Argos Translate model for %s -> %s is installed." % (source, target))
        try:
            results = [translation.translate(text) if text else "" for text in texts]
        except Exception as error:  # the library raises many kinds; report any of them
            fail(5, "Translation failed: %s" % error)
    sys.stdout.buffer.write(json.dumps(results, ensure_ascii=False).encode("utf-8"))
    sys.stdout.flush()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the benchmark's realistic Word document: 5,000 paragraphs (100 of them headings), bold
or italic on a fifth of the words and 250 footnotes, as a flat OpenDocument file that LibreOffice
then converts, so that the .docx has the runs, styles and settings a real office program writes.

    python3 bench/make_realistic_docx.py bench/data

needs soffice on the search path and writes DIR/realistic.docx (the .fodt is removed again).
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

SEED = 20240305
PARAGRAPHS = 5000
HEADINGS = 100
FOOTNOTES = 250

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:meta><dc:title>Annual report of the benchmark</dc:title>
<dc:subject>A realistic document for timing</dc:subject></office:meta>
<office:styles>
<style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph"
 style:default-outline-level="1"><style:text-properties fo:font-size="16pt" fo:font-weight="bold"/></style:style>
<style:style style:name="Heading_20_2" style:display-name="Heading 2" style:family="paragraph"
 style:default-outline-level="2"><style:text-properties fo:font-size="13pt" fo:font-weight="bold"/></style:style>
</office:styles>
<office:automatic-styles>
<style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="T2" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
</office:automatic-styles>
<office:body><office:text>
"""

TAIL = """</office:text></office:body></office:document>
"""


def vocabulary(rnd):
    letters = "abcdefghijklmnopqrstuvwxyz"
    words = []
    while len(words) < 20000:
        words.append("".join(rnd.choice(letters) for _ in range(rnd.randint(2, 10))))
    weights = [1.0 / (rank + 1) for rank in range(len(words))]
    return words, weights


def sentence(rnd, words, weights, count):
    picked = rnd.choices(words, weights, k=count)
    picked[0] = picked[0].capitalize()
    return picked


def paragraph_xml(rnd, words, weights, note_number):
    """One body paragraph; a fifth of its words bold or italic, a note when asked."""
    picked = sentence(rnd, words, weights, rnd.randint(8, 40))
    parts = []
    for i, word in enumerate(picked):
        text = escape(word) + ("." if i == len(picked) - 1 else "")
        if rnd.random() < 0.2:
            style = "T1" if rnd.random() < 0.5 else "T2"
            parts.append('<text:span text:style-name="%s">%s</text:span>' % (style, text))
        else:
            parts.append(text)
    body = " ".join(parts)
    if note_number is not None:
        note_text = escape(" ".join(sentence(rnd, words, weights, rnd.randint(5, 20)))) + "."
        body += ('<text:note text:id="ftn%d" text:note-class="footnote"><text:note-citation>%d'
                 '</text:note-citation><text:note-body><text:p text:style-name="Footnote">%s</text:p>'
                 '</text:note-body></text:note>' % (note_number, note_number, note_text))
    return '<text:p text:style-name="Text_20_body">%s</text:p>\n' % body


def fodt(rnd):
    words, weights = vocabulary(rnd)
    body_count = PARAGRAPHS - HEADINGS
    with_notes = set(rnd.sample(range(body_count), FOOTNOTES))
    per_section = body_count // HEADINGS
    out = [HEAD]
    body_index = 0
    notes = 0
    for section in range(HEADINGS):
        level = 1 if section % 5 == 0 else 2
        title = escape(" ".join(sentence(rnd, words, weights, rnd.randint(2, 7))))
        out.append('<text:h text:style-name="Heading_20_%d" text:outline-level="%d">%s</text:h>\n'
                   % (level, level, title))
        for _ in range(per_section):
            note = None
            if body_index in with_notes:
                notes += 1
                note = notes
            out.append(paragraph_xml(rnd, words, weights, note))
            body_index += 1
    out.append(TAIL)
    return "".join(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_realistic_docx.py OUTPUT_FOLDER")
    target = sys.argv[1]
    os.makedirs(target, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "realistic.fodt")
        with open(source, "w", encoding="utf-8") as f:
            f.write(fodt(random.Random(SEED)))
        profile = "file://" + os.path.join(work, "profile")
        subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "docx",
                        "--outdir", work, source], check=True, stdout=subprocess.DEVNULL)
        shutil.copyfile(os.path.join(work, "realistic.docx"), os.path.join(target, "realistic.docx"))


if __name__ == "__main__":
    main()

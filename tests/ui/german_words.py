#!/usr/bin/python3
"""Words of the German interface texts that no English text uses.

Reads the translation rows (TranslationTable.cpp, TranslationExtra.cpp) and
prints, one a line in lower case, every word of five letters or more that
occurs on a German side and on no English side: a word of this list in a
picture of the English interface is German left standing.
Usage: german_words.py SOURCE_DIR
"""
import re
import sys

rows = []
for name in ("TranslationTable.cpp", "TranslationExtra.cpp"):
    text = open(f"{sys.argv[1]}/src/app/base/{name}", encoding="utf-8").read()
    # Rows may wrap: join adjacent literals first.
    text = re.sub(r'"\s*\n\s*"', "", text)
    rows += re.findall(r'\{"((?:[^"\\]|\\.)*)"sv,\s*"((?:[^"\\]|\\.)*)"\}', text)
word = re.compile(r"[A-Za-zÄÖÜäöüß]{5,}")
german = {w.lower() for de, _ in rows for w in word.findall(de)}
english = {w.lower() for _, en in rows for w in word.findall(en)}
for w in sorted(german - english):
    print(w)

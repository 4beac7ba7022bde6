"""The phone's library search written plainly in Python: the reference of
bench/remote_vs_python.sh. Reads the TSV that bench_remote wrote, runs the
same queries, prints the best seconds of three rounds and the hit count."""
import sys
import time
import unicodedata

QUERIES = ["love", "muller", "the night", "acdc", "rock and roll", "zz", "beat 12", "ä", "кукушка", "θάλασσα 7"]
DROP = {0x27, 0x60, 0xB4, 0x2018, 0x2019}
SPECIAL = {0xC6: "ae", 0xE6: "ae", 0x152: "oe", 0x153: "oe", 0xDF: "ss", 0xD0: "d", 0xF0: "d", 0xD8: "o",
           0xF8: "o", 0xDE: "t", 0xFE: "t", 0x110: "d", 0x111: "d", 0x126: "h", 0x127: "h", 0x131: "i",
           0x132: "i", 0x133: "i", 0x138: "k", 0x13F: "l", 0x140: "l", 0x141: "l", 0x142: "l", 0x149: "n",
           0x14A: "n", 0x14B: "n", 0x166: "t", 0x167: "t", 0x17F: "s"}
UMLAUT = {0xC4: "a", 0xE4: "a", 0xD6: "o", 0xF6: "o", 0xDC: "u", 0xFC: "u"}


def other(c):
    return c >= 0x180 and not 0x2000 <= c <= 0x206F


def bare(x):
    # A Greek letter without its marks, ё as е.
    c = ord(x)
    if 0x370 <= c <= 0x3FF or 0x1F00 <= c <= 0x1FFF:
        d = unicodedata.normalize("NFD", x)
        if 0x370 <= ord(d[0]) <= 0x3FF and all(unicodedata.combining(y) for y in d[1:]):
            return d[0]
    return "\u0435" if x == "\u0451" else x


def fold_other(run):
    # Letters of other scripts: full case folding, composed; then bare
    # Greek letters (and the marks no composed letter took) and е for ё.
    out = []
    greek = False
    for x in unicodedata.normalize("NFC", unicodedata.normalize("NFD", run).casefold()):
        if greek and unicodedata.combining(x):
            continue
        greek = 0x370 <= ord(x) <= 0x3FF or 0x1F00 <= ord(x) <= 0x1FFF
        out.append(bare(x))
    return "".join(out)


def fold(text, expand):
    out = []
    run = []
    chars = list(text)
    for ch in chars:
        c = ord(ch)
        if other(c):
            run.append(ch)
            continue
        if run:
            out.append(fold_other("".join(run)))
            run = []
        if c in DROP:
            continue
        if ch.isascii() and ch.isalnum():
            out.append(ch.lower())
        elif ch == "&":
            if out and out[-1] != " ":
                out.append(" ")
            out.append("and ")
        elif c in UMLAUT:
            out.append(UMLAUT[c] + ("e" if expand else ""))
        elif c in SPECIAL:
            out.append(SPECIAL[c])
        elif c in (0xD7, 0xF7) or c < 0xC0 or 0x2000 <= c <= 0x206F:
            if out and out[-1] != " ":
                out.append(" ")
        else:
            out.append("".join(x for x in unicodedata.normalize("NFD", ch) if not unicodedata.combining(x)).lower())
    if run:
        out.append(fold_other("".join(run)))
    return "".join(out).rstrip(" ")


class Field:
    def __init__(self, text):
        self.plain = fold(text, False)
        self.expanded = fold(text, True)
        self.compact = self.plain.replace(" ", "")


def score(field, word, weight):
    if not word or not field.plain:
        return 0
    best = 0
    for form in (field.plain, field.expanded):
        at = form.find(word)
        while at >= 0:
            best = max(best, weight if at == 0 or form[at - 1] == " " else weight // 2)
            if best == weight:
                return weight
            at = form.find(word, at + 1)
    if best:
        return best
    return weight // 3 if word in field.compact else 0


def search(tracks, query):
    words = fold(query, False).split()
    if not words:
        return []
    joined = " ".join(words)
    hits = []
    for pos, (path, title, artist, album, album_artist, genre, track, disc) in enumerate(tracks):
        f = [Field(title), Field(artist), Field(album_artist), Field(album), Field(genre)]
        total = 0
        for w in words:
            best = max(score(f[0], w, 30), score(f[1], w, 24), score(f[2], w, 20), score(f[3], w, 12),
                       score(f[4], w, 6))
            if best == 0:
                break
            total += best
        else:
            if joined == f[0].plain:
                total += 60
            elif f[0].plain.startswith(joined):
                total += 25
            if joined == f[1].plain or joined == f[2].plain:
                total += 30
            hits.append((-total, fold(album_artist or artist, False), fold(album, False), int(disc), int(track),
                         fold(title, False), pos))
    hits.sort()
    return [h[-1] for h in hits[:60]]


def read_tracks(path):
    """The rows of a TSV a bench wrote, each a list of its fields."""
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n").split("\t") for line in f]


def main():
    tracks = read_tracks(sys.argv[1])
    best = 1e9
    count = 0
    for _ in range(3):
        t0 = time.perf_counter()
        count = sum(len(search(tracks, q)) for q in QUERIES)
        best = min(best, time.perf_counter() - t0)
    print(f"{best:.4f} {count}")


if __name__ == "__main__":
    main()

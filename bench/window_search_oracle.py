"""The library window's search written plainly in Python: the reference of
bench/library_scale.sh. Reads the TSV that bench_library_scale wrote (file
name, title, artist, album, album artist, genre; in the library's order),
folds every field of every track for every query (the phone oracle's fold:
str.casefold and NFC for the other scripts), and prints the best seconds of
three rounds, the hit count and a hash of the hits' positions."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from remote_search_oracle import fold, read_tracks  # noqa: E402

QUERIES = ["love", "muller", "night fire", "acdc", "rock and roll", "zz", "beat 12", "ä", "кукушка", "θαλασσα",
           "νυχτα", "елка"]


def stem(name):
    dot = name.rfind(".")
    return name[:dot] if dot > 0 else name


def search(tracks, query):
    needle = fold(query, False)
    hits = []
    for pos, (name, title, artist, album, album_artist, genre) in enumerate(tracks):
        fields = [title or stem(name), artist, album, album_artist, genre, name]
        # A field never runs into the next; umlauts either way.
        plain = "\n".join(fold(f, False) for f in fields)
        expanded = "\n".join(fold(f, True) for f in fields)
        if needle in plain or needle in expanded:
            hits.append(pos)
    return hits


def main():
    tracks = read_tracks(sys.argv[1])
    best = 1e9
    count = 0
    digest = 0
    for _ in range(3):
        t0 = time.perf_counter()
        count = 0
        h = 1469598103934665603
        for q in QUERIES:
            hits = search(tracks, q)
            count += len(hits)
            for p in hits:
                h = ((h ^ p) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
        best = min(best, time.perf_counter() - t0)
        digest = h
    print(f"{best:.4f} {count} {digest:016x}")


if __name__ == "__main__":
    main()

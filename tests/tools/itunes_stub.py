#!/usr/bin/python3
"""A stand-in for the iTunes Search API on 127.0.0.1, for tests and by hand.

  itunes_stub.py --db records.json [--port 0] [--log requests.jsonl]
                 [--lifetime SECONDS] [--status N] [--delay SECONDS]

records.json is an array of {"artistName", "trackName", "image": FILE}.
GET /search answers like the public API: {"resultCount": n, "results": [...]}
with wrapperType, kind, artistName, trackName and artworkUrl100, for every
record whose artist or title shares a word with the "term" parameter (up to
"limit"); the artwork address points back here, /art/<n>/100x100bb.jpg, and
/art/<n>/<any size>bb.jpg serves that record's image file. --status answers
every search with that status instead; --delay holds every search answer
back that long (at most 30 s). Each request is logged as a JSON line
{"time", "path", "query"}. The first line on standard output is the port; it
binds 127.0.0.1 only and ends by itself after --lifetime seconds (default 300).
"""
import argparse
import json
import re
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

args = None
records = []
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *a):
        pass

    def send(self, status, body, ctype):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if args.log:
            with lock, open(args.log, "a", encoding="utf-8") as f:
                f.write(json.dumps({"time": time.time(), "path": url.path, "query": url.query}) + "\n")
        params = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
        if url.path == "/search":
            if args.delay:
                time.sleep(min(args.delay, 30.0))
            if args.status:
                return self.send(args.status, b'{"errorMessage":"stub"}', "text/javascript")
            words = set(params.get("term", "").lower().split())
            host = "http://127.0.0.1:%d" % self.server.server_address[1]
            results = []
            for i, r in enumerate(records):
                text = (r.get("artistName", "") + " " + r.get("trackName", "")).lower().split()
                if words & set(text):
                    results.append({"wrapperType": "track", "kind": "song", "artistName": r.get("artistName", ""),
                                    "trackName": r.get("trackName", ""),
                                    "artworkUrl100": "%s/art/%d/100x100bb.jpg" % (host, i)})
            results = results[: int(params.get("limit", "50"))]
            body = json.dumps({"resultCount": len(results), "results": results}).encode("utf-8")
            return self.send(200, body, "text/javascript; charset=utf-8")
        m = re.match(r"^/art/(\d+)/\d+x\d+bb\.jpg$", url.path)
        if m and int(m.group(1)) < len(records):
            with open(records[int(m.group(1))]["image"], "rb") as f:
                return self.send(200, f.read(), "image/jpeg")
        return self.send(404, b"not found", "text/plain")


def main():
    global args, records
    p = argparse.ArgumentParser()
    p.add_argument("--db", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--log")
    p.add_argument("--lifetime", type=float, default=300.0)
    p.add_argument("--status", type=int, default=0)
    p.add_argument("--delay", type=float, default=0.0)
    args = p.parse_args()
    with open(args.db, encoding="utf-8") as f:
        records = json.load(f)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Timer(args.lifetime, server.shutdown).start()
    server.serve_forever()
    server.server_close()


if __name__ == "__main__":
    main()

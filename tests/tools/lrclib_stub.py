#!/usr/bin/python3
"""A stand-in for the LRCLIB lyrics API on 127.0.0.1, for tests and by hand.

Answers GET /api/get and GET /api/search from canned records shaped like the
public API (id, name, trackName, artistName, albumName, duration,
instrumental, plainLyrics, syncedLyrics), and logs every request as one JSON
line {"time": unix seconds, "path": ..., "query": raw query, "params": {...}}.

  lrclib_stub.py --db records.json [--port 0] [--log requests.jsonl]
                 [--get-status N] [--search-status N] [--delay TITLE=SECONDS]
                 [--lifetime SECONDS] [--max-requests N]

The first line on standard output is the port it listens on. It binds
127.0.0.1 only and ends by itself after --lifetime seconds (default 300) or
--max-requests requests (default 10000).

/api/get matches trackName and artistName without regard to letter case, and
albumName and duration (within 2 s) when they are given; else 404 with the
service's error body. /api/search gives every record whose trackName and
artistName contain the given texts (letter case ignored), as an array;
canned entries that are not objects are passed through as they are.
--get-status / --search-status answer every such request with that status
and an error body instead. --delay holds answers for one title back.
"""
import argparse
import json
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

args = None
records = []
log_lock = threading.Lock()
count = 0


def error_body(status):
    names = {404: "TrackNotFound", 500: "InternalServerError", 429: "TooManyRequests"}
    return {"code": status, "name": names.get(status, "Error"), "message": "stub answer %d" % status}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *a):  # keep standard error quiet
        pass

    def answer(self, status, payload):
        body = json.dumps(payload, ensure_ascii=False).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        global count
        url = urllib.parse.urlsplit(self.path)
        params = {k: v[0] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}
        with log_lock:
            count += 1
            if args.log:
                with open(args.log, "a", encoding="utf-8") as f:
                    f.write(json.dumps({"time": time.time(), "path": url.path, "query": url.query,
                                        "params": params, "agent": self.headers.get("User-Agent", "")}) + "\n")
            if count >= args.max_requests:
                threading.Thread(target=self.server.shutdown, daemon=True).start()
        title = params.get("track_name", "")
        for spec in args.delay:
            name, _, seconds = spec.rpartition("=")
            if name.lower() == title.lower():
                time.sleep(min(float(seconds), 30.0))
        if url.path == "/api/get":
            if args.get_status:
                return self.answer(args.get_status, error_body(args.get_status))
            for r in records:
                if not isinstance(r, dict):
                    continue
                if r["trackName"].lower() != title.lower():
                    continue
                if r["artistName"].lower() != params.get("artist_name", "").lower():
                    continue
                if "album_name" in params and r["albumName"].lower() != params["album_name"].lower():
                    continue
                if "duration" in params and abs(float(r["duration"]) - float(params["duration"])) > 2:
                    continue
                return self.answer(200, r)
            return self.answer(404, error_body(404))
        if url.path == "/api/search":
            if args.search_status:
                return self.answer(args.search_status, error_body(args.search_status))
            artist = params.get("artist_name", "").lower()
            found = [r for r in records if not isinstance(r, dict) or
                     (title.lower() in r["trackName"].lower() and artist in r["artistName"].lower())]
            return self.answer(200, found)
        return self.answer(404, error_body(404))


def main():
    global args, records
    p = argparse.ArgumentParser()
    p.add_argument("--db", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--log")
    p.add_argument("--get-status", type=int, default=0)
    p.add_argument("--search-status", type=int, default=0)
    p.add_argument("--delay", action="append", default=[])
    p.add_argument("--lifetime", type=float, default=300.0)
    p.add_argument("--max-requests", type=int, default=10000)
    args = p.parse_args()
    with open(args.db, encoding="utf-8") as f:
        records = json.load(f)
    for i, r in enumerate(records):
        if not isinstance(r, dict):
            continue  # kept as they are: answers in odd shapes
        r.setdefault("id", i + 1)
        r.setdefault("name", r.get("trackName", ""))
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Timer(args.lifetime, server.shutdown).start()
    server.serve_forever()
    server.server_close()
    sys.exit(0)


if __name__ == "__main__":
    main()

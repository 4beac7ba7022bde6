"""A stand-in for the program's remote on 127.0.0.1 for the phone page tests:
serves the page with the program's headers, a state the test sets, library
lists with per-query delays, and records every command. The test steers it
through /control/*.

  phone_stub.py PAGE PORTFILE KEY
"""
import json
import struct
import zlib
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

PAGE, PORTFILE, KEY = sys.argv[1:4]
CSP = "default-src 'self'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src 'self'"


def make_png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


PNG = make_png(32, 32, (230, 60, 90))  # a red cover: the accent turns red
lock = threading.Lock()
control = {"state": {"title": "", "queue": [], "german": True}, "search": {}, "delay": {}, "artists": [], "albums": [],
           "cmdStatus": 204, "cmdBody": "", "commands": [], "requests": []}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, kind="application/json", extra=()):
        data = body if isinstance(body, bytes) else body.encode()
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def handle_any(self, method):
        url = urlsplit(self.path)
        q = {k: v[0] for k, v in parse_qs(url.query, keep_blank_values=True).items()}
        if url.path.startswith("/control/"):
            length = int(self.headers.get("Content-Length") or 0)
            body = json.loads(self.rfile.read(length) or b"null")
            with lock:
                if url.path == "/control/set":
                    control.update(body)
                    return self.answer(200, "{}")
                if url.path == "/control/get":
                    return self.answer(200, json.dumps({"commands": control["commands"], "requests": control["requests"]}))
            return self.answer(404, "{}")
        with lock:
            control["requests"].append({"method": method, "path": url.path, "query": q})
        if url.path == "/relay.html":
            # As the relay's own phone page would carry it: the page without
            # this server's policy, the key handed over by the host.
            with open(PAGE, "rb") as f:
                return self.answer(200, f.read(), "text/html; charset=utf-8")
        if q.get("k") != KEY:
            return self.answer(403, "Quorvant: Bitte den QR-Code in Quorvant scannen.", "text/plain; charset=utf-8")
        if url.path in ("/", "/index.html"):
            with open(PAGE, "rb") as f:
                return self.answer(200, f.read(), "text/html; charset=utf-8",
                                   [("Content-Security-Policy", CSP), ("Referrer-Policy", "no-referrer")])
        with lock:
            state = json.dumps(control["state"])
            party = control["state"].get("party")
            delay = control["delay"].get(q.get("q", "") or q.get("artist", "") or q.get("album", ""), 0)
            search = control["search"].get(q.get("q", "") or q.get("album", "") or q.get("artist", ""), [])
            artists, albums = control["artists"], control["albums"]
            status, cbody = control["cmdStatus"], control["cmdBody"]
        if url.path == "/api/state":
            return self.answer(200, state)
        if url.path in ("/api/cover", "/api/art"):
            if q.get("f", "").endswith("broken"):
                return self.answer(404, "{}")
            return self.answer(200, PNG, "image/png")
        if url.path in ("/api/search", "/api/artists", "/api/albums"):
            if not party:
                return self.answer(403, "[]")
            time.sleep(delay)
            if url.path == "/api/artists":
                return self.answer(200, json.dumps(artists))
            if url.path == "/api/albums":
                return self.answer(200, json.dumps(albums if "artist" not in q else
                                                   [a for a in albums if a.get("artist") == q["artist"]]))
            return self.answer(200, json.dumps(search))
        if url.path == "/api/cmd" and method == "POST":
            with lock:
                control["commands"].append(q)
            return self.answer(status, cbody)
        return self.answer(404, "{}")

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(PORTFILE, "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()

#!/usr/bin/env python3
"""A fake WLED strip and Hue bridge on 127.0.0.1 for the room light tests.

    fake_wled.py CONFIG LOG

HTTP on port 80: /json/info, /json/cfg (GET and POST), /json/eff,
/json/fxdata, /json/state (POST), /discovery, and the Hue bridge's /api
(POST pairs: the first answer is error 101 "link button not pressed", later
ones a user name), /api/<user>/lights and PUT /api/<user>/lights/<id>/state.
CONFIG is a JSON file read again for every request: bodies by path ("info",
"cfg", "eff", "fxdata", "lights", "discovery"), "cfgPostStatus".
UDP on 21324 (realtime) and 11988 (audio sync): each datagram decoded as
WLED's protocol documentation defines DRGB, DNRGB and the AudioReactive v2
packet. Every event is one JSON line in LOG, with its time.
"""
import json
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

config_path, log_path = sys.argv[1], sys.argv[2]
lock = threading.Lock()
pairs = [0]


def log(**event):
    event["t"] = time.monotonic()
    with lock, open(log_path, "a") as f:
        f.write(json.dumps(event) + "\n")


def config():
    with open(config_path) as f:
        return json.load(f)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8") if length else ""
        log(kind="http", method=self.command, path=self.path, body=body,
            headers=[[k, v] for k, v in self.headers.items()])
        cfg = config()
        p = self.path
        if p.startswith("/json/"):
            key = p[len("/json/"):]
            if self.command == "POST" and key == "cfg":
                return self.answer(cfg.get("cfgPostStatus", 200), '{"success":true}')
            if self.command == "POST" and key == "state":
                return self.answer(200, '{"success":true}')
            if key in cfg:
                return self.answer(200, cfg[key])
            return self.answer(404, "{}")
        if p == "/discovery":
            return self.answer(200, cfg.get("discovery", "[]"))
        if p == "/api" and self.command == "POST":
            pairs[0] += 1
            if pairs[0] == 1:
                return self.answer(200, '[{"error":{"type":101,"address":"","description":"link button not pressed"}}]')
            return self.answer(200, '[{"success":{"username":"quorUser42"}}]')
        if p.startswith("/api/") and p.endswith("/lights") and self.command == "GET":
            return self.answer(200, cfg.get("lights", "{}"))
        if p.startswith("/api/") and self.command == "PUT":
            return self.answer(200, '[{"success":{}}]')
        return self.answer(404, "{}")

    do_GET = do_POST = do_PUT = handle_any


def udp(s, port):
    while True:
        data, _ = s.recvfrom(65536)
        if port == 11988 and len(data) == 44:
            header, _res, raw, smooth, peak, counter, bands, zc, mag, major = struct.unpack("<6s2sffBB16sHff", data)
            log(kind="sync", size=len(data), header=header.hex(), raw=raw, smooth=smooth, peak=peak,
                counter=counter, bands=list(bands), zc=zc, magnitude=mag, major=major)
        elif data[:1] == b"\x02":
            log(kind="drgb", size=len(data), timeout=data[1], leds=(len(data) - 2) // 3, rgb=data[2:8].hex())
        elif data[:1] == b"\x04":
            start = struct.unpack(">H", data[2:4])[0]
            log(kind="dnrgb", size=len(data), timeout=data[1], start=start, leds=(len(data) - 4) // 3)
        else:
            log(kind="udp", port=port, size=len(data))


for port in (21324, 11988):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", port))
    threading.Thread(target=udp, args=(sock, port), daemon=True).start()
server = ThreadingHTTPServer(("127.0.0.1", 80), Handler)
print("ready")
server.serve_forever()

#!/usr/bin/python3
"""A station directory on 127.0.0.1 for the radio views' run test: answers
searches with a fixed list (stream addresses point at STREAM_BASE), the
country and tag lists, and logs every request target to LOG, one a line.
Usage: directory_stub.py PORT_FILE LOG STREAM_BASE"""
import http.server
import json
import sys

port_file, log_path, stream_base = sys.argv[1], sys.argv[2], sys.argv[3]

STATIONS = [
    ("Klassik Live", "/live.mp3", "DE", "classical,orchestra", 128),
    ("Jazz Lounge", "/jazz.mp3", "DE", "jazz,smooth jazz", 192),
    ("Talk Radio Eins", "/talk.mp3", "AT", "news,talk", 64),
    ("Rock Antenne", "/rock.mp3", "CH", "rock,classic rock", 320),
]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, body):
        data = json.dumps(body).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        with open(log_path, "a") as log:
            log.write(self.path + "\n")
        if self.path.startswith("/json/countries"):
            self.answer([{"name": "Germany", "iso_3166_1": "DE", "stationcount": 2},
                         {"name": "Austria", "iso_3166_1": "AT", "stationcount": 1},
                         {"name": "Switzerland", "iso_3166_1": "CH", "stationcount": 1}])
        elif self.path.startswith("/json/tags"):
            self.answer([{"name": "jazz", "stationcount": 40}, {"name": "rock", "stationcount": 30},
                         {"name": "news", "stationcount": 20}])
        elif self.path.startswith("/json/stations/search"):
            self.answer([{"stationuuid": "id-%d" % i, "name": n, "url": stream_base + p, "url_resolved": "",
                          "countrycode": c, "tags": t, "codec": "MP3", "bitrate": b, "lastcheckok": 1,
                          "favicon": "", "homepage": ""}
                         for i, (n, p, c, t, b) in enumerate(STATIONS)])
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file, "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()

#!/usr/bin/env python3
"""A fake LAN device for the request tests: listens on 127.0.0.1:PORT and
answers every connection the way MODE says, appending each request it read to
LOG (one JSON line per connection).

    lan_peer.py MODE PORT LOG
"""
import json
import socket
import sys
import time

mode, port, log = sys.argv[1], int(sys.argv[2]), sys.argv[3]

ANSWERS = {
    "chunked": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\na\r\npedia in c\r\n0\r\n\r\n",
    "noblank": b"HTTP/1.1 204 No Content\r\nX-A: b",
    "status12": b"HTTP/1.1 200",
    "hugechunk": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\nabcdef\r\n0\r\n\r\n",
    "big": b"HTTP/1.1 200 OK\r\nContent-Length: 1200000\r\n\r\n" + b"x" * 1200000,
    "ok": b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
}


def read_request(conn):
    conn.settimeout(2)
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            part = conn.recv(4096)
            if not part:
                return data
            data += part
        head, _, body = data.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        while len(body) < length:
            part = conn.recv(4096)
            if not part:
                break
            body += part
        return head + b"\r\n\r\n" + body
    except socket.timeout:
        return data


srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", port))
srv.listen(8)
print("ready")
while True:
    conn, _ = srv.accept()
    req = read_request(conn)
    with open(log, "a") as f:
        f.write(json.dumps(req.decode("latin-1")) + "\n")
    if mode == "silent":
        time.sleep(30)
    else:
        try:
            conn.sendall(ANSWERS[mode])
        except OSError:
            pass
    conn.close()

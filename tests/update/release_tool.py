#!/usr/bin/python3
"""Helpers for the updater tests, run with the system Python (python3-nacl).

  release_tool.py sign SEEDHEX FILE    writes FILE.sig: the hex Ed25519
                                       signature of FILE's raw bytes
  release_tool.py serve DIR LOG        serves DIR on 127.0.0.1 (a free port,
                                       printed on the first line) and appends
                                       "METHOD PATH" per request to LOG
"""
import http.server
import sys


def sign(seed_hex, path):
    import nacl.signing
    key = nacl.signing.SigningKey(bytes.fromhex(seed_hex))
    with open(path, 'rb') as f:
        data = f.read()
    sig = key.sign(data).signature
    with open(path + '.sig', 'w') as f:
        f.write(sig.hex() + '\n')


def serve(folder, log_path):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=folder, **kwargs)

        def do_GET(self):
            with open(log_path, 'a') as log:
                log.write('%s %s %s\n' % (self.command, self.path, self.headers.get('Cache-Control', '')))
            super().do_GET()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == '__main__':
    if sys.argv[1] == 'sign':
        sign(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == 'serve':
        serve(sys.argv[2], sys.argv[3])
    else:
        sys.exit(2)

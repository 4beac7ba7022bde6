#!/usr/bin/python3
"""Replays hand-written answers on 127.0.0.1 for the online lookup tests.

  replay_server.py ROUTES LOG

ROUTES is a JSON object: request path (without the query) -> {"status": int,
"body": text, "delay": seconds before answering}. Paths not listed get 404.
Prints the port on the first line. Appends one JSON line per request to LOG:
{"start", "end": CLOCK_MONOTONIC seconds, "target": path and query, "ua"};
and one line with the target to LOG.started as each request arrives.
The routes file is read anew for every request, so a test can change it.
"""
import http.server
import json
import sys
import time


def main(routes_path, log_path):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = 'HTTP/1.1'

        def do_GET(self):
            start = time.monotonic()
            # A test that waits for a request to be under way reads this.
            with open(log_path + '.started', 'a') as started:
                started.write(self.path + '\n')
            with open(routes_path) as f:
                routes = json.load(f)
            route = routes.get(self.path.split('?', 1)[0])
            if route is None:
                status, body, delay = 404, b'', 0
            else:
                status, delay = route.get('status', 200), route.get('delay', 0)
                body = route.get('body', '').encode('latin-1' if route.get('raw') else 'utf-8')
            if delay:
                time.sleep(delay)
            self.send_response(status)
            self.send_header('Content-Type', route.get('type', 'application/json') if route else 'text/plain')
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
            entry = {'start': start, 'end': time.monotonic(), 'target': self.path,
                     'ua': self.headers.get('User-Agent', '')}
            with open(log_path, 'a') as log:
                log.write(json.dumps(entry) + '\n')

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])

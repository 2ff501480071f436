#!/usr/bin/env python3
"""Serves the browser build on 127.0.0.1 with the right types, gzip and no caching
surprises (the service worker does the caching). Usage: serve.py DIST [PORT]."""
import gzip
import http.server
import os
import sys
import threading

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".png": "image/png",
    ".css": "text/css; charset=utf-8",
}
COMPRESSED = {".html", ".js", ".wasm", ".data", ".webmanifest", ".json", ".css"}


class Handler(http.server.SimpleHTTPRequestHandler):
    zipped = {}  # path -> (mtime, bytes)
    lock = threading.Lock()

    def log_message(self, fmt, *args):
        if os.environ.get("RELAYHAUL_SERVE_QUIET") != "1":
            super().log_message(fmt, *args)

    def do_GET(self):
        self.send_file(True)

    def do_HEAD(self):
        self.send_file(False)

    @classmethod
    def warm(cls, dist):
        """Compresses every file once before the first visit asks for it."""
        for name in os.listdir(dist):
            path = os.path.join(dist, name)
            if os.path.splitext(name)[1] in COMPRESSED and os.path.isfile(path):
                with open(path, "rb") as f:
                    cls.zipped[path] = (os.path.getmtime(path), gzip.compress(f.read(), 6))

    def send_file(self, body):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        ext = os.path.splitext(path)[1]
        if not os.path.isfile(path) or ext not in TYPES:
            self.send_error(404, "not found")
            return
        with open(path, "rb") as f:
            data = f.read()
        gz = ext in COMPRESSED and "gzip" in self.headers.get("Accept-Encoding", "")
        if gz:
            mtime = os.path.getmtime(path)
            with self.lock:
                hit = self.zipped.get(path)
                if not hit or hit[0] != mtime:
                    hit = (mtime, gzip.compress(data, 6))
                    self.zipped[path] = hit
            data = hit[1]
        self.send_response(200)
        self.send_header("Content-Type", TYPES[ext])
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-cache")
        if gz:
            self.send_header("Content-Encoding", "gzip")
        self.end_headers()
        if body:
            self.wfile.write(data)


def main():
    dist = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8080
    dist = os.path.abspath(dist)
    Handler.warm(dist)
    handler = lambda *a, **k: Handler(*a, directory=dist, **k)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    print(f"Relay Haul: http://127.0.0.1:{server.server_address[1]}/index.html", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()

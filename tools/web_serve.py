#!/usr/bin/env python3
"""Serves the web site (tools/web.sh builds it) on a loopback port, as docs/web.md asks of a
real server: the right MIME types (application/wasm, the manifest's), gzip for what
compresses, byte ranges (a browser seeks in a video by asking for the part it needs; a server
without them leaves the video unseekable), no caching of the page and its service worker, and with --isolated the
cross-origin isolation headers a module with threads needs. Prints its address when it
listens; --port-file FILE writes the port there too (for tests and the bench).

  tools/web_serve.py SITE [--port N] [--isolated] [--port-file FILE]
"""
import argparse
import functools
import gzip
import http.server
import os
import re
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".mp4": "video/mp4",
    ".txt": "text/plain; charset=utf-8",
    ".pdf": "application/pdf",
}
COMPRESSED = {".html", ".js", ".wasm", ".data", ".json", ".webmanifest", ".txt", ".svg"}
# The page, its settings and the worker are looked at again on every visit: a new site shows
# at once. Everything else changes its name or the worker's version when it changes.
REVALIDATED = {"index.html", "sw.js", "settings.js", "manifest.webmanifest"}


class Handler(http.server.SimpleHTTPRequestHandler):
    isolated = False
    gz_cache = {}

    def log_message(self, fmt, *args):
        pass

    def guess_type(self, path):
        return TYPES.get(os.path.splitext(path)[1].lower(), "application/octet-stream")

    def end_headers(self):
        name = os.path.basename(self.path.split("?")[0]) or "index.html"
        self.send_header("Cache-Control", "no-cache" if name in REVALIDATED or self.path.endswith("/") else "max-age=3600")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Access-Control-Allow-Origin", "*")
        if self.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()

    def do_GET(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        ext = os.path.splitext(path)[1].lower()
        if (ext in COMPRESSED and os.path.isfile(path) and "gzip" in self.headers.get("Accept-Encoding", "")
                and "Range" not in self.headers):
            stamp = os.stat(path).st_mtime_ns
            cached = self.gz_cache.get(path)
            if not cached or cached[0] != stamp:
                with open(path, "rb") as f:
                    cached = (stamp, gzip.compress(f.read(), 6))
                self.gz_cache[path] = cached
            body = cached[1]
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Vary", "Accept-Encoding")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        wanted = re.fullmatch(r"bytes=(\d*)-(\d*)", self.headers.get("Range", "").strip())
        if wanted and os.path.isfile(path) and wanted.group(0) != "bytes=-":
            self.send_range(path, wanted.group(1), wanted.group(2))
            return
        super().do_GET()

    def send_range(self, path, first, last):
        size = os.path.getsize(path)
        if first:
            start, end = int(first), min(int(last), size - 1) if last else size - 1
        else:  # the last N bytes
            start, end = max(0, size - int(last)), size - 1
        if start >= size or start > end:
            self.send_response(416)
            self.send_header("Content-Range", f"bytes */{size}")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(206)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Range", f"bytes {start}-{end}/{size}")
        self.send_header("Content-Length", str(end - start + 1))
        self.end_headers()
        with open(path, "rb") as f:
            f.seek(start)
            left = end - start + 1
            while left > 0:
                chunk = f.read(min(left, 1 << 16))
                if not chunk:
                    break
                self.wfile.write(chunk)
                left -= len(chunk)


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    a.add_argument("site")
    a.add_argument("--port", type=int, default=0)
    a.add_argument("--isolated", action="store_true")
    a.add_argument("--port-file")
    o = a.parse_args()
    if not os.path.isfile(os.path.join(o.site, "index.html")):
        sys.exit(f"web_serve.py: no site in {o.site} (tools/web.sh builds it)")
    Handler.isolated = o.isolated
    # The folder by its path, not as the working folder: a rebuilt site (tools/web.sh puts a
    # new one in its place) is served as it is.
    handler = functools.partial(Handler, directory=os.path.abspath(o.site))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", o.port), handler)
    port = server.server_address[1]
    if o.port_file:
        with open(o.port_file + ".tmp", "w") as f:
            f.write(f"{port}\n")
        os.replace(o.port_file + ".tmp", o.port_file)
    print(f"Moonvale AR is served at http://127.0.0.1:{port}/ (Ctrl+C stops it)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()

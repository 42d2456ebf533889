#!/usr/bin/env python3
"""Loopback web server for window tests.

Serves files of a folder and a few endpoints:
  /cookie?name=value[&domain=...]  answers with Set-Cookie for each pair
  /echo                            answers the request's headers as JSON
  /log                             the requests seen so far, one per line, with the client address
                                   and the Via header
  /file?size=N[&name=x][&type=t][&ms=M]
                                   N bytes (a repeating pattern) with Content-Length; with name, a
                                   Content-Disposition attachment named x; t as Content-Type
                                   (default application/octet-stream); sent in pieces spread over
                                   about M milliseconds
  /cut?size=N                      announces N bytes, sends half of them and closes the connection
  /slow?ms=M                       a small HTML page answered after M milliseconds
  /once?size=N&name=x              like /file the first time a query is asked for; 410 Gone after
POST /file?size=N&name=x           like GET /file (the body is read and dropped)
  /redirect?to=URL                 302 to URL, whatever its scheme
Prints "listening <port>" once ready.
"""
import json
import sys
import threading
import time
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit

seen = []
seen_lock = threading.Lock()
served_once = set()


class Handler(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_text(self, body, content_type="text/plain; charset=utf-8", extra=()):
        data = body.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def send_bytes(self, cut, size, query):
        self.send_response(200)
        self.send_header("Content-Type", query.get("type", "application/octet-stream"))
        self.send_header("Content-Length", str(size))
        self.send_header("Cache-Control", "no-store")
        if "name" in query:
            self.send_header("Content-Disposition", f'attachment; filename="{query["name"]}"')
        self.end_headers()
        block = bytes(range(256)) * 256  # 64 KiB
        remaining = size // 2 if cut else size
        pieces = max(1, (remaining + len(block) - 1) // len(block))
        pause = min(int(query.get("ms", "0")), 10000) / 1000 / pieces
        while remaining > 0:
            chunk = block[: min(remaining, len(block))]
            self.wfile.write(chunk)
            remaining -= len(chunk)
            if pause:
                self.wfile.flush()
                time.sleep(pause)
        self.wfile.flush()
        if cut:
            self.close_connection = True
            self.connection.shutdown(2)

    def do_GET(self):
        with seen_lock:
            seen.append(f"{self.requestline} | from={self.client_address[0]} | via={self.headers.get('Via', '')}")
        parts = urlsplit(self.path)
        if parts.path == "/cookie":
            pairs = parse_qsl(parts.query, keep_blank_values=True)
            extra = [("Set-Cookie", f"{name}={value}; Path=/") for name, value in pairs]
            self.send_text("<html><body>cookies</body></html>", "text/html", extra)
        elif parts.path == "/echo":
            self.send_text(json.dumps(dict(self.headers.items())), "application/json")
        elif parts.path in ("/file", "/cut"):
            query = dict(parse_qsl(parts.query, keep_blank_values=True))
            self.send_bytes(parts.path == "/cut", int(query.get("size", "0")), query)
        elif parts.path == "/once":
            with seen_lock:
                again = parts.query in served_once
                served_once.add(parts.query)
            if again:
                self.send_error(410)
            else:
                self.send_bytes(False, int(dict(parse_qsl(parts.query)).get("size", "0")), dict(parse_qsl(parts.query)))
        elif parts.path == "/slow":
            query = dict(parse_qsl(parts.query, keep_blank_values=True))
            time.sleep(min(int(query.get("ms", "500")), 10000) / 1000)
            self.send_text("<html><body><p>slow page</p></body></html>", "text/html")
        elif parts.path == "/redirect":
            query = dict(parse_qsl(parts.query, keep_blank_values=True))
            self.send_response(302)
            self.send_header("Location", query.get("to", "/"))
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif parts.path == "/log":
            with seen_lock:
                self.send_text("\n".join(seen))
        else:
            super().do_GET()


    def do_POST(self):
        with seen_lock:
            seen.append(f"{self.requestline} | from={self.client_address[0]} | via={self.headers.get('Via', '')}")
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        parts = urlsplit(self.path)
        if parts.path == "/file":
            query = dict(parse_qsl(parts.query, keep_blank_values=True))
            self.send_bytes(False, int(query.get("size", "0")), query)
        else:
            self.send_error(404)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0

    def handler(*args, **kwargs):
        return Handler(*args, directory=root, **kwargs)

    # A listen backlog above socketserver's 5, so a burst of parallel requests never waits.
    ThreadingHTTPServer.request_queue_size = 128
    server = ThreadingHTTPServer(("127.0.0.1", port), handler)
    print(f"listening {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

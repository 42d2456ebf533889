#!/usr/bin/env python3
"""Loopback web server for the browser-widget tests.

  /page?title=T               a small page titled T
  /cookie                     sets "visible=1" and the HttpOnly "secret=2"
  /agent                      records the request's User-Agent; /agents lists them, one per line
  /links                      a page with a target=_blank link (id "blank") to /page?title=blank
  /big?mb=N                   an HTML page of N MiB, mostly a comment with a two-byte character at every 3rd byte
Prints "listening <port>" once ready.
"""
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

agents = []
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, body, headers=()):
        data = body.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        parts = urlsplit(self.path)
        query = parse_qs(parts.query)
        if parts.path == "/page":
            title = query.get("title", ["page"])[0]
            self.reply(f"<html><head><title>{title}</title></head><body><p id='p'>{title}</p></body></html>")
        elif parts.path == "/cookie":
            self.reply("<html><body>cookies</body></html>",
                       [("Set-Cookie", "visible=1; Path=/"), ("Set-Cookie", "secret=2; Path=/; HttpOnly")])
        elif parts.path == "/agent":
            with lock:
                agents.append(self.headers.get("User-Agent", ""))
            self.reply("<html><body>agent</body></html>")
        elif parts.path == "/agents":
            with lock:
                self.reply("\n".join(agents))
        elif parts.path == "/links":
            self.reply("<html><body><a id='blank' target='_blank' href='/page?title=blank'>new</a></body></html>")
        elif parts.path == "/big":
            size = int(query.get("mb", ["1"])[0]) * 1024 * 1024
            self.reply("<html><body><p>big</p><!--" + "a\u00e9" * (size // 3) + "--></body></html>")
        else:
            self.send_error(404)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(f"listening {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""HTTP and HTTPS test peer for the HTTP client tests and benchmarks.

Listens on 127.0.0.1 only. The HTTPS side uses a self-signed certificate made with openssl at start.
Prints "READY http=<port> https=<port>" once both listeners accept connections.

Routes:
  /small                    a short text body
  /status/<code>            an empty answer with that status (404, 500, ...)
  /redirect/<n>             302 to /redirect/<n-1>; /redirect/0 answers 200; every hop sends X-Hop: <n>
  /cookie?<name>=<value>    sets that cookie
  /charset/gbk-header       GBK text, charset GBK in the Content-Type header
  /charset/gb2312-meta      GBK bytes, charset gb2312 only in a meta tag
  /charset/utf8-wrong-meta  UTF-8 text whose meta tag wrongly declares gb2312
  /gzip                     a gzip-encoded body
  /gzipbomb?size=N          N zero bytes, gzip-encoded (a small response that expands)
  /gzipstream               gzip-encoded zeros without end, as fast as the client takes them (for
                            at most 2 minutes): a stream that expands about a thousandfold
  /bytes?size=N             N bytes of 'x', sent as fast as possible
  /slow?size=N&chunks=K&delay=ms   N bytes in K pieces with a pause before each
  /echo                     JSON: method, path, headers, body of the request, and the client's port
  /drop                     like /echo, then closes the connection without announcing it
"""
import argparse
import gzip
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

GBK_TEXT = "中文测试页面"
CHUNK = b"x" * (1 << 20)


def zero_stream_pieces():
    """The start of a gzip stream of zeros and a piece that may follow it any number of times:
    after a full flush the compressor keeps no history, so every further piece is the same."""
    zeros = bytes(16 << 20)
    compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
    first = compressor.compress(zeros) + compressor.flush(zlib.Z_FULL_FLUSH)
    again = compressor.compress(zeros) + compressor.flush(zlib.Z_FULL_FLUSH)
    return first, again


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # keep the test output quiet
        pass

    def setup(self):
        # Headers and body leave in separate writes: with Nagle's algorithm a kept-alive connection
        # would hold the body until the client's delayed acknowledgement of the headers (40 ms).
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        super().setup()

    def answer(self, status, body=b"", content_type="text/plain", headers=()):
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def do_POST(self):
        self.route(self.read_body())

    def do_GET(self):
        self.route(b"")

    def route(self, body):
        url = urlsplit(self.path)
        query = parse_qs(url.query)
        parts = [p for p in url.path.split("/") if p]
        head = parts[0] if parts else ""

        if head == "small":
            self.answer(200, b"hello from the test server\n")
        elif head == "status" and len(parts) == 2:
            self.answer(int(parts[1]), b"status %s\n" % parts[1].encode())
        elif head == "redirect" and len(parts) == 2:
            hop = int(parts[1])
            if hop > 0:
                self.answer(302, b"", "text/plain; charset=hop%d" % hop,
                            [("Location", "/redirect/%d" % (hop - 1)), ("X-Hop", str(hop))])
            else:
                self.answer(200, b"arrived\n", "text/html", [("X-Hop", "0")])
        elif head == "cookie":
            cookies = [("Set-Cookie", "%s=%s; Path=/" % (k, v[0])) for k, v in query.items()]
            self.answer(200, b"cookies set\n", "text/plain", cookies)
        elif head == "charset" and len(parts) == 2:
            self.charset(parts[1])
        elif head == "gzip":
            self.answer(200, gzip.compress(b"compressed body " * 64), "text/plain",
                        [("Content-Encoding", "gzip")])
        elif head == "gzipbomb":
            size = int(query.get("size", ["0"])[0])
            self.answer(200, gzip.compress(bytes(size), 9), "application/octet-stream",
                        [("Content-Encoding", "gzip")])
        elif head == "gzipstream":
            self.gzip_stream()
        elif head == "bytes":
            self.stream(int(query.get("size", ["0"])[0]), 1, 0)
        elif head == "slow":
            self.stream(int(query.get("size", ["0"])[0]), int(query.get("chunks", ["10"])[0]),
                        int(query.get("delay", ["100"])[0]))
        elif head in ("echo", "drop"):
            echo = {
                "method": self.command,
                "path": self.path,
                "headers": {k: v for k, v in self.headers.items()},
                "body": body.decode("utf-8", "replace"),
                "peerPort": self.client_address[1],
            }
            self.answer(200, json.dumps(echo).encode(), "application/json")
            if head == "drop":
                self.close_connection = True
        else:
            self.answer(404, b"no such route\n")

    def charset(self, case):
        if case == "gbk-header":
            body = ("<html><body>%s</body></html>" % GBK_TEXT).encode("gbk")
            self.answer(200, body, "text/html; charset=GBK")
        elif case == "gb2312-meta":
            body = ('<html><head><meta http-equiv="Content-Type" content="text/html; charset=gb2312">'
                    "</head><body>%s</body></html>" % GBK_TEXT).encode("gbk")
            self.answer(200, body, "text/html")
        elif case == "utf8-wrong-meta":
            body = ('<html><head><meta charset="gb2312"></head><body>%s</body></html>'
                    % GBK_TEXT).encode("utf-8")
            self.answer(200, body, "text/html")
        else:
            self.answer(404, b"no such charset case\n")

    def gzip_stream(self):
        first, again = zero_stream_pieces()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        end = time.monotonic() + 120
        try:
            self.wfile.write(first)
            while time.monotonic() < end:
                self.wfile.write(again)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def stream(self, size, chunks, delay_ms):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        piece = max(1, size // max(1, chunks))
        left = size
        try:
            while left > 0:
                if delay_ms:
                    time.sleep(delay_ms / 1000.0)
                n = min(left, piece)
                while n > 0:
                    m = min(n, len(CHUNK))
                    self.wfile.write(CHUNK[:m])
                    n -= m
                    left -= m
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass


def make_certificate(folder):
    key = os.path.join(folder, "key.pem")
    cert = os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


class Server(ThreadingHTTPServer):
    # socketserver's listen backlog of 5 makes the sixth of several parallel connections wait for
    # a SYN retransmission (a second) when the accept thread is busy.
    request_queue_size = 128


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls-port", type=int, default=0)
    args = parser.parse_args()
    # The tests stop peers with SIGTERM; leave through the clean-up below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    folder = tempfile.mkdtemp(prefix="cvx-http-peer-")
    try:
        cert, key = make_certificate(folder)
        plain = Server(("127.0.0.1", args.port), Handler)
        secure = Server(("127.0.0.1", args.tls_port), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
        for server in (plain, secure):
            server.daemon_threads = True
            threading.Thread(target=server.serve_forever, daemon=True).start()
        print("READY http=%d https=%d" % (plain.server_address[1], secure.server_address[1]), flush=True)
        try:
            while True:
                time.sleep(3600)
        except KeyboardInterrupt:
            pass
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""SOCKS4 and SOCKS4A test proxy on 127.0.0.1 for the HTTP client tests.

Prints "READY port=<port>" once it accepts connections. Every CONNECT request is appended to the
log file given with --log as "socks4 <host>:<port>" or "socks4a <host>:<port>", so a test can prove
that the proxy carried its request.
"""
import argparse
import signal
import socket
import sys
import threading


def recv_exact(conn, size):
    data = b""
    while len(data) < size:
        piece = conn.recv(size - len(data))
        if not piece:
            raise ConnectionError("peer closed")
        data += piece
    return data


def recv_text(conn):
    data = b""
    while True:
        byte = recv_exact(conn, 1)
        if byte == b"\0":
            return data.decode("latin-1")
        data += byte


def pipe(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    finally:
        for sock in (source, target):
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def handle(conn, log, lock):
    try:
        head = recv_exact(conn, 8)
        if head[0] != 4 or head[1] != 1:
            return
        port = int.from_bytes(head[2:4], "big")
        address = head[4:8]
        recv_text(conn)  # user id
        if address[:3] == b"\0\0\0" and address[3] != 0:
            kind, host = "socks4a", recv_text(conn)
        else:
            kind, host = "socks4", socket.inet_ntoa(address)
        with lock:
            with open(log, "a") as out:
                out.write("%s %s:%d\n" % (kind, host, port))
        try:
            upstream = socket.create_connection((host, port), timeout=10)
            upstream.settimeout(None)
        except OSError:
            conn.sendall(b"\0\x5b" + head[2:8])
            return
        conn.sendall(b"\0\x5a" + head[2:8])
        threading.Thread(target=pipe, args=(upstream, conn), daemon=True).start()
        pipe(conn, upstream)
    except (OSError, ConnectionError):
        pass
    finally:
        conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    print("READY port=%d" % server.getsockname()[1], flush=True)
    lock = threading.Lock()
    while True:
        conn, _ = server.accept()
        threading.Thread(target=handle, args=(conn, args.log, lock), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Reference implementation of the "cry" text cipher, written independently of the C++ code.

Reads a JSON list of cases from standard input and writes a JSON list of cipher texts:
  {"op": "encrypt", "text": s, "key": k, "start": i, "length": n}  -> cipher text of encrypt(s, k, i, n)
  {"op": "round", "text": s, "key": k}                             -> one XXTEA round over the UTF-8 bytes
The locale is taken to be UTF-8, so the code-page conversions of the rounds change nothing.
"""
import base64
import json
import struct
import sys

DELTA = 0x9E3779B9
MASK = 0xFFFFFFFF
CHUNK = 10240
ROUNDS = 5
LONGEST_KEY = 1023


def btea_encode(v, k):
    n = len(v)
    if n < 2:
        return v
    q = 6 + 52 // n
    total = 0
    z = v[n - 1]
    while q > 0:
        q -= 1
        total = (total + DELTA) & MASK
        e = (total >> 2) & 3
        for p in range(n):
            y = v[(p + 1) % n]
            mx = ((((z >> 5) ^ (y << 2)) & MASK) + (((y >> 3) ^ (z << 4)) & MASK)) & MASK
            mx ^= ((total ^ y) + (k[(p & 3) ^ e] ^ z)) & MASK
            v[p] = (v[p] + mx) & MASK
            z = v[p]
    return v


def key_words(key_bytes):
    padded = (key_bytes[:16] + b"\0" * 16)[:16]
    return list(struct.unpack("<4I", padded))


def encrypt_round(data, key_bytes):
    length = len(data)
    padded = data + b"\0" * (-length % 4)
    words = list(struct.unpack("<%dI" % (len(padded) // 4), padded)) + [length]
    words = btea_encode(words, key_words(key_bytes))
    return base64.b64encode(struct.pack("<%dI" % len(words), *words))


def utf16_len(s):
    return len(s.encode("utf-16-le")) // 2


def utf16_slice(s, start, count):
    units = s.encode("utf-16-le")
    return units[start * 2:(start + count) * 2].decode("utf-16-le", "surrogatepass")


def key_window(key, start, n):
    size = utf16_len(key)
    if start > 0 and n > 0:
        while size < start + n:
            n -= 1
        return utf16_slice(key, start, n) if n > 0 else ""
    return utf16_slice(key, 0, LONGEST_KEY) if size > LONGEST_KEY else key


def encrypt(text, key, start, length):
    if not text:
        return ""
    n = length if length != 0 else utf16_len(text)
    key_bytes = key_window(key, start, n).encode("utf-8").split(b"\0")[0]
    b = base64.b64encode(text.encode("utf-8"))
    parts = []
    for at in range(0, len(b), CHUNK):
        chunk = b[at:at + CHUNK]
        for _ in range(ROUNDS):
            chunk = encrypt_round(chunk, key_bytes)
        parts.append(chunk)
    return base64.b64encode(b",".join(parts)).decode("ascii")


def main():
    cases = json.load(sys.stdin)
    out = []
    for case in cases:
        if case["op"] == "encrypt":
            out.append(encrypt(case["text"], case["key"], case.get("start", 0), case.get("length", 0)))
        else:
            out.append(encrypt_round(case["text"].encode("utf-8"), case["key"].encode("utf-8")).decode("ascii"))
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()

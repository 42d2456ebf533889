#!/usr/bin/python3
"""WebSocket clients for the hub tests, steered by lines on standard input.

Commands: "open NAME PORT [HOST]", "openfrom NAME PORT ORIGIN" (sends that Origin header),
"send NAME TEXT", "sendsize NAME BYTES" (a text of that many bytes), "close NAME".
Events, one JSON object per line on standard output: open (with the client's local port),
message, closed, error.
"""
import asyncio
import json
import sys

import websockets

clients = {}


def emit(**event):
    print(json.dumps(event), flush=True)


async def listen(name, ws):
    try:
        async for message in ws:
            if isinstance(message, str):
                emit(event="message", name=name, data=message)
    except websockets.ConnectionClosed:
        pass
    emit(event="closed", name=name)


async def main():
    loop = asyncio.get_running_loop()
    while True:
        line = await loop.run_in_executor(None, sys.stdin.readline)
        if not line:
            break
        parts = line.rstrip("\n").split(" ", 2)
        try:
            if parts[0] == "openfrom":
                port, origin = parts[2].split(" ", 1)
                ws = await websockets.connect("ws://127.0.0.1:%s" % port, origin=origin,
                                              open_timeout=10)
                clients[parts[1]] = ws
                loop.create_task(listen(parts[1], ws))
                emit(event="open", name=parts[1], port=ws.local_address[1])
            elif parts[0] == "sendsize":
                await clients[parts[1]].send("x" * int(parts[2]))
            elif parts[0] == "open":
                port = parts[2].split(" ")[0]
                host = parts[2].split(" ")[1] if " " in parts[2] else "127.0.0.1"
                uri = "ws://[%s]:%s" % (host, port) if ":" in host else "ws://%s:%s" % (host, port)
                ws = await websockets.connect(uri, open_timeout=10)
                clients[parts[1]] = ws
                loop.create_task(listen(parts[1], ws))
                emit(event="open", name=parts[1], port=ws.local_address[1])
            elif parts[0] == "send":
                await clients[parts[1]].send(parts[2] if len(parts) > 2 else "")
            elif parts[0] == "close":
                await clients.pop(parts[1]).close()
        except Exception as error:  # reported to the test, which decides
            emit(event="error", name=parts[1] if len(parts) > 1 else "", data=str(error))
    for ws in clients.values():
        await ws.close()


asyncio.run(main())

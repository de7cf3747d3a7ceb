# SPDX-License-Identifier: MIT
# Loopback peers for relay_cli_test.sh: "server" echoes and prints its port; the probes print what a client saw.
import socket
import sys
import threading
import time

PATIENCE = 10.0


def serve():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    print(listener.getsockname()[1], flush=True)

    def echo(conn):
        with conn:
            while data := conn.recv(65536):
                conn.sendall(data)

    while True:
        conn, _ = listener.accept()
        threading.Thread(target=echo, args=(conn,), daemon=True).start()


def probe(kind, port):
    if kind == "end":  # what the next read shows; a reset can already come while connecting
        try:
            client = socket.create_connection(("127.0.0.1", port), timeout=PATIENCE)
            print("data" if client.recv(1) else "eof")
        except ConnectionResetError:
            print("reset")
        except socket.timeout:
            print("open")
        return
    client = socket.create_connection(("127.0.0.1", port), timeout=PATIENCE)
    start = time.monotonic()
    client.sendall(b"ping")
    if kind == "quiet":  # nothing may come back for a while
        client.settimeout(0.3)
    got = b""
    try:
        while len(got) < 4 and (data := client.recv(4 - len(got))):
            got += data
    except (socket.timeout, ConnectionError):
        pass
    if kind == "quiet":
        print("quiet" if not got else "data")
    else:  # round trip in milliseconds, or the failure
        print(int((time.monotonic() - start) * 1000) if got == b"ping" else "no-echo")


if sys.argv[1] == "server":
    serve()
else:
    probe(sys.argv[1], int(sys.argv[2]))

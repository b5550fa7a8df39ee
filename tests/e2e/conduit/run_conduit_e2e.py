#!/usr/bin/env python3
"""Runs the conduit's end-to-end harness under Wine against a loopback HTTP server of its own.

The harness points its Wine prefix's proxy setting at the server, so the conduit's real download of its
".example" address arrives here. A second run points the proxy at a port where nothing listens, so the download is refused.
A third sets the conduit's photo source: a folder that tavirel-convert.exe publishes, then an address of its own
that this server answers from the same files.

A file "behaviour" in the served folder, written by the harness, makes the server hostile: "stall" (read the
request, never answer), "drip" (a byte at a time, slowly), "redirect" (to another address, for ever), "endless"
(a body without end, closed by closing the connection) or "chunked" (an HTTP/1.1 chunked body without end), each
after N requests served normally when the file says "MODE N".

usage: run_conduit_e2e.py WINE_RUN HARNESS
"""
import http.server
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse


def behaviour(folder):
    """The hostile behaviour for this request, or None to serve it normally. "MODE N" serves N requests normally
    first, counting down in the file."""
    path = os.path.join(folder, "behaviour")
    try:
        with open(path) as file:
            words = file.read().split()
    except OSError:
        return None
    if not words:
        return None
    normal = int(words[1]) if len(words) > 1 else 0
    if normal > 0:
        with open(path, "w") as file:
            file.write(f"{words[0]} {normal - 1}")
        return None
    return words[0]


def make_handler(folder, requests):
    class PhotoHandler(http.server.BaseHTTPRequestHandler):
        # Requests come through a proxy, so the path is a whole address; only its last part names a file here.
        def do_GET(self):
            parts = urllib.parse.urlsplit(self.path)
            requests.append(f"{parts.hostname}{parts.path}")
            hostile = behaviour(folder)
            if hostile:
                try:
                    self.misbehave(hostile)
                except OSError:
                    pass  # the client gave up, which is the point
                self.close_connection = True
                return
            name = os.path.basename(parts.path)
            path = os.path.join(folder, name)
            if not name or not os.path.isfile(path):
                self.send_error(404)
                return
            with open(path, "rb") as file:
                body = file.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def misbehave(self, hostile):
            # An endless body ends after all once its sender tires, so that a client waiting for its end shows up
            # as a slow HotSync rather than a test that never ends.
            tires = time.monotonic() + 30
            if hostile == "stall":
                # Nothing is sent; the read ends when the client closes the connection.
                while self.rfile.read(1):
                    pass
            elif hostile == "drip":
                self.send_response(200)
                self.send_header("Content-Length", "100000")
                self.end_headers()
                while True:
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.05)
            elif hostile == "redirect":
                self.send_response(302)
                self.send_header("Location", f"/photo_sc/hop{len(requests)}.PRC")
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif hostile == "endless":
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.end_headers()
                block = b"\0" * 65536
                while time.monotonic() < tires:
                    self.wfile.write(block)
            elif hostile == "chunked":
                # Written by hand: the handler's own status line says HTTP/1.0, which has no chunked bodies.
                self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                 b"Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n")
                chunk = b"10000\r\n" + b"\0" * 65536 + b"\r\n"
                while time.monotonic() < tires:
                    self.wfile.write(chunk)

        def log_message(self, format, *args):
            pass

    return PhotoHandler


def closed_port():
    """A loopback port that was free a moment ago and has nothing listening on it now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def dos_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_harness(wine_run, harness, gtest_filter, port, folder):
    env = dict(os.environ)
    env["TAVIREL_E2E_PROXY"] = f"127.0.0.1:{port}"
    env["TAVIREL_E2E_SERVE_DIR"] = dos_path(folder)
    env["WINEDEBUG"] = env.get("WINEDEBUG", "-all")
    # Wine passes the Unix environment on to the program; the harness reads these with getenv.
    return subprocess.run([wine_run, harness, f"--gtest_filter={gtest_filter}"], env=env).returncode


def run_with_server(wine_run, harness, gtest_filter, folder, requests):
    """Runs the harness's tests against a loopback server of the folder's files, each request noted in requests."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(folder, requests))
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        return run_harness(wine_run, harness, gtest_filter, server.server_address[1], folder)
    finally:
        server.shutdown()
        server.server_close()


def main():
    wine_run, harness = sys.argv[1], sys.argv[2]
    failures = 0
    with tempfile.TemporaryDirectory(prefix="tavirel-conduit-e2e-") as folder:
        requests = []
        failures += run_with_server(wine_run, harness, "ConduitOverHttp.*", folder, requests) != 0
        print("requests served:", requests)
        expected = ["photos.korvane.example/photo_sc/DIZA_16.PRC"] * 2 + ["photos.korvane.example/photo_sc/DIZA_04.PRC"] * 2
        if sorted(requests) != sorted(expected):
            print("expected the requests", expected, file=sys.stderr)
            failures += 1

        failures += run_harness(wine_run, harness, "ConduitWithoutServer.*", closed_port(), folder) != 0

    # The photo source of the conduit's settings: a folder that tavirel-convert publishes, and that folder's files
    # served as a web site at an address of the user's own.
    with tempfile.TemporaryDirectory(prefix="tavirel-conduit-e2e-") as folder:
        requests = []
        failures += run_with_server(wine_run, harness, "ConduitPhotoSource.*", folder, requests) != 0
        print("requests served:", requests)
        expected = ["potd.example.test/me/photo_sc/DIZA_16.PRC"] * 2
        if requests != expected:
            print("expected the requests", expected, file=sys.stderr)
            failures += 1

    # A server of its own for the hostile ones, so their requests stay apart from those counted above.
    with tempfile.TemporaryDirectory(prefix="tavirel-conduit-e2e-") as folder:
        failures += run_with_server(wine_run, harness, "ConduitAgainstHostileServer.*", folder, []) != 0
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Runs the conduit's end-to-end harness under Wine against a loopback HTTP server of its own.

The harness points its Wine prefix's proxy setting at the server, so the conduit's real download of its
".example" address arrives here. A second run points the proxy at a port where nothing listens: under Wine only a
refused connection makes the download fail (a 404 or a dropped connection comes back as an empty file).

usage: run_conduit_e2e.py WINE_RUN HARNESS
"""
import http.server
import os
import socket
import subprocess
import sys
import tempfile
import threading
import urllib.parse


def make_handler(folder, requests):
    class PhotoHandler(http.server.BaseHTTPRequestHandler):
        # Requests come through a proxy, so the path is a whole address; only its last part names a file here.
        def do_GET(self):
            parts = urllib.parse.urlsplit(self.path)
            requests.append(f"{parts.hostname}{parts.path}")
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


def main():
    wine_run, harness = sys.argv[1], sys.argv[2]
    failures = 0
    with tempfile.TemporaryDirectory(prefix="tavirel-conduit-e2e-") as folder:
        requests = []
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(folder, requests))
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            failures += run_harness(wine_run, harness, "ConduitOverHttp.*", server.server_address[1], folder) != 0
        finally:
            server.shutdown()
            server.server_close()
        print("requests served:", requests)
        expected = ["photos.korvane.example/photo_sc/DIZA_16.PRC"] * 2 + ["photos.korvane.example/photo_sc/DIZA_04.PRC"] * 2
        if sorted(requests) != sorted(expected):
            print("expected the requests", expected, file=sys.stderr)
            failures += 1

        failures += run_harness(wine_run, harness, "ConduitWithoutServer.*", closed_port(), folder) != 0
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for the online services' tests.

Usage: http_test_server.py PORT_FILE ROOT_FOLDER

Listens on a free port of 127.0.0.1 and writes the port number to PORT_FILE
(through a temporary file renamed over it) once it is ready. Each request is
handled on its own thread. It stops by itself when the test program that
started it is gone, and after ten minutes in any case. Routes (GET, and POST where it makes sense):

  /echo...                   200, "METHOD PATH?QUERY" then a line feed and the body
  /status/N                  status N with a small HTML page
  /empty                     200 with an empty body
  /slow/MS                   waits MS milliseconds, then 200 "late reply"
  /truncated                 announces 1000 bytes, sends 100 and closes
  /huge/N                    200 announcing N bytes, sends them (stops when the client goes)
  /endless                   200 without a length, sends until the client goes
                             (64 MiB at most)
  /trickle                   200 without a length, 1 KiB every 100 ms until the
                             client goes (a transfer that is always under way)
  /redirect/CODE?to=URL      status CODE with Location URL
  /redirect/CODE/PATH        status CODE with Location /PATH
  /files/NAME                ROOT_FOLDER/NAME (a safe file name) as the body, or 404
  /stall                     200 announcing 1000 bytes, sends 10, then nothing for 60 s
  /CASE/check_notifications/ ROOT_FOLDER/CASE.xml as the reply; the request's
                             method, query and body are written to
                             ROOT_FOLDER/CASE.request
"""

import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


MAX_LIFETIME = 600


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def reply(self, status, data, content_type="text/plain; charset=utf-8", length=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data) if length is None else length))
        self.end_headers()
        self.wfile.write(data)

    def stream(self, total):
        chunk = b"x" * 65536
        sent = 0
        limit = 64 << 20 if total is None else total
        try:
            while sent < limit:
                n = len(chunk) if total is None else min(len(chunk), total - sent)
                self.wfile.write(chunk[:n])
                sent += n
        except (BrokenPipeError, ConnectionResetError):
            pass

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        parts = [p for p in url.path.split("/") if p]
        data = self.body()

        if url.path.startswith("/echo"):
            self.reply(200, ("%s %s\n" % (self.command, self.path)).encode() + data)
        elif len(parts) == 2 and parts[0] == "status":
            self.reply(int(parts[1]), b"<html><body>Not here</body></html>", "text/html")
        elif parts == ["empty"]:
            self.reply(200, b"")
        elif len(parts) == 2 and parts[0] == "slow":
            time.sleep(int(parts[1]) / 1000.0)
            try:
                self.reply(200, b"late reply")
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif parts == ["truncated"]:
            self.reply(200, b"<Notifications>" + b"y" * 85, length=1000)
            self.wfile.flush()
            self.close_connection = True
        elif len(parts) == 2 and parts[0] == "huge":
            total = int(parts[1])
            self.send_response(200)
            self.send_header("Content-Length", str(total))
            self.end_headers()
            self.stream(total)
        elif parts == ["trickle"]:
            self.send_response(200)
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b"t" * 1024)
                    self.wfile.flush()
                    time.sleep(0.1)
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif parts == ["endless"]:
            self.send_response(200)
            self.end_headers()
            self.stream(None)
        elif len(parts) == 2 and parts[0] == "files" and parts[1].replace(".", "").replace("_", "").replace("-", "").isalnum():
            path = os.path.join(sys.argv[2], parts[1])
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    self.reply(200, f.read(), "application/zip")
            else:
                self.reply(404, b"no such file")
        elif parts == ["stall"]:
            try:
                self.reply(200, b"z" * 10, length=1000)
                self.wfile.flush()
                time.sleep(60)
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif len(parts) >= 2 and parts[0] == "redirect":
            target = urllib.parse.parse_qs(url.query).get("to", ["/" + "/".join(parts[2:])])[0]
            self.send_response(int(parts[1]))
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif len(parts) == 2 and parts[1] == "check_notifications" and parts[0].isidentifier():
            root = sys.argv[2]
            with open(os.path.join(root, parts[0] + ".request"), "wb") as f:
                f.write(("%s %s\n" % (self.command, url.query)).encode() + data)
            reply_file = os.path.join(root, parts[0] + ".xml")
            if os.path.isfile(reply_file):
                with open(reply_file, "rb") as f:
                    self.reply(200, f.read(), "text/xml")
            else:
                self.reply(404, b"no such case")
        else:
            self.reply(404, b"no such route")

    do_GET = handle_any
    do_POST = handle_any


def main():
    port_file = sys.argv[1]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    with open(port_file + ".part", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".part", port_file)

    # Ends with its test program, or after MAX_LIFETIME seconds.
    parent = os.getppid()
    started = time.monotonic()

    def watch():
        while os.getppid() == parent and time.monotonic() - started < MAX_LIFETIME:
            time.sleep(0.5)
        server.shutdown()

    threading.Thread(target=watch, daemon=True).start()
    server.serve_forever()
    server.server_close()


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""A scripted remote export service for the tests, on a free loopback port.

Usage: export_service.py CONFIG LOG. Prints "PORT <n>" once it listens; appends every request it
receives to LOG as one JSON line {"path", "headers", "body"}; a line "GO" on its standard input
lets a waiting flood go on; ends when its standard input closes.

CONFIG (JSON):
  accounts   {login: password}: logins the default auth answer accepts (with a fresh key)
  auth       [reply, ...]: answers to the next auth requests, before the default answer
  export     {target: [reply, ...]}: answers to the next export requests of a target, before the
             default answer (INVALID_KEY for a key it did not give, else OK with a JavaScript
             statement that names target, version, parameters and effect size)
  tls        {"cert": path, "key": path}: serves HTTPS
  get        {path: [reply, ...]}: answers to the next GET requests of a path (the query left out);
             a GET with no answer left gets 404
A reply is {"json": value} (status 200), {"status": n, "body": text}, or {"hold": true} (never
answers); "delay" (seconds) may be added to any of them, and to the first two:
  headers    {name: value}: further headers ("Location" of a redirect)
  length     n: the Content-Length announced instead of the body's; when it is more than the
             body, the service then waits for the client to hang up
  flood      n: n bytes (the body, then filler) sent without a Content-Length as fast as the
             client takes them, the connection closing at the end; without end when n is negative
  chunked    true: a flood goes in chunks (HTTP/1.1, "Transfer-Encoding: chunked")
  report     true: a flood tells its progress on standard output: "WAITING 0" once its headers
             are sent, then it waits for "GO" before its body; "SENT <bytes>" once it has begun and
             after each further REPORT_STEP bytes, "STALLED <bytes>" whenever the client has taken
             nothing for STALL_SECONDS, "END <bytes>" when it has ended
  drip       seconds: the body sent one byte at a time, with this pause before each byte
  trickle    [seconds, n]: the body sent n bytes at a time, with this pause before each part
"""

import base64
import http.server
import json
import os
import ssl
import sys
import threading
import time

REPORT_STEP = 64 << 10
STALL_SECONDS = 1.0

config_path, log_path = sys.argv[1], sys.argv[2]
with open(config_path, encoding="utf-8") as f:
    config = json.load(f)

lock = threading.Lock()
output = threading.Lock()
go = threading.Event()
auth_replies = list(config.get("auth", []))
export_replies = {target: list(replies) for target, replies in config.get("export", {}).items()}
get_replies = {path: list(replies) for path, replies in config.get("get", {}).items()}
accounts = config.get("accounts", {})
keys = set()


def exported_text(request):
    effect = base64.b64decode(request.get("effect", ""))
    described = {
        "target": request.get("export_target"),
        "version": request.get("export_target_version"),
        "params": request.get("params", []),
        "size": len(effect),
    }
    return "var exported = " + json.dumps(described, sort_keys=True) + ";\n"


def default_auth(request):
    login = request.get("login")
    if login in accounts and accounts[login] == request.get("password"):
        key = "key-%d" % (len(keys) + 1)
        keys.add(key)
        return {"json": {"result": "OK", "auth_key": key}}
    return {"json": {"result": "AUTH_ERROR"}}


def default_export(request):
    if request.get("auth_key") not in keys:
        return {"json": {"result": "INVALID_KEY"}}
    text = exported_text(request).encode("utf-8")
    return {"json": {"result": "OK", "effect": base64.b64encode(text).decode("ascii")}}


def tell(*words):
    with output:
        print(*words, flush=True)


class Flood:
    """The bytes of a flood on the handler's connection, counted, and told when it reports."""

    def __init__(self, handler, reply):
        self.connection = handler.connection
        self.report = reply.get("report", False)
        self.sent = 0
        self.told = 0
        if self.report:
            tell("WAITING", 0)
            go.wait()
            go.clear()
            self.connection.settimeout(STALL_SECONDS)

    def send(self, data):
        view = memoryview(data)
        while view:
            try:
                count = self.connection.send(view)
            except TimeoutError:
                if self.report:
                    tell("STALLED", self.sent)
                continue
            view = view[count:]
            self.sent += count
            if self.report and (self.told == 0 or self.sent - self.told >= REPORT_STEP):
                self.told = self.sent
                tell("SENT", self.sent)

    def end(self):
        if self.report:
            tell("END", self.sent)


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, format, *args):
        pass

    def log_request_to_file(self, text):
        with open(log_path, "a", encoding="utf-8") as log:
            headers = {name.lower(): value for name, value in self.headers.items()}
            log.write(json.dumps({"path": self.path, "headers": headers, "body": text}) + "\n")

    def do_GET(self):
        with lock:
            self.log_request_to_file("")
            queue = get_replies.get(self.path.split("?")[0], [])
            reply = queue.pop(0) if queue else {"status": 404, "body": ""}
        self.answer(reply)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        text = body.decode("utf-8", errors="replace")
        with lock:
            self.log_request_to_file(text)
            try:
                request = json.loads(text)
            except ValueError:
                request = {}
            if not isinstance(request, dict):
                request = {}
            if self.path.endswith("/export/auth"):
                reply = auth_replies.pop(0) if auth_replies else default_auth(request)
            else:
                queue = export_replies.get(request.get("export_target"), [])
                reply = queue.pop(0) if queue else default_export(request)
        self.answer(reply)

    def flood(self, reply, data):
        flood = Flood(self, reply)
        chunked = reply.get("chunked", False)
        left = reply["flood"]
        filler = b"x" * 65536
        try:
            while left != 0:
                part = data if flood.sent == 0 and data else filler
                if left > 0:
                    part = part[:left]
                    left -= len(part)
                flood.send(b"%x\r\n%s\r\n" % (len(part), part) if chunked else part)
            if chunked:
                flood.send(b"0\r\n\r\n")
        finally:
            flood.end()

    def answer(self, reply):
        if reply.get("hold"):
            time.sleep(3600)
            return
        time.sleep(reply.get("delay", 0))
        if "json" in reply:
            status, data = 200, json.dumps(reply["json"]).encode("utf-8")
        else:
            status, data = reply.get("status", 200), reply.get("body", "").encode("utf-8")
        length = reply.get("length", len(data))
        try:
            if reply.get("chunked"):
                self.protocol_version = "HTTP/1.1"
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            if "flood" not in reply:
                self.send_header("Content-Length", str(length))
            elif reply.get("chunked"):
                self.send_header("Transfer-Encoding", "chunked")
                self.send_header("Connection", "close")
            for name, value in reply.get("headers", {}).items():
                self.send_header(name, value)
            self.end_headers()
            if "flood" in reply:
                self.flood(reply, data)
            elif "trickle" in reply:
                pause, size = reply["trickle"]
                for i in range(0, len(data), size):
                    time.sleep(pause)
                    self.wfile.write(data[i:i + size])
                    self.wfile.flush()
            elif "drip" in reply:
                for i in range(len(data)):
                    time.sleep(reply["drip"])
                    self.wfile.write(data[i:i + 1])
                    self.wfile.flush()
            else:
                self.wfile.write(data)
                if length > len(data):
                    self.wfile.flush()
                    self.rfile.read()
        except OSError:
            pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if "tls" in config:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(config["tls"]["cert"], config["tls"]["key"])
    server.socket = context.wrap_socket(server.socket, server_side=True)

threading.Thread(target=server.serve_forever, daemon=True).start()
print("PORT %d" % server.server_address[1], flush=True)
for line in sys.stdin:
    if line.strip() == "GO":
        go.set()
os._exit(0)

#!/usr/bin/env python3
"""HTTPS servers for the download and backend tests, on 127.0.0.1 and an ephemeral port.

  test_servers.py files   --cert-dir DIR --root DOCROOT
  test_servers.py backend --cert-dir DIR --root FILEROOT

The certificate (DIR/cert.pem, DIR/key.pem) is made with `openssl req -x509` when missing. Once
listening, the server prints "PORT <n>" on a line of its own and serves until stdin closes.

files: serves DOCROOT over https. A file F with a side file "F.mode" is served in that mode:
  404       answers 404
  truncate  announces the whole length and sends half, then closes
  nolength  sends no Content-Length and closes at the end
  slow      announces the length and sends one byte every 50 ms (for cancelling)
Every request line is appended to DOCROOT/requests.log.

backend: a REST stub with in-memory classes:
  GET /classes/<c>[?where=<json equality>]  -> {"results": [...]}
  POST /classes/<c>                         -> {"objectId", "createdAt"}
  PUT /classes/<c>/<id>, DELETE /classes/<c>/<id>
  GET /files/<name>                         -> FILEROOT/<name>
Administration (no credentials needed, the tests' own):
  POST /_seed/<c>      body: a JSON list of objects (objectId and createdAt may be given)
  GET  /_log           -> the request log: [{"method", "path", "headers"}]
  GET  /_objects/<c>   -> the class's objects
  POST /_fault         body: {"<METHOD> <path prefix>": status, ...} (an empty object clears)
Requests to /classes must carry the three client headers, else 401; files are public.
"""
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import uuid
import datetime

CLIENT_HEADERS = ("X-Orvane-Application-Id", "X-Orvane-Client-Key", "X-Orvane-Installation-Id")


def make_certificate(cert_dir):
    cert = os.path.join(cert_dir, "cert.pem")
    key = os.path.join(cert_dir, "key.pem")
    if not (os.path.exists(cert) and os.path.exists(key)):
        os.makedirs(cert_dir, exist_ok=True)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


class FileHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(self.root, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        rel = urllib.parse.unquote(urllib.parse.urlparse(self.path).path).lstrip("/")
        path = os.path.normpath(os.path.join(self.root, rel))
        if not path.startswith(os.path.abspath(self.root)) or not os.path.isfile(path):
            return self.answer(404, b"not found")
        mode = ""
        if os.path.exists(path + ".mode"):
            with open(path + ".mode") as f:
                mode = f.read().strip()
        with open(path, "rb") as f:
            body = f.read()
        if mode == "404":
            return self.answer(404, b"not found")
        if mode == "truncate":
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if mode == "nolength":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
            self.close_connection = True
            return
        if mode == "slow":
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                for i in range(len(body)):
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
                    time.sleep(0.05)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                pass
            self.close_connection = True
            return
        self.answer(200, body, "application/zip")

    def answer(self, status, body, kind="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Backend:
    def __init__(self, file_root):
        self.lock = threading.Lock()
        self.classes = {}
        self.log = []
        self.faults = {}
        self.file_root = file_root
        self.clock = datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc)

    def stamp(self):
        self.clock += datetime.timedelta(seconds=1)
        return self.clock.strftime("%Y-%m-%dT%H:%M:%S.000Z")


class BackendHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    backend = None

    def log_message(self, *args):
        pass

    def body_json(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        return json.loads(raw.decode("utf-8")) if raw else None

    def answer(self, status, value, raw=None):
        body = raw if raw is not None else json.dumps(value).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json" if raw is None else "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self, method):
        b = self.backend
        url = urllib.parse.urlparse(self.path)
        parts = [urllib.parse.unquote(p) for p in url.path.split("/") if p]
        body = self.body_json() if method in ("POST", "PUT") else None
        if parts and parts[0].startswith("_"):
            return self.admin(method, parts, body)
        with b.lock:
            b.log.append({"method": method, "path": self.path,
                          "headers": {h: self.headers.get(h) for h in CLIENT_HEADERS}})
            for key, status in b.faults.items():
                fault_method, _, prefix = key.partition(" ")
                if fault_method == method and url.path.startswith(prefix):
                    return self.answer(status, {"error": "injected"})
        if parts[:1] == ["files"] and len(parts) == 2 and method == "GET":
            path = os.path.join(b.file_root, parts[1])
            if "/" in parts[1] or not os.path.isfile(path):
                return self.answer(404, {"error": "no file"})
            with open(path, "rb") as f:
                return self.answer(200, None, f.read())
        if any(not self.headers.get(h) for h in CLIENT_HEADERS):
            return self.answer(401, {"error": "unauthorized"})
        if parts[:1] != ["classes"] or len(parts) not in (2, 3):
            return self.answer(404, {"error": "no route"})
        cls = parts[1]
        with b.lock:
            objects = b.classes.setdefault(cls, [])
            if method == "GET" and len(parts) == 2:
                where = urllib.parse.parse_qs(url.query).get("where")
                found = objects
                if where:
                    condition = json.loads(where[0])
                    found = [o for o in objects if all(o.get(k) == v for k, v in condition.items())]
                return self.answer(200, {"results": found})
            if method == "POST" and len(parts) == 2:
                obj = dict(body or {})
                obj["objectId"] = uuid.uuid4().hex[:10]
                obj["createdAt"] = b.stamp()
                objects.append(obj)
                return self.answer(201, {"objectId": obj["objectId"], "createdAt": obj["createdAt"]})
            target = [o for o in objects if len(parts) == 3 and o.get("objectId") == parts[2]]
            if not target:
                return self.answer(404, {"error": "no object"})
            if method == "PUT":
                target[0].update(body or {})
                return self.answer(200, {"updatedAt": b.stamp()})
            if method == "DELETE":
                objects.remove(target[0])
                return self.answer(200, {})
        return self.answer(405, {"error": "method"})

    def admin(self, method, parts, body):
        b = self.backend
        with b.lock:
            if parts[0] == "_seed" and method == "POST":
                objects = b.classes.setdefault(parts[1], [])
                for obj in body or []:
                    obj = dict(obj)
                    obj.setdefault("objectId", uuid.uuid4().hex[:10])
                    obj.setdefault("createdAt", b.stamp())
                    objects.append(obj)
                return self.answer(200, {})
            if parts[0] == "_log":
                return self.answer(200, b.log)
            if parts[0] == "_objects":
                return self.answer(200, b.classes.get(parts[1], []))
            if parts[0] == "_fault" and method == "POST":
                b.faults = dict(body or {})
                return self.answer(200, {})
            if parts[0] == "_reset" and method == "POST":
                b.classes, b.log, b.faults = {}, [], {}
                return self.answer(200, {})
        return self.answer(404, {"error": "no admin route"})

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_PUT(self):
        self.handle_any("PUT")

    def do_DELETE(self):
        self.handle_any("DELETE")


def main():
    args = sys.argv[1:]
    mode = args[0]
    options = dict(zip(args[1::2], args[2::2]))
    cert, key = make_certificate(options["--cert-dir"])
    root = os.path.abspath(options["--root"])
    if mode == "files":
        handler = type("Files", (FileHandler,), {"root": root})
    else:
        handler = type("Rest", (BackendHandler,), {"backend": Backend(root)})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()  # ends when the test closes our stdin
    server.shutdown()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Loopback web servers for the online-service tests.

Makes a test CA and leaf certificates with the openssl command in the given folder (a good one
naming localhost and 127.0.0.1, one for another host, an expired one and one from an unknown CA),
starts one HTTPS server per certificate, one that offers HTTP/2 by ALPN and a plain HTTP one, all
on ephemeral ports of 127.0.0.1, prints one JSON line with the ports and the CA file, and serves
until its standard input closes (the test program holds the other end, so the servers stop with
it whatever way it ends).

Paths (every server):
  /ok                  200 "hello"
  /status/N            status N
  /stall/MS            waits MS ms before answering
  /chunked             a chunked body of three blocks
  /big/N               N bytes of "x"
  /hold/MS             waits MS ms, counting how many run at once
  /soap/NAME           a canned SOAP answer (see SOAP below)
  /record/KEY          200, keeps the body under KEY; /last/KEY answers it
  /flaky/KEY           the first request stalls 2 s and closes unanswered, later ones as /record
  /NAME.svc            the four services: every call is kept under "svc"; the social service
                       answers 500, the others a canned answer for the SOAPAction (ID: the GUID
                       that /guid/TEXT sets)
  /stats               JSON: accepts, max concurrent holds, ALPN protocols seen
  /file/NAME           the bytes made by _file_bytes (downloader tests); 404 for unknown names
  /nolength            a body with no Content-Length, ended by closing
  /drip/COUNT/MS       COUNT body bytes, one every MS milliseconds
  /overlong            Content-Length 10 and 20 bytes sent
  /blob/NAME           the file content/NAME of the server's folder (the tests write it), 404
                       when there is none; every request is kept under "blob" (/last/blob)
  /maps/...            the map web API: the file content/maps/... for the path without its
                       query; the query is kept under "maps"; a query holding "slow" waits 1 s
Any service call whose operation has a file content/svc/OPERATION.xml is answered with it.
"""
import http.server
import shutil
import json
import os
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time

LOCK = threading.Lock()
CONTENT = {"folder": ""}
STATE = {"accepts": 0, "holding": 0, "max_holding": 0, "alpn": [], "records": {}, "flaky": set()}

ENVELOPE = ('<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>{}</s:Body>'
            '</s:Envelope>')
SOAP = {
    "id": ENVELOPE.format('<IDResponse xmlns="M"><IDResult>0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9'
                          '</IDResult></IDResponse>'),
    "split": ENVELOPE.format('<IDResponse xmlns="M"><IDResult>0a1b2c3d&#45;4e5f-6071-8293-a4b5c6d7e8f9'
                             '</IDResult></IDResponse>'),
    "badguid": ENVELOPE.format('<IDResponse xmlns="M"><IDResult>not-a-guid</IDResult></IDResponse>'),
    "doctype": ('<?xml version="1.0"?><!DOCTYPE s:Envelope [<!ENTITY a "aaaaaaaaaa">'
                '<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>'
                + ENVELOPE.format('<IDResponse xmlns="M"><IDResult>&c;</IDResult></IDResponse>')),
    "malformed": '<s:Envelope><s:Body><IDResponse><IDResult>0a1b</IDResponse>',
    "prefix": ('<S:Envelope xmlns:S="http://schemas.xmlsoap.org/soap/envelope/"><S:Body><IDResponse xmlns="M">'
               '<IDResult>0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9</IDResult></IDResponse></S:Body></S:Envelope>'),
}


def _file_bytes(name):
    sizes = {"DownLoadDataEn.zip": 700000, "DownLoadDataFr.zip": 1000, "DownLoadDataJa.zip": 768000}
    if name in sizes:
        seed = sum(name.encode())
        return bytes((i * 31 + seed) & 0xFF for i in range(sizes[name]))
    if name == "DownLoadDataDe.zip":
        return b"y" * 768001
    return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave in separate writes: without this the body waits for the
    # client's delayed acknowledgement of the headers, some 40 ms an answer.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def _answer(self, code, body=b"", content_type="text/plain"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def do_GET(self):
        self._route(b"")

    def do_POST(self):
        self._route(self._body())

    def do_PUT(self):
        self._route(self._body())

    def _service(self, body):
        action = (self.headers.get("SOAPAction") or "").strip('"')
        with LOCK:
            STATE["records"].setdefault("svc", []).append({"path": self.path, "action": action,
                                                          "body": body.decode("utf-8", "replace")})
        operation = action.rsplit("/", 1)[-1]
        canned = self._content("svc/" + operation + ".xml")
        if canned is not None:
            self._answer(200, canned, "text/xml; charset=utf-8")
            return
        if self.path == "/SocialService.svc":
            self._answer(500, b"down")
            return
        result = {"ID": "<IDResult>%s</IDResult>" % STATE.get("guid", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9")}
        answer = ENVELOPE.format('<{0}Response xmlns="x">{1}</{0}Response>'.format(operation, result.get(operation, "")))
        self._answer(200, answer.encode(), "text/xml; charset=utf-8")

    def _content(self, name):
        root = os.path.realpath(os.path.join(CONTENT["folder"], "content"))
        path = os.path.realpath(os.path.join(root, name))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def _keep(self, key, value):
        with LOCK:
            STATE["records"].setdefault(key, []).append(value)

    def _route(self, body):
        if self.path.endswith(".svc"):
            self._service(body)
            return
        if self.path.startswith("/blob/") or self.path.startswith("/maps/"):
            path, _, query = self.path.partition("?")
            head = "blob" if path.startswith("/blob/") else "maps"
            self._keep(head, {"path": path, "query": query})
            if "slow" in query:
                time.sleep(1)
            data = self._content(path[len("/blob/"):] if head == "blob" else path.lstrip("/"))
            if data is None:
                self._answer(404, b"no such content")
            else:
                self._answer(200, data, "application/octet-stream")
            return
        parts = self.path.strip("/").split("/")
        head, arg = parts[0], "/".join(parts[1:])
        alpn = getattr(self.connection, "selected_alpn_protocol", lambda: None)()
        with LOCK:
            STATE["alpn"].append(alpn or "")
        if head == "ok":
            self._answer(200, b"hello")
        elif head == "status":
            self._answer(int(arg), ("status " + arg).encode())
        elif head == "stall":
            time.sleep(int(arg) / 1000.0)
            self._answer(200, b"late")
        elif head == "chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for block in (b"first ", b"second ", b"third"):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(block), block))
                self.wfile.flush()
                time.sleep(0.02)
            self.wfile.write(b"0\r\n\r\n")
        elif head == "drip":
            # /drip/COUNT/MS: COUNT bytes of body, one every MS milliseconds.
            count, gap = (int(x) for x in arg.split("/"))
            self.send_response(200)
            self.send_header("Content-Length", str(count))
            self.end_headers()
            try:
                for _ in range(count):
                    self.wfile.write(b"d")
                    self.wfile.flush()
                    time.sleep(gap / 1000.0)
            except OSError:
                pass  # the client gave up
        elif head == "big":
            self._answer(200, b"x" * int(arg))
        elif head == "hold":
            with LOCK:
                STATE["holding"] += 1
                STATE["max_holding"] = max(STATE["max_holding"], STATE["holding"])
            time.sleep(int(arg) / 1000.0)
            with LOCK:
                STATE["holding"] -= 1
            self._answer(200, b"held")
        elif head == "soap":
            self._answer(200, SOAP.get(arg, "").encode(), "text/xml; charset=utf-8")
        elif head in ("record", "flaky"):
            with LOCK:
                first = head == "flaky" and arg not in STATE["flaky"]
                STATE["flaky"].add(arg)
                STATE["records"].setdefault(arg, []).append(
                    {"body": body.decode("utf-8", "replace"),
                     "headers": [[k, v] for k, v in self.headers.items()]})
            if first:
                time.sleep(2)  # past the tests' receive time-out
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            self._answer(200, b"recorded")
        elif head == "last":
            with LOCK:
                self._answer(200, json.dumps(STATE["records"].get(arg, [])).encode(), "application/json")
        elif head == "stats":
            with LOCK:
                stats = {"accepts": STATE["accepts"], "max_holding": STATE["max_holding"], "alpn": STATE["alpn"]}
            self._answer(200, json.dumps(stats).encode(), "application/json")
        elif head == "guid":
            with LOCK:
                STATE["guid"] = arg
            self._answer(200, b"set")
        elif head == "file":
            data = _file_bytes(arg)
            if data is None:
                self._answer(404, b"no such file")
            else:
                self._answer(200, data, "application/octet-stream")
        elif head == "nolength":
            self.send_response(200)
            self.end_headers()
            self.wfile.write(b"z" * 100)
            self.close_connection = True
        elif head == "overlong":
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.end_headers()
            self.wfile.write(b"0123456789ABCDEFGHIJ")
            self.close_connection = True
        else:
            self._answer(404, b"not found")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, context):
        self.context = context
        super().__init__(("127.0.0.1", 0), Handler)

    def get_request(self):
        sock, address = self.socket.accept()
        with LOCK:
            STATE["accepts"] += 1
        if self.context:
            sock.settimeout(10)
            # The handshake runs in the request's thread, so a refused one stops no other.
            sock = self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def finish_request(self, request, client_address):
        try:
            if self.context:
                request.do_handshake()
            super().finish_request(request, client_address)
        except (ssl.SSLError, OSError):
            pass

    def handle_error(self, request, client_address):
        pass


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(folder):
    def path(name):
        return os.path.join(folder, name)

    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    for ca in ("ca", "otherca"):
        openssl("req", "-x509", *key, "-keyout", path(ca + ".key"), "-out", path(ca + ".pem"), "-days", "2",
                "-subj", "/CN=Brannoc test " + ca, "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    leaves = {"good": ("ca", "DNS:localhost,IP:127.0.0.1", "2"),
              "wronghost": ("ca", "DNS:other.invalid", "2"),
              "expired": ("ca", "DNS:localhost,IP:127.0.0.1", "-1"),
              "unknownca": ("otherca", "DNS:localhost,IP:127.0.0.1", "2")}
    for name, (ca, san, days) in leaves.items():
        ext = path(name + ".ext")
        with open(ext, "w") as f:
            f.write("subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n" % san)
        openssl("req", *key, "-keyout", path(name + ".key"), "-out", path(name + ".csr"), "-subj", "/CN=" + name)
        openssl("x509", "-req", "-in", path(name + ".csr"), "-CA", path(ca + ".pem"), "-CAkey", path(ca + ".key"),
                "-CAcreateserial", "-out", path(name + ".pem"), "-days", days, "-extfile", ext)
    return path


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    CONTENT["folder"] = folder
    path = make_certificates(folder)
    servers = {}

    def start(name, context):
        server = Server(context)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        servers[name] = server.server_address[1]

    for name in ("good", "wronghost", "expired", "unknownca"):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(path(name + ".pem"), path(name + ".key"))
        context.set_alpn_protocols(["http/1.1"])
        start(name, context)
    h2 = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    h2.load_cert_chain(path("good.pem"), path("good.key"))
    h2.set_alpn_protocols(["h2", "http/1.1"])
    start("h2", h2)
    start("plain", None)
    print(json.dumps({"ports": servers, "ca": path("ca.pem")}), flush=True)
    sys.stdin.read()  # returns when the test program ends
    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

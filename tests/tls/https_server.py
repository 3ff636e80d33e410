#!/usr/bin/env python3
"""A local HTTPS server for the tests, on 127.0.0.1 only.

https_server.py --cert C --key K --port-file F [--status N] [--record DIR] [--hang]
                [--trickle] [--count-connections FILE]

Writes its port to F once it listens. Every request is answered with status N
(200 by default) and a short body; with --record the request line, headers and
body of request i go to DIR/i.request. With --hang it completes the TLS
handshake, reads the request and never answers. With --trickle it answers
with status N and a long body, two bytes a second. --count-connections appends a
line to FILE for every accepted connection, before its TLS handshake. It ends
by itself after 120 s.
"""
import argparse, http.server, os, socketserver, ssl, threading, time

parser = argparse.ArgumentParser()
parser.add_argument("--cert", required=True)
parser.add_argument("--key", required=True)
parser.add_argument("--port-file", required=True)
parser.add_argument("--status", type=int, default=200)
parser.add_argument("--record")
parser.add_argument("--hang", action="store_true")
parser.add_argument("--trickle", action="store_true")
parser.add_argument("--count-connections")
args = parser.parse_args()

counter = 0
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            while True:
                size = int(self.rfile.readline().strip() or b"0", 16)
                if size == 0:
                    self.rfile.readline()
                    break
                body += self.rfile.read(size)
                self.rfile.readline()
        global counter
        if args.record:
            with lock:
                counter += 1
                n = counter
            path = os.path.join(args.record, "%03d.request" % n)
            with open(path + ".tmp", "wb") as f:
                f.write(("%s %s\n" % (self.command, self.path)).encode())
                f.write(str(self.headers).encode())
                f.write(body)
            os.rename(path + ".tmp", path)
        if args.hang:
            time.sleep(120)
            return
        if args.trickle:
            head = ("HTTP/1.1 %d OK\r\nContent-Length: 1000\r\n\r\n" % args.status).encode()
            for i in range(0, len(head) + 1000, 2):
                self.wfile.write((head + b"x" * 1000)[i:i + 2])
                self.wfile.flush()
                time.sleep(1)
            return
        reply = b"ok"
        self.send_response(args.status)
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    do_POST = handle_any
    do_GET = handle_any
    do_PUT = handle_any


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(args.cert, args.key)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def get_request(self):
        sock, address = self.socket.accept()
        if args.count_connections:
            with lock, open(args.count_connections, "a") as f:
                f.write("connection\n")
        return sock, address

    def finish_request(self, request, client_address):
        # The handshake runs on the request's own thread.
        try:
            wrapped = context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            request.close()
            return
        try:
            self.RequestHandlerClass(wrapped, client_address, self)
        finally:
            wrapped.close()

    def handle_error(self, request, client_address):
        pass


server = Server(("127.0.0.1", 0), Handler)
with open(args.port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(args.port_file + ".tmp", args.port_file)
threading.Timer(120, lambda: os._exit(0)).start()
server.serve_forever()

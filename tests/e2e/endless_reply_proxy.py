#!/usr/bin/env python3
"""A local HTTPS proxy for one test, on 127.0.0.1 only, that never finishes a reply.

endless_reply_proxy.py --work DIR --ca-out FILE --port-file F --host NAME [--seconds S]

Makes a certificate authority and a server certificate for NAME with the
openssl program in DIR and writes the authority's certificate to FILE (where the
simulated Windows takes trusted roots from). Writes its port to F once it
listens. Every CONNECT is accepted and the tunnel is ended here in TLS with the
certificate for NAME; once the request has arrived, DIR/requests gets a line
and the reply's headers go out, followed by one body byte every 0.5 s for S
seconds (120 by default): fast enough for any low-speed limit, never done.
"""
import argparse, os, socket, ssl, subprocess, threading, time

parser = argparse.ArgumentParser()
parser.add_argument("--work", required=True)
parser.add_argument("--ca-out", required=True)
parser.add_argument("--port-file", required=True)
parser.add_argument("--host", required=True)
parser.add_argument("--seconds", type=float, default=120)
args = parser.parse_args()


def path(name):
    return os.path.join(args.work, name)


def openssl(*arguments):
    subprocess.run(("openssl",) + arguments, check=True, capture_output=True)


os.makedirs(args.work, exist_ok=True)
openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("ca.key"), "-out", path("ca.pem"),
        "-days", "2", "-subj", "/CN=endless reply test root",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", path("server.key"), "-out", path("server.csr"),
        "-subj", "/CN=" + args.host)
with open(path("server.ext"), "w") as f:
    f.write("subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n" % args.host)
openssl("x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
        "-CAcreateserial", "-out", path("server.pem"), "-days", "2", "-extfile", path("server.ext"))
os.makedirs(os.path.dirname(args.ca_out), exist_ok=True)
with open(path("ca.pem")) as source, open(args.ca_out, "w") as target:
    target.write(source.read())

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(path("server.pem"), path("server.key"))
context.set_alpn_protocols(["http/1.1"])
lock = threading.Lock()


def read_head(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = sock.recv(4096)
        if not piece:
            raise OSError("closed")
        data += piece
    return data


def serve(connection):
    try:
        read_head(connection)
        connection.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        tunnel = context.wrap_socket(connection, server_side=True)
        read_head(tunnel)
        with lock, open(path("requests"), "a") as f:
            f.write("request\n")
        tunnel.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n")
        end = time.time() + args.seconds
        while time.time() < end:
            tunnel.sendall(b"x")
            time.sleep(0.5)
    except (OSError, ssl.SSLError):
        pass
    finally:
        connection.close()


server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(16)
with open(args.port_file + ".tmp", "w") as f:
    f.write(str(server.getsockname()[1]))
os.rename(args.port_file + ".tmp", args.port_file)
threading.Timer(args.seconds + 30, lambda: os._exit(0)).start()
while True:
    client, _ = server.accept()
    threading.Thread(target=serve, args=(client,), daemon=True).start()

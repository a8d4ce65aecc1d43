#!/usr/bin/python3
# A pyftpdlib server on 127.0.0.1 for the FTP client's tests and benchmarks.
# Prints "PORT <n>" once it listens; logs every command line it receives to
# --log, one per line.
import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--banner", default="pyftpdlib ready.")
    p.add_argument("--cert")
    p.add_argument("--key")
    # the TLS versions offered: "1.2", "1.3" or both (the default)
    p.add_argument("--tls-versions", default="both", choices=["1.2", "1.3", "both"])
    p.add_argument("--throttle", type=int, default=0)
    p.add_argument("--readonly", action="append", default=[])
    # a command line answered "550" instead of being carried out;
    # "LINE=>REPLY" answers it with REPLY
    p.add_argument("--refuse", action="append", default=[])
    # RETR's preliminary reply names the file and its size, as some servers do
    p.add_argument("--opening150", action="store_true")
    # every file transfer is cut after this many bytes ("426" on control)
    p.add_argument("--cut", type=int, default=-1)
    a = p.parse_args()

    auth = DummyAuthorizer()
    auth.add_anonymous(a.root)
    auth.add_user("u", "p", a.root, perm="elradfmwMT")
    for folder in a.readonly:
        auth.override_perm("u", folder, perm="elr", recursive=True)

    base = FTPHandler
    if a.cert:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler

    log = open(a.log, "a", buffering=1)

    class Handler(base):
        retr_name = None

        def pre_process_command(self, line, cmd, arg):
            log.write(line + "\n")
            self.retr_name = arg if cmd == "RETR" else None
            for entry in a.refuse:
                wanted, _, reply = entry.partition("=>")
                if line == wanted:
                    self.respond(reply or "550 Refused for the test.")
                    return
            return super().pre_process_command(line, cmd, arg)

        def respond(self, resp, *args, **kwargs):
            if a.opening150 and self.retr_name and resp.startswith(("125 ", "150 ")):
                size = os.path.getsize(self.fs.ftp2fs(self.retr_name))
                resp = "150 Opening BINARY mode data connection for %s (%d bytes)." % (
                    self.retr_name, size)
            return super().respond(resp, *args, **kwargs)

    Handler.authorizer = auth
    Handler.banner = a.banner
    Handler.permit_foreign_addresses = False
    Handler.passive_ports = None
    tls_dtp = None
    if a.cert:
        from pyftpdlib.handlers import TLS_DTPHandler
        tls_dtp = TLS_DTPHandler
        Handler.certfile = a.cert
        Handler.keyfile = a.key
        Handler.tls_data_required = True
        from OpenSSL import SSL
        context = SSL.Context(SSL.TLS_METHOD)
        context.use_certificate_chain_file(a.cert)
        context.use_privatekey_file(a.key)
        context.set_options(Handler.ssl_options)
        context.set_min_proto_version(
            SSL.TLS1_3_VERSION if a.tls_versions == "1.3" else SSL.TLS1_2_VERSION)
        context.set_max_proto_version(
            SSL.TLS1_2_VERSION if a.tls_versions == "1.2" else SSL.TLS1_3_VERSION)
        Handler.ssl_context = context
    if a.throttle:
        class Throttled(ThrottledDTPHandler):
            read_limit = a.throttle
            write_limit = a.throttle
        Handler.dtp_handler = Throttled
        if a.cert:
            # keep TLS on the data side as well
            class ThrottledTls(tls_dtp, ThrottledDTPHandler):
                read_limit = a.throttle
                write_limit = a.throttle
            Handler.dtp_handler = ThrottledTls

    if a.cut >= 0:
        class Cut(Handler.dtp_handler):
            # A file's data stops after a.cut bytes and the connection
            # closes, as when the link drops mid-transfer.
            def use_sendfile(self):
                return False

            def send(self, data):
                if self.file_obj is None:
                    return super().send(data)
                room = a.cut - self.tot_bytes_sent
                if room <= 0:
                    self._resp = ("426 Connection closed; transfer aborted.", logging.debug)
                    self.close()
                    return 0
                return super().send(data[:room])
        Handler.dtp_handler = Cut

    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.address[1], flush=True)
    # Nothing more goes to the parent's pipes: a pipe nobody reads would
    # stall the server once it is full.
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, 1)
    os.dup2(devnull, 2)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    logging.disable(logging.CRITICAL)
    sys.exit(main())

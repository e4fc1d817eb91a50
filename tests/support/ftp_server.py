"""A loopback FTP server for the tests: prints its port, then serves until killed.

Users (password "pw"): "u" may do everything, "ro" may only list and read, "noread" may do
everything but read a file, "die" ends the server in the middle of its first upload, "cut"
breaks off every upload in the middle and goes on serving, "norename" may do everything but
rename, "nodelete" everything but delete, "noreplace" renames only onto a name that is free;
"u@ftp.example.invalid" is "u" logging on through a proxy, in the folder "proxied".
Flags: "--no-mlsd", "--no-list" take those commands away; "--read-limit=N" lets the data
connections take at most N bytes a second, "--write-limit=N" send at most N bytes a second (a slow
download); "--dribble=S" sends the reply that ends an upload one
byte every S seconds; "--retr-log=PATH" appends the name of every file asked for by RETR to
PATH, one a line.
"""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class DyingDTP(ThrottledDTPHandler):
    def handle_read(self):
        super().handle_read()
        if self.cmd_channel.username == "die":
            os._exit(3)
        if self.cmd_channel.username == "cut":
            self.close()

    handle_read_event = handle_read


def refuse_replacing(self, path):
    if self.username == "noreplace" and self._rnfr and self.fs.lexists(path):
        self._rnfr = None
        self.respond("550 File exists.")
        return None
    return FTPHandler.ftp_RNTO(self, path)


DRIBBLE = 0.0
RETR_LOG = None


def logged_retr(self, file):
    if RETR_LOG:
        with open(RETR_LOG, "a") as log:
            log.write(os.path.basename(file) + "\n")
    return FTPHandler.ftp_RETR(self, file)


def dribbled(self, resp, logfun=None):
    if DRIBBLE and resp.startswith("226"):
        self._last_response = resp
        for i, char in enumerate("226 ok.\r\n"):
            self.ioloop.call_later(DRIBBLE * (i + 1), self.push, char)
        return None
    return FTPHandler.respond(self, resp) if logfun is None else FTPHandler.respond(self, resp, logfun)


def main():
    global DRIBBLE, RETR_LOG
    root = sys.argv[1]
    flags = sys.argv[2:]
    authorizer = DummyAuthorizer()
    authorizer.add_user("u", "pw", root, perm="elradfmwMT")
    authorizer.add_user("ro", "pw", root, perm="elr")
    authorizer.add_user("die", "pw", root, perm="elradfmwMT")
    authorizer.add_user("noread", "pw", root, perm="eladfmwMT")
    authorizer.add_user("cut", "pw", root, perm="elradfmwMT")
    authorizer.add_user("norename", "pw", root, perm="elradmwMT")
    authorizer.add_user("nodelete", "pw", root, perm="elrafmwMT")
    authorizer.add_user("noreplace", "pw", root, perm="elradfmwMT")
    # How a proxy passes a log-on on to its server.
    os.makedirs(os.path.join(root, "proxied"), exist_ok=True)
    authorizer.add_user("u@ftp.example.invalid", "pw", os.path.join(root, "proxied"), perm="elradfmwMT")
    handler = type("Handler", (FTPHandler,),
                   {"ftp_RNTO": refuse_replacing, "respond": dribbled, "ftp_RETR": logged_retr})
    handler.authorizer = authorizer
    handler.dtp_handler = DyingDTP
    for flag in flags:
        if flag.startswith("--read-limit="):
            DyingDTP.read_limit = int(flag.split("=", 1)[1])
        if flag.startswith("--write-limit="):
            DyingDTP.write_limit = int(flag.split("=", 1)[1])
            handler.use_sendfile = False  # sendfile would pass the limit by
        if flag.startswith("--retr-log="):
            RETR_LOG = flag.split("=", 1)[1]
        if flag.startswith("--dribble="):
            DRIBBLE = float(flag.split("=", 1)[1])
    handler.proto_cmds = dict(FTPHandler.proto_cmds)
    for command in ("MLSD", "LIST"):
        if "--no-" + command.lower() in flags:
            del handler.proto_cmds[command]
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

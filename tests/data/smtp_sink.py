"""An SMTP server on 127.0.0.1 that stores every message it accepts.

Usage: smtp_sink.py PORT FOLDER [OPTION...]
Each message becomes FOLDER/N.eml (the bytes as received, after the end mark is taken away
and dots are unstuffed) and FOLDER/N.env (the envelope sender and recipients, one a line).
Prints "ready" once it listens. Options: "--read-limit=N" reads at most N bytes a second;
"--refuse=CODE TEXT" answers the message with that reply instead of taking it (552 for a full
mailbox); "--hang-up" closes the connection in the middle of the message.
"""
import asyncio
import os
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP


class Sink:
    def __init__(self, folder, refusal):
        self.folder = folder
        self.refusal = refusal
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        if self.refusal:
            return self.refusal
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".env", "w") as env:
            env.write("\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n")
        with open(base + ".tmp", "wb") as msg:
            msg.write(envelope.original_content)
        os.rename(base + ".tmp", base + ".eml")
        return "250 Message accepted"


class LimitedSMTP(SMTP):
    """Takes what arrives no faster than the limit, or hangs up once the message began."""

    read_limit = 0
    hang_up = False

    async def smtp_DATA(self, arg):
        if not self.hang_up:
            return await super().smtp_DATA(arg)
        await self.push("354 End data with <CR><LF>.<CR><LF>")
        await asyncio.sleep(0.2)
        self.transport.abort()

    def connection_made(self, transport):
        super().connection_made(transport)
        self._held_until = 0.0
        if self.read_limit:
            # The stream reader resumes reading whenever its buffer drains; the limit holds it.
            self._resume_reading = transport.resume_reading
            transport.resume_reading = self._resume

    def data_received(self, data):
        super().data_received(data)
        if self.read_limit and self.transport is not None:
            pause = len(data) / self.read_limit
            self._held_until = time.monotonic() + pause
            self.transport.pause_reading()
            asyncio.get_event_loop().call_later(pause, self._resume)

    def _resume(self):
        if time.monotonic() < self._held_until or self.transport is None or self.transport.is_closing():
            return
        self._resume_reading()


class LimitedController(Controller):
    def factory(self):
        return LimitedSMTP(self.handler, **self.SMTP_kwargs)


def main():
    port, folder = int(sys.argv[1]), sys.argv[2]
    refusal = None
    for option in sys.argv[3:]:
        if option.startswith("--read-limit="):
            LimitedSMTP.read_limit = int(option.split("=", 1)[1])
        elif option.startswith("--refuse="):
            refusal = option.split("=", 1)[1]
        elif option == "--hang-up":
            LimitedSMTP.hang_up = True
    controller = LimitedController(Sink(folder, refusal), hostname="127.0.0.1", port=port,
                                   data_size_limit=None)
    controller.start()
    print("ready", flush=True)
    try:
        sys.stdin.read()
    finally:
        controller.stop()


main()

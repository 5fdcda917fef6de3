"""An SMTP server on 127.0.0.1 for the mail tests, on Debian's aiosmtpd.

Prints "PORT <n>" once it listens on a free port. Every accepted message is written to --dir as
NNN.json: envelope, whether the session was encrypted and authenticated, the decoded headers and
parts, and the parser's list of defects. Every AUTH attempt is appended to --dir/auth.log.
"""
import argparse
import asyncio
import email
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--tls", choices=["none", "starttls", "implicit"], default="none")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user", help="require AUTH with this user name")
    p.add_argument("--password", default="")
    p.add_argument("--refuse", action="append", default=[], help="refuse this recipient with 550")
    return p.parse_args()


class Handler:
    def __init__(self, args):
        self.args = args
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in (a.lower() for a in self.args.refuse):
            return "550 5.1.1 No such mailbox here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        raw = envelope.original_content or envelope.content
        message = email.message_from_bytes(raw, policy=email.policy.default)
        defects = [repr(d) for d in message.defects]
        parts = {}
        for part in message.walk():
            defects += [repr(d) for d in part.defects]
            if part.get_content_maintype() == "text":
                parts[part.get_content_type()] = part.get_content()
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": session.ssl is not None or self.args.tls == "implicit",
            "authenticated": bool(session.authenticated),
            "headers": {k: str(v) for k, v in message.items()},
            "raw_headers": raw.split(b"\r\n\r\n", 1)[0].decode("ascii", "replace"),
            "text": parts.get("text/plain", ""),
            "html": parts.get("text/html", ""),
            "defects": defects,
            "raw_lines_ok": all(len(line) <= 998 for line in raw.split(b"\r\n")),
        }
        path = os.path.join(self.args.dir, "%03d.json" % self.count)
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            json.dump(record, f)
        os.replace(path + ".tmp", path)
        return "250 Message accepted"


def main():
    args = parse_args()
    context = None
    if args.tls != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        with open(os.path.join(args.dir, "auth.log"), "a") as f:
            f.write("%s %s\n" % ("ok" if ok else "refused", auth_data.login.decode()))
        return AuthResult(success=ok, handled=False)

    handler = Handler(args)

    def factory():
        return SMTP(handler,
                    hostname="mail.test",
                    tls_context=context if args.tls == "starttls" else None,
                    require_starttls=False,
                    authenticator=authenticator if args.user else None,
                    auth_required=bool(args.user),
                    auth_require_tls=False)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        factory, host="127.0.0.1", port=0, ssl=context if args.tls == "implicit" else None))
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())

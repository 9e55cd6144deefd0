"""A scripted IMAP server on 127.0.0.1 for what Dovecot cannot show here: SASL XOAUTH2 and
OAUTHBEARER with a bearer token, and UTF8=ACCEPT. It answers only the commands the upload sends,
and keeps what it saw: the SASL messages decoded, the folder names as bytes, the messages."""
import base64
import re
import socket
import threading

from imap_servers import LOOPBACK


class ScriptedServer:
    def __init__(self, token, mechanisms=("XOAUTH2", "OAUTHBEARER"), utf8=True, user="alice", literal_plus=True):
        self.token = token
        self.literal_plus = literal_plus
        self.waited_literals = 0
        self.mechanisms = mechanisms
        self.utf8 = utf8
        self.user = user
        self.sasl = []  # (mechanism, decoded client message)
        self.created = []  # folder names as sent
        self.appended = []  # (folder, flags, bytes)
        self.enabled = False
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind((LOOPBACK, 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        try:
            self.listener.shutdown(socket.SHUT_RDWR)  # wakes the accept
        except OSError:
            pass
        self.listener.close()
        self.thread.join(timeout=5)

    def capabilities(self):
        words = ["IMAP4rev1", "UIDPLUS", "ENABLE"] + (["LITERAL+"] if self.literal_plus else []) + [f"AUTH={m}" for m in self.mechanisms]
        return " ".join(words + (["UTF8=ACCEPT"] if self.utf8 else []))

    def _serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with connection:
                try:
                    Session(self, connection.makefile("rwb", buffering=0)).run()
                except (OSError, ValueError):
                    pass

    def token_in(self, mechanism, message):
        if mechanism == "XOAUTH2":
            return message == f"user={self.user}\x01auth=Bearer {self.token}\x01\x01"
        fields = message.split("\x01")
        return fields[0] == f"n,a={self.user}," and f"auth=Bearer {self.token}" in fields


class Session:
    def __init__(self, server, stream):
        self.server = server
        self.stream = stream
        self.folders = set()

    def send(self, text):
        self.stream.write(text.encode() + b"\r\n")

    def line(self):
        data = self.stream.readline()
        if not data:
            raise ValueError("closed")
        return data.rstrip(b"\r\n")

    def run(self):
        self.send(f"* OK [CAPABILITY {self.server.capabilities()}] scripted server ready")
        while True:
            line = self.line()
            tag, _, rest = line.partition(b" ")
            command, _, arguments = rest.partition(b" ")
            handler = getattr(self, "do_" + command.decode().upper(), None)
            if handler is None and command.upper() == b"UID":
                handler = self.do_SEARCH
            if handler is None:
                self.send(f"{tag.decode()} BAD unknown command")
            elif handler(tag.decode(), arguments) == "bye":
                return

    def do_CAPABILITY(self, tag, _):
        self.send(f"* CAPABILITY {self.server.capabilities()}")
        self.send(f"{tag} OK done")

    def do_AUTHENTICATE(self, tag, arguments):
        mechanism, _, initial = arguments.decode().partition(" ")
        mechanism = mechanism.upper()
        if mechanism not in self.server.mechanisms:
            self.send(f"{tag} NO unsupported mechanism")
            return None
        if not initial:
            self.send("+ ")
            initial = self.line().decode()
        message = base64.b64decode(initial).decode()
        self.server.sasl.append((mechanism, message))
        if self.server.token_in(mechanism, message):
            self.send(f"{tag} OK [CAPABILITY {self.server.capabilities()}] logged in")
            return None
        failure = base64.b64encode(b'{"status":"401","schemes":"bearer"}').decode()
        self.send(f"+ {failure}")
        self.line()
        self.send(f"{tag} NO [AUTHENTICATIONFAILED] invalid token")
        return None

    def do_LOGIN(self, tag, _):
        self.server.sasl.append(("LOGIN", ""))
        self.send(f"{tag} NO [AUTHENTICATIONFAILED] no passwords here")

    def do_ENABLE(self, tag, arguments):
        if self.server.utf8 and b"UTF8=ACCEPT" in arguments.upper():
            self.server.enabled = True
            self.send("* ENABLED UTF8=ACCEPT")
        self.send(f"{tag} OK enabled")

    @staticmethod
    def name(arguments):
        match = re.match(rb'"((?:[^"\\]|\\.)*)"', arguments)
        return re.sub(rb"\\(.)", rb"\1", match.group(1)) if match else arguments.split(b" ")[0]

    def do_LIST(self, tag, arguments):
        pattern = self.name(arguments[3:])
        if pattern == b"":
            self.send('* LIST (\\Noselect) "/" ""')
        elif pattern in self.folders:
            self.stream.write(b'* LIST () "/" "' + pattern + b'"\r\n')
        self.send(f"{tag} OK listed")

    def do_CREATE(self, tag, arguments):
        self.folders.add(self.name(arguments))
        self.server.created.append(self.name(arguments))
        self.send(f"{tag} OK created")

    def do_SELECT(self, tag, _):
        self.send("* 0 EXISTS")
        self.send("* OK [UIDVALIDITY 42] ok")
        self.send("* OK [PERMANENTFLAGS (\\Seen \\*)] ok")
        self.send(f"{tag} OK [READ-WRITE] selected")

    def do_APPEND(self, tag, arguments):
        size = int(re.search(rb"\{(\d+)\+?\}$", arguments).group(1))
        if not arguments.endswith(b"+}"):
            self.server.waited_literals += 1
            self.send("+ go on")
        elif not self.server.literal_plus:
            raise ValueError("a literal that does not wait, where LITERAL+ was not announced")
        data = self.stream.read(size)
        self.line()
        flags = re.search(rb"\(([^)]*)\)", arguments)
        self.server.appended.append((self.name(arguments), flags.group(1) if flags else b"", data))
        self.send(f"{tag} OK [APPENDUID 42 {len(self.server.appended)}] appended")

    def do_SEARCH(self, tag, _):
        self.send("* SEARCH")
        self.send(f"{tag} OK searched")

    def do_LOGOUT(self, tag, _):
        self.send("* BYE bye")
        self.send(f"{tag} OK bye")
        return "bye"

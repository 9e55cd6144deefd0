"""Servers for the IMAP tests, all on 127.0.0.1 at a free port and stopped by the test that
started them: Dovecot in a temporary folder (its own configuration, certificates made here with
openssl, users in a password file, a quota), and a proxy that can cut a connection."""
import os
import pwd
import shutil
import socket
import subprocess
import tempfile
import threading
import time

LOOPBACK = "127.0.0.1"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind((LOOPBACK, 0))
        return probe.getsockname()[1]


def wait_for_port(port, seconds=15.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with socket.create_connection((LOOPBACK, port), timeout=1.0):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on {LOOPBACK}:{port}")


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_authority(folder):
    """A certificate authority of the test's own: ca.pem and ca.key in folder."""
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Vantrel test authority",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign",
            cwd=folder)
    return os.path.join(folder, "ca.pem")


def make_server_certificate(folder, name, alt_name):
    """A server certificate NAME.pem / NAME.key signed by the authority in folder."""
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
            f"{name}.key", "-out", f"{name}.csr", "-subj", "/CN=Vantrel test server", cwd=folder)
    with open(os.path.join(folder, f"{name}.ext"), "w") as ext:
        ext.write(f"subjectAltName={alt_name}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-days", "2", "-extfile", f"{name}.ext", "-out", f"{name}.pem", cwd=folder)
    return os.path.join(folder, f"{name}.pem"), os.path.join(folder, f"{name}.key")


CONFIG = """\
base_dir = {base}/run
state_dir = {base}/state
log_path = {base}/dovecot.log
protocols = imap
listen = {host}
ssl = yes
ssl_cert = <{cert}
ssl_key = <{key}
ssl_min_protocol = TLSv1.2
disable_plaintext_auth = yes
{users}
mail_location = maildir:~/Maildir
mail_plugins = quota
namespace inbox {{
  inbox = yes
  separator = /
}}
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {base}/passwd
}}
userdb {{
  driver = passwd-file
  args = username_format=%u {base}/passwd
  default_fields = uid={uid} gid={gid} home={base}/home/%u
}}
plugin {{
  quota = maildir:User quota
  quota_rule = *:storage=1G
}}
service imap-login {{
  inet_listener imap {{
    address = {host}
    port = {port}
  }}
  inet_listener imaps {{
    address = {host}
    port = {tls_port}
    ssl = yes
  }}
{chroot}
}}
service anvil {{
{chroot}
}}
"""


class Dovecot:
    """Dovecot on 127.0.0.1 in a temporary folder of its own, removed when it stops, with users
    {name: (password, quota_kib or None)} and a certificate for alt_name."""

    def __init__(self, users, alt_name=f"IP:{LOOPBACK}"):
        self.folder = tempfile.mkdtemp(prefix="vantrel-dovecot-")
        self.users = users
        self.alt_name = alt_name
        self.port = None
        self.tls_port = None
        self.ca_file = None
        self.process = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def _identity(self):
        if os.getuid() != 0:
            me = pwd.getpwuid(os.getuid())
            chroot = "  chroot ="
            names = (f"default_internal_user = {me.pw_name}\ndefault_internal_group = {me.pw_name}\n"
                     f"default_login_user = {me.pw_name}")
            return me.pw_uid, me.pw_gid, names, chroot
        # Dovecot refuses mail processes as root: the mail belongs to nobody.
        nobody = pwd.getpwnam("nobody")
        return nobody.pw_uid, nobody.pw_gid, "", ""

    def start(self):
        os.makedirs(self.folder, exist_ok=True)
        if os.getuid() == 0:
            # Dovecot's own users read the configuration and the password file.
            os.chmod(self.folder, 0o755)
        self.ca_file = make_authority(self.folder)
        cert, key = make_server_certificate(self.folder, "server", self.alt_name)
        uid, gid, names, chroot = self._identity()
        home = os.path.join(self.folder, "home")
        os.makedirs(home, exist_ok=True)
        os.chown(home, uid, gid)
        with open(os.path.join(self.folder, "passwd"), "w") as passwd:
            for name, (password, quota_kib) in self.users.items():
                extra = f"userdb_quota_rule=*:storage={quota_kib}K" if quota_kib else ""
                passwd.write(f"{name}:{password}::::::{extra}\n")
        os.chmod(os.path.join(self.folder, "passwd"), 0o644)
        self.port, self.tls_port = free_port(), free_port()
        config = os.path.join(self.folder, "dovecot.conf")
        with open(config, "w") as out:
            out.write(CONFIG.format(base=self.folder, host=LOOPBACK, cert=cert, key=key, users=names, uid=uid,
                                    gid=gid, port=self.port, tls_port=self.tls_port, chroot=chroot))
        self.config = config
        self.process = subprocess.Popen(["dovecot", "-F", "-c", config], stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(self.folder, "dovecot.stderr"), "w"))
        try:
            wait_for_port(self.port)
            wait_for_port(self.tls_port)
        except RuntimeError:
            self.stop()
            raise

    def log(self):
        text = ""
        for name in ("dovecot.log", "dovecot.stderr"):
            path = os.path.join(self.folder, name)
            if os.path.exists(path):
                with open(path, errors="replace") as log:
                    text += log.read()
        return text

    def stop(self):
        if self.process is None:
            shutil.rmtree(self.folder, ignore_errors=True)
            return
        self.process.terminate()
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process = None
        shutil.rmtree(self.folder, ignore_errors=True)


class CuttingProxy:
    """Forwards 127.0.0.1:port to the server's port. The first `cuts` connections are closed
    both ways as soon as the client has sent `trigger` (bytes) `after` times; later ones pass."""

    def __init__(self, target_port, trigger=b"APPEND", after=1, cuts=1):
        self.target_port = target_port
        self.trigger = trigger
        self.after = after
        self.cuts_left = cuts
        self.cut_count = 0
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((LOOPBACK, 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.running = True
        self.pumps = []
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        self.running = False
        try:
            self.listener.shutdown(socket.SHUT_RDWR)  # wakes the accept
        except OSError:
            pass
        self.listener.close()
        self.thread.join(timeout=5)
        for pump in self.pumps:
            pump.join(timeout=5)

    def _accept(self):
        while self.running:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection((LOOPBACK, self.target_port))
            cut = self.cuts_left > 0
            if cut:
                self.cuts_left -= 1
            silenced = threading.Event()
            for args in ((client, server, cut, silenced), (server, client, False, silenced)):
                pump = threading.Thread(target=self._pump, args=args, daemon=True)
                pump.start()
                self.pumps.append(pump)

    def _pump(self, source, sink, cut, silenced):
        seen = 0
        window = b""
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                if cut:
                    window += data
                    seen = window.count(self.trigger)
                    if seen >= self.after:
                        # The command's bytes reach the server; its answer never reaches the client.
                        silenced.set()
                        sink.sendall(data)
                        time.sleep(0.3)
                        self.cut_count += 1
                        break
                    window = window[-len(self.trigger) * 2:] if seen == 0 else window
                if silenced.is_set():
                    break
                sink.sendall(data)
        except OSError:
            pass
        for end in (source, sink):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            end.close()

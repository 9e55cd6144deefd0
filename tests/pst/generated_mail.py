"""Messages made in code for the PST readers' comparison: every shape the writer must carry."""

import email.policy
from email.message import EmailMessage
from email.mime.application import MIMEApplication
from email.mime.image import MIMEImage
from email.mime.message import MIMEMessage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.utils import formataddr

PNG = bytes.fromhex("89504e470d0a1a0a0000000d49484452000000010000000108020000009077"
                    "53de0000000c4944415408d763f8cfc000000301010018dd8db00000000049454e44ae426082")


def _base(number, subject, sender=("Alice Example", "alice@example.com")):
    message = EmailMessage(policy=email.policy.SMTP)
    message["From"] = formataddr(sender)
    message["To"] = "Bob <bob@example.org>"
    message["Subject"] = subject
    message["Date"] = "Thu, 15 May 2003 08:01:%02d +0200" % (number % 60)
    message["Message-ID"] = "<gen%d@example.com>" % number
    return message


def plain(number):
    message = _base(number, "Plain %d" % number)
    message.set_content("Just text, line one.\nLine two.\n")
    return bytes(message)


def accented(number):
    message = _base(number, "Accént ünd Grüße 💼 %d" % number, ("Zoë Ünïcode", "zoe@example.com"))
    message.replace_header("To", 'Bob <bob@example.org>, "Smith, Carol" <carol@example.net>')
    message["Cc"] = "dave@example.com, =?utf-8?q?=C3=89mile?= <emile@example.fr>"
    message["Bcc"] = "hidden@example.com"
    message["Received"] = "from a by b; Thu, 15 May 2003 09:00:00 +0200"
    message.set_content("Héllo wörld — ça va? 🎯\nZweite Zeile.\n", charset="utf-8", cte="quoted-printable")
    return bytes(message)


def base64_text(number):
    message = _base(number, "AW:Base64 %d" % number)
    message.set_content("Ελληνικά και русский текст\n" * 20, charset="utf-8", cte="base64")
    return bytes(message)


def html_alternative(number):
    message = _base(number, "Re: Html %d" % number)
    message.set_content("Plain side\n")
    message.add_alternative("<html><body><p>Caf\xe9 <b>bold</b></p></body></html>\n", subtype="html",
                            charset="iso-8859-1")
    return bytes(message)


def html_only(number):
    message = _base(number, "Html only %d" % number)
    message.set_content("<html><body><h1>Title</h1><p>Only html here.</p></body></html>\n", subtype="html")
    return bytes(message)


def attachments(number):
    message = _base(number, "Attachments %d" % number)
    message.set_content("See the files.\n")
    message.add_attachment(bytes(range(256)) * 50, maintype="application", subtype="octet-stream",
                           filename="data.bin")
    message.add_attachment("a text file\n", filename="notes.txt")
    message.add_attachment(bytes(range(256)) * 12000, maintype="application", subtype="pdf",
                           filename="große Datei.pdf")
    return bytes(message)


def inline_picture(number):
    outer = MIMEMultipart("related")
    for name, value in _base(number, "Inline %d" % number).items():
        outer[name] = value
    outer.attach(MIMEText('<html><body><img src="cid:pic1@example.com"></body></html>\n', "html"))
    picture = MIMEImage(PNG, "png")
    picture["Content-ID"] = "<pic1@example.com>"
    picture.add_header("Content-Disposition", "inline", filename="dot.png")
    outer.attach(picture)
    return outer.as_bytes()


def attached_message(number):
    outer = MIMEMultipart("mixed")
    for name, value in _base(number, "Forward %d" % number).items():
        outer[name] = value
    outer.attach(MIMEText("Forwarded below.\n"))
    outer.attach(MIMEMessage(email.message_from_bytes(plain(number + 100000))))
    outer.attach(MIMEApplication(b"\x00\x01\x02", Name="tiny.dat"))
    return outer.as_bytes()


def long_body(number):
    message = _base(number, "Note: Long %d" % number)
    message.set_content("".join("Line %05d of a long body.\n" % i for i in range(6000)))
    return bytes(message)


def large_attachment(number):
    """About 9 MB of attachment: four of them take the file past the header's free map."""
    message = _base(number, "Large %d" % number)
    message.set_content("A large file.\n")
    message.add_attachment(number.to_bytes(4, "little") + bytes(range(256)) * 35000, maintype="application",
                           subtype="octet-stream", filename="large.bin")
    return bytes(message)


SHAPES = [plain, accented, base64_text, html_alternative, html_only, attachments, inline_picture,
          attached_message, long_body]

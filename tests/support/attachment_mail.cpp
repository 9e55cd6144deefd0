/*
 * Builds a multipart mail around known payloads, so that a test can compare what a reader extracts
 * with the bytes that went in. ThreeAttachments makes the payloads, passes each through one of the
 * three encoders and joins the results with hand-written headers. The encoders keep no state and
 * end their output with CRLF, which the boundaries that follow rely on.
 */
#include "support/attachment_mail.h"

#include <cstdio>

namespace vantrel::testing {
namespace {

    // Every byte value, twice, so that no decoding can drop or change one unnoticed.
    std::string AllBytes(size_t count, unsigned step)
    {
        // An odd step repeats no value within 256 bytes: 200 bytes at step 3 run 7, 10, 13 and on,
        // all different.
        std::string bytes;
        for (size_t i = 0; i < count; ++i) {
            bytes.push_back(static_cast<char>((i * step + 7) & 0xFF));
        }
        return bytes;
    }

} // namespace

std::string Base64Lines(const std::string& bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        size_t have = std::min<size_t>(3, bytes.size() - i);
        group |= have > 1 ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0;
        group |= have > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        for (size_t d = 0; d < 4; ++d) {
            // `have` bytes need `have` + 1 digits: the last group of 700 bytes holds one byte and
            // becomes two digits and "==".
            out.push_back(d <= have ? kDigits[(group >> (18 - 6 * d)) & 63] : '=');
        }
        // True after each 19th group, which makes lines of 57 bytes or 76 digits.
        if (i % 57 == 54) {
            out += "\r\n";
        }
    }
    return out + "\r\n";
}

std::string QuotedPrintableLines(const std::string& bytes)
{
    std::string out;
    size_t line = 0;
    for (unsigned char c : bytes) {
        char piece[4] = { static_cast<char>(c), 0, 0, 0 };
        // Spaces, tabs and line ends are escaped too, so no line can end in bare white space.
        if (c < 33 || c > 126 || c == '=') {
            std::snprintf(piece, sizeof piece, "=%02X", c);
        }
        // Breaks before a piece, never inside an escape; with the trailing "=" a line has at most
        // 73 characters.
        if (line + std::string(piece).size() > 72) {
            out += "=\r\n";
            line = 0;
        }
        out += piece;
        line += std::string(piece).size();
    }
    return out + "\r\n";
}

std::string UuencodedBlock(const std::string& name, const std::string& bytes)
{
    auto digit = [](unsigned value) { return static_cast<char>(value == 0 ? '`' : 32 + value); };
    std::string out = "begin 644 " + name + "\r\n";
    for (size_t i = 0; i < bytes.size(); i += 45) {
        size_t count = std::min<size_t>(45, bytes.size() - i);
        out.push_back(digit(static_cast<unsigned>(count)));
        for (size_t j = 0; j < count; j += 3) {
            // Missing bytes stay zero, and the count at the line's start tells the reader to drop
            // them: 200 bytes end in a line of 20, sent as 21.
            unsigned char b[3] = { 0, 0, 0 };
            for (size_t k = 0; k < 3 && j + k < count; ++k) {
                b[k] = static_cast<unsigned char>(bytes[i + j + k]);
            }
            uint32_t group = b[0] << 16 | b[1] << 8 | b[2];
            for (int d = 3; d >= 0; --d) {
                out.push_back(digit((group >> (6 * d)) & 63));
            }
        }
        out += "\r\n";
    }
    return out + "`\r\nend\r\n";
}

AttachmentMail ThreeAttachments(const std::string& subject)
{
    AttachmentMail mail;
    std::string pdf = AllBytes(700, 1);
    std::string text = "Caf\xE9 = 100% \t done; a line long enough to need a soft break in quoted-printable form.";
    std::string notes = AllBytes(200, 3);
    // The uuencoded file is listed last although it comes first in the text.
    mail.attachments = { { "r\xC3\xA9sum\xC3\xA9.pdf", pdf }, { "readme.txt", text }, { "notes.dat", notes } };
    mail.text = "Date: Wed, 14 May 2003 12:30:00 +0000\r\nSubject: " + subject
        + "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
          "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nSee the files.\r\n\r\n"
        + UuencodedBlock("notes.dat", notes)
        + "\r\n--b1\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment;\r\n"
          " filename*0*=UTF-8''r%C3%A9s; filename*1*=um%C3%A9.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        + Base64Lines(pdf)
        + "--b1\r\nContent-Type: text/plain; charset=iso-8859-1; name=\"readme.txt\"\r\n"
          "Content-Disposition: attachment; filename=\"readme.txt\"\r\nContent-Transfer-Encoding: "
          "quoted-printable\r\n\r\n"
        + QuotedPrintableLines(text) + "--b1--\r\n";
    return mail;
}

} // namespace vantrel::testing

// Draws the window's pictures into the folder named by its one argument: the closed and
// the open envelope (32 x 32, with alpha), the 114 x 47 logo (JPEG) and the program's icon,
// the closed envelope as vantrel-N.png in each size that the desktops and Windows ask for.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <string>

namespace {

const QColor kInk(0x2c, 0x46, 0x6e);
const QColor kPaper(0xfb, 0xf3, 0xdc);
const QColor kPaperShade(0xe8, 0xd9, 0xb0);
const QColor kSeal(0xc0, 0x39, 0x2b);

QImage Canvas(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage holds uninitialized pixels, so the transparent ground has to be filled in.
    image.fill(Qt::transparent);
    return image;
}

// Painters work in a 32-unit square, whatever the picture's size.
void Prepare(QPainter& painter, int size)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // At size 128 the factor is 4, so the 1.4 pen comes out 5.6 pixels wide; at size 16 it is 0.7.
    painter.scale(size / 32.0, size / 32.0);
    painter.setPen(QPen(kInk, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// Paints back to front: body, side folds, flap, seal. It relies on the pen set by Prepare and
// leaves the painter without one.
void DrawClosedEnvelope(QPainter& painter)
{
    QLinearGradient paper(0, 7, 0, 26);
    paper.setColorAt(0, kPaper);
    paper.setColorAt(1, kPaperShade);
    painter.setBrush(paper);
    painter.drawRoundedRect(QRectF(2.5, 7.5, 27, 18), 1.5, 1.5);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(3, 25), QPointF(12.5, 16.5));
    painter.drawLine(QPointF(29, 25), QPointF(19.5, 16.5));
    painter.setBrush(kPaper);
    // The path stays open: the fill closes it along the top by itself, but the pen draws just the
    // two slopes.
    QPainterPath flap;
    flap.moveTo(2.8, 8.2);
    flap.lineTo(16, 18);
    flap.lineTo(29.2, 8.2);
    painter.drawPath(flap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kSeal);
    // A circle from y 14.9 to 20.1, which hides the flap's tip at (16, 18).
    painter.drawEllipse(QPointF(16, 17.5), 2.6, 2.6);
}

// The order makes the sheet stand in the envelope: back flap, sheet and writing first, then the
// pocket over the sheet's lower corners.
void DrawOpenEnvelope(QPainter& painter)
{
    painter.setBrush(kPaperShade);
    QPolygonF backFlap({ QPointF(2.5, 13.5), QPointF(16, 2.5), QPointF(29.5, 13.5) });
    painter.drawPolygon(backFlap);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(7.5, 6.5, 17, 15));
    painter.setPen(QPen(QColor(0x7f, 0x93, 0xb2), 1.2));
    // Four lines, at y 10, 12.5, 15 and 17.5.
    for (double y = 10; y < 18; y += 2.5) {
        painter.drawLine(QPointF(10, y), QPointF(22, y));
    }
    // Back to the outline pen of Prepare, which the writing lines replaced.
    painter.setPen(QPen(kInk, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QLinearGradient paper(0, 13, 0, 29);
    paper.setColorAt(0, kPaper);
    paper.setColorAt(1, kPaperShade);
    painter.setBrush(paper);
    QPainterPath pocket;
    pocket.moveTo(2.5, 13.5);
    pocket.lineTo(16, 22);
    pocket.lineTo(29.5, 13.5);
    pocket.lineTo(29.5, 28.5);
    pocket.lineTo(2.5, 28.5);
    // Closing the path gives the left edge its outline too, unlike the flap of the closed
    // envelope.
    pocket.closeSubpath();
    painter.drawPath(pocket);
}

QImage Envelope(int size, bool open)
{
    QImage image = Canvas(size);
    QPainter painter(&image);
    Prepare(painter, size);
    if (open) {
        DrawOpenEnvelope(painter);
    } else {
        DrawClosedEnvelope(painter);
    }
    return image;
}

QImage Logo()
{
    // No alpha here, since JPEG cannot store it; the envelope's transparent parts blend into the
    // white.
    QImage image(114, 47, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The envelope covers x 3 to 36, which keeps it clear of the texts that start at 39 and 40.
    painter.drawImage(QPoint(3, 6), Envelope(34, false));
    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(17);
    name.setBold(true);
    painter.setFont(name);
    painter.setPen(kInk);
    painter.drawText(QRect(39, 3, 75, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vantrel"));
    QFont motto(QStringLiteral("DejaVu Sans"));
    motto.setPixelSize(10);
    painter.setFont(motto);
    painter.setPen(kSeal);
    painter.drawText(QRect(40, 27, 74, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("mail rescue"));
    return image;
}

// Reports a failure itself, so callers just combine the results. A quality of -1 means the
// format's default.
bool Save(const QImage& image, const QDir& folder, const char* name, const char* format, int quality = -1)
{
    if (image.save(folder.filePath(QString::fromLatin1(name)), format, quality)) {
        return true;
    }
    std::fprintf(stderr, "draw_pictures: cannot write %s\n", name);
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before the logo is drawn, because Qt needs the application object for fonts.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: draw_pictures FOLDER\n", stderr);
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    // Creates the folder with its parents and accepts one that exists. If it cannot, the first
    // Save reports the failure.
    folder.mkpath(QStringLiteral("."));
    // The chain of && stops at the first failure, so one message is printed and nothing more is
    // written.
    bool saved = Save(Envelope(32, false), folder, "closed.png", "PNG")
        && Save(Envelope(32, true), folder, "open.png", "PNG") && Save(Logo(), folder, "logo.jpg", "JPG", 92)
        && Save(Envelope(128, false), folder, "vantrel-128.png", "PNG");
    // Size 128 is absent because it was saved above.
    for (int size : { 16, 24, 32, 48, 64, 256 }) {
        std::string name = "vantrel-" + std::to_string(size) + ".png";
        saved = saved && Save(Envelope(size, false), folder, name.c_str(), "PNG");
    }
    // The Windows window takes its logo as a bitmap: the JPEG's own pixels, so both windows
    // show the same picture.
    saved = saved && Save(QImage(folder.filePath(QStringLiteral("logo.jpg"))), folder, "logo.bmp", "BMP");
    // Exit codes: 0 when all was written, 1 after a failed write, 2 for a wrong argument count.
    return saved ? 0 : 1;
}

// SPDX-License-Identifier: MIT
// Draws the utility's pictures and writes them as PNG files into the folder
// given as the only argument (ui/pictures). Run once by hand; its output is
// kept with the sources and compiled in as resources (see ui/CMakeLists.txt).
// The build also runs it with --icon to draw the application icon at the
// larger sizes of the desktop's icon theme.
//
//   qmb520-make-pictures ui/pictures
//   qmb520-make-pictures --icon SIZE FILE
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The classic sixteen colours; the icons are stored with this palette.
const QList<QRgb> kSixteenColours = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128),   qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),     qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255), qRgb(255, 255, 255)};

QImage Canvas(int w, int h, QColor fill = Qt::transparent) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(fill);
    return img;
}

// Keeps transparency: pixels stay fully opaque or fully clear.
QImage ToSixteenColours(const QImage& art) {
    QList<QRgb> table = kSixteenColours;
    table.append(qRgba(0, 0, 0, 0));
    QImage out = art.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither | Qt::ThresholdAlphaDither | Qt::AvoidDither);
    return out;
}

// A grey device box seen from the front: body, darker edge, lights.
void DrawBox(QPainter& p, QRect body, int lights) {
    p.setPen(QColor(0, 0, 0));
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(body.adjusted(0, 0, -1, -1));
    p.setPen(QColor(255, 255, 255));
    p.drawLine(body.left() + 1, body.top() + 1, body.right() - 1, body.top() + 1);
    p.setPen(QColor(128, 128, 128));
    p.drawLine(body.left() + 1, body.bottom() - 1, body.right() - 1, body.bottom() - 1);
    const QColor colours[] = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 0, 0), QColor(0, 255, 0)};
    const int size = body.height() >= 10 ? 3 : 2;
    const int y = body.top() + (body.height() - size) / 2;
    for (int i = 0; i < lights; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(colours[i % 4]);
        p.drawRect(body.left() + 3 + i * (size + 2), y, size, size);
    }
}

// Drawn on a 32-unit grid and scaled as a drawing, so every size is sharp;
// size 32 is the picture kept in ui/pictures.
QImage AppIcon(int size) {
    QImage img = Canvas(size, size);
    QPainter p(&img);
    p.scale(size / 32.0, size / 32.0);
    // Spanner: a handle from lower left to upper right with an open jaw.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(128, 128, 128), 4, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(7, 16, 20, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(128, 128, 128));
    p.drawEllipse(QPoint(23, 5), 5, 5);
    p.setBrush(Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawRect(22, 0, 4, 5);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(QPen(QColor(192, 192, 192), 1));
    p.drawLine(8, 15, 19, 5);
    DrawBox(p, QRect(1, 19, 30, 12), 5);
    return ToSixteenColours(img);
}

void DrawGlobe(QPainter& p, QPoint c, int r) {
    p.setPen(QColor(0, 0, 128));
    p.setBrush(QColor(0, 128, 255));
    p.drawEllipse(c, r, r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(0, 255, 255));
    p.drawEllipse(c, r / 2, r);
    p.drawLine(c.x() - r, c.y(), c.x() + r, c.y());
}

// A floppy disk at the top edge, left pixels in, height pixels high: its
// label at the top, its shutter at the bottom.
void DrawFloppy(QPainter& p, int left, int height) {
    p.setPen(QColor(0, 0, 0));
    p.setBrush(QColor(0, 0, 128));
    p.drawRect(left, 0, 7, height);
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(left + 2, 0, 3, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(left + 2, height - 2, 4, 2);
}

void DrawDownArrow(QPainter& p, const QPolygon& shaft, QPoint tip, int halfWidth) {
    p.setPen(QPen(QColor(255, 0, 0), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(shaft);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 0, 0));
    p.drawPolygon(QPolygon({QPoint(tip.x() - halfWidth, tip.y() - halfWidth), QPoint(tip.x() + halfWidth + 1, tip.y() - halfWidth), tip}));
}

QImage Tool(int index) {
    QImage img = Canvas(16, 16);
    QPainter p(&img);
    switch (index) {
    case 0:  // search: a device box under a globe
        DrawGlobe(p, QPoint(8, 5), 4);
        DrawBox(p, QRect(1, 10, 14, 6), 3);
        break;
    case 1:  // connect: a red arrow bending down into a device box
        DrawBox(p, QRect(1, 10, 14, 6), 3);
        DrawDownArrow(p, QPolygon({QPoint(2, 2), QPoint(10, 2), QPoint(10, 8)}), QPoint(10, 10), 3);
        break;
    case 2: {  // change address: a yellow cable plug
        p.setPen(QColor(0, 0, 0));
        p.setBrush(QColor(255, 255, 0));
        p.drawRect(3, 4, 9, 7);
        p.setBrush(QColor(192, 192, 192));
        p.drawRect(5, 1, 1, 3);
        p.drawRect(9, 1, 1, 3);
        p.setPen(QPen(QColor(0, 0, 0), 2));
        p.drawLine(8, 11, 8, 15);
        break;
    }
    case 3:  // upgrade: a red arrow from a floppy disk down into a device box
        DrawFloppy(p, 0, 7);
        DrawBox(p, QRect(1, 11, 14, 5), 3);
        DrawDownArrow(p, QPolygon({QPoint(8, 3), QPoint(11, 3), QPoint(11, 9)}), QPoint(11, 11), 3);
        break;
    case 4:  // upgrade many: red arrows from a floppy disk forking into two device boxes
        DrawFloppy(p, 4, 6);
        DrawBox(p, QRect(0, 12, 7, 4), 1);
        DrawBox(p, QRect(9, 12, 7, 4), 1);
        DrawDownArrow(p, QPolygon({QPoint(8, 7), QPoint(8, 8), QPoint(3, 8), QPoint(3, 10)}), QPoint(3, 12), 2);
        DrawDownArrow(p, QPolygon({QPoint(8, 8), QPoint(12, 8), QPoint(12, 10)}), QPoint(12, 12), 2);
        break;
    }
    p.end();
    return ToSixteenColours(img);
}

// One search frame: magnifying glass at the left, "searching" and dots.
QImage SearchFrame(int dots) {
    QImage img = Canvas(425, 73, QColor(255, 255, 255));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(0, 0, 128), 6));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(QPoint(38, 32), 20, 20);
    p.setPen(QPen(QColor(96, 64, 32), 9, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(53, 47, 68, 62);
    p.setPen(QPen(QColor(255, 255, 255), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRect(26, 20, 18, 18), 100 * 16, 70 * 16);

    QFont font("DejaVu Sans");
    font.setPixelSize(40);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0, 0, 128));
    const QString word = "searching";
    const QRect wordBox(92, 0, 333, 73);
    p.drawText(wordBox, Qt::AlignLeft | Qt::AlignVCenter, word);
    const int dotX = 92 + p.fontMetrics().horizontalAdvance(word) + 6;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    for (int i = 0; i < dots; ++i)
        p.drawEllipse(QRect(dotX + i * 16, 44, 8, 8));
    p.end();
    return img;
}

bool Save(const QImage& img, const QString& dir, const QString& name) {
    const QString path = QDir(dir).filePath(name);
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--icon") == 0) {
        const int size = std::atoi(argv[2]);
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "icon size %s: give 16 to 1024 pixels\n", argv[2]);
            return 2;
        }
        return Save(AppIcon(size), ".", QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER | --icon SIZE FILE\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    bool ok = Save(AppIcon(32), dir, "app_icon.png");
    for (int i = 0; i < 5; ++i)
        ok = Save(Tool(i), dir, QString("tool%1.png").arg(i)) && ok;

    // The three frames share one 256-colour palette, taken from all three.
    const QImage frames[3] = {SearchFrame(1), SearchFrame(2), SearchFrame(3)};
    QImage strip(425, 73 * 3, QImage::Format_RGB32);
    {
        QPainter p(&strip);
        for (int i = 0; i < 3; ++i)
            p.drawImage(0, 73 * i, frames[i]);
    }
    const QList<QRgb> shared = strip.convertToFormat(QImage::Format_Indexed8).colorTable();
    for (int i = 0; i < 3; ++i) {
        const QImage indexed = frames[i].convertToFormat(QImage::Format_Indexed8, shared);
        ok = Save(indexed, dir, QString("search%1.png").arg(i + 1)) && ok;
    }
    return ok ? 0 : 1;
}

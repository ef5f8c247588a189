#include "resources/pictures.h"

#include <QPixmap>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QtEndian>

#include <cstdlib>

// The pictures and the sound the program ships: present, of the promised
// sizes and kinds, and with the looks they are meant to have.
namespace {

// The program draws its pictures from the SVG sources at run time; the PNGs
// were drawn from the same sources at build time, maybe on another processor,
// whose antialiasing may differ by a level here and there.
bool sameDrawing(const QImage& actual, const QImage& expected) {
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (a.size() != e.size() || a.isNull())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = e.pixel(x, y);
            for (int shift : {0, 8, 16, 24}) {
                if (std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)) > 2)
                    return false;
            }
        }
    }
    return true;
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void introPictureIsTransparentRgba();
    void iconsHaveTheirSizes();
    void glyphs_data();
    void glyphs();
    void sharpAtDevicePixelRatio_data();
    void sharpAtDevicePixelRatio();
    void introPictureSharpAtDevicePixelRatio();
    void alertSoundBesideExecutable();
};

void TestPictures::introPictureIsTransparentRgba() {
    initPictures();
    QFile file(QStringLiteral(":/halvecor/intro.png"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    // IHDR: width, height, bit depth 8, colour type 6 (RGBA).
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    QCOMPARE(png.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(qFromBigEndian<quint32>(png.constData() + 16), 120u);
    QCOMPARE(qFromBigEndian<quint32>(png.constData() + 20), 150u);
    QCOMPARE(int(png[24]), 8);
    QCOMPARE(int(png[25]), 6);

    const QImage image = introPicture().toImage();
    QCOMPARE(image.size(), QSize(120, 150));
    int clear = 0, solid = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            clear += alpha == 0;
            solid += alpha == 255;
        }
    }
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(119, 149)), 0);
    QVERIFY2(clear > 2000 && solid > 4000, "the picture should have a clear background and a body");
}

void TestPictures::iconsHaveTheirSizes() {
    const QList<QSize> app = applicationIcon().availableSizes();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QVERIFY2(app.contains(QSize(size, size)), qPrintable(QString::number(size)));
    const QIcon tray = trayIcon();
    for (int size : {16, 22, 24}) {
        const QImage image = tray.pixmap(QSize(size, size)).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
    }
}

void TestPictures::glyphs_data() {
    QTest::addColumn<Glyph>("glyph");
    QTest::addColumn<QString>("name");
    QTest::newRow("first") << Glyph::First << "first";
    QTest::newRow("previous") << Glyph::Previous << "previous";
    QTest::newRow("next") << Glyph::Next << "next";
    QTest::newRow("last") << Glyph::Last << "last";
    QTest::newRow("hide") << Glyph::Hide << "hide";
    QTest::newRow("settings") << Glyph::Settings << "settings";
}

void TestPictures::glyphs() {
    QFETCH(Glyph, glyph);
    QFETCH(QString, name);
    const QIcon icon = glyphIcon(glyph);
    const QImage normal = icon.pixmap(QSize(20, 20), QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(20, 20), QIcon::Disabled).toImage();
    QCOMPARE(normal.size(), QSize(20, 20));
    QCOMPARE(disabled.size(), QSize(20, 20));
    // The normal look is coloured; the disabled look is grey and fainter.
    bool coloured = false, grey = true;
    int normalAlpha = 0, disabledAlpha = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const QRgb n = normal.pixel(x, y), d = disabled.pixel(x, y);
            coloured |= qAlpha(n) > 128 && qBlue(n) > qRed(n) + 40;
            grey &= qAlpha(d) == 0 || (qRed(d) == qGreen(d) && qGreen(d) == qBlue(d));
            normalAlpha += qAlpha(n);
            disabledAlpha += qAlpha(d);
        }
    }
    QVERIFY(coloured);
    QVERIFY(grey);
    QVERIFY(disabledAlpha > 0 && disabledAlpha < normalAlpha);
    // Both looks are the drawn ones, not ones Qt made up.
    const auto file = [&](const char* look) {
        return QImage(u":/halvecor/buttons/" + name + QLatin1String(look))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    QVERIFY(sameDrawing(normal, file(".png")));
    QVERIFY(sameDrawing(disabled, file("-disabled.png")));
    // The 2x screens' versions of both looks.
    for (const char* look : {"@2x.png", "-disabled@2x.png"})
        QCOMPARE(QImage(u":/halvecor/buttons/" + name + QLatin1String(look)).size(), QSize(40, 40));
}

// On a screen of scale 1.5, 2 or 3 every icon is drawn at its size in device
// pixels, not a smaller picture stretched: where a PNG of that many pixels was
// made from the same drawing, the icon matches it.
void TestPictures::sharpAtDevicePixelRatio_data() {
    QTest::addColumn<QIcon>("icon");
    QTest::addColumn<QIcon::Mode>("mode");
    QTest::addColumn<int>("side");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QString>("reference"); // empty: none of that many pixels

    const QIcon next = glyphIcon(Glyph::Next);
    QTest::newRow("glyph 2x") << next << QIcon::Normal << 20 << 2.0 << "buttons/next@2x.png";
    QTest::newRow("glyph disabled 2x")
        << next << QIcon::Disabled << 20 << 2.0 << "buttons/next-disabled@2x.png";
    QTest::newRow("glyph 3x") << glyphIcon(Glyph::Settings) << QIcon::Normal << 20 << 3.0 << "";
    QTest::newRow("glyph 1.5x") << glyphIcon(Glyph::Hide) << QIcon::Normal << 20 << 1.5 << "";
    QTest::newRow("tray 16 at 2x")
        << trayIcon() << QIcon::Normal << 16 << 2.0 << "tray/tray-32.png";
    QTest::newRow("tray 32 at 2x")
        << trayIcon() << QIcon::Normal << 32 << 2.0 << "tray/tray-64.png";
    // The small drawing up to 32 pixels, the full one from 48.
    QTest::newRow("application 16 at 2x")
        << applicationIcon() << QIcon::Normal << 16 << 2.0 << "icons/halvecor-32.png";
    QTest::newRow("application 24 at 2x")
        << applicationIcon() << QIcon::Normal << 24 << 2.0 << "icons/halvecor-48.png";
    QTest::newRow("application 128 at 2x")
        << applicationIcon() << QIcon::Normal << 128 << 2.0 << "icons/halvecor-256.png";
}

void TestPictures::sharpAtDevicePixelRatio() {
    QFETCH(QIcon, icon);
    QFETCH(QIcon::Mode, mode);
    QFETCH(int, side);
    QFETCH(qreal, ratio);
    QFETCH(QString, reference);
    const QPixmap pixmap = icon.pixmap(QSize(side, side), ratio, mode);
    const int pixels = qRound(side * ratio);
    QCOMPARE(pixmap.size(), QSize(pixels, pixels));
    QCOMPARE(pixmap.devicePixelRatio(), ratio);
    if (!reference.isEmpty())
        QVERIFY(sameDrawing(pixmap.toImage(), QImage(u":/halvecor/" + reference)));

    // Painted on a 2x device through QIcon::paint, as a style paints it.
    QImage canvas(QSize(side, side) * 2, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        icon.paint(&painter, QRect(0, 0, side, side), Qt::AlignCenter, mode);
    }
    canvas.setDevicePixelRatio(1);
    QVERIFY(sameDrawing(canvas, icon.pixmap(QSize(side, side), 2.0, mode).toImage()));
}

void TestPictures::introPictureSharpAtDevicePixelRatio() {
    const QPixmap picture = introPicture(2.0);
    QCOMPARE(picture.size(), QSize(240, 300));
    QCOMPARE(picture.devicePixelRatio(), 2.0);
    QCOMPARE(picture.deviceIndependentSize(), QSizeF(120, 150));
    QVERIFY(sameDrawing(picture.toImage(), QImage(QStringLiteral(":/halvecor/intro@2x.png"))));
}

void TestPictures::alertSoundBesideExecutable() {
    QFile file(qEnvironmentVariable("HALVECOR_BIN_DIR") +
               QStringLiteral("/coin_dropped_on_wooden_floor.wav"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray wav = file.readAll();
    QVERIFY(wav.startsWith("RIFF") && wav.mid(8, 8) == "WAVEfmt ");
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    QCOMPARE(u16(20), quint16(1));  // PCM
    QCOMPARE(u16(22), quint16(1));  // mono
    QCOMPARE(u16(34), quint16(16)); // bits per sample
    const quint32 rate = u32(24);
    QVERIFY(rate == 22050 || rate == 44100);
    QCOMPARE(wav.mid(36, 4), QByteArray("data"));
    const quint32 samples = u32(40) / 2;
    QVERIFY(samples > rate / 4 && samples < rate); // a short sound, under a second
}

QTEST_MAIN(TestPictures)
#include "test_pictures.moc"

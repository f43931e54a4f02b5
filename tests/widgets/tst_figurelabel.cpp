// The figure labels of the window: a figure wider than its label is painted
// in a font just small enough to fit, never below 60% of the style sheet's
// size, and back in the full size once it fits again; at the window's
// narrowest and widest, in both languages.
#include "app/netvane.h"
#include "widgets/figurelabel.h"
#include "widgettestsupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <QTranslator>
#include <QtMath>

#include <cmath>

namespace {

const char *const kFigures[] = { "label_ping", "label_download_speed", "label_upload_speed" };
const int kSheetSize = 42; // the style sheet's figure size, in pixels

int widthOf(const QFont &font, const QString &text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

// True when a column of the image holds a pixel of the text (anything but
// the label's background).
bool textInColumn(const QImage &image, int x, const QColor &background)
{
    for (int y = 0; y < image.height(); ++y) {
        if (QColor::fromRgb(image.pixel(x, y)) != background)
            return true;
    }
    return false;
}

} // namespace

class TstFigureLabel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void inTheWindow_data();
    void inTheWindow();
    void fitsAgain();
    void pointSizedFont();
};

void TstFigureLabel::initTestCase()
{
    // Nothing listens here: the server-list request fails fast and harmlessly.
    qputenv("NETVANE_SETTINGS_URL", "http://127.0.0.1:9/client/");
    registerTestFonts();
}

void TstFigureLabel::inTheWindow_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shrinks");

    struct Figure
    {
        const char *text;
        bool shrinks;
    };
    // Latencies, speeds and the mark of a phase not measured; the long ones
    // come from links beyond 10 Gbit/s and from loopback.
    const Figure figures[] = {
        { "0", false },     { "0.0", false },           { "-", false },    { "12", false },
        { "999.99", true }, { "2346", false },          { "0.024", true }, { "14270", true },
        { "800000", true }, { "12345678901234", true },
    };
    for (bool english : { false, true }) {
        for (int width : { 450, 462 }) {
            for (const Figure &f : figures) {
                const QString name = QStringLiteral("%1, %2 px: %3")
                                         .arg(english ? "English" : "Chinese")
                                         .arg(width)
                                         .arg(QLatin1String(f.text));
                QTest::newRow(qPrintable(name))
                    << english << width << QString::fromLatin1(f.text) << f.shrinks;
            }
        }
    }
}

void TstFigureLabel::inTheWindow()
{
    QFETCH(bool, english);
    QFETCH(int, windowWidth);
    QFETCH(QString, text);
    QFETCH(bool, shrinks);

    QTranslator translator;
    if (english) {
        QVERIFY(translator.load(QStringLiteral("netvane_en.qm"), QStringLiteral(":/Netvane")));
        QApplication::installTranslator(&translator);
    }
    Netvane window;
    window.resize(windowWidth, 576);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.width(), windowWidth);

    for (const char *name : kFigures) {
        auto *label = window.findChild<FigureLabel *>(QLatin1String(name));
        QVERIFY2(label, name);
        label->setText(text);
        const QString row = QStringLiteral("%1 (%2 px wide)").arg(name).arg(label->width());
        const QFont full = label->font();
        QCOMPARE(full.pixelSize(), kSheetSize);
        const int available = label->availableWidth();
        QCOMPARE(available, label->width() - 2 * FigureLabel::kClearance);
        const QFont fitted = label->fittedFont();

        QCOMPARE(widthOf(full, text) > available, shrinks);
        if (!shrinks) {
            // Nothing changes for a figure that fits.
            QVERIFY2(fitted == full, qPrintable(row));
            continue;
        }
        const int least = qCeil(kSheetSize * FigureLabel::kLeastScale);
        QVERIFY2(fitted.pixelSize() >= least && fitted.pixelSize() < kSheetSize, qPrintable(row));
        QCOMPARE(fitted.family(), full.family());
        if (fitted.pixelSize() == least && widthOf(fitted, text) > available)
            continue; // too long even at the smallest size: cut, as before
        // Just small enough: it fits, one pixel more would not.
        QVERIFY2(widthOf(fitted, text) <= available, qPrintable(row));
        QFont larger = fitted;
        larger.setPixelSize(fitted.pixelSize() + 1);
        QVERIFY2(widthOf(larger, text) > available, qPrintable(row));

        // And it is painted so: the text stays clear of the label's edges,
        // where it ran into the next figure before.
        const QImage image = label->grab().toImage();
        const QColor background = QColor::fromRgb(image.pixel(0, 0));
        for (int x = 0; x < FigureLabel::kClearance; ++x) {
            QVERIFY2(!textInColumn(image, x, background), qPrintable(row));
            QVERIFY2(!textInColumn(image, image.width() - 1 - x, background), qPrintable(row));
        }
    }
    QApplication::removeTranslator(&translator);
}

void TstFigureLabel::fitsAgain()
{
    Netvane window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *label = window.findChild<FigureLabel *>(QStringLiteral("label_download_speed"));
    QVERIFY(label);
    const QFont full = label->font();
    const QImage before = label->grab().toImage();

    label->setText(QStringLiteral("800000"));
    QVERIFY(label->fittedFont().pixelSize() < full.pixelSize());
    // The run starts over: its "0.0" is painted as it was at first.
    label->setText(QStringLiteral("0.0"));
    QCOMPARE(label->fittedFont(), full);
    QCOMPARE(label->grab().toImage(), before);
    // The label itself never changed size or font.
    QCOMPARE(label->font(), full);
}

void TstFigureLabel::pointSizedFont()
{
    // Outside the window's style sheet, a font sized in points shrinks in
    // half points, down to 60%.
    FigureLabel label;
    QFont font(QStringLiteral("Gauge Mono Regular"));
    font.setPointSizeF(30.0);
    label.setFont(font);
    label.resize(80, 50);
    label.setText(QStringLiteral("12.5"));
    const QFont fitted = label.fittedFont();
    QVERIFY(fitted.pointSizeF() < 30.0);
    QVERIFY(fitted.pointSizeF() >= 18.0);
    QCOMPARE(std::fmod(fitted.pointSizeF(), 0.5), 0.0);
    QVERIFY(widthOf(fitted, label.text()) <= label.availableWidth());

    label.setText(QStringLiteral("123456789012"));
    QCOMPARE(label.fittedFont().pointSizeF(), 18.0);
}

QTEST_MAIN(TstFigureLabel)
#include "tst_figurelabel.moc"

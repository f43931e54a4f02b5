// The main window's widget tree, sizes, layouts and texts as the window
// builds them, in the Chinese source texts and under the English translator.
#include "app/netvane.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTranslator>

// Registers QMargins with the meta-type system, so the layouts rows can carry margins in a QTest
// column and QFETCH can read them back.
Q_DECLARE_METATYPE(QMargins)

class NetvaneTestAccess
{
public:
    // Reads the window's msgQueue member directly, so stateAfterConstruction can check that the
    // message thread is already running once the constructor returns.
    static bool messageThreadRuns(const Netvane &w) { return w.msgQueue.isRunning(); }
    // Hands server-list XML straight to onResponseServerList, as if the network request had
    // answered, so the combo box can be filled without any server.
    static void showServerList(Netvane &w, const QString &xml) { w.onResponseServerList(xml); }
};

namespace {

// Marks every text of the window's form, so a text that is translated
// shows, and one that is not stays as it was.
class MarkingTranslator : public QTranslator
{
public:
    // For the context "NetvaneClass" this returns "T:" in front of the source text, so "下载"
    // becomes "T:下载". For every other context it returns an empty string, which Qt takes as no
    // translation, so those texts keep their source.
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (qstrcmp(context, "NetvaneClass") != 0)
            return QString();
        return QStringLiteral("T:") + QString::fromUtf8(sourceText);
    }
    // Qt's installTranslator refuses a translator that reports itself empty. This one loads no
    // file, so without this override it could never be installed.
    bool isEmpty() const override { return false; }
};

// Collects the item texts in index order. An empty combo box gives an empty list, which is what
// the "empty list" row expects.
QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

class TstMainWindowForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void widgets_data();
    void widgets();
    void layouts_data();
    void layouts();
    void texts_data();
    void texts();
    void retranslation_data();
    void retranslation();
    void stateAfterConstruction();
    void widthIsClamped_data();
    void widthIsClamped();

private:
    // Searches the whole tree below the window for a child of type T with that object name. It
    // returns null when there is none.
    template<typename T = QWidget>
    T *find(Netvane &w, const char *name)
    {
        return w.findChild<T *>(QLatin1String(name));
    }
};

// initTestCase runs before any test function builds a window, so every Netvane constructed in this
// file sees this settings URL.
void TstMainWindowForm::initTestCase()
{
    // Nothing listens here: the server-list request fails fast and harmlessly.
    qputenv("NETVANE_SETTINGS_URL", "http://127.0.0.1:9/client/");
}

void TstMainWindowForm::widgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");
    // The defaults of a QWidget: no minimum, and 16777215 (QWIDGETSIZE_MAX) as the largest allowed
    // size on each side.
    const QSize anyMin(0, 0);
    const QSize anyMax(16777215, 16777215);
    QTest::newRow("centralWidget") << "centralWidget"
                                   << "QWidget" << anyMin << anyMax;
    QTest::newRow("stackedWidget") << "stackedWidget"
                                   << "QStackedWidget" << anyMin << anyMax;
    // A width fixed at 130 and a free height; the two speed widgets below share the same limits.
    QTest::newRow("widget_ping") << "widget_ping"
                                 << "QWidget" << QSize(130, 0) << QSize(130, 16777215);
    QTest::newRow("widget_download_speed") << "widget_download_speed"
                                           << "QWidget" << QSize(130, 0) << QSize(130, 16777215);
    QTest::newRow("widget_upload_speed") << "widget_upload_speed"
                                         << "QWidget" << QSize(130, 0) << QSize(130, 16777215);
    // A maximum width of 0 lets this widget take no horizontal space at all.
    QTest::newRow("widget_loss") << "widget_loss"
                                 << "QWidget" << anyMin << QSize(0, 16777215);
    QTest::newRow("label_3") << "label_3"
                             << "QLabel" << anyMin << QSize(18, 18);
    QTest::newRow("label_11") << "label_11"
                              << "QLabel" << QSize(18, 18) << QSize(18, 18);
    QTest::newRow("label_2") << "label_2"
                             << "QLabel" << QSize(90, 0) << anyMax;
    QTest::newRow("btnStartSpeed") << "btnStartSpeed"
                                   << "QPushButton" << QSize(180, 180) << QSize(180, 180);
    // The class name checked is the most derived one, so a plain QWidget standing where this
    // custom class belongs fails the row.
    QTest::newRow("btnStartSpeedWidget") << "btnStartSpeedWidget"
                                         << "WaveButtonInsideWidget" << anyMin << anyMax;
    QTest::newRow("widget_speed_board") << "widget_speed_board"
                                        << "SpeedWidget" << anyMin << anyMax;
    QTest::newRow("comboBox_test_servers")
        << "comboBox_test_servers"
        << "ComboBox" << QSize(0, 28) << QSize(16777215, 250); // the sheet
    QTest::newRow("label_result_url") << "label_result_url"
                                      << "QLabel" << anyMin << anyMax;
}

void TstMainWindowForm::widgets()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    Netvane w;
    // findChild returns the first match with that name anywhere in the tree, so the names are
    // expected to be unique apart from the layout case handled in layouts().
    QWidget *widget = w.findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->minimumSize(), minimum);
    QCOMPARE(widget->maximumSize(), maximum);
}

void TstMainWindowForm::layouts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<QMargins>("margins"); // -1: the style's default
    // The stretch factor of each layout item, joined with commas in item order. "0,1,9" therefore
    // means exactly three items with stretch 0, 1 and 9, so the item count is checked as well.
    QTest::addColumn<QString>("stretch");
    QTest::newRow("verticalLayout_8") << "verticalLayout_8" << 6 << QMargins(11, 11, 11, 11) << "0";
    QTest::newRow("horizontalLayout_4")
        << "horizontalLayout_4" << 6 << QMargins(11, 11, 11, 11) << "0,0,0,0";
    // The -1 top and bottom margins stand for the style's default, while the left and right
    // margins are zero.
    QTest::newRow("verticalLayout_3")
        << "verticalLayout_3" << 10 << QMargins(0, -1, 0, -1) << "0,0";
    // "Default" on a nested layout means no margin at all.
    QTest::newRow("horizontalLayout_6")
        << "horizontalLayout_6" << 6 << QMargins(0, 0, 0, 0) << "0,0,0";
    QTest::newRow("verticalLayout_9") << "verticalLayout_9" << 6 << QMargins(0, 0, 0, 0) << "0,0";
    QTest::newRow("verticalLayout") << "verticalLayout" << 6 << QMargins(0, 0, 0, 0) << "0";
    QTest::newRow("verticalLayout_6")
        << "verticalLayout_6" << 12 << QMargins(11, 11, 11, 11) << "0,0,0";
    QTest::newRow("horizontalLayout")
        << "horizontalLayout" << 10 << QMargins(0, 0, 0, 0) << "0,1,9";
    QTest::newRow("horizontalLayout_2")
        << "horizontalLayout_2" << 10 << QMargins(0, 0, 0, 0) << "0,1,9";
    QTest::newRow("horizontalLayout_3")
        << "horizontalLayout_3" << 10 << QMargins(0, 0, 0, 0) << "0,1,9";
}

void TstMainWindowForm::layouts()
{
    QFETCH(QString, name);
    QFETCH(int, spacing);
    QFETCH(QMargins, margins);
    QFETCH(QString, stretch);
    Netvane w;
    // The start button's own small form has a "horizontalLayout" as well.
    QBoxLayout *layout = nullptr;
    // Takes every layout with this name and keeps the first one that is not set on a
    // WaveButtonInsideWidget. inherits() also matches subclasses by their meta-object.
    for (QBoxLayout *candidate : w.findChildren<QBoxLayout *>(name)) {
        if (!candidate->parentWidget()->inherits("WaveButtonInsideWidget")) {
            layout = candidate;
            break;
        }
    }
    QVERIFY2(layout, qPrintable(name));
    QCOMPARE(layout->spacing(), spacing);

    // A margin of -1 stands for the style's default for that side.
    const int styleMargin = w.style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    // A negative margin maps to the style's margin and any other value is compared as given. For
    // QMargins(0, -1, 0, -1), top and bottom must equal styleMargin and left and right must be 0.
    auto expected = [styleMargin](int m) { return m < 0 ? styleMargin : m; };
    const QMargins actual = layout->contentsMargins();
    QCOMPARE(actual.left(), expected(margins.left()));
    QCOMPARE(actual.top(), expected(margins.top()));
    QCOMPARE(actual.right(), expected(margins.right()));
    QCOMPARE(actual.bottom(), expected(margins.bottom()));

    QStringList factors;
    // count() includes spacers and nested layouts, so every item contributes one factor.
    for (int i = 0; i < layout->count(); ++i)
        factors << QString::number(layout->stretch(i));
    QCOMPARE(factors.join(QLatin1Char(',')), stretch);
}

void TstMainWindowForm::texts_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("download");
    QTest::addColumn<QString>("packetLoss");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("operatorText");
    QTest::addColumn<QString>("results");
    QTest::addColumn<QString>("button");
    QTest::newRow("source texts") << false << "带宽测试"
                                  << "下载"
                                  << "丢包率"
                                  << "测试线路"
                                  << "宽带公司"
                                  << "查看结果"
                                  << "开始";
    QTest::newRow("English") << true << "Bandwidth test"
                             << "Download"
                             << "Packet Loss"
                             << "Test circuit"
                             << "Operator"
                             << "View Results"
                             << "GO";
}

void TstMainWindowForm::texts()
{
    QFETCH(bool, english);
    // The translator is only loaded and installed in the English row. In the source row,
    // removeTranslator below simply finds nothing to remove.
    QTranslator translator;
    if (english) {
        // The file is looked up in the ":/Netvane" resource directory. A failed load fails the row
        // before any window is built.
        QVERIFY(translator.load(QStringLiteral("netvane_en.qm"), QStringLiteral(":/Netvane")));
        QCoreApplication::installTranslator(&translator);
    }
    Netvane w;
    // The texts are set during construction, so removing the translator right away leaves them
    // unchanged. It also comes off before the translator goes out of scope at the end of the
    // function.
    QCoreApplication::removeTranslator(&translator);

    // QTEST compares the value with the column of that name in the current row.
    QTEST(w.windowTitle(), "title");
    QTEST(find<QLabel>(w, "label_4")->text(), "download");
    QTEST(find<QLabel>(w, "label_10")->text(), "packetLoss");
    QTEST(find<QLabel>(w, "label_2")->text(), "server");
    QTEST(find<QLabel>(w, "label_5")->text(), "operatorText");
    QTEST(find<QLabel>(w, "label_8")->text(), "results");
    QTEST(find<QPushButton>(w, "btnStartSpeed")->text(), "button");
    // Texts that read the same in both languages, and the placeholder that
    // the server list replaces.
    QCOMPARE(find<QLabel>(w, "label")->text(), QStringLiteral("PING"));
    QCOMPARE(find<QLabel>(w, "label_ping")->text(), QStringLiteral("0"));
    QCOMPARE(find<QLabel>(w, "label_upload_speed")->text(), QStringLiteral("0.0"));
    QCOMPARE(find<QLabel>(w, "label_upload_speed_unit")->text(), QStringLiteral("Mbps"));
    QCOMPARE(find<QLabel>(w, "label_result_url")->text(), QStringLiteral("-"));
    QCOMPARE(find<QLabel>(w, "label_3")->text(), QString());
    auto *combo = find<QComboBox>(w, "comboBox_test_servers");
    // Only the placeholder item exists before any server list arrives.
    QCOMPARE(itemTexts(combo), QStringList { QStringLiteral("啊飒飒") });
}

void TstMainWindowForm::retranslation_data()
{
    QTest::addColumn<QString>("serverList"); // null: no answer yet
    QTest::addColumn<QStringList>("items"); // under the translator
    const QString twoServers = QStringLiteral(
        R"(<settings><servers><server id="101" sponsor="Acme" country="Chile" host="h:1"/>)"
        R"(<server id="102" sponsor="联通" country="中国" host="h:2"/></servers></settings>)");
    // A null text makes retranslation() skip showServerList entirely.
    QTest::newRow("no list yet") << QString() << QStringList { "T:啊飒飒" };
    // An empty text must leave the combo box exactly as if no list had come at all: the
    // placeholder, marked like the other form texts.
    QTest::newRow("list not readable") << "" << QStringList { "T:啊飒飒" };
    // Server items read sponsor-(country) and carry no "T:" marker. They come from the list, not
    // from the form, so the translator must not touch them.
    QTest::newRow("two servers") << twoServers << QStringList { "Acme-(Chile)", "联通-(中国)" };
    // A list with no servers leaves the combo box with no items, the placeholder included.
    QTest::newRow("empty list") << "<settings><servers/></settings>" << QStringList();
}

void TstMainWindowForm::retranslation()
{
    QFETCH(QString, serverList);
    QFETCH(QStringList, items);
    Netvane w;
    // Recorded before any translator is installed, so every round can compare against the original
    // style sheet.
    const QString sheet = w.styleSheet();
    if (!serverList.isNull())
        NetvaneTestAccess::showServerList(w, serverList);
    auto *combo = find<QComboBox>(w, "comboBox_test_servers");
    // Taken after the server list is shown. Removing the translator must bring back exactly these
    // items.
    const QStringList before = itemTexts(combo);

    // Twice over, so a first retranslation cannot hide what a second does.
    MarkingTranslator translator;
    for (int round = 0; round < 2; ++round) {
        QCoreApplication::installTranslator(&translator);
        QCoreApplication::processEvents(); // the language change reaches the window
        // The window's texts carry the marker only if it re-reads them when the language changes.
        // Without the processEvents above, these checks would run before that happens.
        QCOMPARE(w.windowTitle(), QStringLiteral("T:带宽测试"));
        QCOMPARE(find<QLabel>(w, "label_4")->text(), QStringLiteral("T:下载"));
        QCOMPARE(itemTexts(combo), items);
        // The style sheet is no text for translators.
        QCOMPARE(w.styleSheet(), sheet);

        QCoreApplication::removeTranslator(&translator);
        QCoreApplication::processEvents();
        QCOMPARE(w.windowTitle(), QStringLiteral("带宽测试"));
        // The marker on the placeholder goes away again, while server items never changed.
        QCOMPARE(itemTexts(combo), before);
    }
}

void TstMainWindowForm::stateAfterConstruction()
{
    Netvane w;
    // Shown so that isVisible can hold for a child widget, since it needs every ancestor to be
    // shown. isHidden only reflects a widget's own explicit hide.
    w.show();
    QCOMPARE(w.objectName(), QStringLiteral("NetvaneClass"));
    QCOMPARE(find<QStackedWidget>(w, "stackedWidget")->currentIndex(), 0);
    QCOMPARE(find<QStackedWidget>(w, "stackedWidget_2")->currentIndex(), 0);
    // isHidden reports true only for a widget that was explicitly hidden, whether or not the
    // window itself is shown.
    QVERIFY(find(w, "widget_loss")->isHidden());
    QVERIFY(find(w, "btnStartSpeed")->isHidden());
    QVERIFY(find(w, "btnStartSpeedWidget")->isVisible());
    QVERIFY(find<QLabel>(w, "label_result_url")->openExternalLinks());
    QCOMPARE(find<QLabel>(w, "label_local_net_info")->indent(), 5);
    QVERIFY(w.styleSheet().contains(QStringLiteral("#centralWidget")));
    QVERIFY(w.styleSheet().contains(QStringLiteral("需要配合QListView")));
    QVERIFY(NetvaneTestAccess::messageThreadRuns(w));
    // After show() the window has its starting size of 450 by 576.
    QCOMPARE(w.size(), QSize(450, 576));
}

void TstMainWindowForm::widthIsClamped_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("expected");
    // The three rows bound the width to 450..462: 300 rises to 450, 455 stays as it is, and 800
    // drops to 462.
    QTest::newRow("narrow") << 300 << 450;
    QTest::newRow("inside") << 455 << 455;
    QTest::newRow("wide") << 800 << 462;
}

void TstMainWindowForm::widthIsClamped()
{
    QFETCH(int, requested);
    QFETCH(int, expected);
    Netvane w;
    // resize() clamps to the window's minimum and maximum sizes, so width() reports the clamped
    // value.
    w.resize(requested, 900);
    QCOMPARE(w.width(), expected);
    QCOMPARE(w.height(), 900); // the height is free
}

QTEST_MAIN(TstMainWindowForm)
#include "tst_mainwindowform.moc"

#include "app/chinalocale.h"
#include "app/netvane.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QTranslator>

namespace {

void registerFont(const QString &path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    qDebug() << "font-family:" << QFontDatabase::applicationFontFamilies(id);
}

} // namespace

int main(int argc, char *argv[])
{
    // Plug-ins shipped beside the executable take part in the plug-in search.
    const QString program = QString::fromLocal8Bit(argc > 0 ? argv[0] : "");
    const QDir programDir = QFileInfo(program).absoluteDir();
    QCoreApplication::addLibraryPath(programDir.absoluteFilePath(QStringLiteral("QTDIR/plugins")));

    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Netvane/images/speedtest.ico")));

    registerFont(QStringLiteral(":/Netvane/images/gauge-mono-regular.ttf"));
    registerFont(QStringLiteral(":/Netvane/images/Helvetica.ttf"));

    // Only China's Chinese shows the source texts; every other locale,
    // other Chinese ones included, gets English. The translator stays
    // installed for the whole run.
    const bool chinese = isChinaLocale();
    auto *translator = new QTranslator;
    translator->load(chinese ? QStringLiteral("netvane_zh.qm") : QStringLiteral("netvane_en.qm"),
                     QStringLiteral(":/Netvane"));
    QApplication::installTranslator(translator);

    int code = 0;
    {
        Netvane window;
        window.show();
        code = app.exec();
    }
    return code;
}

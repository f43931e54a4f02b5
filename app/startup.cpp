#include "app/startup.h"

#include "app/chinalocale.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QTranslator>

namespace {

void registerFont(const QString &path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    qDebug() << "font-family:" << QFontDatabase::applicationFontFamilies(id);
}

} // namespace

void addBundledPluginPath(const char *argv0)
{
    const QString program = QString::fromLocal8Bit(argv0 ? argv0 : "");
    const QDir programDir = QFileInfo(program).absoluteDir();
    QCoreApplication::addLibraryPath(programDir.absoluteFilePath(QStringLiteral("QTDIR/plugins")));
}

void registerApplicationFonts()
{
    registerFont(QStringLiteral(":/Netvane/images/gauge-mono-regular.ttf"));
    registerFont(QStringLiteral(":/Netvane/images/Helvetica.ttf"));
}

QTranslator *installLocaleTranslator()
{
    // The source texts are Chinese, so the Chinese file holds no messages;
    // a failed load leaves the source texts, and the translator is
    // installed either way.
    auto *translator = new QTranslator;
    translator->load(isChinaLocale() ? QStringLiteral("netvane_zh.qm")
                                     : QStringLiteral("netvane_en.qm"),
                     QStringLiteral(":/Netvane"));
    QCoreApplication::installTranslator(translator);
    return translator;
}

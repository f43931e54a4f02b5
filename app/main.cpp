/*
 * Starts the program: plug-in path before QApplication, then icon, fonts and translator, then the
 * main window's event loop.
 */
#include "app/netvane.h"
#include "app/startup.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    addBundledPluginPath(argc > 0 ? argv[0] : nullptr);

    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Netvane/images/speedtest.ico")));
    registerApplicationFonts();
    installLocaleTranslator();

    int code = 0;
    {
        // The block destroys the window before the application object.
        Netvane window;
        window.show();
        code = app.exec();
    }
    return code;
}

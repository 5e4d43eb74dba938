// A small Qt program the x11 tests start on their X server.
//   QtClient <file>          one text field in a window titled "Tovrane test field", focused at
//                            start; each change of its text is written to <file>.
//   QtClient --grab <png>    saves an image of the whole screen and ends.
//   QtClient --copy <file>   puts the file's text on the clipboard and serves it until ended.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--grab"))
        return QApplication::primaryScreen()->grabWindow(0).save(arguments[1]) ? 0 : 1;
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--copy")) {
        QFile file(arguments[1]);
        if (!file.open(QIODevice::ReadOnly)) return 1;
        QApplication::clipboard()->setText(QString::fromUtf8(file.readAll()));
        return app.exec();
    }
    if (arguments.size() != 1) return 2;
    const QString output = arguments[0];
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("Tovrane test field"));
    field.resize(400, 40);
    QObject::connect(&field, &QLineEdit::textChanged, [&](const QString& text) {
        QSaveFile file(output);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text.toUtf8());
            file.commit();
        }
    });
    field.show();
    field.activateWindow();
    field.setFocus();
    return app.exec();
}

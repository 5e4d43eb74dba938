// A small Qt program for the x11 tests: one text field in a window titled "Tovrane test field",
// focused at start. Each change of its text is written to the file named by the first argument.
#include <QApplication>
#include <QLineEdit>
#include <QSaveFile>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString output = QString::fromLocal8Bit(argv[1]);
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

// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("DorVAKEN Sorvelin"));
    w.show();
    return app.exec();
}

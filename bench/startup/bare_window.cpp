// A bare Qt Widgets window to time the program's start-up against
// (bench/startup.sh): one top-level window of the main window's size (its
// client area under a menu bar of one empty menu, in the program's font),
// titled "Bare Qt v1.6", and nothing else. It runs until it is ended.
#include <QApplication>
#include <QFont>
#include <QMainWindow>
#include <QMenuBar>
#include <QString>
#include <QWidget>

#include "app/MainForm.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare Qt v1.6"));
    auto* client = new QWidget(&window);
    client->setFixedSize(velkaro::TForm1::kClientWidth, velkaro::TForm1::kClientHeight);
    window.setCentralWidget(client);
    window.menuBar()->setNativeMenuBar(false);
    window.menuBar()->addMenu(QStringLiteral("Файл"));
    window.show();
    return QApplication::exec();
}

// SPDX-License-Identifier: MIT
// A bare Qt Widgets program: one window, and the ready line once it is painted. The start-up benchmark times
// it beside the station, interleaved, so the station's start can be quoted as a ratio that the machine's
// load moves far less than the absolute figure.
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>

namespace {

class BareWindow final : public QWidget {
protected:
    bool event(QEvent* e) override
    {
        const bool handled = QWidget::event(e);
        if (e->type() == QEvent::Paint && !said_) {
            said_ = true;
            std::fputs("sorvelin: ready\n", stderr);
            std::fflush(stderr);
        }
        return handled;
    }

private:
    bool said_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    BareWindow window;
    window.resize(1226, 679);
    window.show();
    // Ended by the timer's SIGTERM, as the station is.
    return app.exec();
}

// SPDX-License-Identifier: MIT
#include "platform/ErrorHandler.h"

#include "core/ErrorReport.h"

#include "core/Error.h"
#include "platform/StopSignals.h"

#include <QLoggingCategory>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdio>

// The station's own category for the start and the window; the journal handler formats it like the others.
Q_LOGGING_CATEGORY(lcShownErrors, "sorvelin.app", QtInfoMsg)

namespace sorvelin {

namespace {

MessageSink& sink()
{
    static MessageSink current;
    return current;
}

QPointer<QMessageBox>& shownBox()
{
    static QPointer<QMessageBox> box;
    return box;
}

// Under Wayland a box of its own is a window the compositor may keep behind a full-screen one (sway does,
// for the kiosk), while it takes every key: it shows over the station's window when it belongs to it. The
// main window, not a dialog that may go before the box does. X11 stays as it was: there the kiosk raises
// the station's other windows itself.
QWidget* boxOwner()
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Window && qobject_cast<QDialog*>(w) == nullptr)
            return w;
    return nullptr;
}

} // namespace

void SetMessageSink(MessageSink newSink)
{
    sink() = std::move(newSink);
}

void ShowMessage(const QString& text)
{
    if (sink()) {
        sink()(text);
        return;
    }
    // A station told to stop waits for nobody's OK; the journal has the text already.
    if (StopRequested())
        return;
    // The toolkit's plain box: text, one OK button, no icon, no title of its own.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Sorvelin"), text, QMessageBox::Ok, boxOwner());
    const QPointer<QMessageBox> outer = shownBox();
    shownBox() = &box;
    // Said from inside the box's own loop, so whoever waits for the line knows the box is up.
    QTimer::singleShot(0, &box, [] { qCDebug(lcShownErrors) << "İleti kutusu açık"; });
    box.exec();
    shownBox() = outer;
}

void EndModalWindows()
{
    // Each modal window ends its own loop, innermost or not; rejecting one saves nothing.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog != nullptr && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
}

void DismissMessage()
{
    if (QMessageBox* box = shownBox())
        box->done(QMessageBox::Ok);
}

void HandleCurrentException() noexcept
{
    QString text;
    long code = 0;
    try {
        throw;
    } catch (const Error& e) {
        text = e.message();
        code = e.code();
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("Beklenmeyen bir hata oluştu.");
    }
    // The box is gone once closed; the journal keeps what it said, and the server's code with it.
    if (code != 0)
        qCWarning(lcShownErrors).noquote() << QStringLiteral("Hata gösterildi (kod %1): %2").arg(code).arg(text);
    else
        qCWarning(lcShownErrors).noquote() << QStringLiteral("Hata gösterildi: %1").arg(text);
    try {
        ShowMessage(text);
    } catch (...) {
        // Nothing can be shown; the event loop must still go on.
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
}

namespace {

// Wherever the box is linked in, it presents every error the layers below it report.
[[maybe_unused]] const bool kBoxPresents = (SetErrorPresenter([] { HandleCurrentException(); }), true);

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleCurrentException();
        return false;
    }
}

} // namespace sorvelin

#include "moc_ErrorHandler.cpp"

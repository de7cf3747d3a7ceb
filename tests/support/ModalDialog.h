// SPDX-License-Identifier: MIT
// Driving a modal dialog from a test: the test's code runs once the dialog is up, inside its modal loop.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

namespace sorvelin::test {

// Runs exec(); once a Dialog is the active modal window, runs whileOpen on it (when given), which must
// close it. A dialog that does not close in time fails the test instead of hanging the run.
template <typename Dialog>
int RunModal(const std::function<int()>& exec, const std::function<void(Dialog&)>& whileOpen)
{
    bool ran = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!whileOpen)
            return;
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (ran || dialog == nullptr || !dialog->isActiveWindow())
            return;
        ran = true;
        poll.stop();
        whileOpen(*dialog);
    });
    poll.start();

    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        ADD_FAILURE() << "the dialog did not close";
        QCoreApplication::exit(99); // ends every running loop, the modal one included
    });
    watchdog.start(30000);

    const int result = exec();
    EXPECT_TRUE(ran || !whileOpen) << "the dialog never came up";
    return result;
}

} // namespace sorvelin::test

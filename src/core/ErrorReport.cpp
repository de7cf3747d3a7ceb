// SPDX-License-Identifier: MIT
#include "core/ErrorReport.h"

#include <QLoggingCategory>
#include <QString>

#include <exception>
#include <mutex>

namespace sorvelin {

namespace {

// Passes the exception in flight to a replaceable presenter, or logs it when none is set; one
// mutex guards the shared presenter.
Q_LOGGING_CATEGORY(lcErrors, "sorvelin.errors")

struct Presenter {
    std::mutex mutex;
    ErrorPresenter present;
};

Presenter& presenter()
{
    static Presenter instance;
    return instance;
}

} // namespace

void SetErrorPresenter(ErrorPresenter present)
{
    const std::lock_guard lock(presenter().mutex);
    presenter().present = std::move(present);
}

void PresentCurrentError() noexcept
{
    ErrorPresenter present;
    {
        const std::lock_guard lock(presenter().mutex);
        // Copied under the lock and called after its release, so a presenter may itself set
        // another or report an error without deadlock.
        present = presenter().present;
    }
    if (present) {
        present();
        return;
    }
    try {
        // Needs an exception in flight; without one, throw ends the program.
        throw;
    } catch (const std::exception& e) {
        qCWarning(lcErrors).noquote() << QString::fromLocal8Bit(e.what());
    } catch (...) {
        qCWarning(lcErrors).noquote() << QStringLiteral("Beklenmeyen bir hata oluştu.");
    }
}

} // namespace sorvelin

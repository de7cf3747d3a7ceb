// SPDX-License-Identifier: MIT
// Where an error that escaped a step of the station goes: to whatever the program put in place (the
// desktop's message box, see platform/ErrorHandler.h), else to the log. Layers below the widgets report
// through it without knowing the box.
#pragma once

#include <functional>

namespace sorvelin {

// Called inside a catch block, so `throw;` rethrows the error in flight.
using ErrorPresenter = std::function<void()>;
void SetErrorPresenter(ErrorPresenter presenter);

// Hands the error in flight to the presenter (call from a catch block).
void PresentCurrentError() noexcept;

// Runs f; an error escaping it is presented and goes no further.
template <typename F>
void Reported(F&& f) noexcept
{
    try {
        f();
    } catch (...) {
        PresentCurrentError();
    }
}

} // namespace sorvelin

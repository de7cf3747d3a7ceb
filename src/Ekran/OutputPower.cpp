// SPDX-License-Identifier: MIT
#include "Ekran/OutputPower.h"

#include "wlr-output-power-management-unstable-v1-client-protocol.h"

#include <QLoggingCategory>

#include <wayland-client.h>

#include <algorithm>

namespace sorvelin::ekran {

namespace {
Q_LOGGING_CATEGORY(lcOutputs, "sorvelin.ekran", QtInfoMsg)

// wl_output's release request came with version 3; before it, a bound output stays bound on the
// compositor's side until the connection ends.
constexpr std::uint32_t kOutputVersion = 3;
} // namespace

OutputPower::OutputPower(wl_display* display) : link_(display)
{
    manager_ =
        reinterpret_cast<zwlr_output_power_manager_v1*>(link_.bind(&zwlr_output_power_manager_v1_interface, 1));
}

OutputPower::~OutputPower()
{
    setAsleep(false);
    for (Control& c : controls_)
        release(c);
    if (manager_ != nullptr)
        zwlr_output_power_manager_v1_destroy(manager_);
    link_.flush();
}

void OutputPower::onMode(void* data, zwlr_output_power_v1* power, std::uint32_t mode)
{
    for (Control& c : static_cast<OutputPower*>(data)->controls_)
        if (c.power == power)
            c.off = mode == ZWLR_OUTPUT_POWER_V1_MODE_OFF;
}

void OutputPower::onFailed(void* data, zwlr_output_power_v1* power)
{
    for (Control& c : static_cast<OutputPower*>(data)->controls_)
        if (c.power == power)
            c.failed = true;
}

void OutputPower::release(Control& control)
{
    if (control.power != nullptr)
        zwlr_output_power_v1_destroy(control.power);
    if (control.output != nullptr) {
        if (wl_output_get_version(control.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
            wl_output_release(control.output);
        else
            wl_output_destroy(control.output);
    }
    control = {};
}

// A control for each output the compositor has now; one whose output went, or that failed (another
// client took the output over, or it went), is given up and made anew if its output is still there.
void OutputPower::followOutputs()
{
    if (!link_.roundtrip())
        return;
    const auto& globals = link_.globals();
    const auto offered = [&globals](const Control& c) {
        return std::any_of(globals.begin(), globals.end(), [&c](const wayland::Link::Global& g) { return g.name == c.global; });
    };
    for (Control& c : controls_)
        if (c.failed || !offered(c))
            release(c);
    controls_.erase(std::remove_if(controls_.begin(), controls_.end(), [](const Control& c) { return c.power == nullptr; }),
                    controls_.end());
    static const zwlr_output_power_v1_listener listener{&OutputPower::onMode, &OutputPower::onFailed};
    for (const wayland::Link::Global& g : globals) {
        if (g.interface != wl_output_interface.name ||
            std::any_of(controls_.begin(), controls_.end(), [&g](const Control& c) { return c.global == g.name; }))
            continue;
        Control c;
        c.global = g.name;
        c.output = reinterpret_cast<wl_output*>(link_.bind(g, &wl_output_interface, kOutputVersion));
        c.power = zwlr_output_power_manager_v1_get_output_power(manager_, c.output);
        zwlr_output_power_v1_add_listener(c.power, &listener, this);
        controls_.push_back(c);
    }
}

void OutputPower::setAsleep(bool asleep)
{
    if (manager_ == nullptr || asleep == asleep_)
        return;
    followOutputs();
    for (const Control& c : controls_)
        zwlr_output_power_v1_set_mode(c.power, asleep ? ZWLR_OUTPUT_POWER_V1_MODE_OFF : ZWLR_OUTPUT_POWER_V1_MODE_ON);
    // The compositor's answer: the mode it switched to, or failed.
    link_.roundtrip();
    asleep_ = asleep && std::any_of(controls_.begin(), controls_.end(), [](const Control& c) { return !c.failed && c.off; });
    if (asleep && !asleep_) {
        // Refused: the compositor keeps what it was asked all the same (sway, for its next change of the
        // output), so it is told on again.
        for (const Control& c : controls_)
            zwlr_output_power_v1_set_mode(c.power, ZWLR_OUTPUT_POWER_V1_MODE_ON);
        link_.flush();
    }
    if (asleep && !asleep_ && !refusalSaid_) {
        qCInfo(lcOutputs) << "Monitör uyutulamadı: Wayland sunucusu çıkışları kapatmadı; karanlık saatlerde yalnız "
                             "pencere kararıyor";
        refusalSaid_ = true;
    }
}

} // namespace sorvelin::ekran

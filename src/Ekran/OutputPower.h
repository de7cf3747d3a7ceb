// SPDX-License-Identifier: MIT
// Puts a Wayland compositor's outputs to sleep for the dark hours and wakes them, through wlroots' output
// power protocol (sway and other wlroots compositors offer it).
#pragma once

#include "Ekran/MonitorPower.h"
#include "Ekran/WaylandLink.h"

#include <cstdint>
#include <vector>

struct zwlr_output_power_manager_v1;
struct zwlr_output_power_v1;

namespace sorvelin::ekran {

// Switches every output of the compositor off and on again (zwlr_output_power_manager_v1), as DPMS does
// every monitor of an X screen. Outputs that come and go are followed at each switch. Asleep only where
// the compositor says an output went off (one that cannot, a headless one, stays on; the journal says so
// once). The outputs are woken when the object goes. Unlike an X server, a compositor does not wake them for a key: a station
// that dies in the dark hours leaves them off until it is started again and the hours or a scan wake
// them.
class OutputPower final : public MonitorPower {
public:
    // On Qt's own connection, or on the given one (tests). Nothing happens off Wayland.
    explicit OutputPower(wl_display* display = wayland::ApplicationDisplay());
    ~OutputPower() override;
    OutputPower(const OutputPower&) = delete;
    OutputPower& operator=(const OutputPower&) = delete;

    bool available() const override { return manager_ != nullptr; }
    void setAsleep(bool asleep) override;
    bool asleep() const override { return asleep_; }

private:
    struct Control {
        std::uint32_t global = 0; // the output's name in the registry
        wl_output* output = nullptr;
        zwlr_output_power_v1* power = nullptr;
        bool failed = false;
        bool off = false; // as the compositor last said
    };
    static void onMode(void* data, zwlr_output_power_v1* power, std::uint32_t mode);
    static void onFailed(void* data, zwlr_output_power_v1* power);
    void followOutputs();
    static void release(Control& control);

    wayland::Link link_;
    zwlr_output_power_manager_v1* manager_ = nullptr;
    std::vector<Control> controls_;
    bool asleep_ = false;
    bool refusalSaid_ = false;
};

} // namespace sorvelin::ekran

// SPDX-License-Identifier: MIT
#include "Ekran/DisplayPower.h"

#include <xcb/dpms.h>
#include <xcb/xcb.h>

namespace sorvelin::ekran {

DisplayPower::DisplayPower(const QByteArray& displayName)
{
    xcb::Connection c = xcb::ConnectWith(displayName, &xcb_dpms_id);
    if (!c)
        return;
    const xcb::Reply<xcb_dpms_capable_reply_t> capable(
        xcb_dpms_capable_reply(c.get(), xcb_dpms_capable(c.get()), nullptr));
    if (!capable || !capable->capable)
        return;
    connection_ = std::move(c);
}

DisplayPower::~DisplayPower()
{
    setAsleep(false);
}

void DisplayPower::setAsleep(bool asleep)
{
    if (!connection_ || asleep == asleep_)
        return;
    xcb_connection_t* c = connection_.get();
    if (asleep) {
        // The server refuses a forced level while DPMS is off.
        const xcb::Reply<xcb_dpms_info_reply_t> info(xcb_dpms_info_reply(c, xcb_dpms_info(c), nullptr));
        if (!info)
            return;
        enabledBySleep_ = !info->state;
        if (enabledBySleep_)
            xcb_dpms_enable(c);
    }
    const xcb::Reply<xcb_generic_error_t> error(xcb_request_check(
        c, xcb_dpms_force_level_checked(c, asleep ? XCB_DPMS_DPMS_MODE_OFF : XCB_DPMS_DPMS_MODE_ON)));
    if (!asleep && enabledBySleep_) {
        xcb_dpms_disable(c);
        enabledBySleep_ = false;
    }
    xcb_flush(c);
    asleep_ = asleep && !error;
}

} // namespace sorvelin::ekran

// SPDX-License-Identifier: MIT
#include "Ekran/Kiosk.h"

#include <QByteArray>
#include <QThread>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cmath>

namespace sorvelin::ekran {

KioskLayout KioskLayoutFor(QSize screen)
{
    KioskLayout layout;
    if (screen.width() <= 0 || screen.height() <= 0) {
        layout.logicalSize = kDesignSize;
        return layout;
    }
    layout.portrait = screen.height() > screen.width();
    if (layout.portrait) {
        layout.factor = double(screen.width()) / kProductViewWidth;
    } else {
        layout.factor = std::min(double(screen.width()) / kDesignSize.width(),
                                 double(screen.height()) / kDesignSize.height());
    }
    // What Qt makes of the screen at this factor: whole design pixels, never more than the screen holds.
    layout.logicalSize = QSize(int(std::floor(screen.width() / layout.factor + 1e-9)),
                               int(std::floor(screen.height() / layout.factor + 1e-9)));
    if (!layout.portrait) {
        const int dx = std::max(0, layout.logicalSize.width() - kDesignSize.width());
        const int dy = std::max(0, layout.logicalSize.height() - kDesignSize.height());
        layout.margins = QMargins(dx / 2, dy / 2, dx - dx / 2, dy - dy / 2);
    }
    return layout;
}

std::optional<QSize> XScreenSize()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return std::nullopt;
    // A busy X server may turn a connection away; the screen is worth a few more tries.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0)
            QThread::msleep(200);
        int screenNumber = 0;
        xcb_connection_t* connection = xcb_connect(display.constData(), &screenNumber);
        std::optional<QSize> size;
        if (xcb_connection_has_error(connection) == 0) {
            xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
            for (int i = 0; it.rem > 0 && i < screenNumber; ++i)
                xcb_screen_next(&it);
            if (it.rem > 0)
                size = QSize(it.data->width_in_pixels, it.data->height_in_pixels);
        }
        xcb_disconnect(connection);
        if (size)
            return size;
    }
    return std::nullopt;
}

void ApplyKioskScale(const KioskLayout& layout)
{
    if (layout.factor > 0 && std::abs(layout.factor - 1.0) > 1e-6)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(layout.factor, 'g', 10));
}

} // namespace sorvelin::ekran

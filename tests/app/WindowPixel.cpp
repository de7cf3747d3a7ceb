// SPDX-License-Identifier: MIT
// Prints the brightness (0-255, the mean of red, green and blue) of the pixel at the middle of a window, as
// the screen shows it: what the end-to-end scripts look at to tell the light product view from the dark
// idle picture. ImageMagick's import grabbed the whole screen for the one pixel.
//   window_pixel WINDOW_ID
#include "XcbTool.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>

namespace {

using sorvelin::test::own;

// A mask's share of the pixel, scaled to 0-255.
unsigned channel(std::uint32_t pixel, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    unsigned shift = 0;
    while (((mask >> shift) & 1U) == 0)
        ++shift;
    const std::uint32_t max = mask >> shift;
    return static_cast<unsigned>(((pixel & mask) >> shift) * 255U / max);
}

xcb_visualtype_t* rootVisual(const xcb_screen_t* screen)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem != 0; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem != 0;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen->root_visual)
                return visuals.data;
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const sorvelin::test::XcbTool tool(argc, argv);
    if (tool.failed() != 0)
        return tool.failed();
    xcb_connection_t* connection = tool.connection();
    const xcb_window_t window = tool.window();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < tool.screenNumber() && screens.rem != 0; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;
    const xcb_visualtype_t* visual = screen != nullptr ? rootVisual(screen) : nullptr;

    int status = 1;
    const auto geometry = own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (geometry && visual != nullptr) {
        const auto middle = own(xcb_translate_coordinates_reply(
            connection,
            xcb_translate_coordinates(connection, window, screen->root, static_cast<int16_t>(geometry->width / 2),
                                      static_cast<int16_t>(geometry->height / 2)),
            nullptr));
        const auto image = middle ? own(xcb_get_image_reply(
                                        connection,
                                        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                                      middle->dst_x, middle->dst_y, 1, 1, ~0U),
                                        nullptr))
                                  : own<xcb_get_image_reply_t>(nullptr);
        const int length = image ? xcb_get_image_data_length(image.get()) : 0;
        if (length >= 3) {
            const std::uint8_t* data = xcb_get_image_data(image.get());
            const int bytes = length >= 4 ? 4 : 3;
            std::uint32_t pixel = 0;
            for (int i = 0; i < bytes; ++i) {
                const int at = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST ? i : bytes - 1 - i;
                pixel |= static_cast<std::uint32_t>(data[at]) << (8 * i);
            }
            const unsigned sum = channel(pixel, visual->red_mask) + channel(pixel, visual->green_mask) +
                                 channel(pixel, visual->blue_mask);
            std::printf("%u\n", sum / 3);
            status = 0;
        }
    }
    return status;
}

// SPDX-License-Identifier: MIT
#include "Ekran/ScreenSaverInhibitor.h"
#include "support/OwnDisplay.h"

#include <QTest>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

using sorvelin::ekran::ScreenSaverInhibitor;
using sorvelin::test::OwnDisplay;

namespace {

// The connection belongs to xcb and has to be closed by its own call, not by delete. xcb_connect
// returns an object even when it fails, and that one is released the same way.
struct Disconnect {
    void operator()(xcb_connection_t* c) const noexcept { xcb_disconnect(c); }
};

// What another client of the display sees of the screen saver.
class Observer {
public:
    explicit Observer(const QByteArray& display) : c_(xcb_connect(display.constData(), nullptr))
    {
        // On a failed connection root_ stays 0, which is what connected() goes by; the setup must
        // not be read then.
        if (xcb_connection_has_error(c_.get()))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_.get())).data->root;
    }
    bool connected() const { return root_ != 0; }

    // Blank the screen after one idle second: long enough to see that it does not happen.
    void setSaverSeconds(int16_t seconds)
    {
        xcb_set_screen_saver(c_.get(), seconds, 0, XCB_BLANKING_PREFERRED, XCB_EXPOSURES_ALLOWED);
        // The request has no reply that would push it out, so it is flushed to reach the server
        // now and not with some later query.
        xcb_flush(c_.get());
    }

    struct Info {
        uint8_t state;
        uint32_t idleMs;
    };
    // Asks the server and waits for its answer. The reply is allocated by xcb and has to be freed
    // with free, so the two values are copied out first. A failed query gives an empty optional.
    std::optional<Info> info()
    {
        std::unique_ptr<xcb_screensaver_query_info_reply_t, decltype(&std::free)> reply(
            xcb_screensaver_query_info_reply(c_.get(), xcb_screensaver_query_info(c_.get(), root_), nullptr),
            &std::free);
        if (!reply)
            return std::nullopt;
        return Info{reply->state, reply->ms_since_user_input};
    }
    // A query that fails counts as the saver not being on.
    bool saverOn()
    {
        const auto i = info();
        return i && i->state == XCB_SCREENSAVER_STATE_ON;
    }

private:
    std::unique_ptr<xcb_connection_t, Disconnect> c_;
    xcb_window_t root_ = 0;
};

// Each test gets an X server of its own, so saver settings and idle time do not carry over from
// one to the next. A failure in SetUp keeps the test body from running.
class ScreenSaverInhibitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (display_.name().isEmpty())
            FAIL() << "Xvfb did not start: " << display_.log().toStdString();
    }
    OwnDisplay display_;
};

TEST_F(ScreenSaverInhibitorTest, shouldKeepTheSaverOffWhileAliveAndGiveItBackAfter)
{
    Observer observer(display_.name());
    ASSERT_TRUE(observer.connected());
    {
        // Taken before the saver is set to one second, so that the saver has no moment in which it
        // could come on by itself.
        ScreenSaverInhibitor inhibitor(display_.name());
        ASSERT_TRUE(inhibitor.active());
        observer.setSaverSeconds(1);
        // The server's own clock: idle for well over the saver's second, with the saver still off.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // 2500 ms is two and a half times the saver's second, so a saver that was not held
                // would have come on by now. The 30 seconds are only the limit for a slow machine;
                // the wait ends as soon as the idle time is reached.
                const auto i = observer.info();
                return i && i->idleMs >= 2500;
            },
            30000));
        EXPECT_FALSE(observer.saverOn());
    }
    // Given back: the saver's second runs again and it comes on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return observer.saverOn(); }, 30000));
}

TEST_F(ScreenSaverInhibitorTest, shouldHoldTheSaverOnlyWhileTheLastOfTwoLives)
{
    Observer observer(display_.name());
    ASSERT_TRUE(observer.connected());
    // Kept on the heap so that it can be let go in the middle of the test, after the second one
    // has already gone.
    auto first = std::make_unique<ScreenSaverInhibitor>(display_.name());
    {
        ScreenSaverInhibitor second(display_.name());
        ASSERT_TRUE(first->active());
        ASSERT_TRUE(second.active());
    }
    // Set only once the second inhibitor is gone, so the idle time that follows shows that the
    // first still holds the saver alone.
    observer.setSaverSeconds(1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto i = observer.info();
            return i && i->idleMs >= 2500;
        },
        30000));
    EXPECT_FALSE(observer.saverOn());
    // With the last one gone nothing holds the saver, and it has to come on.
    first.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return observer.saverOn(); }, 30000));
}

// Without a usable display the inhibitor is built all the same and just reports itself inactive,
// so its owner needs no check beforehand.
TEST_F(ScreenSaverInhibitorTest, shouldDoNothingWithoutAnXDisplay)
{
    const struct {
        const char* what;
        QByteArray display;
    } cases[] = {
        {"no display named", QByteArray()},
        {"a display nobody runs", QByteArrayLiteral(":65000")},
        {"a name that is no display", QByteArrayLiteral("yok")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenSaverInhibitor inhibitor(c.display);
        EXPECT_FALSE(inhibitor.active());
    }

    // The tests run on the offscreen platform: even with a display at hand, the window is not on it.
    for (const QByteArray& display : {display_.name(), QByteArray()}) {
        // A named object, so that it lives through the check below; a temporary would be gone
        // before it.
        const sorvelin::test::DisplayVariable variable(display);
        EXPECT_FALSE(ScreenSaverInhibitor().active());
    }
}

} // namespace

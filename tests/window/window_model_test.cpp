// The window's rules that no toolkit draws: the clock's text, the links' targets, and the
// carrier that takes the worker's changes to the UI thread in order, coalescing positions.
#include "support/case_name.h"
#include "window/maker_links.h"
#include "window/window_design.h"
#include "window/window_owner.h"
#include "window/window_view.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace vantrel {
namespace {

    using testing::CaseName;

    struct ClockCase {
        std::string name;
        int ticks;
        std::string text;
    };

    // GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the
    // namespace of ClockCase. Without it a failing case would be printed as the raw bytes of the
    // struct instead of its name.
    void PrintTo(const ClockCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class Clock : public ::testing::TestWithParam<ClockCase> { };

    TEST_P(Clock, ShowsTheTicksAsHoursMinutesAndSecondsWrappingAtADay)
    {
        EXPECT_EQ(ClockText(GetParam().ticks), GetParam().text);
    }

    // The cases sit on both sides of each carry: 59 and 60, 3599 and 3600, the last second of a
    // day and the first of the next. 25 * 3600 + 61 is 90061; less one day of 86400 it leaves
    // 3661, hence 01:01:01. The largest 32-bit int is 24855 whole days and 11647 seconds, which is
    // 3 h 14 min 7 s.
    INSTANTIATE_TEST_SUITE_P(Ticks, Clock,
        ::testing::Values(ClockCase { "None", 0, "00:00:00" }, ClockCase { "First", 1, "00:00:01" },
            ClockCase { "FiftyNine", 59, "00:00:59" }, ClockCase { "AMinute", 60, "00:01:00" },
            ClockCase { "LastOfAnHour", 3599, "00:59:59" }, ClockCase { "AnHour", 3600, "01:00:00" },
            ClockCase { "HourMinuteSecond", 3661, "01:01:01" }, ClockCase { "LastOfADay", 24 * 3600 - 1, "23:59:59" },
            ClockCase { "ADayWraps", 24 * 3600, "00:00:00" }, ClockCase { "ADayAndOne", 24 * 3600 + 1, "00:00:01" },
            ClockCase { "TwentyFiveHoursAnd61", 25 * 3600 + 61, "01:01:01" },
            ClockCase { "LargestCount", 2147483647, "03:14:07" }),
        CaseName());

    // `web` picks the function under test, so one table covers both kinds of link.
    struct LinkCase {
        std::string name;
        bool web;
        std::string caption;
        std::string target;
    };

    void PrintTo(const LinkCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class Links : public ::testing::TestWithParam<LinkCase> { };

    TEST_P(Links, OpenWhatTheTrimmedCaptionNames)
    {
        const LinkCase& c = GetParam();
        EXPECT_EQ(c.web ? WebLinkTarget(c.caption) : MailLinkTarget(c.caption), c.target);
    }

    // Blanks and control characters go from both ends, but a blank inside stays. The suffix is
    // appended without a look at the caption, so a trailing slash is doubled and an empty caption
    // still gives "/index.html" or "mailto:". The bytes of the non-breaking space are negative
    // where char is signed; a trim comparing them as such with ' ' would eat them.
    INSTANTIATE_TEST_SUITE_P(Captions, Links,
        ::testing::Values(
            LinkCase { "WebAsShown", true, "https://vantrel.example", "https://vantrel.example/index.html" },
            LinkCase { "WebBlanksAround", true, "  https://vantrel.example\r\n", "https://vantrel.example/index.html" },
            LinkCase { "WebControlsAroundBlankInside", true, "\t\x01https://v.example/a b\x1f ",
                "https://v.example/a b/index.html" },
            LinkCase { "WebTrailingSlash", true, "https://v.example/", "https://v.example//index.html" },
            LinkCase { "WebEmpty", true, "", "/index.html" },
            LinkCase { "WebNonBreakingSpaceStays", true, "\xc2\xa0x.example", "\xc2\xa0x.example/index.html" },
            LinkCase { "MailAsShown", false, "rescue@vantrel.example", "mailto:rescue@vantrel.example" },
            LinkCase { "MailBlanksAround", false, " \n rescue@vantrel.example \t", "mailto:rescue@vantrel.example" },
            LinkCase { "MailEmpty", false, "", "mailto:" }),
        CaseName());

    // Records what the carrier carries out, as one line per change.
    class RecordingView final : public IWindowView {
    public:
        void SetStep(const std::string& text) override { seen.push_back("step " + text); }
        void ShowEnvelope(bool open) override { seen.push_back(open ? "open" : "closed"); }
        void SetProgressRange(int min, int max) override
        {
            seen.push_back("range " + std::to_string(min) + " " + std::to_string(max));
        }
        void SetProgressPos(int pos) override { seen.push_back("pos " + std::to_string(pos)); }
        void ShowIdle() override { seen.push_back("idle"); }
        void ReleaseWorker() override { seen.push_back("release"); }

        // One list for all calls, so that a test also checks the order between different kinds of
        // change.
        std::vector<std::string> seen;
    };

    // Only counts the requests and calls nothing back: a test itself decides when Drain and
    // FrameEnded happen, which makes the two threads' interleaving repeatable on one.
    class CountingHost final : public ICarrierHost {
    public:
        void RequestDrain() override { ++drains; }
        void StartFrame() override { ++frames; }

        int drains = 0;
        int frames = 0;
    };

    class Carrier : public ::testing::Test {
    protected:
        WindowChange Step(const std::string& text) { return WindowChange { WindowChange::Kind::Step, 0, 0, text }; }

        RecordingView view_;
        CountingHost host_;
        // Declared last because members are built in order and destroyed in reverse: the view and
        // the host exist before the owner gets them and outlive it.
        TWindowOwner owner_ { view_, host_ };
    };

    TEST_F(Carrier, KeepsTheOrderAndAsksForOneDrainPerBatch)
    {
        owner_.Post(Step("Sorting 3 items..."));
        owner_.SetProgressRange(0, 9);
        owner_.Post(WindowChange { WindowChange::Kind::Icons, 1, 0, {} });
        owner_.Post(WindowChange { WindowChange::Kind::Idle, 0, 0, {} });
        EXPECT_EQ(host_.drains, 1);
        EXPECT_TRUE(view_.seen.empty()); // nothing happens on the worker's side
        owner_.Drain();
        EXPECT_EQ(view_.seen, (std::vector<std::string> { "step Sorting 3 items...", "range 0 9", "open", "idle" }));
        // The drain has emptied the batch, so this change starts a new one and needs a request of
        // its own.
        owner_.Post(Step("next"));
        EXPECT_EQ(host_.drains, 2);
    }

    TEST_F(Carrier, HoldsBackPositionsWhileOneIsOnItsWayAndSendsTheLatestBeforeTheNextChange)
    {
        // Position 1 goes out at once; 2 to 1000 each replace the one held back. The step posted
        // next pushes the held 1000 ahead of itself, so the view sees 2 positions, not 1000, and 2
        // frames are started.
        for (int pos = 1; pos <= 1000; ++pos) {
            owner_.SetProgressPos(pos);
        }
        owner_.Post(Step("Analizing 1000 items..."));
        owner_.Drain();
        EXPECT_EQ(view_.seen, (std::vector<std::string> { "pos 1", "pos 1000", "step Analizing 1000 items..." }));
        EXPECT_EQ(host_.frames, 2);
    }

    TEST_F(Carrier, APositionGoesOutAtOnceOnlyAfterTheFrameOfTheLastOne)
    {
        owner_.SetProgressPos(1);
        owner_.Drain();
        owner_.SetProgressPos(2); // the frame of 1 has not ended: held
        owner_.Drain();
        EXPECT_EQ(view_.seen, (std::vector<std::string> { "pos 1" }));
        owner_.FrameEnded();
        // Takes the place of the held 2, which the view therefore does not get to see.
        owner_.SetProgressPos(3);
        owner_.Drain();
        EXPECT_EQ(view_.seen, (std::vector<std::string> { "pos 1", "pos 3" }));
    }

    TEST_F(Carrier, AfterCloseNothingQueuedOrPostedIsCarriedOut)
    {
        owner_.Post(Step("queued"));
        owner_.Close();
        owner_.Post(Step("posted"));
        // Positions enter by another way than Post, so they are tried after the close as well.
        owner_.SetProgressPos(5);
        owner_.Drain();
        EXPECT_TRUE(view_.seen.empty());
        EXPECT_TRUE(owner_.IsClosed());
    }

    // A change carried out may itself close the window: the rest of the batch is dropped.
    TEST_F(Carrier, ACloseDuringTheDrainDropsTheRest)
    {
        // Closes from inside Drain while Release still waits in the same batch. The expected list
        // shows that Idle itself still reaches the view.
        owner_.observer = [this](const WindowChange& change) {
            if (change.kind == WindowChange::Kind::Idle) {
                owner_.Close();
            }
        };
        owner_.Post(WindowChange { WindowChange::Kind::Idle, 0, 0, {} });
        owner_.Post(WindowChange { WindowChange::Kind::Release, 0, 0, {} });
        owner_.Drain();
        EXPECT_EQ(view_.seen, (std::vector<std::string> { "idle" }));
    }

} // namespace
} // namespace vantrel

// The status bar's busy indicator takes at most one animation frame per step; the frames in
// between are dropped but accepted, so the style keeps animating it. The clock is scripted.

#include "ui/BusyBar.h"

#include <QApplication>
#include <QEvent>
#include <gtest/gtest.h>
#include <memory>

namespace {

class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget* w) : widget(w) { widget->installEventFilter(this); }
    ~PaintCount() override { widget->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }

    QWidget* widget;
    int count = 0;
};

// A shown bar on a scripted clock, and its paints.
struct ScriptedBar
{
    ScriptedBar()
    {
        bar.clock = [this] { return now; };
        bar.resize(100, 16);
        bar.show();
        QApplication::processEvents();
        paints = std::make_unique<PaintCount>(&bar);
    }
    // One tick of the style's animation at `at`: accepted whether or not the bar takes it; the
    // bar's paints.
    int paintsOfATick(double at)
    {
        now = at;
        paints->count = 0;
        QEvent tick(QEvent::StyleAnimationUpdate);
        tick.setAccepted(false);
        QApplication::sendEvent(&bar, &tick);
        EXPECT_TRUE(tick.isAccepted());
        QApplication::processEvents();
        return paints->count;
    }

    double now = 0.0;
    BusyBar bar;
    std::unique_ptr<PaintCount> paints;
};

} // namespace

TEST(BusyBar, TakesOneAnimationFramePerStep)
{
    ScriptedBar scripted;
    struct Frame
    {
        double at;
        bool painted;
    };
    const double step = scripted.bar.stepMs;
    for (const Frame& f : {Frame{1000.0, true}, Frame{1000.0 + 0.5 * step, false}, Frame{999.0 + step, false},
                           Frame{1000.0 + step, true}, Frame{1000.0 + step, false}, Frame{1000.0 + 3.5 * step, true}}) {
        SCOPED_TRACE(f.at);
        EXPECT_EQ(scripted.paintsOfATick(f.at), f.painted ? 1 : 0);
    }
}

// When composing the window is slow, a step lasts 50 times what it took: the indicator's frames
// then cost a run no more than about 2% of its time either.
TEST(BusyBar, ASlowComposeSpacesTheFramesByItsCost)
{
    ScriptedBar scripted;
    struct Frame
    {
        double at;
        double composeMs;
        bool painted;
    };
    // Composing takes 1 ms (the step stays 200 ms), then 20 ms (1 s), then 2 ms again.
    for (const Frame& f : {Frame{1000.0, 1.0, true}, Frame{1200.0, 20.0, true}, Frame{1400.0, 20.0, false},
                           Frame{2199.0, 20.0, false}, Frame{2200.0, 2.0, true}, Frame{2400.0, 2.0, true}}) {
        SCOPED_TRACE(f.at);
        scripted.bar.composeMs = f.composeMs;
        EXPECT_EQ(scripted.paintsOfATick(f.at), f.painted ? 1 : 0);
    }
}

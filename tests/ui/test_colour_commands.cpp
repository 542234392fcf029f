// The window's colour commands: ramps and palettes of the scheme list, colouring by
// cardinality, the dual's colours, and the dialogs the commands open on the window.

#include "DataFixtures.h"
#include "TestSupport.h"
#include "WindowSystem.h"

#include "elements/Constants.h"
#include "elements/Palette.h"
#include "erdata/ERData.h"
#include "ui/ColorSettingDialog.h"
#include "ui/DockTextEdit.h"
#include "ui/MainWindow.h"
#include "ui/changePolygonColorDialog.h"
#include "ui_ColorSettingDialog.h"
#include "ui_dockcontrol.h"
#include "vis/OGLWidget.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using kova::test::makeData;

namespace {

// A main window holding twelve points and four relationships on them, of cardinalities 1, 2, 3 and
// 12. Every relationship includes entity 0.
struct ColourCommandsTest : ::testing::Test
{
    ColourCommandsTest()
    {
        window = std::make_unique<MainWindow>();
        std::vector<Point3> points;
        // Point i lies at (i, i mod 3, 0); for example, point 4 is at (4, 1, 0).
        for (int i = 0; i < 12; ++i)
            points.push_back({double(i), double(i % 3), 0.0});
        // release() hands the data to the window, so the fixture does not delete it.
        window->set_ERdata(makeData(points, {{0}, {0, 1}, {0, 1, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}})
                               .release(),
                           window->primeVis, true);
    }
    ERData* data() { return window->primeERdata; }
    // Picks the colour scheme by its index in the control dock's list. The commands read their
    // ramp or palette from that choice.
    void scheme(int index) { window->dockControl->ui->comboBox_ColorScheme->setCurrentIndex(index); }

    // Runs `act` on the dialog of type T the command opened on the window.
    template <typename T>
    void whenDialogOpens(std::function<void(T*)> act)
    {
        // A zero-delay timer runs act on the next pass of the event loop, which is the modal
        // dialog's own loop once the command has opened it. It must therefore be armed before the
        // command is called.
        QTimer::singleShot(0, window.get(), [this, act] {
            T* dialog = window->findChild<T*>();
            // A failed ASSERT here only returns from the lambda; the dialog is then left open.
            ASSERT_NE(dialog, nullptr) << "the dialog is a child of the window";
            EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
            act(dialog);
        });
    }

    std::unique_ptr<MainWindow> window;
};

// The frame a view last drew, as it is shown: read back without painting again.
QImage shownFrame(OGLWidget* view)
{
    view->makeCurrent();
    // Works in device pixels: an 800x600 view at ratio 2 reads 1600x1200.
    const QSize size = view->size() * view->devicePixelRatioF();
    // RGBX8888 stores 4 bytes per pixel in R, G, B, X order, which matches GL_RGBA with unsigned
    // bytes, so glReadPixels can write straight into the image.
    QImage image(size, QImage::Format_RGBX8888);
    {
        // Resolved into a plain frame buffer first, in case the view draws with samples.
        QOpenGLFramebufferObject resolved(size);
        QOpenGLExtraFunctions* gl = view->context()->extraFunctions();
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, view->defaultFramebufferObject());
        gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved.handle());
        gl->glBlitFramebuffer(0, 0, size.width(), size.height(), 0, 0, size.width(), size.height(),
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved.handle());
        gl->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        // Binds the view's own frame buffer again, so its later drawing does not go into the
        // deleted one.
        gl->glBindFramebuffer(GL_FRAMEBUFFER, view->defaultFramebufferObject());
    }
    view->doneCurrent();
    // GL rows run bottom up.
    return image.mirrored().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST_F(ColourCommandsTest, SchemesGiveTheirRampsAndPalettes)
{
    // Scheme 3 gives a 10-stop ramp and takes palette entry 10 from the predefined colours.
    scheme(3);
    EXPECT_EQ(window->getCurrentColorGradient().getStops().size(), 10u);
    window->updateCardColors();
    EXPECT_EQ(polygonPalette[10].r, predefinedColors[10].r);

    // Scheme 6 is a closed hue cycle: 11 stops, with the last equal to the first.
    scheme(6);
    const auto stops = window->getCurrentColorGradient().getStops();
    ASSERT_EQ(stops.size(), 11u);
    EXPECT_EQ(stops.back().r, stops.front().r);
    EXPECT_EQ(stops.back().g, stops.front().g);
    EXPECT_EQ(stops.back().b, stops.front().b);
    window->updateCardColors();
    for (int i = 0; i < 11; ++i) {
        const QColor c(int(polygonPalette[i].r), int(polygonPalette[i].g), int(polygonPalette[i].b));
        // The hues step by 360/11 degrees, so entry 3 lies near 98.
        EXPECT_NEAR(c.hslHue(), int(32.72727 * i), 1) << i;
        EXPECT_NEAR(c.lightness(), 191, 1) << i;
        EXPECT_EQ(polygonPalette[i].a, 127.0);
    }

    // The gradient schemes leave the palette alone.
    setPolygonPalette(colorBrewerQ10_1, 11);
    scheme(1);
    window->updateCardColors();
    EXPECT_EQ(polygonPalette[0].r, colorBrewerQ10_1[0].r);
    EXPECT_EQ(window->getCurrentColorGradient().getStops().size(), 2u);
}

TEST_F(ColourCommandsTest, CardinalityColoursUseTheRampOrThePaletteBySchemeAndAnswer)
{
    struct Case
    {
        int scheme;
        bool answer;
        bool ramp;
    };
    // Under scheme 0 the ramp is used whatever the answer. Under scheme 5, declining gives the
    // palette instead.
    for (const Case c : {Case{0, true, true}, Case{0, false, true}, Case{5, true, true}, Case{5, false, false}}) {
        // Resets the palette on every case, so the "palette untouched" check depends on that case
        // alone.
        setPolygonPalette(colorBrewerQ10_1, 11);
        scheme(c.scheme);
        // The answer to the command's "Warning!" confirmation.
        kova::test::prompt().answer(c.answer);
        window->assignReColorByCard();
        EXPECT_EQ(kova::test::prompt().asked.back(), "Warning!");
        // Relationship 2 has cardinality 3, so it takes palette entry 2.
        const ColorRGBA triangle = data()->relationshipList[2]->getColor();
        if (c.ramp) {
            EXPECT_EQ(triangle.a, 0.5) << c.scheme << c.answer;
            EXPECT_EQ(polygonPalette[0].r, colorBrewerQ10_1[0].r) << "palette untouched";
        } else {
            // Palette values run from 0 to 255, and element colours from 0 to 1, so 255 becomes
            // 1.0.
            EXPECT_DOUBLE_EQ(triangle.r, colorBrewerQ10_2[2].r / 255.0);
            EXPECT_DOUBLE_EQ(triangle.a, colorBrewerQ10_2[2].a / 255.0);
        }
    }
}

TEST_F(ColourCommandsTest, DualColoursFollowThePrime)
{
    // The dual built from the prime data is shown in the dual view.
    ERData* dual = data()->buildDualData();
    window->set_ERdata(dual, window->dualVis, true);
    data()->relationshipList[1]->setColor(ColorRGBA{0.1, 0.2, 0.3, 0.4});
    data()->entityList[0]->setColor(ColorRGBA{0.5, 0.6, 0.7, 0.8});
    // With the global off, the duals' alpha is fixed: 1.0 on the relationship's dual entity and
    // 0.5 on the entity's dual relationship. With it on, they copy the prime's alpha.
    for (bool withAlpha : {false, true}) {
        g_syncWithAlpha = withAlpha;
        window->syncDualElementColor();
        const ColorRGBA e = data()->relationshipList[1]->getDualElement()->getColor();
        const ColorRGBA r = data()->entityList[0]->getDualElement()->getColor();
        EXPECT_EQ(e.r, 0.1);
        EXPECT_EQ(e.a, withAlpha ? 0.4 : 1.0);
        EXPECT_EQ(r.b, 0.7);
        EXPECT_EQ(r.a, withAlpha ? 0.8 : 0.5);
    }
}

TEST_F(ColourCommandsTest, CommandsRefuseWithoutData)
{
    window->primeVis->erData = nullptr;
    window->assignEnColorByDegree();
    window->on_actionAssign_Relationships_Color_triggered();
    EXPECT_TRUE(g_consoleDock->toPlainText().contains("[ERROR!]No focused E_R data"));
    // The refusal opens no dialog.
    EXPECT_EQ(window->findChild<changePolygonColorDialog*>(), nullptr);
    window->primeVis->erData = window->primeERdata;
}

TEST_F(ColourCommandsTest, DialogsOpenOnTheWindowAndApplyWhatTheyAreGiven)
{
    whenDialogOpens<changePolygonColorDialog>([this](changePolygonColorDialog* d) {
        EXPECT_EQ(d->data, data());
        // The first palette row's red channel is set to 3, which relationship 1 (cardinality 2)
        // takes as 3/255.
        d->spinBoxes[1][0]->setValue(3);
        d->ui.buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    window->on_actionAssign_Relationships_Color_triggered();
    EXPECT_EQ(polygonPalette[1].r, 3.0);
    EXPECT_DOUBLE_EQ(data()->relationshipList[1]->getColor().r, 3.0 / 255.0);
    EXPECT_EQ(window->findChild<changePolygonColorDialog*>(), nullptr) << "deleted when it ends";

    whenDialogOpens<ColorSettingDialog>([](ColorSettingDialog* d) {
        d->setColor(ColorRGBA{0.25, 0.5, 0.75, 1.0});
        d->ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    window->on_actionAssign_Entities_Color_triggered();
    for (const Entity* e : data()->entityList)
        EXPECT_EQ(e->getColor().g, 0.5);

    whenDialogOpens<ColorSettingDialog>([](ColorSettingDialog* d) {
        EXPECT_EQ(d->ui->doubleSpinBox_r->value(), 1.0) << "starts from the boundary colour";
        d->reject();
    });
    window->on_actionChange_Entity_Boundary_Color_triggered();
    EXPECT_EQ(window->primeVis->entityBoundaryColor[0], 1.0);

    whenDialogOpens<ColorSettingDialog>([](ColorSettingDialog* d) {
        d->setColor(ColorRGBA{0.0, 0.5, 0.0, 1.0});
        d->ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    window->on_actionChange_Entity_Boundary_Color_triggered();
    EXPECT_EQ(window->primeVis->entityBoundaryColor[0], 0.0);
    EXPECT_EQ(window->primeVis->entityBoundaryColor[1], 0.5);
}

TEST_F(ColourCommandsTest, EveryColourCommandShowsItsColoursAtOnce)
{
    window->show();
    // A view draws only once its window is on screen, which a loaded machine may take a while to do.
    ASSERT_TRUE(kova::test::waitExposed(window.get()));
    OGLWidget* view = window->primeVis;
    // The relationships are refreshed before fitting, so the fit and the first frame see their
    // current shapes.
    data()->refreshRelationships();
    view->fitViewToData(false);
    // Arms the dialog's answer; each row calls it before running its command.
    const auto chooseColour = [this](ColorRGBA colour) {
        whenDialogOpens<ColorSettingDialog>([colour](ColorSettingDialog* d) {
            d->setColor(colour);
            d->ui->buttonBox->button(QDialogButtonBox::Ok)->click();
        });
    };
    struct Row
    {
        const char* command;
        std::function<void()> run;
    };
    const Row rows[] = {
        {"Assign Entities Color...",
         [&] {
             chooseColour(ColorRGBA{0.0, 0.0, 1.0, 1.0});
             window->on_actionAssign_Entities_Color_triggered();
         }},
        {"Assign Relationships Color...",
         [&] {
             whenDialogOpens<changePolygonColorDialog>([](changePolygonColorDialog* d) {
                 d->spinBoxes[2][1]->setValue(200);
                 d->ui.buttonBox->button(QDialogButtonBox::Ok)->click();
             });
             window->on_actionAssign_Relationships_Color_triggered();
         }},
        {"Change Entity Boundary Color...",
         [&] {
             chooseColour(ColorRGBA{1.0, 0.0, 0.0, 1.0});
             window->on_actionChange_Entity_Boundary_Color_triggered();
         }},
        {"selected relationships in one colour",
         [&] {
             // Selects relationship 3, the one of cardinality 12, so only that relationship is
             // recoloured.
             view->selectOnlyRelationship(data()->relationshipList[3]);
             view->update();
             chooseColour(ColorRGBA{0.0, 1.0, 0.0, 0.5});
             window->on_pushButton_assigColor_clicked();
         }},
        {"entities by degree", [&] { window->assignEnColorByDegree(); }},
        {"relationships by index", [&] { window->assignReColorByIndex(); }},
    };
    // The frame before any command runs, against which the first row is compared.
    QImage before = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    for (const Row& row : rows) {
        row.run();
        // Lets the queued repaint run before the frame is read.
        QCoreApplication::processEvents();
        // The frame on screen is the one a fresh paint draws now, and the colours changed it.
        const QImage shown = shownFrame(view);
        const QImage fresh = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        // shownFrame reads the last frame without painting, while grabFramebuffer paints a new
        // one. Equal frames show the command had already repainted the view.
        EXPECT_TRUE(shown == fresh) << row.command;
        EXPECT_FALSE(fresh == before) << row.command;
        // Each row is compared with the frame the row before it left.
        before = fresh;
    }
}

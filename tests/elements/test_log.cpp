#include "TestSupport.h"

#include "elements/Log.h"

#include <gtest/gtest.h>

using kova::test::log;

TEST(Log, HelpersPrefixAndColourTheirLines)
{
    struct Case
    {
        void (*emit)();
        std::string text;
        QColor color;
    };
    const Case cases[] = {
        {[] { printError("%d %s", 3, "items"); }, "[ERROR!]3 items", QColor(255, 0, 0)},
        {[] { printWarning("odd %s", "input"); }, "[Warning!]odd input", QColor(255, 125, 0)},
        {[] { printMessage("plain"); }, "plain", QColor(0, 0, 0)},
        {[] { printStatus("busy"); }, "busy", QColor(0, 0, 255)},
        {[] { printNotice("set"); }, "set", QColor(15, 171, 39)},
        {[] { printAlert("trimmed"); }, "trimmed", QColor(255, 0, 0)},
        {[] { printColored(1, 2, 3, "c"); }, "c", QColor(1, 2, 3)},
        {[] { printColoredF(0.0f, 1.0f, 0.0f, "f"); }, "f", QColor(0, 255, 0)},
        {[] { printWithColor(QColor(9, 8, 7, 6), "w"); }, "w", QColor(9, 8, 7, 6)},
        {[] { printSeparator(); }, "-------------------", QColor(0, 0, 255)},
        {[] { printQString(QString::fromUtf8("Caf\xc3\xa9")); }, "Caf\xc3\xa9", QColor(0, 0, 0)},
    };
    for (const Case& c : cases) {
        log().clear();
        c.emit();
        ASSERT_EQ(log().lines.size(), 1u);
        EXPECT_EQ(log().lines[0].text, c.text);
        EXPECT_EQ(log().lines[0].color, c.color) << c.text;
    }
}

TEST(Log, PercentSignsInValuesStayAsTheyAre)
{
    printError("cannot open %s", "/tmp/100%done.er");
    EXPECT_EQ(log().lines.at(0).text, "[ERROR!]cannot open /tmp/100%done.er");
}

TEST(Log, LongMessagesAreCutAt1023Bytes)
{
    std::string longText(2000, 'x');
    printMessage("%s", longText.c_str());
    EXPECT_EQ(log().lines.at(0).text, std::string(1023, 'x'));
    // printQString is not cut.
    printQString(QString(2000, 'y'));
    EXPECT_EQ(log().lines.at(1).text.size(), 2000u);
}

TEST(Log, ConfirmWarningAsksOnceAndWritesNothing)
{
    kova::test::prompt().answer(true);
    kova::test::prompt().answer(false);
    EXPECT_TRUE(confirmWarning("delete %d entities?", 3));
    EXPECT_FALSE(confirmWarning("again?"));
    // Nobody scripted a third answer: Cancel.
    EXPECT_FALSE(confirmWarning("and again?"));
    EXPECT_EQ(kova::test::prompt().asked, (std::vector<QString>{"Warning!", "Warning!", "Warning!"}));
    EXPECT_TRUE(log().lines.empty());
}

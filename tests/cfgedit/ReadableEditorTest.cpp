// The configuration editor on the default and on a dark palette: every
// text of every page reads against what is drawn under it, the warnings a
// refused entry shows included.

#include "EditorFixture.h"

#include "support/Readability.h"

#include <QLabel>
#include <QTest>

using cfgedittest::EditorTest;

TEST_F(EditorTest, EveryPageReadsOnTheLightAndTheDarkPalette)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const testsupport::DesktopPalette palette(dark);
        EditConfig e(&mainWindow);
        e.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
        for (QLabel* label : e.findChildren<QLabel*>())
            if (label->text().startsWith(QLatin1String("Invalid")))
                label->show();
        for (int page = 0; page < e.BasePanel()->PageCount(); ++page)
            for (int pane = 0; pane < e.TabPanel2()->PageCount(); ++pane) {
                e.BasePanel()->SetValue(page);
                e.TabPanel2()->SetValue(pane);
                for (const testsupport::TextReading& r : testsupport::ReadTexts(&e))
                    EXPECT_GE(r.ratio, 4.5) << "page " << page << " pane " << pane << ": " << r.control.toStdString()
                                            << " \"" << r.text.toStdString() << "\" " << r.colour.name().toStdString()
                                            << " on " << r.under.name().toStdString();
            }
        e.close();
    }
}

#pragma once
// A help book for the contents, index and search lists: chapters three
// deep, names in capitals, equal sibling titles, a page listed twice,
// sources of every kind, an apostrophe in a file name, and an index with
// its entries out of alphabetical order.

#include "HelpFixture.h"

#include "help/HelpControls.h"
#include "help/HelpView.h"
#include "help/Pictures.h"

#include <QLabel>
#include <QTest>
#include <QTreeWidgetItem>

namespace helptest {

class ListsFixture : public HelpFixture {
protected:
    void SetUp() override
    {
        // The program's own pictures, for the rows.
        pictures::UseFolder(QStringLiteral(VLA_BUNDLE_RESOURCES));
        HelpFixture::SetUp();
        WriteFile(book + "/cvtoc.xml", R"(<helpbook>
  <page name="Welcome" source="home.htm" key="start"/>
  <!-- notes -->
  <chapter name="Operating">
    <page name="Tuning the ATU" source="tune.htm" desc="How to tune"/>
    <CHAPTER name="Deeper">
      <chapter name="Deepest">
        <page name="Relays" source="sub/relay's page.htm"/>
      </chapter>
      <page name="Two" source="two.htm"/>
    </CHAPTER>
  </chapter>
  <chapter name="Twins"><page name="Two again" source="two.htm"/></chapter>
  <chapter name="Empty"/>
  <Page name="Shouted" source="shout.htm"/>
  <page name="My Page" source="sub/my%20page.htm"/>
  <page name="Web" source="https://example.com/x"/>
</helpbook>)");
        QByteArray index = "<helpindex><topic name=\"Zebra\" source=\"two.htm\"/>"
                           "<topic name=\"Apple\" source=\"tune.htm\"/>";
        for (int i = 1; i <= 20; ++i)
            index += "<topic name=\"Filler " + QByteArray::number(100 + i) + "\" source=\"home.htm\"/>";
        index += "<topic name=\"Abacus\" source=\"home.htm\"/><topic name=\"Able\" source=\"two.htm\"/>"
                 "<topic name=\"About\" source=\"tune.htm\"/>";
        for (int i = 21; i <= 60; ++i)
            index += "<topic name=\"Filler " + QByteArray::number(100 + i) + "\" source=\"home.htm\"/>";
        index += "</helpindex>";
        WriteFile(book + "/cvindex.xml", index);
        WriteFile(book + "/tune.htm",
                  "<html><head><title>Tuning</title></head><body><p>Tune the ATU before you transmit.</p></body></html>");
        WriteFile(book + "/sub/relay's page.htm", "<html><body><p>Relays &amp; capacitors</p></body></html>");
        WriteFile(book + "/sub/my page.htm", "<html><body><p>Blank in the name</p></body></html>");
        WriteFile(book + "/shout.htm", "<html><body><p>shoutword</p></body></html>");
        WriteFile(book + "/a&b.htm", "<html><body><p>Ampersand</p></body></html>");
        WriteFile(book + "/a b :/x.htm", "<html><body><p>Odd path</p></body></html>");
        WriteFile(testsupport::TempRoot() + "/evil.htm", "<html><body><p>Outside</p></body></html>");
    }

    // Titles of the rows of `list` in display order; an open chapter's
    // title is marked "+", the selected row "*".
    static QStringList Rows(help::HelpListBox* list)
    {
        QStringList out;
        for (int row = 0; row < list->RowCount(); ++row) {
            QString text = list->Cell(row, 0);
            if (list->Expanded(row))
                text += QLatin1Char('+');
            if (list->ListIndex() == row)
                text += QLatin1Char('*');
            out << text;
        }
        return out;
    }

    static int RowTitled(help::HelpListBox* list, const QString& title)
    {
        for (int row = 0; row < list->RowCount(); ++row)
            if (list->Cell(row, 0) == title)
                return row;
        return -1;
    }

    // A click on a row as the user makes it.
    static void Click(help::HelpListBox* list, int row)
    {
        const QRect rect = list->visualItemRect(list->Row(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        Settle();
    }

    static QString Shown(CorvaneViewer* v) { return v->HelpView()->CurrentFile(); }

    int Beeps() const
    {
        int n = 0;
        for (const auto& r : testsupport::Prompts().Records())
            n += r.kind == QLatin1String("beep");
        return n;
    }
};

} // namespace helptest

// The function-key and ATU-settings-per-bin panes in the editor: their
// layout at window positions, the fill, what an edit stores and what OK
// and Apply send or refuse.

#include "EditorFixture.h"
#include "RoundTrip.h"

#include "cfgedit/ABcc.h"
#include "cfgedit/PFcc.h"
#include "platform/WindowBuilder.h"

#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QTest>

using namespace cfgedittest;

namespace {

class Panes : public EditorTest {};
// Each TEST_P of this suite runs once per channel listed in the instantiation at the end, and
// hands GetParam() to Connect.
class PanesOverEachLink : public OverEachLink {};

// A pane's layout dump with every position in the editor window's
// coordinates.
QString PaneDump(const EditConfig& e, const platform::WindowBuilder& pane)
{
    QString out;
    // Group 1 keeps the first two words of a dump line; the x,y pair after them is what gets
    // replaced. The pattern also takes the blank behind the pair, so the replacement has to put it
    // back.
    static const QRegularExpression at(QStringLiteral("^(\\S+ \\S+) (-?\\d+),(-?\\d+) "));
    for (const platform::ControlInfo& info : pane.Controls()) {
        auto* w = qobject_cast<QWidget*>(info.object.data());
        QString line = platform::DumpLine(pane, info);
        // mapTo needs the editor to be an ancestor of the control, so a pane must be embedded
        // before it is dumped.
        const QPoint p = w->mapTo(&e, QPoint());
        // arg() fills %1 and %2 and leaves \1 alone, which the regular expression then replaces
        // with group 1. The blank after \1 keeps the digits of x from running into the group
        // number.
        line.replace(at, QStringLiteral("\\1 %1,%2 ").arg(p.x()).arg(p.y()));
        out += line + QLatin1Char('\n');
    }
    return out;
}

} // namespace

TEST_F(Panes, LayoutAtWindowPositions)
{
    // Built and embedded where the open sequence puts them, before the
    // amplifier is read: their stored state.
    EditConfig e(&mainWindow);
    // Created without a parent; embed() gives each pane its page as parent, and the page then owns
    // it.
    auto* pf = new PFcc;
    auto* ab = new ABcc;
    e.cc_PF = pf;
    e.cc_AB = ab;
    // The order matters: move() counts from the parent's corner, so the page must be set first,
    // and mapFrom() turns the window position into one on that page. setParent() hides the widget,
    // hence the show() at the end.
    const auto embed = [&e](QWidget* pane, QWidget* page, int left, int top) {
        pane->setParent(page);
        pane->move(page->mapFrom(&e, QPoint(left, top)));
        pane->show();
    };
    embed(pf, e.TabPanel2()->Insert(2, "PF Keys"), 145, 75);
    embed(ab, e.TabPanel2()->Insert(0, "ATU Settings/Bin"), 135, 45);
    EXPECT_TRUE(pf->BuildError().isEmpty()) << pf->BuildError().toStdString();
    EXPECT_TRUE(ab->BuildError().isEmpty()) << ab->BuildError().toStdString();
    // The pane's corner is at 145,75, so the first key's area lies 52 to the right of it and 34
    // below.
    EXPECT_EQ(pf->PF1Text()->mapTo(&e, QPoint()), QPoint(197, 109));
    EXPECT_EQ(ab->ATUSettingsPerBin(0)->mapTo(&e, QPoint()), QPoint(242, 163));
    EXPECT_EQ(PaneDump(e, pf->Builder()).toStdString(), ReadFixture("pfkeys").toStdString());
    EXPECT_EQ(PaneDump(e, ab->Builder()).toStdString(), ReadFixture("bins").toStdString());
    // Tab order in the bins pane: down the left column, then the right.
    QList<QWidget*> fields;
    // The chain may hold other controls too, so it is narrowed to the text fields before the order
    // is compared.
    for (QWidget* w : ab->Builder().TabChain())
        if (qobject_cast<platform::TextField*>(w))
            fields << w;
    // Must stop the test on failure, because the loop below reads indexes 0 to 10.
    ASSERT_EQ(fields.size(), 11);
    for (int band = 0; band < 11; ++band)
        EXPECT_EQ(fields[band], ab->ATUSettingsPerBin(band)) << band;
}

TEST_P(PanesOverEachLink, FunctionKeysAreReadEditedAndWritten)
{
    SimHarness sim;
    // The amplifier separates a key's commands with commas, the editor shows semicolons. The value
    // is set before the editor opens, so the checks below see the result of the fill.
    sim.updateState([](ampsim::AmpState& s) { s.settings["pf2"] = "^on0,^fq"; });
    ASSERT_TRUE(Connect(sim, GetParam(), 153));
    EditConfig& e = OpenEditor();
    ASSERT_TRUE(e.cc_PF);
    EXPECT_TRUE(e.cc_PF->PF1Text()->toPlainText().isEmpty());
    EXPECT_EQ(e.cc_PF->PF2Text()->toPlainText(), "^on0;^fq");
    EXPECT_EQ(e.m_currentPF2, "^on0,^fq");
    EXPECT_FALSE(e.ApplyButton()->isEnabled());

    // A change made while the editor fills its controls is not an edit.
    e.m_startup = true;
    e.cc_PF->PF1Text()->setPlainText("^xx;");
    e.m_startup = false;
    EXPECT_TRUE(e.m_currentPF1Pending.isEmpty());
    // Runs with the flag off again, so it counts as an edit, but one that brings the area back to
    // the empty text the amplifier holds.
    e.cc_PF->PF1Text()->clear();

    // Letter case alone is no change.
    e.cc_PF->PF2Text()->setPlainText("^ON0;^FQ;");
    // The pending value does take the new capitals; it is the comparison with the held value that
    // ignores case. PF2 is therefore missing from what Save sends below.
    EXPECT_EQ(e.m_currentPF2Pending, "^ON0,^FQ");
    EXPECT_FALSE(e.ApplyButton()->isEnabled());

    e.show();
    e.cc_PF->PF1Text()->setFocus();
    QTest::keyClicks(e.cc_PF->PF1Text(), "^on1;^fq;");
    EXPECT_EQ(e.m_currentPF1Pending, "^on1,^fq");
    EXPECT_TRUE(e.ApplyButton()->isEnabled());
    sim.clearLog();
    e.SaveButton()->click();
    // The semicolon after the last command is dropped and the one between the commands becomes a
    // comma. The write is followed by a query of the same key.
    EXPECT_EQ(sim.received(), "^pf1^on1,^fq;^pf1;");
}

// A key's set command with no commands is the key's query: the amplifier
// has no way to clear a key. An emptied key is not sent, it is named, and
// it shows its commands again, so that Apply is not offered for it over and
// over; the other edits are written as ever.
TEST_F(Panes, AnEmptiedFunctionKeyIsNamedAndKeepsItsCommands)
{
    struct Case {
        const char* name;
        bool emptyPF1; // else PF1 gets other commands
        QByteArray sent;
        QString message;
        QString explanation;
    };
    const Case cases[] = {
        {"PF2 emptied, PF1 edited", false, "^pf1^on1;^pf1;",
         "PF2 Key cannot be cleared: the VLA2200 has no way to clear a function key.",
         "The key keeps its commands, shown again. To change them, type other commands."},
        {"both emptied", true, "",
         "PF1 Key, PF2 Key cannot be cleared: the VLA2200 has no way to clear a function key.",
         "The keys keep their commands, shown again. To change them, type other commands."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a simulator and an editor of its own, so an edit or a message from one
        // case cannot count in the next.
        fresh();
        SimHarness sim;
        sim.updateState([](ampsim::AmpState& s) {
            s.settings["pf1"] = "^fq";
            s.settings["pf2"] = "^on0,^fq";
        });
        ASSERT_TRUE(Connect(sim, Channel::Tcp, 153));
        EditConfig& e = OpenEditor();
        e.show();
        // The text is removed with the Delete key, as a user would do it. The ASSERT inside leaves
        // the lambda alone; the test itself would go on.
        const auto empty = [](platform::TextArea* area) {
            area->setFocus();
            area->selectAll();
            QTest::keyClick(area, Qt::Key_Delete);
            ASSERT_TRUE(area->toPlainText().isEmpty());
        };
        empty(e.cc_PF->PF2Text());
        if (c.emptyPF1) {
            empty(e.cc_PF->PF1Text());
        } else {
            e.cc_PF->PF1Text()->selectAll();
            QTest::keyClicks(e.cc_PF->PF1Text(), "^on1;");
        }
        ASSERT_TRUE(e.ApplyButton()->isEnabled());
        // Messages and traffic from connecting and opening are thrown away here, so what is
        // checked below comes from Apply.
        prompts().Clear();
        sim.clearLog();

        e.ApplyButton()->click();

        EXPECT_EQ(sim.received(), c.sent) << sim.received().toStdString();
        // Two emptied keys share one message, with both names joined by a comma, instead of
        // raising one each.
        EXPECT_EQ(prompts().Texts("message"), QStringList{c.message});
        // back() must not be called on an empty list, so this has to end the test.
        ASSERT_FALSE(prompts().Records().empty());
        EXPECT_EQ(prompts().Records().back().explanation, c.explanation);
        EXPECT_EQ(e.cc_PF->PF2Text()->toPlainText(), "^on0;^fq");
        // The pending value returns to the held one along with the shown text. If it stayed empty,
        // it would still differ from the held value and Apply would be offered again.
        EXPECT_EQ(e.m_currentPF2Pending, "^on0,^fq");
        // An edited key keeps its text as typed, with the closing semicolon, although the
        // amplifier holds ^on1 without it.
        EXPECT_EQ(e.cc_PF->PF1Text()->toPlainText(), c.emptyPF1 ? "^fq" : "^on1;");
        EXPECT_EQ(sim.state().settings.value("pf1"), c.emptyPF1 ? "^fq" : "^on1");
        EXPECT_EQ(sim.state().settings.value("pf2"), "^on0,^fq");
        // Nothing left to apply.
        EXPECT_FALSE(e.ApplyButton()->isEnabled());
        CloseEditor();
    }
}

TEST_F(Panes, LineBreaksSeparateCommandsAndTheAreaTakes127Characters)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Tcp, 153));
    EditConfig& e = OpenEditor();
    e.show();
    e.cc_PF->PF1Text()->setFocus();
    QTest::keyClicks(e.cc_PF->PF1Text(), "^on1;");
    // The Return stands directly after a semicolon, yet the two together give one comma and no
    // empty command between them.
    QTest::keyClick(e.cc_PF->PF1Text(), Qt::Key_Return);
    QTest::keyClicks(e.cc_PF->PF1Text(), "^fq");
    EXPECT_EQ(e.m_currentPF1Pending, "^on1,^fq");
    // 200 characters are well over the limit, so the paste shows that the area cuts the text
    // instead of refusing it.
    QApplication::clipboard()->setText(QString(200, QLatin1Char('x')));
    e.cc_PF->PF2Text()->paste();
    EXPECT_EQ(e.cc_PF->PF2Text()->toPlainText().size(), 127);
    sim.clearLog();
    e.ApplyButton()->click();
    // Each write is followed by a query that also starts with ^pf1, so the write is the first
    // entry. value(0) gives an empty default if nothing was sent, and the comparison then fails
    // without a crash.
    EXPECT_EQ(Commands(sim.received(), "^pf1").value(0), "^pf1^on1,^fq;");
    EXPECT_EQ(Commands(sim.received(), "^pf2").value(0), "^pf2" + QByteArray(127, 'x') + ";");
}

// A key may hold bytes the user would not type there: a line feed or a
// carriage return (another program's separator), a no-break space. What
// the user did not edit goes back as held; only what was typed is read as
// the user's commands. A key longer than the area is kept whole, read-only.
TEST_F(Panes, AFunctionKeysBytesTheUserDidNotEditAreKeptAsHeld)
{
    enum class Edit { TypeAtEnd, ReturnAtEnd, ReplaceFirstCommand, TypeAnywhere };
    const struct {
        const char* name;
        QByteArray held;
        Edit edit;
        QByteArray after;  // what the amplifier then holds
    } cases[] = {
        {"typed at the end", "^an1\n^ai2\r^bn05", Edit::TypeAtEnd, "^an1\n^ai2\r^bn05,^on1"},
        {"a Return and a command at the end", "^an1\r\n^ai2\xa0", Edit::ReturnAtEnd, "^an1\r\n^ai2\xa0,^on1"},
        {"the first command replaced", "^an1\n^ai2\r^bn05", Edit::ReplaceFirstCommand, "^an2\n^ai2\r^bn05"},
        {"longer than the area", "^an1\n" + QByteArray(130, 'x'), Edit::TypeAnywhere, "^an1\n" + QByteArray(130, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        SimHarness sim;
        sim.updateState([&](ampsim::AmpState& s) { s.settings["pf1"] = c.held; });
        ASSERT_TRUE(Connect(sim, Channel::Tcp, 153));
        prompts().Clear();
        EditConfig& e = OpenEditor();
        ShowPageOf(e, Setting::PF1);
        platform::TextArea* area = e.cc_PF->PF1Text();
        // The last case holds 5 + 130 = 135 characters, more than the 127 the area takes. An edit
        // of the cut text could not be mapped back to the held bytes, so the area is read-only.
        const bool kept = c.edit == Edit::TypeAnywhere;
        EXPECT_EQ(area->isReadOnly(), kept);
        EXPECT_EQ(area->toolTip().contains("it is kept as the VLA2200 holds it"), kept) << area->toolTip().toStdString();
        area->setFocus();
        switch (c.edit) {
        case Edit::TypeAtEnd:
            // Control is needed to reach the end of the whole text; End alone stops at the end of
            // the current line.
            QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(area, ";^on1");
            break;
        case Edit::ReturnAtEnd:
            QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
            // The line break is the only separator typed here, and it reaches the amplifier as the
            // comma before ^on1.
            QTest::keyClick(area, Qt::Key_Return);
            QTest::keyClicks(area, "^on1");
            break;
        case Edit::ReplaceFirstCommand:
            // Home with Control, then End with Shift, selects the first line without its line
            // break. Typing ^an2 over ^an1 thus leaves the held line feed and the carriage return
            // further on untouched.
            QTest::keyClick(area, Qt::Key_Home, Qt::ControlModifier);
            QTest::keyClick(area, Qt::Key_End, Qt::ShiftModifier);
            QTest::keyClicks(area, "^an2");
            break;
        case Edit::TypeAnywhere:
            QTest::keyClicks(area, "^on1;");
            break;
        }
        sim.clearLog();
        QTest::mouseClick(e.ApplyButton(), Qt::LeftButton);
        EXPECT_EQ(sim.state().settings.value("pf1"), c.after) << sim.received().toStdString();
        // A write has the first command's ^ directly after ^pf1, while a query has a semicolon
        // there, so this finds writes alone.
        EXPECT_EQ(sim.received().contains("^pf1^"), !kept) << sim.received().toStdString();
        EXPECT_EQ(prompts().Texts("message"), QStringList());
        EXPECT_FALSE(e.ApplyButton()->isEnabled());
        CloseEditor();
    }
}

TEST_F(Panes, PerBinFillEndsEqualAndEditsChangeTheirOwnBand)
{
    SimHarness sim;
    // The blank before the first value belongs to the reply's form, in which each value is a blank
    // and two digits.
    sim.updateState([](ampsim::AmpState& s) { s.settings["abab"] = " 08 08 08 11 08 08 08 08 08 08 04"; });
    ASSERT_TRUE(Connect(sim, Channel::Tcp, 154));
    EditConfig& e = OpenEditor();
    ASSERT_TRUE(e.cc_AB);
    EXPECT_EQ(EditConfig::Current(), &e);
    EXPECT_EQ(e.m_currentATUSettingsPerBin[3], "11");
    // Filling eleven fields one after another must not leave a half-filled set pending, or Apply
    // would be offered without an edit.
    EXPECT_EQ(e.m_currentATUSettingsPerBinPending, e.m_currentATUSettingsPerBin);
    EXPECT_EQ(e.cc_AB->ATUSettingsPerBin(10)->text(), "04");
    EXPECT_FALSE(e.ApplyButton()->isEnabled());

    e.cc_AB->ATUSettingsPerBin(3)->setText("12");
    for (int band = 0; band < 11; ++band)
        EXPECT_EQ(e.m_currentATUSettingsPerBinPending[band], band == 3 ? "12" : e.m_currentATUSettingsPerBin[band])
            << band;
    EXPECT_TRUE(e.ApplyButton()->isEnabled());
    // Typing the held value again withdraws the edit: Apply depends on whether pending and held
    // values differ, not on whether a field was touched.
    e.cc_AB->ATUSettingsPerBin(3)->setText("11");
    EXPECT_FALSE(e.ApplyButton()->isEnabled());

    // "5" over "08": a change, written with two digits, all eleven at once.
    e.cc_AB->ATUSettingsPerBin(3)->setText("12");
    e.cc_AB->ATUSettingsPerBin(0)->setText("5");
    sim.clearLog();
    e.ApplyButton()->click();
    // The two edited bands go out in one command with the nine others. The 5 is padded to 05, and
    // each value is followed by a blank, the last one too.
    EXPECT_EQ(sim.received(), "^abab05 08 08 12 08 08 08 08 08 08 04 ;^abab;");
    EXPECT_FALSE(e.ApplyButton()->isEnabled());
    // "5" over "05" is a change of text too, and writes "05" again.
    e.cc_AB->ATUSettingsPerBin(0)->setText("05");
    // The field's 5 was taken over as typed and not as the written 05, so the two texts differ
    // although the number is the same.
    EXPECT_TRUE(e.ApplyButton()->isEnabled());
    sim.clearLog();
    e.SaveButton()->click();
    EXPECT_EQ(Commands(sim.received(), "^abab").size(), 2);   // one write and its query
    EXPECT_EQ(sim.state().settings.value("abab"), " 05 08 08 12 08 08 08 08 08 08 04");
}

TEST_P(PanesOverEachLink, PerBinValuesOutsideOneToThirtyOneAreRefused)
{
    // One value above the range, one below it, and the empty text, which the write form would turn
    // into 00 if the range check did not come first.
    for (const char* typed : {"32", "0", ""}) {
        fresh();
        SimHarness sim;
        ASSERT_TRUE(Connect(sim, GetParam(), 154));
        EditConfig& e = OpenEditor();
        // Becomes null when the editor is destroyed, so the test can see whether Save closed it
        // without touching a dead object.
        QPointer<EditConfig> guard(&e);
        // A second control is used as well, so that the empty log below shows that a refused band
        // holds back the whole save and not just its own command.
        e.ATUXcvrKey(1)->click();
        e.cc_AB->ATUSettingsPerBin(3)->setText(QString::fromLatin1(typed));
        prompts().Clear();
        sim.clearLog();
        e.SaveButton()->click();
        // A window closed with deleteLater() lives on until its event is handled. Handling it now
        // makes the check of the guard mean something.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(guard) << typed;
        EXPECT_TRUE(sim.received().isEmpty()) << typed << ": " << sim.received().toStdString();
        const QStringList messages = prompts().Texts("message");
        ASSERT_EQ(messages.size(), 1) << typed;
        EXPECT_TRUE(messages[0].contains("40 m")) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains("1 to 31")) << messages[0].toStdString();
        // The refused edit stays pending, so the user can correct it and save again.
        EXPECT_TRUE(e.ApplyButton()->isEnabled());
        CloseEditor();
    }
}

TEST_F(Panes, PerBinFieldsTakeTwoDigitsAndNothingElse)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Tcp, 154));
    EditConfig& e = OpenEditor();
    e.show();
    platform::TextField* field = e.cc_AB->ATUSettingsPerBin(5);
    field->setFocus();
    field->selectAll();
    // The letter, the hyphen and the blank are refused, 1 and 2 are taken, and 3 is refused
    // because the field is full. The selection made before lets the 1 replace the old value.
    QTest::keyClicks(field, "a1-2 3");
    EXPECT_EQ(field->text(), "12");
    EXPECT_EQ(e.m_currentATUSettingsPerBinPending[5], "12");
}

TEST_F(Panes, AShortPerBinReplyLeavesTheFieldsUnread)
{
    SimHarness sim;
    ASSERT_TRUE(Connect(sim, Channel::Tcp, 154));
    ampsim::Faults f;
    // A value takes three characters, a blank and two digits, so three fewer leave ten values,
    // which PerBinFromReply rejects.
    f.replyFaults["abab"].shortBy = 3;   // ten values
    sim.setFaults(f);
    EditConfig& e = OpenEditor();
    // No reading: asked again at each of the exchange's attempts.
    EXPECT_EQ(Count(sim.received(), "^abab;"), 4);
    EXPECT_FALSE(e.IsRead(cfgedit::Setting::ATUSettingsPerBin));
    for (int band = 0; band < 11; ++band) {
        // A field that was not read is disabled and keeps its 0, so it cannot be edited or taken
        // for a value of the amplifier.
        EXPECT_FALSE(e.cc_AB->ATUSettingsPerBin(band)->isEnabled()) << band;
        EXPECT_EQ(e.cc_AB->ATUSettingsPerBin(band)->text(), "0");
    }
    // A failed reading stays with its own setting: the function keys are read and can be edited as
    // usual.
    EXPECT_TRUE(e.cc_PF->PF1Text()->isEnabled());
    EXPECT_FALSE(e.ApplyButton()->isEnabled());
}

// The lambda puts the channel's name into the test name in place of an index. GoogleTest accepts
// letters, digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Links, PanesOverEachLink, testing::Values(Channel::Pty, Channel::Tcp),
                         [](const auto& info) { return std::string(ChannelName(info.param)); });

#pragma once
// Every setting of the editor as a user types it: its value as read, the
// controls that set a value the user's way (clicks, keys, Ctrl+A, Return
// and Tab), and values a user would type with what the amplifier then
// holds. Shared by the editor's tests and its benchmark.

#include "cfgedit/ABcc.h"
#include "cfgedit/EditConfig.h"
#include "cfgedit/EditConfigSettings.h"
#include "cfgedit/PFcc.h"
#include "cfgedit/PageForms.h"
#include "cfgedit/PaneForms.h"

#include "platform/Prompts.h"

#include <QApplication>
#include <QLocale>
#include <QStringList>
#include <QTest>
#include <QTextEdit>

#include <algorithm>

namespace cfgedittest {

using cfgedit::Setting;

inline QString Joined(const cfgedit::BandArray& values)
{
    QStringList parts;
    for (const QString& v : values)
        parts << v;
    return parts.join(QLatin1Char(' '));
}

// The value of a setting as the editor read it.
inline QString ValueRead(const EditConfig& e, Setting s)
{
    switch (s) {
    case Setting::AntEnable: return e.m_currentAntEnable;
    case Setting::AntPreferred: return e.m_currentAntPreferred;
    case Setting::HiSwrRetune: return e.m_currentHiSwrRetune;
    case Setting::AtuModeSwitch: return e.m_currentAtuModeSwitch;
    case Setting::XcvrKey: return e.m_currentXcvrKey;
    case Setting::Banner: return e.m_currentBanner;
    case Setting::BypassThreshold: return Joined(e.m_BypassThreshold);
    case Setting::NoMatchThreshold: return Joined(e.m_NoMatchThreshold);
    case Setting::RetuneThreshold: return Joined(e.m_RetuneThreshold);
    case Setting::StopThreshold: return Joined(e.m_StopThreshold);
    case Setting::NetIP: return e.m_currentNetIP;
    case Setting::NetPort: return e.m_currentNetPort;
    case Setting::NetMask: return e.m_currentNetMask;
    case Setting::NetGateway: return e.m_currentNetGateway;
    case Setting::NetMAC: return e.MACField()->text();
    case Setting::DHCP: return QString::number(e.m_currentDHCP);
    case Setting::WOL: return QString::number(e.m_currentWOL);
    case Setting::PF1: return e.m_currentPF1;
    case Setting::PF2: return e.m_currentPF2;
    case Setting::ATUSettingsPerBin: return Joined(e.m_currentATUSettingsPerBin);
    case Setting::Count: break;
    }
    return {};
}

// Shows the editor's page that holds `s`, the window active.
inline void ShowPageOf(EditConfig& e, Setting s)
{
    if (!e.isVisible()) {
        e.show();
        e.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&e));
    }
    const auto inner = [&e](const char* caption) {
        e.BasePanel()->SetValue(1);
        e.TabPanel2()->SetValue(static_cast<int>(e.TabPanel2()->Captions().indexOf(QLatin1String(caption))));
    };
    switch (s) {
    case Setting::AntEnable:
    case Setting::AntPreferred: e.BasePanel()->SetValue(0); e.TabPanel1()->SetValue(0); break;
    case Setting::BypassThreshold:
    case Setting::NoMatchThreshold:
    case Setting::RetuneThreshold:
    case Setting::StopThreshold: e.BasePanel()->SetValue(0); e.TabPanel1()->SetValue(1); break;
    case Setting::HiSwrRetune:
    case Setting::AtuModeSwitch: e.BasePanel()->SetValue(0); e.TabPanel1()->SetValue(2); break;
    case Setting::XcvrKey: inner("ATU XCVR Key"); break;
    case Setting::Banner: inner("Banner"); break;
    case Setting::PF1:
    case Setting::PF2: inner("PF Keys"); break;
    case Setting::ATUSettingsPerBin: inner("ATU Settings/Bin"); break;
    default: inner("Network"); break;
    }
    QApplication::processEvents();
}

// Types `text` into `field` as a user does: a printable ASCII character
// by its key, any other character as a keyboard layout, an input method or
// a paste inserts it (`insert`). The test library's key presses stop the
// whole program at a character it has no key for ("\u00E9", a control
// byte), so none goes that way.
template <class Field, class Insert>
void TypeChars(Field* field, const QString& text, Insert insert)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            QTest::keyClicks(field, QString(c));
        else
            insert(QString(c));
    }
}

// Replaces a text field's text as a user does: Ctrl+A, then the keys,
// then Tab or Return.
inline void TypeInto(QLineEdit* field, const QString& text, Qt::Key leave = Qt::Key_Tab)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    TypeChars(field, text, [field](const QString& c) { field->insert(c); });
    QTest::keyClick(field, leave);
}

// Sets `s` to `value`, in ValueRead's form, through its controls. For the
// thresholds `value` is what is typed under "All" when it is one text,
// else eleven stored values; for a function key it is its user text.
inline void TypeSetting(EditConfig& e, Setting s, const QString& value)
{
    ShowPageOf(e, s);
    const auto codeAt = [&value](int band) { return band < value.size() ? value[band] : QChar(u'0'); };
    switch (s) {
    case Setting::AntEnable:
        for (int band = 0; band < cfgedit::kBands; ++band) {
            e.AntennaBandButton(band)->click();
            const bool want[] = {codeAt(band) != u'2', codeAt(band) != u'1'};
            // The wanted antennas on first: a band never has none.
            for (const bool on : {true, false})
                for (int antenna : {0, 1})
                    if (want[antenna] == on && e.AntEnabled(antenna)->Value() != on)
                        e.AntEnabled(antenna)->click();
        }
        break;
    case Setting::AntPreferred:
        for (int band = 0; band < cfgedit::kBands; ++band) {
            e.AntennaBandButton(band)->click();
            e.AntPreferred(codeAt(band).digitValue())->click();
        }
        break;
    case Setting::HiSwrRetune:
        for (int band = 0; band < cfgedit::kBands; ++band)
            if (e.RetuneBand(band)->Value() != (codeAt(band) == u'1'))
                e.RetuneBand(band)->click();
        break;
    case Setting::AtuModeSwitch: e.ATUModeSwitch(value == QLatin1String("0") ? 0 : 1)->click(); break;
    case Setting::XcvrKey: e.ATUXcvrKey(value == QLatin1String("0") ? 0 : 1)->click(); break;
    case Setting::Banner: {
        // A banner of one line, held without a break, has an empty line 2.
        const qsizetype at = value.indexOf(QLatin1String("\\n"));
        TypeInto(e.BannerLine1(), value.left(at));
        TypeInto(e.BannerLine2(), at < 0 ? QString() : value.mid(at + 2));
        break;
    }
    case Setting::BypassThreshold:
    case Setting::NoMatchThreshold:
    case Setting::RetuneThreshold:
    case Setting::StopThreshold: {
        QLineEdit* field = s == Setting::BypassThreshold    ? e.BypassThreshold()
                           : s == Setting::NoMatchThreshold ? e.NoMatchThreshold()
                           : s == Setting::RetuneThreshold  ? e.RetuneThreshold()
                                                             : e.StopSearchThreshold();
        const QStringList values = value.split(QLatin1Char(' '));
        if (values.size() != cfgedit::kBands) {
            e.ThresholdsBandButton(cfgedit::kAllBands)->click();
            TypeInto(field, value, Qt::Key_Return);
            break;
        }
        for (int band = 0; band < cfgedit::kBands; ++band) {
            e.ThresholdsBandButton(band)->click();
            TypeInto(field, cfgedit::ShownValue(values[band]), Qt::Key_Return);
        }
        break;
    }
    case Setting::NetIP: TypeInto(e.IPField(), value); break;
    case Setting::NetPort: TypeInto(e.PortNumField(), value); break;
    case Setting::NetMask: TypeInto(e.SubNetField(), value); break;
    case Setting::NetGateway: TypeInto(e.GatewayField(), value); break;
    case Setting::DHCP:
        if (e.DHCP()->Value() != (value == QLatin1String("1")))
            e.DHCP()->click();
        break;
    case Setting::PF1:
    case Setting::PF2: {
        platform::TextArea* area = s == Setting::PF1 ? e.cc_PF->PF1Text() : e.cc_PF->PF2Text();
        area->setFocus();
        area->selectAll();
        QTest::keyClick(area, Qt::Key_Backspace);
        TypeChars(area, value, [area](const QString& c) { area->insertPlainText(c); });
        break;
    }
    case Setting::ATUSettingsPerBin: {
        const QStringList values = value.split(QLatin1Char(' '));
        for (int band = 0; band < cfgedit::kBands && band < values.size(); ++band)
            TypeInto(e.cc_AB->ATUSettingsPerBin(band), values[band]);
        break;
    }
    case Setting::NetMAC:
    case Setting::WOL:
    case Setting::Count: break;
    }
}

// Why `value`, a setting as the editor read it (ValueRead), cannot be
// typed back through the editor's own checks so that the amplifier then
// holds it again, byte for byte; empty when it can. Only what the controls
// can give is typed back: a code or digit the buttons do not set, a banner
// line the field cannot hold or a user cannot type, an address or number
// the editor would write in another form.
inline QString TypedBackRefusal(Setting s, const QString& value)
{
    const auto onlyOf = [&value](const QString& codes, qsizetype size) {
        return value.size() == size &&
               std::all_of(value.begin(), value.end(), [&codes](QChar c) { return codes.contains(c); });
    };
    const auto numberForm = [](const QString& typed, const QString& written) {
        return typed == written ? QString()
                                : QStringLiteral("the editor would write it as \"%1\"").arg(written);
    };
    switch (s) {
    case Setting::AntEnable:
    case Setting::AntPreferred:
        return onlyOf(QStringLiteral("012"), cfgedit::kBands) ? QString() : QStringLiteral("a code the buttons do not set");
    case Setting::HiSwrRetune:
        return onlyOf(QStringLiteral("01"), cfgedit::kBands) ? QString() : QStringLiteral("a flag the boxes do not set");
    case Setting::AtuModeSwitch:
    case Setting::XcvrKey:
    case Setting::DHCP:
        return onlyOf(QStringLiteral("01"), 1) ? QString() : QStringLiteral("a digit the buttons do not set");
    case Setting::Banner: {
        const qsizetype at = value.indexOf(QLatin1String("\\n"));
        for (const QString& line : {value.left(at), at < 0 ? QString() : value.mid(at + 2)}) {
            if (line.size() > cfgedit::kBannerLineLimit)
                return QStringLiteral("a line longer than its field");
            if (const QString refusal = cfgedit::BannerLineRefusal(line); !refusal.isEmpty())
                return refusal;
        }
        return {};
    }
    case Setting::BypassThreshold:
    case Setting::NoMatchThreshold:
    case Setting::RetuneThreshold:
    case Setting::StopThreshold:
        for (const QString& stored : value.split(QLatin1Char(' '))) {
            const cfgedit::ThresholdReading r =
                cfgedit::ReadThreshold(cfgedit::ShownValue(stored), QLocale().decimalPoint());
            if (!r.refusal.isEmpty())
                return r.refusal;
            if (const QString other = numberForm(stored, cfgedit::StoredTenths(r.tenths)); !other.isEmpty())
                return other;
        }
        return {};
    case Setting::NetIP:
    case Setting::NetPort:
    case Setting::NetMask:
    case Setting::NetGateway: {
        const cfgedit::NetField field = s == Setting::NetIP     ? cfgedit::NetField::Address
                                        : s == Setting::NetPort ? cfgedit::NetField::Port
                                        : s == Setting::NetMask ? cfgedit::NetField::Mask
                                                                : cfgedit::NetField::Gateway;
        if (!cfgedit::IsValidNetText(field, value))
            return cfgedit::NetInvalidMessage(field);
        return numberForm(value, cfgedit::NetPending(field, value));
    }
    case Setting::PF1:
    case Setting::PF2:
        // The amplifier has no way to clear a function key.
        if (value.isEmpty())
            return QStringLiteral("a key cannot be cleared again");
        {
            // What a key's area keeps of the text typed: a carriage return
            // is a line break there, a no-break space a blank. Typed whole,
            // none of it is what the key held before.
            QTextEdit area;
            area.setPlainText(cfgedit::PFToUserText(value));
            return numberForm(value, cfgedit::PFEdited({}, {}, {0}, area.toPlainText()));
        }
    case Setting::ATUSettingsPerBin:
        for (const QString& v : value.split(QLatin1Char(' ')))
            if (v.size() != 2 || !cfgedit::PerBinValueInRange(v))
                return QStringLiteral("a value outside 01 to 31");
        return {};
    case Setting::NetMAC:
    case Setting::WOL:
    case Setting::Count: break;
    }
    return QStringLiteral("not written by the editor");
}

// What a user types for a setting, and what the editor then reads back.
// `refusals`: how many times the field says why it refuses what is typed
// (the rest of the typing goes on); `retyped`: what the user types after
// a refusal of the whole value, empty when none is expected.
struct UserValue {
    Setting setting;
    QString typed;
    QString read;
    int refusals = 0;
    QString retyped = {};
};

inline QString Eleven(const QString& v)
{
    return QStringList(cfgedit::kBands, v).join(QLatin1Char(' '));
}

// Values a user would type into every setting the editor writes at
// `firmware`: banner lines that begin with letters and digits, hold
// carets, a typed backslash and n and letters beyond ASCII, fill the
// field and end in blanks; addresses and a port with leading zeros; each
// range's ends; a threshold with a decimal comma, which a desktop that
// writes decimals with a point refuses, and the user then types 1.5.
inline QList<UserValue> UserValues(double firmware)
{
    const bool comma = QLocale().decimalPoint() == QLatin1String(",");
    QList<UserValue> values = {
        {Setting::AntEnable, "01201201201", "01201201201"},
        {Setting::AntPreferred, "12012012012", "12012012012"},
        {Setting::HiSwrRetune, "10101010100", "10101010100"},
        {Setting::AtuModeSwitch, "1", "1"},
        {Setting::XcvrKey, "1", "1"},
        {Setting::Banner, QString::fromUtf8("DE N0CALL ^_^ 73\\n2 QRV Gr\xc3\xbc\xc3\x9f" "e\\n  "),
         "DE N0CALL ^_^ 73\\n2 QRV Gre\\  ", 3},
        {Setting::BypassThreshold, "1,5", Eleven("015"), comma ? 0 : 1, comma ? QString() : QStringLiteral("1.5")},
        {Setting::NoMatchThreshold, "99.9", Eleven("999")},
        {Setting::RetuneThreshold, "1.0", Eleven("010")},
        {Setting::StopThreshold, "12.5", Eleven("125")},
        {Setting::NetIP, "192.168.001.020", "192.168.1.20"},
        {Setting::NetPort, "0080", "80"},
        {Setting::NetMask, "255.255.255.000", "255.255.255.0"},
        {Setting::NetGateway, "192.168.1.1", "192.168.1.1"},
        {Setting::DHCP, "1", "1"},
    };
    if (firmware >= 153) {
        values.append({Setting::PF1, "^on1;^fq", "^on1,^fq"});
        values.append({Setting::PF2, "^bpt09", "^bpt09"});
    }
    if (firmware >= 154)
        values.append({Setting::ATUSettingsPerBin, "31 01 12 05 08 08 08 08 08 08 31",
                       "31 01 12 05 08 08 08 08 08 08 31"});
    return values;
}

// Types `v` as a user does, and after a refusal what the user then types;
// the refusals said.
inline QStringList TypeAsUser(EditConfig& e, const UserValue& v, platform::ScriptedPrompts& prompts)
{
    const qsizetype before = prompts.Texts(QStringLiteral("message")).size();
    TypeSetting(e, v.setting, v.typed);
    if (!v.retyped.isEmpty() && prompts.Texts(QStringLiteral("message")).size() > before)
        TypeSetting(e, v.setting, v.retyped);
    return prompts.Texts(QStringLiteral("message")).mid(before);
}

} // namespace cfgedittest

// Identification and speed sensing on arbitrary replies. The readers of
// Protocol on the whole input: the identity tests agree with their
// definitions, a cut reply holds no terminator, a version is "NN.NN" with
// its number or "N/A" with 0. Then the version check as the main window
// runs it (speed sensing on a serial line, "^I;", "^rv;", "^sn;", the
// strict "^I;"), with a scripted amplifier answering each command with the
// input's next line, over a pseudo-terminal or TCP as the first byte says:
// whatever it answers, the state that results is one the program knows.
// The amplifier answers in step with the program's pauses, on the fuzz
// clock: the identification's time limits, which most inputs run into,
// cost no real time.

#include "FuzzPeer.h"
#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "link/Globals.h"
#include "link/Identification.h"
#include "link/Protocol.h"
#include "link/RadioState.h"

#include <QRegularExpression>
#include <algorithm>

using fuzzsupport::Check;

namespace {

void CheckReaders(const QByteArray& bytes)
{
    using devlink::Identity;
    const Identity atStart = devlink::IdentityAtStart(bytes);
    Check((atStart == Identity::BootLoader) == bytes.startsWith("^vla2200"));
    Check((atStart == Identity::Main) == (bytes.startsWith("^VLA2200")));
    const Identity inReply = devlink::IdentityInReply(bytes);
    Check((inReply == Identity::Unknown) == (!bytes.contains("vla2200") && !bytes.contains("VLA2200")));
    // What names itself at the start names itself somewhere.
    Check(atStart == Identity::Unknown || inReply != Identity::Unknown);

    const QString reply = QString::fromUtf8(bytes);
    for (const char* command : {"^rv;", "^sn;", "^I;", ";"}) {
        const QString cut = devlink::CutReply(QString::fromLatin1(command), reply);
        Check(!cut.contains(QLatin1Char(';')) && cut.size() <= reply.size());
        const devlink::Version v = devlink::ParseVersion(cut);
        if (v.ok) {
            Check(v.number >= 0 && v.number <= 9999 && v.text == cut);
            Check(v.text == devlink::VersionText(int(v.number)));
        } else {
            Check(v.number == 0 && v.text == QLatin1String("N/A"));
        }
    }
    devlink::SerialNumberFromReply(reply);
    // An answer is one whole reply of the input, "^" to ";", and a read
    // command's carries its letters.
    devlink::AskedWords asked;
    asked.Note("^I;^rv;^sn;^cc;");
    for (const char* question : {"^I;", "^rv;", "^sn;", "^cc;"}) {
        const QByteArray answer = devlink::AnswerTo(question, bytes, asked).reply;
        Check(answer.isEmpty() || (answer.startsWith('^') && answer.indexOf(';') == answer.size() - 1 &&
                                   bytes.contains(answer.chopped(1))));
        Check(answer.isEmpty() || question[1] == 'I' ||
              answer.mid(1, 2).toLower() == QByteArray(question).mid(1, 2));
    }
    const double number = devlink::NumberValue(reply);
    Check(number == number); // never NaN
    devlink::IntegerValue(reply);
    devlink::ClockTextFromReply(bytes);
}

// The state an exchange may leave: a firmware state the program knows,
// with a speed and version that go with it.
void CheckState(bool identified, bool serial)
{
    const bool main = Globals::IsMain();
    const bool boot = Globals::IsBootLoader();
    const bool unknown = Globals::IsUnknown();
    Check(main || boot || unknown);
    Check(!identified || main || boot);
    const double speed = Globals::m_dwBaudRate;
    const bool sensed = std::find(std::begin(devlink::kSensedRates), std::end(devlink::kSensedRates), int(speed)) !=
                        std::end(devlink::kSensedRates);
    Check(speed == 0 || sensed);
    Check(serial || speed == 0 || speed == 38400);
    static const QRegularExpression shown(QStringLiteral("^\\d\\d\\.\\d\\d$"));
    const QString version = Globals::m_strMcuVersion;
    Check(version == QLatin1String("---") || version == QLatin1String("N/A") || shown.match(version).hasMatch());
    if (unknown)
        Check(speed == 0 && version == QLatin1String("---"));
}

} // namespace

int FuzzInitialize(int* argc, char*** argv)
{
    fuzzsupport::StartApp(argc, argv);
    fuzzsupport::Host();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    CheckReaders(bytes);

    Globals::Reset();
    RadioState::Reset();
    const bool serial = (data[0] & 1) != 0;
    fuzzsupport::WithPeer(serial ? fuzzsupport::ScriptedPeer::Route::Serial : fuzzsupport::ScriptedPeer::Route::Tcp,
                          fuzzsupport::Replies(bytes, 8), false,
                          [serial] {
                              devlink::Telling told;
                              const bool identified = devlink::CheckVLA2200Version(told);
                              told.TellNow();
                              CheckState(identified, serial);
                          },
                          fuzzsupport::ScriptedPeer::Pacing::InStep);
    fuzzsupport::ClearPrompts();
    return 0;
}

// The configuration editor's replies on arbitrary text: the reply picked
// out (by the link's one matching rule) is a piece of the input that starts
// with the prefix, ends at ";" and reads whole, and the value readers accept
// only what they describe.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "cfgedit/EditorProtocol.h"
#include "link/Protocol.h"

using fuzzsupport::Check;
using namespace cfgedit;

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the prefix length; the prefix is taken from the
    // front of the text.
    const QString all = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QString prefix = all.left(1 + data[0] % 6);
    const QString input = all.mid(prefix.size());
    const QByteArray question = (prefix + QLatin1Char(';')).toUtf8();
    devlink::AskedWords asked;
    asked.Note(question);
    const devlink::Answer answer = devlink::AnswerTo(question, input.toUtf8(), asked);
    const QString reply = QString::fromUtf8(answer.reply);
    if (!reply.isEmpty()) {
        Check(!answer.unreadable);
        Check(reply.endsWith(QLatin1Char(';')) && input.toUtf8().contains(answer.reply.chopped(1)));
        const QByteArray word = devlink::CommandWord(question);
        Check(word.isEmpty() || word == "i" || devlink::ReadsAs(answer.reply, word));
    }
    const QString value = ReplyValue(reply, prefix);

    if (const auto codes = ElevenCodes(value)) {
        Check(codes->size() == kBands);
        for (int antenna = 0; antenna < 2; ++antenna)
            EnableSummary(*codes, antenna);
        const int preferred = PreferredSummary(*codes);
        Check(preferred >= -1 && preferred <= 2);
        for (int band = 0; band <= kAllBands; ++band)
            Check(WithBand(*codes, band, QLatin1Char('1')).size() >= kBands);
    }
    if (const auto values = ThresholdValues(value)) {
        // Every value is digits; one of up to nine digits is shown (a longer
        // one does not fit a number and shows an empty field).
        for (const QString& v : *values)
            Check(v.size() > 9 || !ShownValue(v).isEmpty());
        AllBandsView(*values);
    }
    bool isNumber = false;
    const int tenths = ReadTenths(value, &isNumber);
    const int clamped = ClampTenths(tenths);
    Check(clamped >= kMinThreshold && clamped <= kMaxThreshold);
    Check(StoredTenths(clamped).size() == 3);
    ShownTenths(tenths);
    return 0;
}

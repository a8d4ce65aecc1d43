// The firmware download's readers on arbitrary server output: the listing's
// choice is a listed, safe name newer than the local file, and so is every
// refused name called newer; curl's output splits into the same lines
// however it is cut into pieces, and no line holds a line end.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "firmware/FirmwareDownload.h"
#include "firmware/LocalFirmware.h"

using fuzzsupport::Check;

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));

    // A listing, with a local version part from the first byte.
    const QStringList listing = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    const QString local = QString::number(data[0]);
    const QString prefix = QString::fromLatin1(firmware::kFirmwarePrefix);
    QStringList refused;
    QStringList refusedNewer;
    const QString chosen = firmware::ChooseNewerFile(listing, local, &refused, &refusedNewer);
    // Whatever is chosen or called newer is newer than the local file, as
    // the local check reads versions.
    const auto newer = [&](const QString& name) {
        return firmware::VersionNumber(firmware::VersionPart(name, prefix)) > firmware::VersionNumber(local);
    };
    if (!chosen.isEmpty()) {
        Check(firmware::IsSafeListedName(chosen) && newer(chosen) && !refused.contains(chosen));
        bool listed = false;
        for (const QString& entry : listing)
            listed = listed || entry.trimmed() == chosen;
        Check(listed);
    }
    for (const QString& name : refusedNewer)
        Check(refused.contains(name) && newer(name));

    // curl's output at once, in two pieces cut where the second byte says,
    // and byte by byte.
    firmware::CurlLines whole;
    const QStringList lines = whole.Feed(bytes);
    for (const QString& line : lines) {
        Check(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')));
        firmware::IsProgressBar(line);
    }
    const qsizetype cut = bytes.isEmpty() ? 0 : qsizetype(data[1]) * bytes.size() / 255;
    firmware::CurlLines two;
    QStringList twoLines = two.Feed(bytes.first(cut));
    twoLines += two.Feed(bytes.sliced(cut));
    Check(twoLines == lines);
    if (bytes.size() <= 1024) {
        firmware::CurlLines one;
        QStringList oneLines;
        for (const char c : bytes)
            oneLines += one.Feed(QByteArray(1, c));
        Check(oneLines == lines);
    }
    return 0;
}

// Help page text and links on arbitrary text: the search's plain text and
// highlighting, and every reading of an address. A highlight only adds its
// spans; a page path never leads out of the help folder.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "help/HelpBook.h"
#include "help/HelpLinks.h"
#include "help/HelpPageText.h"

#include <QDir>
#include <QRegularExpression>

using fuzzsupport::Check;

namespace {

const QString kFolder = QStringLiteral("/help/book");

} // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte says how long the search term at the front is; the
    // rest is the page (or the address).
    const QString all = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QString term = all.left(data[0] % 16);
    const QString page = all.mid(term.size());

    const QString text = help::StripHTML(page);
    Check(!text.contains(QStringLiteral("\r")));
    const QRegularExpression literal(help::ConvertSafeText(term));
    Check(literal.isValid());
    const QString highlighted = help::HighlightSource(page, term);
    if (!term.isEmpty() && highlighted != page)
        Check(highlighted.size() > page.size() && highlighted.contains(QStringLiteral("<span")));

    // The page as an address.
    help::IsExternalLink(page);
    help::KindOf(page);
    if (help::IsScriptLink(page))
        help::ScriptTextOf(page);
    help::QuotedTarget(page);
    const QString file = help::PageFileOf(kFolder, page);
    if (!file.isEmpty()) {
        const QString clean = QDir::cleanPath(file);
        Check(clean == kFolder || clean.startsWith(kFolder + QLatin1Char('/')));
    }
    return 0;
}

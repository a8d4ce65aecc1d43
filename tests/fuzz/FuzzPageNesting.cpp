// The page-nesting count against the text browser's own reading of the
// same small text: the count must never fall below the depth of the tree
// the text browser builds, nor below its nesting of tables, whatever the
// spelling. The tree's depth is read back through a style sheet: the rule
// of k universal selectors one inside another matches only an element
// with at least k - 1 elements above it, and sets a word spacing that
// names k; a later rule of equal weight wins, so each element's text
// carries its own depth.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "help/PageNesting.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>

using fuzzsupport::Check;

namespace {

// Deeper than any input of this size can nest.
constexpr int kRules = 160;
constexpr qsizetype kLongest = 400;
constexpr double kBase = 100000.5;

// A document that reads no resources: no style sheet or picture a page
// names is looked for on the disk.
class NoResources : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

QString depthSheet()
{
    QString sheet;
    QString selector = QStringLiteral("*");
    for (int k = 1; k <= kRules; ++k) {
        sheet += selector + QStringLiteral(" { word-spacing: %1px }\n").arg(kBase + k, 0, 'f', 1);
        selector += QStringLiteral(" *");
    }
    return sheet;
}

// The depth the text browser gave the elements holding some text: the
// deepest word spacing of the rules above.
int deepestText(const QTextDocument& doc)
{
    int deepest = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const double spacing = it.fragment().charFormat().fontWordSpacing();
            const int k = int(spacing - kBase + 0.25);
            if (spacing > kBase && k >= 1 && k <= kRules && std::abs(spacing - (kBase + k)) < 0.01)
                deepest = std::max(deepest, k);
        }
    return deepest;
}

int deepestTables(QTextFrame* frame)
{
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, deepestTables(child));
    return deepest + (qobject_cast<QTextTable*>(frame) ? 1 : 0);
}

} // namespace

int FuzzInitialize(int* argc, char*** argv)
{
    fuzzsupport::StartApp(argc, argv);
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (html.size() > kLongest)
        return 0;
    // A page that sets word spacing itself could pass for a depth (its
    // style written out, or through character references or escapes).
    if (html.contains(QStringLiteral("spacing"), Qt::CaseInsensitive)
        || (html.contains(QStringLiteral("style"), Qt::CaseInsensitive)
            && (html.contains(QLatin1Char('&')) || html.contains(QLatin1Char('\\')))))
        return 0;
    help::PageMeasure unbounded;
    unbounded.elements = unbounded.tables = unbounded.pictures = 1 << 20;
    unbounded.tableWork = unbounded.unbrokenRun = unbounded.elementWork = qint64(1) << 60;
    const help::PageMeasure counted = help::MeasurePage(html, unbounded);

    static const QString sheet = depthSheet();
    NoResources doc;
    doc.setDefaultStyleSheet(sheet);
    doc.setHtml(html);
    const int built = deepestText(doc);
    const int tables = deepestTables(doc.rootFrame());
    if (counted.elements < kRules)
        Check(built <= counted.elements);
    Check(tables <= counted.tables);
    return 0;
}

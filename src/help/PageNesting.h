#pragma once
// The work the text browser will do to show a page, told in one pass over
// the page without laying it out. Its HTML reader (Qt 6's QTextHtmlParser)
// builds a tree whose depth sets how long the page takes to read: its work
// grows with the depth at every element, and nested tables double the
// layout's time at every level. The depth count follows that reader
// spelling by spelling: blanks after "<", tag names in quotes or with
// character references, end tags that close only an element open above
// them (and the elements above it), quoted attribute values skipped whole,
// comments, elements it places elsewhere (a "<td>" outside a row gets a
// table and a row of its own, a "<p>" in a "<p>" ends the first), and the
// elements it never opens ("<img>", "<hr>", "<br>", "<meta>", and any
// written "<x/>"). Where the reader's rules are odd, the count errs high:
// every cell, row, caption or table section met outside an open table
// counts as a table of its own.

#include <QString>

namespace help {

// What a page asks of the text browser. As bounds, the most a page may ask.
struct PageMeasure {
    int elements = 0; // the deepest element, in steps from the document
    int tables = 0;   // the most tables one inside another
    // Every character of the page, its tags' too, weighed by the tables
    // around it: 2^n - 1 inside n tables (none outside every table).
    qint64 tableWork = 0;
    // The longest text with no place where a line may break: blanks and
    // line ends break, except in "<nobr>", in an element whose tag says
    // "nowrap" and, but for line ends, in "<pre>" or where its style says
    // "pre"; elements shown as blocks and "<br>" end a run. A page with a
    // style sheet (a "<style>" or "<link>" element) may keep any text from
    // breaking: its whole text then counts as one run.
    qint64 unbrokenRun = 0;
    // Every tag, start or end, weighed by its depth plus kTagCost, and
    // kTagCost more for a block's.
    qint64 elementWork = 0;
    int pictures = 0; // "<img>" elements and tags naming a background
};

// What one tag costs the reader beside the walk up its ancestors, in steps
// of that walk.
constexpr qint64 kTagCost = 200;

// The most the help view lays out. The text browser's time grows with a
// page's nesting (nested tables double it at every level), with its
// elements and pictures, and with the square of the longest text it cannot
// break into lines. Each bound is set where its slowest shape is shown
// well within a second, about as soon as a page at the view's size limit
// (kPageLimit) shown with its search hits marked; bench_help opens the
// slowest page of each shape the bounds admit. The shipped pages are a few
// kilobytes and a few levels deep.
constexpr PageMeasure kPageBounds{
    .elements = 512,
    .tables = 8,
    .tableWork = 300 * 1000,
    .unbrokenRun = 30 * 1000,
    .elementWork = 16 * 1000 * 1000,
    .pictures = 1000,
};

// The longest run of a plain text with no blank or line end, where its
// lines may break.
qint64 LongestUnbrokenRun(QStringView text);

// Whether any figure of `page` passes its bound.
bool Exceeds(const PageMeasure& page, const PageMeasure& bounds);

// The measure of `html`. Counting stops once any figure passes its bound in
// `stopAbove`; the figures returned then pass it too. A page whose nesting
// turns on its style sheets (an empty element's end tag after a comment or
// a line end, where the reader keeps or drops the blanks by the page's
// white-space style) counts as passing the depth and table bounds.
PageMeasure MeasurePage(const QString& html, const PageMeasure& stopAbove);

} // namespace help

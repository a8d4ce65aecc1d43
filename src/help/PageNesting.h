#pragma once
// How deeply the text browser nests a page's elements, told without laying
// the page out. The text browser's HTML reader (Qt 6's QTextHtmlParser)
// builds a tree whose depth sets how long the page takes to show: its
// work grows with the depth at every element, and nested tables double the
// layout's time at every level. The count follows that reader spelling by
// spelling: blanks after "<", tag names in quotes or with character
// references, end tags that close only an element open above them (and
// the elements above it), quoted attribute values skipped whole, comments,
// elements it places elsewhere (a "<td>" outside a row gets a table and a
// row of its own, a "<p>" in a "<p>" ends the first), and the elements it
// never opens ("<img>", "<hr>", "<br>", "<meta>", and any written "<x/>").

#include <QString>

namespace help {

struct PageDepth {
    int elements = 0; // the deepest element, in steps from the document
    int tables = 0;   // the most tables one inside another
};

// The nesting of `html` as the text browser would build it. Counting stops
// once either figure passes its bound in `stopAbove`; the figures returned
// then pass it too. A page whose nesting turns on its style sheets (an
// empty element's end tag after a comment or a line end, where the reader
// keeps or drops the blanks by the page's white-space style) counts as
// passing both bounds.
PageDepth PageNesting(const QString& html, PageDepth stopAbove);

} // namespace help
